#include "door/guards.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs the sysop's shell on the sysop's terminal and waits for it.
void RunShell(Door& door) {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  const int tty = door.console.pollFd();
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = fork();
  if (pid == 0) {
    if (tty >= 0) {
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
    }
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
  NewLine(door, 1);
  PutText(door, "Sysop has exited to DOS ...", Put{.fg = 12, .newline = true});
  NewLine(door, 1);
  Screen& scr = door.screen;
  scr.setScrollArea(1, 25);
  scr.clear();
  door.console.draw(scr);
  door.console.suspend();
  RunShell(door);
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
