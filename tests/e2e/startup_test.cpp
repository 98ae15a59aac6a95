// Starts that go wrong, the way a sysop meets them from a script or a BBS
// with no terminal: the door says why on stderr and ends at once with its
// status, instead of waiting for a screen nobody sees.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "visit_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Well under the error trap's 7 seconds of screen, even under the sanitizers.
constexpr auto kAtOnce = 3s;

// How long the door ran, once it has ended within the deadline.
std::optional<Clock::duration> RunTime(Visit& visit, Clock::time_point started) {
  if (!visit.waitForExit(10s)) return std::nullopt;
  return visit.process().endedAt() - started;
}

constexpr const char* kUsageLine = "usage: ringmarch [options] CONFIG [/N]\n";

// Under the shortest pause a failed start ever made for a sysop (2
// seconds), even under the sanitizers: the door ends without one.
constexpr auto kNoPause = 1500ms;

TEST(StartUp, AnArgumentThatIsNoOptionNorConfigAndSlashNIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"-x"},
      {"-"},
      {"--bogus"},
      {"-x", kConfigName},
      {kConfigName, "-x"},
      {kConfigName, "--stdio"},  // options come before the configuration
      {kConfigName, "extra"},    // CONFIG, then only /N
      {kConfigName, "/3", "extra"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += (shown.empty() ? "" : " ") + a;
    Visit visit;
    visit.writeConfig();
    visit.writeDoorSys(DoorSysLines("COM0:", "0"));
    const auto started = Clock::now();
    visit.startWithoutTerminal(args);
    const auto ran = RunTime(visit, started);
    ASSERT_TRUE(ran) << shown;
    EXPECT_LT(*ran, kAtOnce) << shown;
    EXPECT_EQ(visit.process().status(), 2) << shown;
    const std::string err = visit.errorOutput();
    EXPECT_NE(err.find(kUsageLine), std::string::npos) << shown << ": " << err;
    EXPECT_EQ(err.rfind("ringmarch: ", 0), 0u) << shown << ": " << err;
    EXPECT_EQ(visit.readFile("HWKLIB.ERR"), "") << shown;
  }
}

// A start that fails without a console, as Mystic or ENiGMA½ runs the door:
// one line on stderr names the file, the configuration's line it came from
// and why, then (for a run-time error) the error log's line; the door ends
// at once with status 1, and nothing goes back to the BBS.
struct FailedStart {
  const char* name;
  std::function<void(Visit&)> prepare;  // after a configuration naming DOOR.SYS
  std::vector<std::string> options;     // before the configuration
  const char* said;                     // the first line on stderr
  int logged;                           // the error code HWKLIB.ERR gets; 0: none
};

void PrintTo(const FailedStart& c, std::ostream* os) {
  *os << c.name;
}

std::string ConfigNaming(const std::string& dropFile) {
  return dropFile + "\r\n" + kBbsName + "\r\nSam\r\nSysop\r\n";
}

const FailedStart kFailedStarts[] = {
    {"UnknownName",
     [](Visit& v) { v.writeFile(kConfigName, ConfigNaming("EXITINFO.BBS")); },
     {},
     "EXITINFO.BBS (line 1 of ringmarch.cfg): not a drop file this door knows (DOOR.SYS, "
     "DOOR32.SYS, CALLINFO.BBS, CHAIN.TXT, DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, PCBOARD.SYS "
     "or USERS.SYS)",
     0},
    {"ADirectory",
     [](Visit& v) {
       fs::create_directory(v.dir() / "node9");
       v.writeFile(kConfigName, ConfigNaming("node9"));
     },
     {},
     "node9 (line 1 of ringmarch.cfg): Is a directory",
     0},
    {"ADirectoryNamedDoorSys",
     [](Visit& v) { fs::create_directory(v.dir() / "DOOR.SYS"); },
     {},
     "DOOR.SYS: not a regular file",  // told where it is refused
     75},
    {"NoDropFile",
     [](Visit&) {},
     {},
     "DOOR.SYS (line 1 of ringmarch.cfg): No such file or directory",
     53},
    {"NoDirectory",
     [](Visit& v) { v.writeFile(kConfigName, ConfigNaming("node9/DOOR.SYS")); },
     {},
     "node9/DOOR.SYS (line 1 of ringmarch.cfg): No such file or directory",
     76},
    {"ShortConfiguration",
     [](Visit& v) { v.writeFile(kConfigName, "DOOR.SYS\r\nBBS\r\n"); },
     {},
     "ringmarch.cfg: too short: 2 lines, needs 4",
     62},
    {"NoConfiguration",
     [](Visit& v) { fs::remove(v.dir() / kConfigName); },
     {},
     "ringmarch.cfg: No such file or directory",
     53},
    {"DoorSysOfElevenBytes",
     [](Visit& v) { v.writeFile("DOOR.SYS", "12345678\r\n\r"); },
     {},
     "DOOR.SYS (line 1 of ringmarch.cfg): too short: 11 bytes, needs 12",
     0},
    {"DoorSysOfFortyLines",
     [](Visit& v) {
       auto lines = DoorSysLines("COM1:", "38400");
       lines.resize(40);
       v.writeDoorSys(lines);
     },
     {},
     "DOOR.SYS (line 1 of ringmarch.cfg): too short: 40 lines, needs 52",
     62},
    {"CallInfoOfElevenBytes",
     [](Visit& v) {
       v.writeFile(kConfigName, ConfigNaming("CALLINFO.BBS"));
       v.writeFile("CALLINFO.BBS", "12345678\r\n\r");
     },
     {},
     "CALLINFO.BBS (line 1 of ringmarch.cfg): too short: 11 bytes, needs 12",
     0},
    {"NoSuchPort",
     [](Visit& v) { v.writeDoorSys(DoorSysLines("COM1:", "38400")); },
     {"--port", "/nonexistent/ttyS9"},
     "/nonexistent/ttyS9 (--port): No such file or directory",
     53},
};

