#include "door/guards.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "door/events.h"
#include "door/input.h"
#include "door/output.h"
#include "door_fixture.h"
#include "platform/files.h"

using namespace ringmarch;

namespace {

// A door with the real handlers plugged in and every event armed.
struct GuardedDoor : TestDoor {
  explicit GuardedDoor(Caller caller = Caller::AnsiColour, FakeClock startClock = FakeClock())
      : TestDoor(caller, std::move(startClock)) {
    InstallGuards(door);
    door.session.Kind = DropFileKind::DoorSys;
    door.session.DropFilePath = (dir / "DOOR.SYS").string();
    door.session.DropFileName = door.session.DropFilePath;
    door.session.DoorTitle = "Ringmarch";
    door.session.BbsName = "Test BBS";
    door.session.MinutesAllowed = 60;
    door.session.NodeNumber = 1;
    door.session.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay(this->clock.now()));
    door.session.CallStartMinute = door.session.DoorStartMinute;
    ArmKeys(door);
    ArmTimer(door);
    ArmCarrier(door, true);
  }
  // Presses a sysop key and lets the door service it.
  void press(char scan) {
    console.type(ExtendedKey(scan));
    service(door);
  }
};

TEST(FlagKeys, ToggleTheirFlagAndShowTheLegend) {
  GuardedDoor t;
  t.press(Scan::F3);
  EXPECT_TRUE(t.door.session.PrinterOn);
  EXPECT_TRUE(t.door.StatusLegend);
  EXPECT_EQ(t.screen.cell(25, 12).ch, 'Y');
  t.press(Scan::F4);
  t.press(Scan::F7);
  EXPECT_EQ(t.row(25),
            "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat");
  t.press(Scan::F3);
  EXPECT_FALSE(t.door.session.PrinterOn);
  EXPECT_EQ(t.screen.cell(25, 12).ch, 'N');
}

TEST(ThrowOut, EndsTheVisitWithTheThankYou) {
  GuardedDoor t;
  EXPECT_THROW(t.press(Scan::F8), VisitEnd);
  EXPECT_NE(t.sent().find("Thank you for using "), std::string::npos);
}

TEST(DisplayKey, OffBlanksTheScreenAndStopsChatOnBringsFreshStatusRows) {
  GuardedDoor t;
  PutText(t.door, "before", Put{.row = 5, .col = 1});
  t.press(Scan::F9);
  EXPECT_FALSE(t.door.session.LocalDisplay);
  EXPECT_EQ(t.row(5), "");
  EXPECT_EQ(t.row(24), "");
  EXPECT_FALSE(t.screen.cursorVisible());
  PutText(t.door, "hidden", Put{.row = 6, .col = 1});
  EXPECT_EQ(t.row(6), "");
  t.press(Scan::F10);  // ignored while the display is off
  EXPECT_EQ(t.sent().find("Sysop CHAT"), std::string::npos);

  t.press(Scan::F9);
  EXPECT_TRUE(t.door.session.LocalDisplay);
  EXPECT_EQ(t.row(6), "");  // what was sent meanwhile is not redrawn
  EXPECT_EQ(t.row(24).substr(0, 3), "1 (");
  EXPECT_TRUE(t.screen.cursorVisible());
  PutText(t.door, "after", Put{.row = 7, .col = 1});
  EXPECT_EQ(t.row(7), "after");
}

TEST(Chat, BothSidesTypeUntilTheSysopsEscapeAndTheTimeIsGivenBack) {
  GuardedDoor t(Caller::AnsiColour, FakeClock(23, 58, 50));
  t.clock.at(1, [&] { t.console.type(ExtendedKey(Scan::F10)); });
  t.clock.at(2, [&] { t.line.receive("hello sysop\r"); });
  t.clock.at(3, [&] { t.console.typeText("hi caller\r"); });
  t.clock.at(200, [&] { t.console.typeText("ok\r"); });
  t.clock.at(300, [&] { t.console.type("\x1b"); });
  t.clock.at(301, [&] { t.line.receive("x\r"); });
  t.line.receive("abc");
  GetInput(t.door, 0, 0, 15, 0);
  EXPECT_EQ(t.door.InputText, "x");  // the interrupted input started again
  const std::string out = t.sent();
  EXPECT_NE(out.find("Sysop CHAT active at 23:58"), std::string::npos);
  EXPECT_NE(out.find("Sysop CHAT ended at 00:03"), std::string::npos);
  EXPECT_EQ(t.door.session.TimeAdjust, -5);
  EXPECT_EQ(t.door.ChatActive, 0);
  t.expectRows({"Sysop CHAT active at 23:58", "", "hello sysop", "hi caller", "ok"});
}

