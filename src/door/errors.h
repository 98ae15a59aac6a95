// The error trap: a run-time failure is shown once on the sysop's console
// (without one, its log line goes to stderr and nothing waits), logged as one
// line in HWKLIB.ERR, and the program ends at once, with no write-back and
// nothing more to the caller (but the message itself, for a failure the
// caller is to see).
//
// HWKLIB.ERR line: "Hatchwork: ERROR # " code " in Line" location " ON "
// mm-dd-yyyy " AT " hh:mm:ss CR LF, both numbers as " n " (blank or minus
// in front, one blank after). The location was the BASIC line number where
// the failure happened; without line numbers the trap logs 0 there.
#pragma once

#include <string>

#include "door/door.h"
#include "platform/failure.h"

namespace ringmarch {

// The text the trap shows for an error code ("Undefined error" for others).
std::string ErrorText(int code);
// Logs and ends the program (VisitEnd with exit status 1). Where the door
// says so (trapShowsCaller) a remote caller gets the message's line too.
[[noreturn]] void ReportFatalError(Door& door, int code);
// The trap for `failure`, shown to the caller too when the failure asks it.
[[noreturn]] void ReportFatalError(Door& door, const DoorFailure& failure);
// The framework's handler for failures outside the drop-file layer: the
// "ERROR!" screen for 5 seconds (a key ends it early; no wait without a
// console), then the trap.
[[noreturn]] void HandleRunTimeError(Door& door, int code);
[[noreturn]] void HandleRunTimeError(Door& door, const DoorFailure& failure);
// The line HWKLIB.ERR gets, without its line end.
std::string ErrorLogLine(int code, int location, const LocalTime& when);

}  // namespace ringmarch
