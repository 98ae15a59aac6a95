// One caller's visit from start to log-off: the door started, the old
// top-ten list brought up to date, the title and the champions, the
// instructions, the wrestler, one match, the top ten, the log-off question.
#pragma once

#include <string>

#include "door/door.h"

namespace ringmarch {

// Runs the visit; it always ends by throwing VisitEnd (through DoorExit,
// or with status 1 when the door could not start).
[[noreturn]] void RunVisit(Door& door, const std::string& commandTail);

// Brings a list of an earlier version (RGM.BUL, RGM2.BUL, RGM21.BUL,
// RGM3.BUL) over to RGM31.BUL, or makes a fresh list when there is none.
void UpgradeTopTenList(Door& door);

}  // namespace ringmarch
