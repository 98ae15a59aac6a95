// Starts that go wrong, the way a sysop meets them from a script or a BBS
// with no terminal: the door says why on stderr and ends at once with its
// status, instead of waiting for a screen nobody sees.
#include <gtest/gtest.h>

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

TEST(StartUp, AnArgumentWithADashThatIsNoOptionIsAUsageError) {
  const std::vector<std::vector<std::string>> cases = {
      {"-h"},
      {"-x"},
      {"-"},
      {"--bogus"},
      {"-x", kConfigName},
      {kConfigName, "-x"},
      {kConfigName, "--stdio"},  // options come before the configuration
  };
  for (const auto& args : cases) {
    const std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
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

TEST(StartUp, AMissingConfigurationIsToldOnStderrAtOnce) {
  Visit visit;
  const auto started = Clock::now();
  visit.startWithoutTerminal({"missing.cfg"});
  const auto ran = RunTime(visit, started);
  ASSERT_TRUE(ran);
  EXPECT_LT(*ran, kAtOnce);
  EXPECT_EQ(visit.process().status(), 1);
  // The error log's line, and the same text on stderr.
  const auto log = CrLfLines(visit.readFile("HWKLIB.ERR"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Hatchwork: ERROR #  53  in Line", 0), 0u) << log[0];
  EXPECT_EQ(visit.errorOutput(), log[0] + "\n");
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

}  // namespace
