// Visits with --stdio --no-console, the way Linux BBS software runs a native
// door: the caller on a socket, or on a pseudo-terminal the BBS left cooked
// with echo on, which the door makes raw for the visit and gives back.
#include <termios.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

TEST(StdioVisit, OnASocketTheMatchIsWonAndLoggingOffHangsTheCallerUp) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startStdioSocket();
  Terminal& caller = visit.caller();

  ASSERT_TRUE(visit.waitFor("the title screen", [&] {
    return caller.rowContains(15, "VERSION 3.1") && caller.rowContains(23, "░░░░░░░░░░");
  }));
  EXPECT_EQ(caller.raw().find("\x1b[6n"), 1u) << "the probe after the first clear";
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  EXPECT_EQ(caller.colours(10, 22).fg, 5);
  caller.send("N");
  ASSERT_TRUE(Enrol(visit, caller, caller));
  ASSERT_TRUE(PlayToWin(visit, caller, caller));
  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return caller.rowContains(4, " 1. Joe Tester") && caller.rowContains(4, "500") &&
           caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  caller.send("\r");

  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 23, "Would you like to log off (y/n)? "));
  caller.send("Y");
  // The goodbye of a hang-up: no thank-you lines, the minutes used, a greeting
  // by the first word of the caller's name (DOOR.SYS gives no first name);
  // then the door closes the connection and, with no modem to hang up, ends
  // at once.
  ASSERT_TRUE(visit.waitFor("the greeting",
                            [&] { return caller.findRow("Thanks for calling, Joe!") != 0; }));
  EXPECT_NE(caller.findRow("Minutes Used: "), 0) << caller.dump();
  EXPECT_EQ(caller.findRow("Thank you for using"), 0) << caller.dump();
  ASSERT_TRUE(visit.waitFor("the door hanging up", [&] { return caller.closed(); }));
  const auto hungUp = std::chrono::steady_clock::now();
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_LT(std::chrono::duration<double>(visit.process().endedAt() - hungUp).count(), 1.0);
  EXPECT_EQ(visit.process().status(), 0);
  EXPECT_EQ(caller.raw().find("ATH1"), std::string::npos);

  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 500));
  const auto back = CrLfLines(visit.readFile("DOOR.SYS"));
  ASSERT_EQ(back.size(), 52u);
  EXPECT_EQ(back[16].substr(2, 1) + back[16].substr(5, 1), "--");
}

