// The sysop's keys on the console while a remote caller plays: F9 turns the
// local display off and on, Up gives the caller five more minutes, F8 throws
// him out, F5 gives the sysop a shell on his own terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kHome = "\x1b[H";

// The sysop's shell for the F5 test: it writes down its own descriptors
// ("number target" a line) and its controlling terminal ("tty" and the
// device number) into $FDS, from a subshell so that writing the list opens
// nothing in the shell itself, then hands over to /bin/sh reading commands
// from its standard input.
constexpr const char* kRecordingShell =
    "#!/bin/sh\n"
    "(\n"
    "  for f in /proc/$$/fd/*; do\n"
    "    printf '%s %s\\n' \"${f##*/}\" \"$(readlink \"$f\")\"\n"
    "  done\n"
    "  read -r stat </proc/$$/stat\n"
    "  set -- ${stat##*) }\n"
    "  printf 'tty %s\\n' \"$5\"\n"
    ") >\"$FDS.part\"\n"
    "mv \"$FDS.part\" \"$FDS\"\n"
    "exec /bin/sh\n";

struct ShellRecord {
  std::map<int, std::string> fds;
  long tty = 0;  // the controlling terminal's device number, 0 for none
};

ShellRecord ReadShellRecord(const std::string& text) {
  ShellRecord record;
  std::istringstream in(text);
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

// A file in `dir` whose name begins with `prefix`: a shell reading a line
// ended by CR LF takes the CR into the name it creates.
bool Created(const fs::path& dir, const std::string& prefix) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

// Minutes left (columns 71-73 of the status row `row`: 25, or 24 on a
// shorter terminal) plus the minute of the day shown beside it: the clock
// takes one from the first as it adds one to the second, so only a change
// of the caller's time moves the sum. Half-drawn rows give -1.
int TimeAccount(const Terminal& sysop, int row = 25) {
  const auto number = [](const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' ? static_cast<int>(n) : -1;
  };
  const int left = number(sysop.textAt(row, 71, 3));
  const int hours = number(sysop.textAt(row, 75, 2));
  const int minutes = number(sysop.textAt(row, 78, 2));
  if (left < 0 || hours < 0 || minutes < 0 || sysop.textAt(row, 77, 1) != ":") return -1;
  return left + hours * 60 + minutes;
}

bool RowsBlank(const Terminal& t, int from, int to) {
  for (int r = from; r <= to; ++r)
    if (!t.trimmedRow(r).empty()) return false;
  return true;
}

TEST(SysopKeys, DisplayOffAndOnMoreTimeAndThrowingTheCallerOut) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startRemote();
  Terminal& sysop = visit.sysop();
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_TRUE(visit.waitForPrompt(sysop, 10, 22, "Would you like instructions? (Y/N) "));

  // F9: the sysop's screen goes blank, status rows and all ...
  sysop.send(kF9);
  ASSERT_TRUE(visit.waitFor("the sysop's screen blank", [&] { return sysop.blank(); }));
  // ... while the caller plays on.
  caller.send("N");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 21, "What's your height (Example 5'11'')? "));
  EXPECT_TRUE(caller.rowContains(9, "You are a new player.")) << caller.dump();

  // F9 again: fresh status rows; nothing was drawn above them meanwhile.
  sysop.send(kF9);
  ASSERT_TRUE(visit.waitFor("the status rows back", [&] {
    return sysop.rowContains(24, "(38400E) Joe Tester") && sysop.rowContains(25, "HOME=Help");
  }));
  EXPECT_TRUE(sysop.rowContains(24, "Ringmarch v3.1")) << sysop.dump();
  EXPECT_TRUE(RowsBlank(sysop, 1, 23)) << sysop.dump();
  EXPECT_EQ(sysop.colours(24, 3), (Terminal::Colours{0, 7, false}));

  // The display is on again: the next question shows on both screens.
  caller.send("5'11''\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 13, 31, "What's your age? "));
  ASSERT_TRUE(visit.waitFor("the age question on the console",
                            [&] { return sysop.textAt(13, 31, 17) == "What's your age? "; }));

  // Up: five minutes more, shown at once.
  const int before = TimeAccount(sysop);
  ASSERT_GE(before, 0) << sysop.dump();
  sysop.send(kUp);
  ASSERT_TRUE(visit.waitFor("five more minutes on the status row", [&] {
    const int now = TimeAccount(sysop);
    return now >= 0 && (now - before + 1440) % 1440 == 5;
  }));

  // F8: the caller is thanked and the door ends as after a log-off.
  sysop.send(kF8);
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  ExpectGoodbye(caller, 15);
  // The BBS gets the caller's time back with the five minutes in it.
  const auto back = CrLfLines(visit.readFile("DOOR.SYS"));
  ASSERT_EQ(back.size(), 52u);
  EXPECT_GE(std::stoi(back[18]), 63);
  EXPECT_LE(std::stoi(back[18]), 65);
}