class FailedStartUp : public testing::TestWithParam<FailedStart> {};

TEST_P(FailedStartUp, SaysWhatAndWhereOnStderrAndEndsAtOnce) {
  const FailedStart& c = GetParam();
  Visit visit;
  visit.writeConfig();
  c.prepare(visit);
  const std::string dropFile = visit.readFile("DOOR.SYS");
  std::vector<std::string> args = {"--no-console"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(kConfigName);
  const auto started = Clock::now();
  visit.startWithoutTerminal(args);
  const auto ran = RunTime(visit, started);
  ASSERT_TRUE(ran);
  // No pause for a sysop who is not there.
  EXPECT_LT(*ran, kNoPause);
  EXPECT_EQ(visit.process().status(), 1);
  const auto log = CrLfLines(visit.readFile("HWKLIB.ERR"));
  std::string expected = std::string("ringmarch: ") + c.said + "\n";
  if (c.logged) {
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Hatchwork: ERROR #  " + std::to_string(c.logged) + "  in Line", 0), 0u)
        << log[0];
    expected += log[0] + "\n";
  } else {
    EXPECT_EQ(log.size(), 0u);
  }
  EXPECT_EQ(visit.errorOutput(), expected);
  EXPECT_EQ(visit.readFile("DOOR.SYS"), dropFile) << "nothing goes back";
}

INSTANTIATE_TEST_SUITE_P(Each, FailedStartUp, testing::ValuesIn(kFailedStarts),
                         [](const testing::TestParamInfo<FailedStart>& test) {
                           return std::string(test.param.name);
                         });

// inetd starts a --stdio door with the caller's socket as stdin, stdout and
// stderr: what the door would tell the sysop on stderr (here a failed start
// and the trap's log line) must not reach the caller.
TEST(StartUp, NoLineForTheSysopGoesDownAnInetdCallersSocket) {
  Visit visit;
  visit.writeConfig();
  fs::remove(visit.dir() / "DOOR.SYS");
  visit.startStdioSocket({}, true);
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 1);
  EXPECT_EQ(visit.caller().raw().find("ringmarch"), std::string::npos) << visit.caller().raw();
  EXPECT_EQ(visit.caller().raw().find("Hatchwork"), std::string::npos) << visit.caller().raw();
  EXPECT_EQ(CrLfLines(visit.readFile("HWKLIB.ERR")).size(), 1u);  // the log still has it
}

TEST(StartUp, ALocalVisitWithoutATerminalEndsAtOnce) {
  Visit visit;
  visit.writeConfig();
  const std::vector<std::string> doorSys = DoorSysLines("COM0:", "0");
  visit.writeDoorSys(doorSys);
  const std::string dropFile = visit.readFile("DOOR.SYS");
  const auto started = Clock::now();
  visit.startWithoutTerminal({kConfigName});
  const auto ran = RunTime(visit, started);
  ASSERT_TRUE(ran);
  EXPECT_LT(*ran, kAtOnce);
  EXPECT_EQ(visit.process().status(), 1);
  EXPECT_EQ(visit.errorOutput(),
            "ringmarch: a local visit needs the sysop's terminal on standard input and output, "
            "and there is none\n");
  // A start that failed: nothing goes back to the BBS, nothing is logged.
  EXPECT_EQ(visit.readFile("DOOR.SYS"), dropFile);
  EXPECT_EQ(visit.readFile("HWKLIB.ERR"), "");
}