// A caller who ends every answer with Enter, the one-key answers too, as his
// terminal sends it (CR, CR LF) and even once the next question is out:
// each Enter stays with its answer, so no question is asked twice and the
// ring name is the one he typed.
TEST(StdioVisit, EveryAnswerEndedWithEnterIsTakenAsTyped) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startStdioSocket();
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  caller.send("N\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 21, "What's your height (Example 5'11'')? "));
  caller.send("5'11''\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 13, 31, "What's your age? "));
  caller.send("30\r\n");
  ASSERT_TRUE(visit.waitForPrompt(caller, 14, 28, "What's your sex? (M/F) "));
  caller.send("M");
  ASSERT_TRUE(visit.waitForPrompt(caller, 15, 21, "What do you call yourself, Tough Guy? "));
  caller.send("\r");
  caller.send("The Crusher\r");
  ASSERT_TRUE(visit.waitFor("the match card", [&] {
    return caller.textAt(5, 35, 3) == "vs." && caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  caller.send("\r");
  ASSERT_TRUE(visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(caller); }));
  caller.send("22\r");
  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return caller.rowContains(1, "Ringmarch Top Ten Scores") &&
           caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  caller.send("\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 23, "Would you like to log off (y/n)? "));
  caller.send("n\r");
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  ExpectGoodbye(caller, 15);
  for (const char* question :
       {"What's your age? ", "What's your sex? (M/F) ", "What do you call yourself, Tough Guy? "}) {
    const std::string& raw = caller.raw();
    const std::size_t first = raw.find(question);
    EXPECT_NE(first, std::string::npos) << question;
    EXPECT_EQ(raw.find(question, first + 1), std::string::npos) << question << " asked again";
  }
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
}

TEST(StdioVisit, OnACookedTerminalEveryKeyIsEchoedOnceAndTheSettingsComeBack) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startStdioPty();
  Terminal& caller = visit.caller();
  termios bbs{};
  ASSERT_EQ(tcgetattr(caller.slaveFd(), &bbs), 0);
  ASSERT_TRUE(bbs.c_lflag & ECHO) << "the pty is expected to start cooked";

  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  termios during{};
  ASSERT_EQ(tcgetattr(caller.slaveFd(), &during), 0);
  EXPECT_FALSE(during.c_lflag & (ECHO | ICANON));

  ASSERT_NO_FATAL_FAILURE(AnswerEnrolmentEchoingOnce(visit, caller));
  EXPECT_EQ(caller.textAt(12, 58, 7), "5'11'' ");

  caller.send("The Crusher\r");
  ASSERT_TRUE(visit.waitFor("the match card", [&] {
    return caller.textAt(5, 35, 3) == "vs." && caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  caller.send("\r");
  ASSERT_TRUE(visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(caller); }));
  // Giving up at once: the lose screen, the list, the log-off question.
  caller.send("22\r");
  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return caller.rowContains(1, "Ringmarch Top Ten Scores") &&
           caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  EXPECT_TRUE(caller.rowContains(4, " 1. NO NAME")) << caller.dump();
  caller.send("\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 23, "Would you like to log off (y/n)? "));
  caller.send("N");
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  ExpectGoodbye(caller, 15);

  // The terminal goes back to the BBS as the BBS left it.
  termios after{};
  ASSERT_EQ(tcgetattr(caller.slaveFd(), &after), 0);
  EXPECT_EQ(after.c_lflag, bbs.c_lflag);
  EXPECT_EQ(after.c_iflag, bbs.c_iflag);
  EXPECT_EQ(after.c_oflag, bbs.c_oflag);
  // Giving up stores nothing.
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
}

}  // namespace

// A game directory brought over from DOS: RGM31.BUL's first line still names
// the bulletin on the old machine. A win writes the bulletins in the game's
// directory, says so in one line on stderr, and the visit ends as any other.
TEST(StdioVisit, TheBulletinsOfADosListGoToTheGameDirectoryAndTheVisitEndsWell) {
  ASSERT_FALSE(fs::exists("/BBS/GEN"));
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  std::string list = "C:\\BBS\\GEN\\RGM31.BLT\r\n";
  for (int i = 0; i < 10; ++i) list += " 0 ,NO NAME\r\n";
  visit.writeFile("RGM31.BUL", list);
  visit.startStdioSocket();
  Terminal& caller = visit.caller();

  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  caller.send("N");
  ASSERT_TRUE(Enrol(visit, caller, caller));
  ASSERT_TRUE(PlayToWin(visit, caller, caller));
  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return caller.rowContains(4, " 1. Joe Tester") && caller.rowContains(4, "500") &&
           caller.rowContains(23, "Press <ENTER> to Continue");
  })) << caller.dump();
  caller.send("\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 23, "Would you like to log off (y/n)? "));
  caller.send("N");
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);

  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 500));
  const auto lines = CrLfLines(visit.readFile("RGM31.BUL"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "C:\\BBS\\GEN\\RGM31.BLT");
  EXPECT_EQ(lines[1], " 500 ,Joe Tester");
  EXPECT_NE(visit.readFile("RGM31.BLT").find(" 1. Joe Tester"), std::string::npos);
  EXPECT_NE(visit.readFile("RGM31G.BLT").find(" 1. Joe Tester"), std::string::npos);
  EXPECT_EQ(CrLfLines(visit.readFile("DOOR.SYS")).size(), 52u);  // written back
  const fs::path dir = fs::canonical(visit.dir());
  EXPECT_EQ(visit.errorOutput(),
            "ringmarch: /BBS/GEN (line 1 of RGM31.BUL): No such file or directory; the bulletins "
            "go to " +
                (dir / "RGM31.BLT").string() + " and " + (dir / "RGM31G.BLT").string() + "\n");
}