// A sysop's terminal of fewer than 25 rows, or one that tells no size at
// all, as a BBS's snoop pty does.
struct ShortTerminal {
  const char* name;
  int rows;          // what the sysop's terminal really has
  bool reportsSize;  // false: its pty says 0x0
  // A terminal type whose description has 25 lines, in a terminfo
  // directory of the visit's own; else the rig's xterm (24 lines).
  bool describedWith25Lines;
  int rowsUsed;  // what the door should take it for
};

void PrintTo(const ShortTerminal& shape, std::ostream* out) {
  *out << shape.name;
}

const ShortTerminal kShortTerminals[] = {
    {"TwentyFourRows", 24, true, false, 24},
    {"UnsizedXterm", 24, false, false, 24},
    {"UnsizedTypeOf25Lines", 25, false, true, 25},
};

// A description like the rig's xterm but with 25 lines, compiled into
// `dir`; the environment that names it.
std::vector<std::string> TypeOf25Lines(const fs::path& dir) {
  const fs::path source = dir / "xterm-25.src";
  std::ofstream(source) << "xterm-25|xterm with 25 lines,\n\tlines#25,\n\tuse=xterm-256color,\n";
  const std::string command =
      "tic -o '" + (dir / "terminfo").string() + "' '" + source.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return {"TERM=xterm-25", "TERMINFO=" + (dir / "terminfo").string()};
}

class ShortConsole : public ::testing::TestWithParam<ShortTerminal> {};

// The caller's 23 rows stay whole and the last row carries what the sysop
// must see of both status rows: whose visit it is, his security level, his
// minutes left and the help key. Home shows the key legend on the last two
// rows until it is pressed again.
TEST_P(ShortConsole, ShowsTheCallersTimeAndLevelBelowHisWholeScreen) {
  const ShortTerminal& shape = GetParam();
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.sysopTerminal(shape.rows, shape.reportsSize);
  std::vector<std::string> env;
  if (shape.describedWith25Lines) env = TypeOf25Lines(visit.dir());
  visit.startRemote(env);
  Terminal& sysop = visit.sysop();
  Terminal& caller = visit.caller();
  const int last = shape.rowsUsed;
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_TRUE(visit.waitForPrompt(sysop, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_TRUE(visit.waitFor("the minutes left on the last row",
                            [&] { return TimeAccount(sysop, last) >= 0; }));

  for (int r = 1; r <= 23; ++r) EXPECT_EQ(sysop.row(r), caller.row(r)) << "row " << r;
  EXPECT_EQ(sysop.textAt(24, 1, 21), "1 (38400E) Joe Tester") << sysop.dump();
  EXPECT_EQ(sysop.colours(24, 1), (Terminal::Colours{14, 4, false}));
  EXPECT_EQ(sysop.colours(24, 3), (Terminal::Colours{0, 7, false}));
  EXPECT_TRUE(sysop.rowContains(last, "Sec(0)=100")) << sysop.dump();
  EXPECT_EQ(sysop.textAt(last, 60, 9), "HOME=Help") << sysop.dump();
  const int left = std::atoi(sysop.textAt(last, 71, 3).c_str());
  EXPECT_GE(left, 58) << sysop.dump();
  EXPECT_LE(left, 60) << sysop.dump();

  // Up: five minutes more, on the same row at once.
  const int before = TimeAccount(sysop, last);
  sysop.send(kUp);
  ASSERT_TRUE(visit.waitFor("five more minutes on the last row", [&] {
    const int now = TimeAccount(sysop, last);
    return now >= 0 && (now - before + 1440) % 1440 == 5;
  }));

  // Home: the whole legend on the last two rows, and back.
  sysop.send(kHome);
  ASSERT_TRUE(visit.waitFor("the key legend", [&] {
    return sysop.rowContains(last - 1, "= Add Time") &&
           sysop.rowContains(last, "F3=Print[N]  F4=Page[N]  F5=Shell");
  }));
  sysop.send(kHome);
  ASSERT_TRUE(visit.waitFor("the caller's data again", [&] {
    return sysop.rowContains(last, "HOME=Help") && sysop.row(23) == caller.row(23);
  }));
  EXPECT_EQ(sysop.textAt(24, 1, 21), "1 (38400E) Joe Tester") << sysop.dump();

  // The caller goes on; both screens show his next question.
  caller.send("N");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 21, "What's your height (Example 5'11'')? "));
  ASSERT_TRUE(visit.waitForPrompt(sysop, 12, 21, "What's your height (Example 5'11'')? "));
  EXPECT_TRUE(sysop.rowContains(last, "HOME=Help")) << sysop.dump();
  sysop.send(kF8);
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ShortConsole, ::testing::ValuesIn(kShortTerminals),
                         [](const auto& shape) { return std::string(shape.param.name); });

