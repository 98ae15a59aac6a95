// The sysop's keys on the console while a remote caller plays: F9 turns the
// local display off and on, Up gives the caller five more minutes, F8 throws
// him out.
#include <cstdlib>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kUp = "\x1b[A";

// Minutes left (row 25, columns 71-73) plus the minute of the day shown
// beside it: the clock takes one from the first as it adds one to the
// second, so only a change of the caller's time moves the sum.
// Half-drawn rows give -1.
int TimeAccount(const Terminal& sysop) {
  const auto number = [](const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' ? static_cast<int>(n) : -1;
  };
  const int left = number(sysop.textAt(25, 71, 3));
  const int hours = number(sysop.textAt(25, 75, 2));
  const int minutes = number(sysop.textAt(25, 78, 2));
  if (left < 0 || hours < 0 || minutes < 0 || sysop.textAt(25, 77, 1) != ":") return -1;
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

}  // namespace