// Each Enter in the chat ends a line, whatever the interrupted input had
// asked of its own end; that input gets its wish back afterwards.
TEST(Chat, EveryLineEndsAndTheInterruptedInputKeepsItsOwnLineEnd) {
  struct Case {
    const char* name;
    int noNewlineOnce;  // 1: a pause was waiting
  } cases[] = {{"a pause", 1}, {"a question", 0}};
  for (const auto& c : cases) {
    GuardedDoor t;
    t.door.NoNewlineOnce = c.noNewlineOnce;
    t.clock.at(1, [&] { t.console.type(ExtendedKey(Scan::F10)); });
    t.clock.at(2, [&] { t.line.receive("hello\rworld\r"); });
    t.clock.at(3, [&] { t.console.type("\x1b"); });
    t.clock.at(4, [&] {
      t.sent();
      t.line.receive("x");
    });
    GetInput(t.door, 1, 0, 15, 0);
    EXPECT_EQ(t.door.InputText, "x") << c.name;
    t.expectRows({"Sysop CHAT active at 12:00", "", "hello", "world"});
    const std::string out = t.sent();
    EXPECT_EQ(out.ends_with("x\r\n"), c.noNewlineOnce == 0) << c.name;
    EXPECT_EQ(t.door.NoNewlineOnce, 0) << c.name;
  }
}

TEST(Chat, PressedTwiceRunsTwoChatsEachEndedByItsOwnEscape) {
  GuardedDoor t;
  t.clock.at(1, [&] {
    t.console.type(ExtendedKey(Scan::F10));
    t.console.type("\x1b");
  });
  t.clock.at(10, [&] { t.console.type(ExtendedKey(Scan::F10)); });
  t.clock.at(20, [&] { t.console.type("\x1b"); });
  t.clock.at(30, [&] { t.line.receive("\r"); });
  GetInput(t.door, 0, 0, 15, 0);
  const std::string out = t.sent();
  const auto first = out.find("Sysop CHAT active");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("Sysop CHAT active", first + 1), std::string::npos);
  EXPECT_GE(t.clock.monotonic(), 30);
}

TEST(AltKeys, ToggleTheSysopFlagForPcBoardOnly) {
  GuardedDoor t;
  t.door.session.SysopFlag = " ";
  t.press(Scan::AltX);
  EXPECT_EQ(t.door.session.SysopFlag, " ");
  EXPECT_EQ(t.row(24), "");  // no status update either

  t.door.session.Kind = DropFileKind::PcBoard;
  t.press(Scan::AltX);
  EXPECT_EQ(t.door.session.SysopFlag, "X");
  EXPECT_EQ(t.screen.cell(24, 74).ch, 'X');
  t.press(Scan::AltN);
  EXPECT_EQ(t.door.session.SysopFlag, "N");
  t.press(Scan::AltN);
  EXPECT_EQ(t.door.session.SysopFlag, " ");
}

TEST(TimeCheck, TwoMinutesLeftGoesOnOneMinuteEndsTheVisit) {
  GuardedDoor t;
  t.door.session.MinutesAllowed = 2;
  TimeCheck(t.door);
  EXPECT_EQ(t.sent().find("expired"), std::string::npos);
  t.door.session.MinutesAllowed = 1;
  EXPECT_THROW(TimeCheck(t.door), VisitEnd);
  const std::string out = t.sent();
  EXPECT_NE(out.find("Sorry, but your time has expired!\x07"), std::string::npos);
  EXPECT_NE(out.find("Thank you for using"), std::string::npos);
}