// The ways a BBS hands the door its caller, each with the sysop's console:
// the caller's connection on stdin and stdout (with telnet or without, the
// console on /dev/tty), a serial port, a DOOR32.SYS socket, a connection
// the door makes.
struct WayIn {
  const char* name;
  void (*start)(Visit& visit);
};

void WithDoorSys(Visit& visit) {
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
}

const WayIn kWaysIn[] = {
    {"Stdio",
     [](Visit& v) {
       WithDoorSys(v);
       v.startStdioSocket();
     }},
    {"StdioTelnet",
     [](Visit& v) {
       WithDoorSys(v);
       v.startStdioSocket({"--telnet"});
     }},
    {"Serial",
     [](Visit& v) {
       WithDoorSys(v);
       v.startRemote();
     }},
    {"Door32Socket",
     [](Visit& v) { v.startWithInheritedSocket([&](int handle) { v.writeDoor32("2", handle); }); }},
    {"Connect",
     [](Visit& v) {
       WithDoorSys(v);
       v.startConnecting();
     }},
};

class Shell : public ::testing::TestWithParam<WayIn> {};

// F5 gives the sysop a shell on his own terminal, whichever way the caller
// came in, and the caller none at all.
TEST_P(Shell, RunsOnTheSysopsTerminalAndTheCallerReachesNoShell) {
  Visit visit;
  const fs::path shell = visit.dir() / "sysop-shell";
  const fs::path fdsFile = visit.dir() / "shell-fds";
  visit.writeFile("sysop-shell", kRecordingShell);
  ASSERT_EQ(::chmod(shell.c_str(), 0755), 0);
  visit.withConsole({"SHELL=" + shell.string(), "FDS=" + fdsFile.string()});
  ASSERT_NO_FATAL_FAILURE(GetParam().start(visit));
  Terminal& sysop = visit.sysop();
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_TRUE(visit.waitForPrompt(sysop, 10, 22, "Would you like instructions? (Y/N) "));

  sysop.send(kF5);
  ASSERT_TRUE(
      visit.waitFor("the shell's list of its descriptors", [&] { return fs::exists(fdsFile); }));
  EXPECT_NE(caller.findRow("Sysop has exited to DOS ..."), 0) << caller.dump();
  const ShellRecord shellHas = ReadShellRecord(visit.readFile("shell-fds"));
  // The shell's controlling terminal is the sysop's, so that its /dev/tty
  // (as the door opened the console with --stdio) is his too.
  struct stat sysopTty {};
  ASSERT_EQ(::fstat(sysop.slaveFd(), &sysopTty), 0);
  EXPECT_EQ(shellHas.tty, static_cast<long>(sysopTty.st_rdev));
  for (int std : {0, 1, 2}) {
    ASSERT_TRUE(shellHas.fds.count(std)) << "descriptor " << std << " missing";
    const std::string& target = shellHas.fds.at(std);
    EXPECT_TRUE(target == sysop.slavePath() || target == "/dev/tty")
        << "descriptor " << std << ": " << target;
  }
  for (const auto& [fd, target] : shellHas.fds) {
    // The caller's line: his terminal, or a socket (the shell has no other).
    EXPECT_FALSE(!caller.slavePath().empty() && target == caller.slavePath())
        << "descriptor " << fd << " is the caller's terminal";
    EXPECT_NE(target.rfind("socket:", 0), 0u) << "descriptor " << fd << ": " << target;
    // Beyond 0, 1 and 2 only the shell's own script.
    if (fd > 2) {
      EXPECT_EQ(target, shell.string()) << "descriptor " << fd;
    }
  }

  // The caller types a command (CR LF, as telnet sends Enter), then the
  // sysop does: only the sysop's runs.
  const auto callers = [&] { return Created(visit.dir(), "caller-was-here"); };
  const auto sysops = [&] { return Created(visit.dir(), "sysop-was-here"); };
  caller.send("touch " + (visit.dir() / "caller-was-here").string() + "\r\n");
  sysop.send("touch " + (visit.dir() / "sysop-was-here").string() + "\r");
  ASSERT_TRUE(visit.waitFor("a command run by the shell", [&] { return sysops() || callers(); }));
  ASSERT_FALSE(callers()) << "the caller's text reached a shell";

  // The sysop leaves the shell: the door comes back on both screens (and
  // then reads what the caller typed, as it reads any keys typed ahead).
  sysop.send("exit\r");
  ASSERT_TRUE(visit.waitFor("the door back", [&] {
    const std::string shown = PrintedText(caller.raw());
    return shown.find("I'm back. Thanks for waiting!") != std::string::npos &&
           shown.find("Press ENTER to continue") != std::string::npos &&
           sysop.rowContains(24, "Joe Tester");
  }));
  sysop.send(kF8);
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  EXPECT_FALSE(callers());
}

INSTANTIATE_TEST_SUITE_P(Ways, Shell, ::testing::ValuesIn(kWaysIn),
                         [](const auto& way) { return std::string(way.param.name); });

}  // namespace
