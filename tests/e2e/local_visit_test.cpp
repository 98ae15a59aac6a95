// A local visit: the caller at the sysop's own keyboard, the program on a
// pseudo-terminal as its console, from the title screen through a won match
// to the log-off; then the files the visit leaves.
#include <cstdlib>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

constexpr const char* kHelp =
    "HOW TO WRESTLE\r\n"
    "Name a hold at the Hold prompt.\r\n"
    "Reach 2000 points and you win.\r\n";

TEST(LocalVisit, WinningAMatchAtTheConsoleStoresTheScoreAndWritesTheDropFileBack) {
  Visit visit;
  visit.writeConfig();
  const std::vector<std::string> doorSys = DoorSysLines("COM0:", "0");
  visit.writeDoorSys(doorSys);
  visit.writeFile("PLAYER.HLP", kHelp);
  visit.startLocal();
  Terminal& screen = visit.sysop();

  ASSERT_TRUE(visit.waitFor("the title screen", [&] {
    return screen.rowContains(15, "VERSION 3.1") && screen.rowContains(22, "Free for any BBS");
  }));
  EXPECT_EQ(screen.textAt(9, 35, 9), "Ringmarch");
  EXPECT_EQ(screen.colours(9, 35).fg, 12);

  ASSERT_TRUE(visit.waitForPrompt(screen, 10, 22, "Would you like instructions? (Y/N) "));
  // The status rows: the caller's name, the door's title and version.
  EXPECT_TRUE(screen.rowContains(24, "(LOCAL) Joe Tester")) << screen.dump();
  EXPECT_TRUE(screen.rowContains(24, "Ringmarch v3.1")) << screen.dump();
  // Nobody has won yet: the list's first entry and an empty ladder.
  EXPECT_EQ(screen.trimmedRow(4), std::string(35, ' ') + "NO NAME");
  EXPECT_EQ(screen.trimmedRow(5), std::string(20, ' ') + "is the RGM INTERCONTINENTAL CHAMPION!");
  EXPECT_EQ(screen.trimmedRow(6), "");
  EXPECT_EQ(screen.trimmedRow(7), std::string(23, ' ') + "is the RGM HEAVYWEIGHT CHAMPION!");
  EXPECT_EQ(screen.colours(10, 22).fg, 5);
  screen.send("Y");

  ASSERT_TRUE(visit.waitFor("the instructions", [&] {
    return screen.trimmedRow(1) == "HOW TO WRESTLE" &&
           screen.rowContains(23, "Press <ENTER> to Continue");
  }));
  EXPECT_EQ(screen.trimmedRow(2), "Name a hold at the Hold prompt.");
  EXPECT_EQ(screen.trimmedRow(3), "Reach 2000 points and you win.");
  screen.send("\r");

  ASSERT_TRUE(Enrol(visit, screen, screen));
  const auto match = PlayToWin(visit, screen, screen);
  ASSERT_TRUE(match);
  // No hold is worth more than 150 points: 2000 takes 14 turns at least.
  EXPECT_GE(match->turns, 14);

  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return screen.rowContains(1, "Ringmarch Top Ten Scores") &&
           screen.rowContains(23, "Press <ENTER> to Continue");
  }));
  // Each entry: ten blanks, " n. name", the score right-aligned in ten
  // columns ending at column 66.
  EXPECT_EQ(screen.trimmedRow(4),
            std::string(10, ' ') + " 1. Joe Tester" + std::string(32, ' ') + "       500");
  EXPECT_EQ(screen.colours(4, 12).fg, 12);
  EXPECT_EQ(screen.trimmedRow(5),
            std::string(10, ' ') + " 2. NO NAME" + std::string(35, ' ') + "         0");
  EXPECT_EQ(screen.colours(5, 12).fg, 11);
  screen.send("\r");

  ASSERT_TRUE(visit.waitForPrompt(screen, 12, 23, "Would you like to log off (y/n)? "));
  screen.send("N");
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  // Two rows below the answer's line.
  ExpectGoodbye(screen, 15);

  // The wrestler as enrolled, with the 500 points of the win.
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 500));
  // The caller heads the list, under the name the BBS gave.
  std::string list = "RGM31.BLT\r\n 500 ,Joe Tester\r\n";
  for (int i = 0; i < 9; ++i) list += " 0 ,NO NAME\r\n";
  EXPECT_EQ(visit.readFile("RGM31.BUL"), list);

  // The drop file comes back with the caller's time left, the date in the
  // door's own form, and every other line as the BBS wrote it.
  const std::string written = visit.readFile("DOOR.SYS");
  const std::vector<std::string> back = CrLfLines(written);
  ASSERT_EQ(back.size(), 52u) << written;
  const int minutesLeft = std::atoi(back[18].c_str());
  EXPECT_GE(minutesLeft, 58);
  EXPECT_LE(minutesLeft, 60);
  std::vector<std::string> expected = doorSys;
  expected[16][2] = expected[16][5] = '-';
  expected[18] = std::to_string(minutesLeft);
  std::string bytes;
  for (const auto& line : expected) bytes += line + "\r\n";
  EXPECT_EQ(written, bytes);
}

}  // namespace
