// Visits from a DOOR32.SYS, as Mystic or Synchronet start a native door: the
// caller's connection left open in the door's process, its descriptor number
// on the drop file's line 2, and no console.
#include <unistd.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

// `named` is the descriptor line 2 names: the inherited one when absent.
void Start(Visit& visit, const std::string& commType, std::optional<int> named = std::nullopt) {
  visit.startWithInheritedSocket(
      [&](int handle) { visit.writeDoor32(commType, named.value_or(handle)); });
}

TEST(Door32Visit, TheInheritedSocketIsTheLineAndItsCloseEndsTheVisitAtOnce) {
  Visit v;
  ASSERT_NO_FATAL_FAILURE(Start(v, "2"));
  Terminal& caller = v.caller();
  const std::string dropFile = v.readFile("door32.sys");

  ASSERT_TRUE(v.waitFor("the title screen", [&] {
    return caller.rowContains(15, "VERSION 3.1") && caller.rowContains(23, "░░░░░░░░░░");
  }));
  ASSERT_TRUE(v.waitFor("the instructions question", [&] {
    return caller.textAt(10, 22, 35) == "Would you like instructions? (Y/N) " &&
           caller.cursorRow() == 10 && caller.cursorCol() == 57;
  }));
  EXPECT_EQ(caller.colours(10, 22).fg, 5) << "ANSI colour from the emulation line";

  caller.hangUp();
  const auto hungUp = Clock::now();
  ASSERT_TRUE(v.waitForExit());
  EXPECT_LT(std::chrono::duration<double>(v.process().endedAt() - hungUp).count(), 1.0);
  EXPECT_EQ(v.process().status(), 0);
  // Nobody reads DOOR32.SYS back: the visit leaves it as it was.
  EXPECT_EQ(v.readFile("door32.sys"), dropFile);
}

// Maximus NG names the emulation instead of numbering it: its callers play
// in colour too.
TEST(Door32Visit, MaximusNgsAnsiEmulationReachesTheCallerInColour) {
  Visit v;
  ASSERT_NO_FATAL_FAILURE(
      v.startWithInheritedSocket([&](int handle) { v.writeDoor32("2", handle, "ANSI"); }));
  Terminal& caller = v.caller();
  ASSERT_TRUE(v.waitFor("the instructions question", [&] {
    return caller.textAt(10, 22, 35) == "Would you like instructions? (Y/N) ";
  }));
  EXPECT_EQ(caller.colours(10, 22).fg, 5) << v.dump();
  caller.hangUp();
  ASSERT_TRUE(v.waitForExit());
  EXPECT_EQ(v.process().status(), 0);
}

// "Log off" cannot hang up a caller whose connection is the BBS's: the door
// says goodbye, closes its copy and ends, and the caller is back with the
// BBS, which decides what comes next.
TEST(Door32Visit, LoggingOffLeavesTheCallerWithTheBbsThatKeptHisConnection) {
  Visit v;
  v.keepBbsCopy();
  ASSERT_NO_FATAL_FAILURE(Start(v, "2"));
  Terminal& caller = v.caller();
  ASSERT_TRUE(v.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  caller.send("N");
  ASSERT_TRUE(Enrol(v, caller, caller));
  ASSERT_TRUE(PlayToWin(v, caller, caller));
  ASSERT_TRUE(v.waitFor("the top ten list",
                        [&] { return caller.rowContains(23, "Press <ENTER> to Continue"); }));
  caller.send("\r");
  ASSERT_TRUE(v.waitForPrompt(caller, 12, 23, "Would you like to log off (y/n)? "));
  caller.send("Y");
  ASSERT_TRUE(
      v.waitFor("the greeting", [&] { return caller.findRow("Thanks for calling, ") != 0; }));
  ASSERT_TRUE(v.waitForExit());
  EXPECT_EQ(v.process().status(), 0);
  EXPECT_FALSE(caller.closed()) << "the door hung the BBS's caller up";

  const std::string menu = "\r\nBack at the BBS";
  ASSERT_EQ(::write(v.bbsCopy(), menu.data(), menu.size()), static_cast<ssize_t>(menu.size()));
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (caller.findRow("Back at the BBS") == 0 && !caller.closed() && Clock::now() < end)
    Terminal::PumpAll({&caller}, std::chrono::milliseconds(20));
  EXPECT_NE(caller.findRow("Back at the BBS"), 0) << caller.dump();
}

// A line 2 that names no caller's connection: a descriptor the door does
// not hold, or the BBS's listening socket (which, taken for the line, would
// end the visit at once as a caller gone, with status 0).
TEST(Door32Visit, ADescriptorThatIsNoCallersConnectionEndsWithDeviceUnavailable) {
  for (const bool listener : {false, true}) {
    const char* what = listener ? "a listening socket" : "a descriptor not held";
    Visit v;
    const auto write = [&](int handle) { v.writeDoor32("2", listener ? handle : 250); };
    if (listener)
      ASSERT_NO_FATAL_FAILURE(v.startWithInheritedListener(write)) << what;
    else
      ASSERT_NO_FATAL_FAILURE(v.startWithInheritedSocket(write)) << what;
    const std::string dropFile = v.readFile("door32.sys");
    ASSERT_TRUE(v.waitForExit()) << what;
    EXPECT_EQ(v.process().status(), 1) << what;
    const std::string log = v.readFile("HWKLIB.ERR");
    EXPECT_NE(log.find("ERROR #  68  in Line"), std::string::npos) << what << log << v.dump();
    EXPECT_EQ(v.readFile("door32.sys"), dropFile) << what;
  }
}

}  // namespace
