// A remote visit: the caller on a serial line (a pseudo-terminal named with
// --port), the sysop watching on the console. The caller's terminal answers
// the ANSI probe, sees what the sysop sees, and hangs up in the middle of
// the match.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

ino_t InodeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Rows 1..23 of both screens: the same text, and the same colours wherever
// something is drawn.
void ExpectSameScreens(const Terminal& sysop, const Terminal& caller) {
  for (int r = 1; r <= 23; ++r) {
    ASSERT_EQ(caller.row(r), sysop.row(r)) << "row " << r << "\n" << sysop.dump() << caller.dump();
    for (int c = 1; c <= Terminal::Cols; ++c) {
      if (caller.textAt(r, c, 1) == " ") continue;
      ASSERT_EQ(caller.colours(r, c), sysop.colours(r, c))
          << "row " << r << ", column " << c << "\n"
          << sysop.dump() << caller.dump();
    }
  }
}

// The console is drawn when the door waits, so it may trail the caller's
// terminal for a moment: wait until the two agree, then compare in detail.
bool SameText(const Terminal& sysop, const Terminal& caller) {
  for (int r = 1; r <= 23; ++r)
    if (caller.row(r) != sysop.row(r)) return false;
  return true;
}

TEST(RemoteVisit, TheCallerSeesTheSysopsScreenAndHangingUpEndsTheVisitWithinASecond) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  const ino_t dropFileBefore = InodeOf(visit.dir() / "DOOR.SYS");
  visit.startRemote();
  Terminal& sysop = visit.sysop();
  Terminal& caller = visit.caller();

  // The probe goes out on the line, and the emulator's cursor report is
  // what turns ANSI on: everything after it is positioned and coloured.
  ASSERT_TRUE(visit.waitFor("the ANSI probe on the line",
                            [&] { return caller.raw().find("\x1b[6n") != std::string::npos; }));
  ASSERT_TRUE(visit.waitFor("the title screen on both terminals", [&] {
    return caller.rowContains(23, "░░░░░░░░░░") && sysop.rowContains(23, "░░░░░░░░░░");
  }));
  ASSERT_TRUE(
      visit.waitFor("the same screen on both terminals", [&] { return SameText(sysop, caller); }));
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreens(sysop, caller));
  EXPECT_EQ(caller.textAt(9, 35, 9), "Ringmarch");
  EXPECT_EQ(caller.colours(9, 35).fg, 12);
  EXPECT_TRUE(caller.rowContains(1, "▒██████████     ▒█████████    ▒███    ▒███")) << caller.dump();

  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  // The console's cursor comes last in a redraw: once it waits at the
  // question, the whole screen is there.
  ASSERT_TRUE(visit.waitForPrompt(sysop, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_TRUE(
      visit.waitFor("the same screen on both terminals", [&] { return SameText(sysop, caller); }));
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreens(sysop, caller));
  // ANSI detected, the speed with the error-correcting mark.
  EXPECT_EQ(sysop.textAt(25, 1, 1), "G") << sysop.dump();
  EXPECT_TRUE(sysop.rowContains(24, "(38400E) Joe Tester")) << sysop.dump();
  // One PutText, one write: the position, the colour, the text (35
  // characters, so centred from column 22).
  EXPECT_NE(caller.raw().find("\x1b[10;22f\x1b[0;35;40mWould you like instructions? (Y/N) "),
            std::string::npos);
  caller.send("N");

  ASSERT_TRUE(Enrol(visit, caller, caller));
  ASSERT_TRUE(visit.waitFor("the match card on both terminals", [&] {
    return caller.textAt(5, 35, 3) == "vs." &&
           caller.rowContains(23, "Press <ENTER> to Continue") &&
           sysop.rowContains(23, "Press <ENTER> to Continue");
  }));
  EXPECT_EQ(caller.textAt(5, 10, 11), "THE CRUSHER");
  ASSERT_TRUE(
      visit.waitFor("the same screen on both terminals", [&] { return SameText(sysop, caller); }));
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreens(sysop, caller));
  caller.send("\r");
  ASSERT_TRUE(visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(caller); }));
  for (int hold : {11, 12, 13}) ASSERT_TRUE(NameHold(visit, caller, caller, hold));
  ASSERT_TRUE(AtHoldPrompt(caller));
  ASSERT_TRUE(visit.waitFor("the sysop's Hold prompt", [&] { return AtHoldPrompt(sysop); }));
  ASSERT_TRUE(
      visit.waitFor("the same screen on both terminals", [&] { return SameText(sysop, caller); }));
  ASSERT_NO_FATAL_FAILURE(ExpectSameScreens(sysop, caller));

  // The caller hangs up at the prompt.
  caller.hangUp();
  const auto hungUp = Clock::now();
  ASSERT_TRUE(visit.waitForExit());
  const double seconds = std::chrono::duration<double>(visit.process().endedAt() - hungUp).count();
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(visit.process().status(), 0);
  EXPECT_EQ(sysop.textAt(10, 20, 16), "Carrier lost ...") << sysop.dump();

  // The drop file is written back (a new file in its place, the date in the
  // door's form) ...
  EXPECT_NE(InodeOf(visit.dir() / "DOOR.SYS"), dropFileBefore);
  const auto back = CrLfLines(visit.readFile("DOOR.SYS"));
  ASSERT_EQ(back.size(), 52u);
  EXPECT_EQ(back[0], "COM1:");
  EXPECT_EQ(back[16].substr(2, 1) + back[16].substr(5, 1), "--");
  // ... and the unfinished match stores nothing: the wrestler keeps 0.
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
  EXPECT_EQ(visit.readFile("RGM31.BUL").find("Joe Tester"), std::string::npos);
}

// A hang-up in one of the game's pauses (here the five seconds of the title
// screen) is the same carrier loss as one at a prompt.
TEST(RemoteVisit, HangingUpDuringAPauseEndsTheVisitWithinASecond) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startRemote();
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitFor("the title screen", [&] {
    return caller.rowContains(15, "VERSION 3.1") && caller.rowContains(23, "░░░░░░░░░░");
  }));
  caller.hangUp();
  const auto hungUp = Clock::now();
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_LT(std::chrono::duration<double>(visit.process().endedAt() - hungUp).count(), 1.0);
  EXPECT_EQ(visit.process().status(), 0);
}

// The instructions are a text file sent line by line after a clear: the
// caller must see them where the sysop does, from the top of the screen.
TEST(RemoteVisit, TheInstructionsShowOnTheCallersScreenAsOnTheSysops) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.writeFile("PLAYER.HLP", "HOW TO WRESTLE\r\nName a hold at the Hold prompt.\r\n");
  visit.startRemote();
  Terminal& sysop = visit.sysop();
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  caller.send("Y");
  ASSERT_TRUE(visit.waitFor("the instructions on both terminals", [&] {
    return caller.rowContains(23, "Press <ENTER> to Continue") &&
           sysop.rowContains(23, "Press <ENTER> to Continue") && sysop.cursorRow() == 23;
  }));
  EXPECT_EQ(sysop.trimmedRow(1), "HOW TO WRESTLE");
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(caller.row(r), sysop.row(r)) << "row " << r;
}

}  // namespace