TEST(TimeCheck, RunsByItselfEveryThirtySeconds) {
  GuardedDoor t;
  t.door.session.MinutesAllowed = 3;
  // Three minutes allowed: the check at 1:30 still finds two left (1:30 is
  // minute 1), the one at 2:00 finds one.
  EXPECT_THROW(GetInput(t.door, 0, 0, 15, 0), VisitEnd);
  EXPECT_NEAR(t.clock.monotonic(), 120, 12);
  EXPECT_NE(t.sent().find("expired"), std::string::npos);
}

TEST(CarrierLoss, WithTheDisplayOffGoesStraightToTheExit) {
  GuardedDoor t;
  t.door.session.LocalDisplay = false;
  t.line.hangUp();
  EXPECT_THROW(service(t.door), VisitEnd);
  EXPECT_EQ(t.row(10), "");
  EXPECT_EQ(t.sent().find("Thank you"), std::string::npos);
}

TEST(CarrierLoss, ShowsTheReloadMessageLocally) {
  GuardedDoor t;
  t.line.hangUp();
  EXPECT_THROW(service(t.door), VisitEnd);
  EXPECT_EQ(t.row(10), std::string(19, ' ') + "Carrier lost ... Loading Test BBS");
  EXPECT_EQ(t.screen.cell(10, 20).fg, 12);
  EXPECT_EQ(t.screen.cell(10, 37).fg, 11);
}

TEST(CarrierLoss, TwoPlayerTitlesCleanUpTheirNodeFiles) {
  for (bool event : {true, false}) {
    GuardedDoor t;
    t.door.session.DoorTitle = "Link Hex";
    t.writeFile("SYNCH.DAT", "x");
    t.writeFile("GAME1", "x");
    t.writeFile("GAME2", "x");
    if (event) {
      t.line.hangUp();
      EXPECT_THROW(service(t.door), VisitEnd);
    } else {
      EXPECT_THROW(CarrierLost(t.door), VisitEnd);
    }
    EXPECT_EQ(FileExists(t.dir / "SYNCH.DAT"), !event);
    EXPECT_FALSE(FileExists(t.dir / "GAME1"));
    EXPECT_TRUE(FileExists(t.dir / "GAME2"));
  }
  GuardedDoor ours;
  ours.writeFile("GAME1", "x");
  EXPECT_THROW(CarrierLost(ours.door), VisitEnd);
  EXPECT_TRUE(FileExists(ours.dir / "GAME1"));
}

// A pseudo-terminal standing for the sysop's: the shell runs on its slave.
struct SysopTerminal {
  SysopTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 &&
        ptsname_r(master, name, sizeof name) == 0) {
      path = name;
      slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
  }
  ~SysopTerminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  int master = -1, slave = -1;
  std::string path;
};

// The sysop's shell for the tests: it writes down its own descriptors,
// "number target" a line, and its controlling terminal ("tty" and the
// device number, 0 for none) into $FDS (from a subshell, which opens
// nothing in the shell itself).
constexpr const char* kRecordingShell =
    "#!/bin/sh\n"
    "(\n"
    "  for f in /proc/$$/fd/*; do\n"
    "    printf '%s %s\\n' \"${f##*/}\" \"$(readlink \"$f\")\"\n"
    "  done\n"
    "  read -r stat </proc/$$/stat\n"
    "  set -- ${stat##*) }\n"
    "  printf 'tty %s\\n' \"$5\"\n"
    ") >\"$FDS\"\n";

// The door's shell is the recording one; returns where its list goes.
std::filesystem::path UseRecordingShell(const GuardedDoor& t) {
  const auto shell = t.dir / "sysop-shell";
  t.writeFile("sysop-shell", kRecordingShell);
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  ::setenv("SHELL", shell.c_str(), 1);
  const auto list = t.dir / "shell-fds";
  ::setenv("FDS", list.c_str(), 1);
  return list;
}

struct ShellRecord {
  std::map<int, std::string> fds;
  long tty = 0;
};

