// Run-time failures of the door. A failure carries the error code the error
// trap reports (the table of classic BASIC run-time codes); it is thrown from
// any layer and caught only at the top of a visit.
#pragma once

#include <string_view>

namespace ringmarch {

namespace ErrorCode {
constexpr int IllegalFunctionCall = 5;
constexpr int Overflow = 6;
constexpr int DeviceTimeout = 24;
constexpr int FileNotFound = 53;
constexpr int DeviceIoError = 57;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadRecordNumber = 63;
constexpr int BadFileName = 64;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
}  // namespace ErrorCode

struct DoorFailure {
  int code = 0;
  // The caller is shown the trap's message too: a failure of the game
  // directory's filesystem itself (no locks), which fails every visit, at
  // the start often, and would leave him before a blank screen.
  bool callerSees = false;
};
// A failure the sysop has been told of on stderr already (TellSysop): what
// catches it says nothing more.
struct ToldFailure : DoorFailure {};

// The error code for a failed system call's errno (ENOENT 53, ENOSPC 61, ...).
int ErrorCodeFromErrno(int err);
// Throws the failure for a failed system call's errno.
[[noreturn]] void FailWithErrno(int err);

// Tells the sysop on stderr what the program cannot use and why, as one
// line: "ringmarch: WHAT: WHY" (the running program's own name first).
// What is no printable UTF-8 (controls, C0 and C1, stray bytes) is shown
// as "?", since `what` may be a path from a file.
// While the sysop's console holds the terminal the lines are kept back, and
// come out once it has let go (a line written under curses would be drawn
// over).
void TellSysop(std::string_view what, std::string_view why);
// The same with the program's name and `text` alone: "ringmarch: TEXT".
void TellSysop(std::string_view text);
// A whole line of the program's own, held or muted as the others.
void SysopLine(std::string_view line);
void HoldSysopLines();
void ReleaseSysopLines();
// While muted, nothing goes to stderr, held lines neither: stderr is the
// caller's own connection (inetd gives a --stdio door one socket for 0, 1
// and 2), and nothing of the sysop's may reach him.
void MuteSysopLines(bool mute);

}  // namespace ringmarch