// A configuration or drop file that is no regular file, or larger than any
// drop file: the door says which file and why on stderr and ends at once
// with status 1 (a FIFO would have kept it waiting in open() for ever, a
// file of 4 GB read until memory ran out).
TEST(StartUp, AFileThatIsNoConfigurationOrDropFileIsToldAtOnce) {
  enum class Made { Fifo, FourGigabytes };
  struct Case {
    const char* name;
    Made made;
    const char* told;
  } cases[] = {
      {"DOOR.SYS", Made::Fifo, "not a regular file"},
      {kConfigName, Made::Fifo, "not a regular file"},
      {"DOOR.SYS", Made::FourGigabytes, "larger than 1 MB, not a drop file"},
  };
  for (const Case& c : cases) {
    Visit visit;
    visit.writeConfig();
    visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
    const fs::path file = visit.dir() / c.name;
    if (c.made == Made::Fifo) {
      fs::remove(file);
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else {
      fs::resize_file(file, std::uintmax_t{4} << 30);  // sparse: no disk taken
    }
    const auto started = Clock::now();
    visit.startWithoutTerminal({kConfigName});
    const auto ran = RunTime(visit, started);
    ASSERT_TRUE(ran) << c.name;
    EXPECT_LT(*ran, kAtOnce) << c.name;
    EXPECT_EQ(visit.process().status(), 1) << c.name;
    const std::string err = visit.errorOutput();
    EXPECT_EQ(err.rfind(std::string("ringmarch: ") + c.name + ": " + c.told + "\n", 0), 0u)
        << c.name << ": " << err;
    EXPECT_NE(err.find("Hatchwork: ERROR #  75  in Line"), std::string::npos) << c.name << err;
  }
}

// Users.dat or Heavy.dat linked to /dev/zero: walked, it would never end,
// and the door, spinning, would not even hear its caller hang up. It is
// refused: the error trap logs error 75, stderr names the file, and the
// visit ends, the caller's line closed.
TEST(StartUp, ARecordFileLinkedToADeviceEndsTheVisitWithError75) {
  for (const char* name : {"Heavy.dat", "Users.dat"}) {
    Visit visit;
    visit.writeConfig();
    visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
    fs::create_symlink("/dev/zero", visit.dir() / name);
    visit.startStdioSocket();
    Terminal& caller = visit.caller();
    if (std::string(name) == "Users.dat") {
      // The roster is read once the caller has answered the first question.
      ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
      caller.send("N");
    }
    // Ended by itself, the caller's line let go.
    ASSERT_TRUE(visit.waitForExit()) << name << ": the door goes on";
    visit.waitForOrEnd("the caller's line closed", [&] { return caller.closed(); });
    EXPECT_TRUE(caller.closed()) << name;
    EXPECT_EQ(visit.process().status(), 1) << name;
    EXPECT_NE(visit.readFile("HWKLIB.ERR").find("ERROR #  75  in Line"), std::string::npos) << name;
    const std::string err = visit.errorOutput();
    EXPECT_EQ(err.rfind(std::string("ringmarch: ./") + name + ": not a regular file\n", 0), 0u)
        << name << ": " << err;
  }
}

// The sysop's terminal with a TERM that describes nothing usable: the
// console falls back to the ANSI description, says so once, draws the
// visit and reads the keys.
struct TermCase {
  const char* name;
  const char* env;
};

void PrintTo(const TermCase& c, std::ostream* os) {
  *os << c.env;
}

class UnusableTerm : public testing::TestWithParam<TermCase> {};

TEST_P(UnusableTerm, TheConsoleIsDrawnAsAnAnsiTerminalAndF8Works) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM0:", "0"));
  visit.startLocal({GetParam().env});
  Terminal& screen = visit.sysop();
  ASSERT_TRUE(visit.waitForPrompt(screen, 10, 22, "Would you like instructions? (Y/N) "));
  EXPECT_TRUE(screen.rowContains(24, "(LOCAL) Joe Tester")) << screen.dump();
  EXPECT_EQ(screen.trimmedRow(5), std::string(20, ' ') + "is the RGM INTERCONTINENTAL CHAMPION!");
  EXPECT_EQ(screen.colours(10, 22).fg, 5);
  EXPECT_EQ(screen.colours(24, 3), (Terminal::Colours{0, 7, false}));
  // One line on stderr, which is this terminal too, before the console
  // took it.
  const std::string& raw = screen.raw();
  const auto at = raw.find("ringmarch: ");
  ASSERT_NE(at, std::string::npos) << raw.substr(0, 200);
  const auto end = raw.find("\r\n", at);
  ASSERT_NE(end, std::string::npos);
  EXPECT_TRUE(
      raw.substr(at, end - at).ends_with("; the console uses the ANSI terminal description"))
      << raw.substr(at, end - at);
  EXPECT_EQ(raw.find("ringmarch: ", at + 1), std::string::npos);

  screen.send("\x1b[19~");  // F8
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  EXPECT_NE(screen.findRow("Thank you for using Ringmarch"), 0) << screen.dump();
  const auto back = CrLfLines(visit.readFile("DOOR.SYS"));
  ASSERT_EQ(back.size(), 52u);
  EXPECT_EQ(back[16].substr(2, 1) + back[16].substr(5, 1), "--");
}

INSTANTIATE_TEST_SUITE_P(Each, UnusableTerm,
                         testing::Values(TermCase{"Unset", "TERM"}, TermCase{"Empty", "TERM="},
                                         TermCase{"Dumb", "TERM=dumb"},
                                         TermCase{"Unknown", "TERM=no-such-terminal"}),
                         [](const testing::TestParamInfo<TermCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