ShellRecord ReadShellRecord(const std::filesystem::path& list) {
  ShellRecord record;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "tty")
      record.tty = std::stol(value);
    else
      record.fds[std::stoi(key)] = value;
  }
  return record;
}

TEST(Shell, RunsOnTheSysopsTerminalWithNothingOfTheCallersAndComesBack) {
  GuardedDoor t;
  SysopTerminal tty;
  ASSERT_GE(tty.slave, 0);
  t.console.setTerminal(tty.slave);
  // The caller's connection as a BBS may hand it down: a socket that is
  // not close-on-exec.
  int caller[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, caller), 0);
  t.line.setPollFd(caller[0]);
  const auto list = UseRecordingShell(t);

  t.press(Scan::F5);
  const ShellRecord record = ReadShellRecord(list);
  const auto& fds = record.fds;
  // Not the door's controlling terminal, and nobody's: the shell's own.
  struct stat st {};
  ASSERT_EQ(::fstat(tty.slave, &st), 0);
  EXPECT_EQ(record.tty, static_cast<long>(st.st_rdev));
  for (int std : {0, 1, 2}) {
    ASSERT_TRUE(fds.count(std)) << "descriptor " << std;
    EXPECT_EQ(fds.at(std), tty.path) << "descriptor " << std;
  }
  // Nothing else of the door's: neither socket end, no file of its own.
  for (const auto& [fd, target] : fds) {
    if (fd > 2) {
      EXPECT_EQ(target, (t.dir / "sysop-shell").string()) << "descriptor " << fd;
    }
  }
  const std::string out = t.sent();
  EXPECT_NE(out.find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_NE(out.find("I'm back. Thanks for waiting!"), std::string::npos);
  EXPECT_NE(out.find("Press ENTER to continue"), std::string::npos);
  EXPECT_EQ(t.console.suspensions(), 1);
  EXPECT_FALSE(t.console.suspended());
  ::close(caller[0]);
  ::close(caller[1]);
}

// A door whose controlling terminal is another terminal than the sysop's
// (it may be the caller's) does not hand it to the shell: the shell's is the
// sysop's, which no session had.
TEST(Shell, NeverGetsAControllingTerminalThatIsNotTheSysops) {
  SysopTerminal sysop, other;
  ASSERT_GE(sysop.slave, 0);
  ASSERT_GE(other.slave, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(sysop.slave, &st), 0);
  // The door runs in a child of its own, a session whose terminal is `other`.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setsid() < 0 || ::ioctl(other.slave, TIOCSCTTY, 0) != 0) ::_exit(2);
    bool sysops = false;
    {
      GuardedDoor t;
      t.console.setTerminal(sysop.slave);
      const auto list = UseRecordingShell(t);
      t.press(Scan::F5);
      sysops = ReadShellRecord(list).tty == static_cast<long>(st.st_rdev);
    }
    ::_exit(sysops ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the shell's controlling terminal was not the sysop's";
}

// Without a terminal of the sysop's, or with one that is the caller's own
// line, F5 does nothing: no shell, no text to the caller, no change on the
// sysop's screen.
TEST(Shell, WithoutATerminalOfTheSysopsNothingHappens) {
  SysopTerminal tty;
  ASSERT_GE(tty.slave, 0);
  const int callersTerminal = ::open(tty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(callersTerminal, 0);
  const struct {
    const char* name;
    int terminal;
    int line;
  } cases[] = {
      {"no terminal", -1, -1},
      {"the caller's terminal", tty.slave, callersTerminal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedDoor t;
    t.console.setTerminal(c.terminal);
    t.line.setPollFd(c.line);
    const auto list = UseRecordingShell(t);
    const std::uint64_t before = t.screen.version();
    t.press(Scan::F5);
    EXPECT_FALSE(std::filesystem::exists(list)) << "a shell ran";
    EXPECT_EQ(t.sent(), "");
    EXPECT_EQ(t.screen.version(), before);
    EXPECT_EQ(t.console.suspensions(), 0);
  }
  ::close(callersTerminal);
}

}  // namespace
