// A title visit: a wrestler of 2500 points or more meets the heavyweight
// champion of a prepared ladder, hires a manager, gives up, leaves a comment
// and reads the title log; the ladder and the log are checked afterwards.
#include <regex>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

constexpr const char* kChampionComment = "Come and take the belt, if you dare!";
constexpr const char* kCallerComment = "I will be back for that belt!";
constexpr const char* kOldLogLine =
    "\"IRON MIKE\",\"defeated\",\"SLOW SAM\",\"01-02-1994\",\"10:11:12\","
    "\"      by as score of \",2010,\" to \",340\r\n";

TEST(TitleVisit, AChallengerGivesUpLeavesACommentAndTheLadderAndLogRecordIt) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM0:", "0"));
  const std::string roster =
      PlayerRecordBytes("IRON MIKE", "6'4''", "41", "THE HAMMER", 240, 3100) +
      PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 2600);
  visit.writeFile("Users.dat", roster);
  const std::string champion = TitleRecordBytes("IRON MIKE", 1, kChampionComment);
  visit.writeFile("Heavy.dat", champion);
  visit.writeFile("Heavy.log", kOldLogLine);
  visit.startLocal();
  Terminal& screen = visit.sysop();

  ASSERT_TRUE(visit.waitForPrompt(screen, 10, 22, "Would you like instructions? (Y/N) "));
  EXPECT_EQ(screen.trimmedRow(6), std::string(34, ' ') + "IRON MIKE");
  EXPECT_EQ(screen.colours(6, 35).fg, 9);
  screen.send("N");

  // The card: the caller challenges the champion, with both wrestlers'
  // details from the roster and the champion's comment.
  ASSERT_TRUE(visit.waitFor("the title card", [&] {
    return screen.textAt(5, 35, 3) == "vs." && screen.rowContains(23, "Press <ENTER> to Continue");
  }));
  EXPECT_EQ(screen.textAt(5, 10, 10), "Challenger");
  EXPECT_EQ(screen.textAt(5, 45, 8), "Champion");
  EXPECT_EQ(screen.textAt(7, 10, 11), "THE CRUSHER");
  EXPECT_EQ(screen.textAt(7, 45, 10), "THE HAMMER");
  EXPECT_EQ(screen.textAt(8, 45, 12), "Weight:  240");
  EXPECT_EQ(screen.textAt(9, 45, 13), "Height: 6'4''");
  EXPECT_EQ(screen.textAt(10, 10, 7), "Age: 30");
  EXPECT_EQ(screen.trimmedRow(13), std::string(26, ' ') + "Comment from your opponent");
  EXPECT_EQ(screen.colours(13, 27).fg, 5);
  EXPECT_EQ(screen.trimmedRow(14), std::string(21, ' ') + kChampionComment);
  EXPECT_EQ(screen.colours(14, 22).fg, 15);
  screen.send("\r");

  // The question ends its line: the answer is typed on the row below.
  ASSERT_TRUE(visit.waitFor("the manager question", [&] {
    return screen.textAt(11, 26, 28) == "Please select your manager: " &&
           screen.cursorRow() == 12 && screen.cursorCol() == 1;
  }));
  EXPECT_EQ(screen.trimmedRow(3), std::string(35, ' ') + "MANAGERS");
  EXPECT_EQ(screen.trimmedRow(5), std::string(25, ' ') + "(C)harles 'The Cheat' Jones");
  EXPECT_EQ(screen.trimmedRow(9), std::string(31, ' ') + "(M)r. Moneybags");
  screen.send("C");

  ASSERT_TRUE(visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(screen); }));
  EXPECT_EQ(screen.textAt(23, 15, 15), "Your score is: ");
  EXPECT_EQ(screen.textAt(23, 45, 18), "Opponent's score: ");
  screen.send("22\r");

  ASSERT_TRUE(
      visit.waitForPrompt(screen, 8, 13, "Leave a one-line comment to your next opponent (Y/N)? "));
  screen.send("Y");
  ASSERT_TRUE(visit.waitForPrompt(screen, 9, 5, "Comment--> "));
  screen.send(std::string(kCallerComment) + "\r");

  ASSERT_TRUE(visit.waitForPrompt(
      screen, 8, 8, "Do you wish to see the (E)ntire log or just (T)oday's activity? "));
  screen.send("E");
  ASSERT_TRUE(visit.waitFor("the title log", [&] {
    return screen.rowContains(23, "Press <ENTER> to Continue") && screen.rowContains(7, "lost to");
  }));
  EXPECT_EQ(screen.trimmedRow(1), std::string(34, ' ') + "Ringmarch");
  EXPECT_EQ(screen.trimmedRow(2),
            std::string(16, ' ') + "►►►►►  Heavyweight Championship Scores  ◄◄◄◄◄");
  EXPECT_EQ(screen.trimmedRow(4),
            std::string(12, ' ') + "IRON MIKE defeated SLOW SAM on 01-02-1994 at 10:11:12");
  EXPECT_EQ(screen.trimmedRow(5), std::string(22, ' ') + "      by as score of  2010 to  340");
  const std::string entry = screen.trimmedRow(7);
  std::smatch when;
  ASSERT_TRUE(std::regex_search(
      entry, when,
      std::regex(
          "^ +JOE TESTER lost to IRON MIKE on (\\d\\d-\\d\\d-\\d{4}) at (\\d\\d:\\d\\d:\\d\\d)$")))
      << screen.dump();
  EXPECT_EQ(screen.trimmedRow(8), std::string(24, ' ') + "      by as score of  0 to  0");
  screen.send("\r");

  ASSERT_TRUE(visit.waitForPrompt(screen, 12, 23, "Would you like to log off (y/n)? "));
  screen.send("N");
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);

  // The champion keeps the belt and his comment; the challenger is on the
  // ladder with the comment he left.
  EXPECT_EQ(visit.readFile("Heavy.dat"),
            champion + TitleRecordBytes("JOE TESTER", 0, kCallerComment));
  EXPECT_EQ(visit.readFile("Heavy.log"), std::string(kOldLogLine) +
                                             "\"JOE TESTER\",\"lost to\",\"IRON MIKE\",\"" +
                                             when[1].str() + "\",\"" + when[2].str() +
                                             "\",\"      by as score of \",0,\" to \",0\r\n");
  EXPECT_EQ(when[1].str(), TodayMmDdYyyy());
  // A title match leaves the roster alone.
  EXPECT_EQ(visit.readFile("Users.dat"), roster);
}

}  // namespace
