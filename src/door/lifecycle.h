// Door start-up and exit. DoorInit reads the command tail, the four-line
// configuration and the drop file, arms the events and opens the caller's
// line; DoorExit ends every visit that got that far, the error trap's
// aside: goodbye texts, write-back, hang-up, the line closed. It never
// returns (it throws VisitEnd).
#pragma once

#include <optional>
#include <string>

#include "door/door.h"

namespace ringmarch {

// The command tail after the options: the configuration path, then
// optionally a blank, "/" and one digit (the interrupt line). A "/" that
// is not such a switch belongs to the path.
struct CommandTail {
  std::string configPath;  // trimmed; empty when none was given
  int irq = 0;
};
CommandTail ParseCommandTail(const std::string& tail);

// Reads the four-line configuration at `path` into the session (the drop
// file's name and kind, the BBS's name) and the sysop's names; fewer than
// four lines throw DoorFailure 62, a missing file DoorFailure 53.
void ReadConfiguration(Door& door, const std::string& path);

void DoorInit(Door& door, const std::string& commandTail);
[[noreturn]] void DoorExit(Door& door, ExitMode how);

}  // namespace ringmarch
