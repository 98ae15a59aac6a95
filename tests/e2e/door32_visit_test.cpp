// Visits from a DOOR32.SYS, as Mystic or Synchronet start a native door: the
// caller's connection left open in the door's process, its descriptor number
// on the drop file's line 2, and no console.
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
