#include "door/guards.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "door/events.h"
#include "door/input.h"
#include "door/lifecycle.h"
#include "door/output.h"
#include "door/status.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

void ToggleFlag(Door& door, bool& flag) {
  flag = !flag;
  door.StatusLegend = false;
  ToggleStatusLegend(door);
}

void ToggleSysopFlag(Door& door, const char* letter) {
  if (!IsPcBoardFamily(door.session.Kind)) return;
  door.session.SysopFlag = door.session.SysopFlag == letter ? " " : letter;
  if (door.session.LocalDisplay) UpdateStatus(door);
}

// Whether two descriptors are the same device or file: the sysop's terminal
// is also the caller's line when a BBS gives the door the caller's terminal
// as its own.
bool SameDevice(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Closes every descriptor from `first` on, in a child between fork and exec.
void CloseFrom(int first, int limit) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  for (int fd = first; fd < limit; ++fd) close(fd);
}

// Runs the sysop's shell on his terminal `tty` and waits for it. The shell
// has that terminal as its descriptors 0, 1 and 2 and no other descriptor of
// the door's: the caller's line (stdin and stdout with --stdio, a socket, a
// serial port) and the door's files stay out of its reach.
void RunShell(int tty) {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  rlimit files{};
  const int limit = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                        ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                        : 1 << 16;
  // The door's controlling terminal goes to the shell only when it is the
  // sysop's (as /dev/tty is with --stdio): any other may be the caller's, and
  // a program asking /dev/tty for a password would ask him. The shell then
  // starts a session of its own, with the sysop's terminal as its
  // controlling terminal where no session has it; none is taken away.
  const bool ownTerminal = tcgetsid(tty) == getsid(0);
  const pid_t foreground = ownTerminal ? tcgetpgrp(tty) : -1;
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = fork();
  if (pid == 0) {
    if (!ownTerminal) setsid();
    if (dup2(tty, 0) < 0 || dup2(tty, 1) < 0 || dup2(tty, 2) < 0) _exit(127);
    CloseFrom(3, limit);
    if (!ownTerminal) ioctl(0, TIOCSCTTY, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A shell with job control may leave its own group in the foreground:
  // the door's comes back, or its next write to the terminal would stop it.
  if (foreground > 0 && tcgetpgrp(tty) != foreground) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(tty, foreground);
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
}

void CarrierLossScreen(Door& door) {
  if (!door.session.LocalDisplay) return;
  ClearScreen(door);
  Screen& scr = door.screen;
  scr.moveTo(10, 20);
  scr.setColour(12, 0);
  scr.print("Carrier lost ...");
  scr.setColour(11, 0);
  scr.print(" Loading " + door.session.BbsName);
}

// Two-player titles built on this door keep per-node files that a lost
// caller must not leave behind.
void CleanUpTwoPlayerFiles(Door& door, bool synch) {
  const std::string title = ToUpper(door.session.DoorTitle);
  if (title != "LINK STONES" && title != "LINK HEX") return;
  std::vector<std::string> names;
  if (synch) names.push_back("synch.dat");
  names.push_back("GAME" + PlainNumber(door.session.NodeNumber));
  for (const auto& n : names)
    if (auto p = FindFile(door.workDir, n)) std::remove(p->c_str());
}

}  // namespace

void HandleTrappedKey(Door& door, const Key& key) {
  DoorSession& s = door.session;
  switch (key[1]) {
    case Scan::F3:
      ToggleFlag(door, s.PrinterOn);
      break;
    case Scan::F4:
      ToggleFlag(door, s.PageBell);
      break;
    case Scan::F5:
      SysopShell(door);
      break;
    case Scan::F7:
      ToggleFlag(door, s.CallerAlarm);
      break;
    case Scan::F8:
      DoorExit(door, ExitMode::ThankYou);
    case Scan::F9:
      ToggleDisplay(door);
      break;
    case Scan::F10:
      SysopChat(door);
      break;
    case Scan::AltX:
      ToggleSysopFlag(door, "X");
      break;
    case Scan::AltN:
      ToggleSysopFlag(door, "N");
      break;
    default:
      break;
  }
}

void SysopShell(Door& door) {
  // Without a terminal of the sysop's (no console, --no-console, or it has
  // gone away) there is nowhere for a shell to run, and on the caller's own
  // terminal it would be the caller's: the key does nothing at all.
  const int tty = door.console.terminalFd();
  if (tty < 0 || SameDevice(tty, door.line.pollFd())) return;
  NewLine(door, 1);
  PutText(door, "Sysop has exited to DOS ...", Put{.fg = 12, .newline = true});
  NewLine(door, 1);
  Screen& scr = door.screen;
  scr.setScrollArea(1, 25);
  scr.clear();
  door.console.draw(scr);
  door.console.suspend();
  RunShell(tty);
  scr.clear();
  door.console.resume();
  door.LastKeyTime = Now(door);
  ClearScreen(door);
  NewLine(door, 2);
  PutText(door, "I'm back. Thanks for waiting!", Put{.fg = 11, .newline = true, .centre = true});
  NewLine(door, 1);
  PutText(door, "Press ENTER to continue", Put{.fg = 11, .newline = true, .centre = true});
}

void ToggleDisplay(Door& door) {
  Screen& scr = door.screen;
  if (door.session.LocalDisplay) {
    door.session.LocalDisplay = false;
    door.events.chatKeyEnabled = false;
    scr.setScrollArea(1, 25);
    scr.setColour(7, 0);
    scr.moveTo(1, 1);
    scr.setCursorVisible(false);
    scr.clear();
    return;
  }
  door.events.chatKeyEnabled = true;
  door.session.LocalDisplay = true;
  FrameLocalScreen(door, false);
}

void SysopChat(Door& door) {
  door.LastKeyTime = Now(door);
  door.events.chatKeyEnabled = false;
  ClearScreen(door);
  const LocalTime start = door.clock.now();
  PutText(door, "Sysop CHAT active at " + ShortTimeText(start), Put{.fg = 15, .newline = true});
  door.ChatActive = true;
  // A pause the chat interrupted asked for no line end after its own key;
  // the chat's lines end at every Enter, and the pause gets its wish back.
  const bool interruptedNoNewline = door.NoNewlineOnce;
  door.NoNewlineOnce = false;
  door.CursorRow = 3;
  door.CursorCol = 1;
  door.screen.moveTo(3, 1);
  do {
    GetInput(door, 0, 0, 10, 0);
    door.screen.moveTo(door.CursorRow, door.CursorCol);
  } while (door.InputText != EscChar);
  door.NoNewlineOnce = interruptedNoNewline;
  door.events.chatKeyEnabled = true;
  door.LastKeyTime = Now(door);
  NewLine(door, 2);
  const LocalTime end = door.clock.now();
  PutText(door, "Sysop CHAT ended at " + ShortTimeText(end), Put{.fg = 15, .newline = true});
  int minutes = MinuteOfDay(end) - MinuteOfDay(start);
  if (minutes < 0) minutes += 1440;
  door.session.TimeAdjust = static_cast<std::int16_t>(door.session.TimeAdjust - minutes);
  UpdateStatus(door);
  door.ChatActive = false;
}

void TimeCheck(Door& door) {
  UpdateStatus(door);
  if (door.session.MinutesLeft >= 2) {
    door.screen.moveTo(door.CursorRow, door.CursorCol);
    return;
  }
  NewLine(door, 1);
  PutText(door, "Sorry, but your time has expired!",
          Put{.fg = 12, .beep = true, .newline = true, .centre = true});
  DoorExit(door, ExitMode::ThankYou);
}

void CarrierLossEvent(Door& door) {
  CarrierLossScreen(door);
  CleanUpTwoPlayerFiles(door, true);
  DoorExit(door, ExitMode::Silent);
}

void CarrierLost(Door& door) {
  CarrierLossScreen(door);
  CleanUpTwoPlayerFiles(door, false);
  DoorExit(door, ExitMode::Silent);
}

void InstallGuards(Door& door) {
  door.hooks.trappedKey = HandleTrappedKey;
  door.hooks.timeCheck = TimeCheck;
  door.hooks.carrierEvent = CarrierLossEvent;
  door.hooks.carrierLost = CarrierLost;
  door.hooks.updateStatus = UpdateStatus;
  door.hooks.toggleStatusLegend = ToggleStatusLegend;
  door.hooks.exit = [](Door& d, ExitMode how) { DoorExit(d, how); };
}

}  // namespace ringmarch
