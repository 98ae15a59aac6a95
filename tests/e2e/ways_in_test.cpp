// The ways in of today's BBS software, each with a client nobody here wrote
// where there is one: Debian's telnet client on a DOOR32.SYS socket and on
// --stdio --telnet, a server of the BBS that the door connects back to, and
// a caller's terminal that speaks UTF-8.
#include <signal.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

void StartDoor32(Visit& visit) {
  visit.startWithTelnetClient([&](int handle) { visit.writeDoor32("2", handle); });
}

// The title screen's art, row by row, as a PC shows it.
const std::vector<std::pair<int, std::string>> kTitleArt = {
    {1, "                  ▒██████████     ▒█████████    ▒███    ▒███"},
    {4, "                  ▒██████████    ▒███  ▒█████   ▒███▒███▒███"},
    {5, "                  ▒███  ▒███     ▒███    ▒███   ▒███ ▒█ ▒███"},
    {8, "                  ░░░     ░░░     ░░░░░░░░░     ░░░     ░░░"},
    {12, "             ░░────────────────────────────────────────────────░░"},
    {23, "             ░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░"},
};

// Waits for the title screen's last row, then compares the art.
void ExpectTitleArt(Visit& visit, const Terminal& caller) {
  ASSERT_TRUE(visit.waitFor("the title screen", [&] {
    return caller.rowContains(15, "VERSION 3.1") && caller.rowContains(23, "░░░░░░░░░░");
  }));
  for (const auto& [row, text] : kTitleArt) EXPECT_EQ(caller.trimmedRow(row), text) << row;
}

// A top ten whose leader's name holds a 255 (a no-break space on a PC),
// named on the title screen and in the bulletin shown after a match: the one
// byte the telnet protocol must double.
void WriteTopTenWithA255(const Visit& visit) {
  std::string list = "RGM31.BLT\r\n 9000 ,THE\xFFGIANT\r\n";
  for (int i = 0; i < 9; ++i) list += " 0 ,NO NAME\r\n";
  visit.writeFile("RGM31.BUL", list);
  const std::string rule(79, '=');
  std::string bulletin = std::string(28, ' ') + "Ringmarch Top Ten Scores\r\n\r\n" + rule + "\r\n" +
                         "           1. THE\xFFGIANT" + std::string(42, ' ') + "9000\r\n" + rule +
                         "\r\n";
  visit.writeFile("RGM31.BLT", bulletin);
}

// The enrolment answered key by key, then the match card and the Hold
// prompt.
void EnrolEchoingOnce(Visit& visit, Terminal& caller) {
  ASSERT_NO_FATAL_FAILURE(AnswerEnrolmentEchoingOnce(visit, caller));
  caller.send("The Crusher\r");
  ASSERT_TRUE(visit.waitFor("the match card", [&] {
    return caller.textAt(5, 35, 3) == "vs." && caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  caller.send("\r");
  ASSERT_TRUE(visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(caller); }));
}

// From the Hold prompt: giving up, the top ten, and logging off, which
// closes the connection; the client then ends too.
void GiveUpAndLogOff(Visit& visit, Terminal& caller) {
  caller.send("22\r");
  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return caller.rowContains(1, "Ringmarch Top Ten Scores") &&
           caller.rowContains(23, "Press <ENTER> to Continue");
  }));
  EXPECT_NE(caller.findRow("THE\u00A0GIANT"), 0) << caller.dump();
  caller.send("\r");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 23, "Would you like to log off (y/n)? "));
  caller.send("Y");
  ASSERT_TRUE(visit.waitFor("the greeting",
                            [&] { return caller.findRow("Thanks for calling, Joe!") != 0; }));
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  ASSERT_TRUE(visit.waitFor("the client's end", [&] { return !visit.client().running(); }));
  EXPECT_NE(caller.findRow("Connection closed by foreign host."), 0) << caller.dump();
}

class TelnetClient : public ::testing::TestWithParam<bool> {};

// Both ways a telnet connection reaches the door: a DOOR32.SYS socket, and
// stdin/stdout with --telnet.
TEST_P(TelnetClient, AVisitToLogOffShowsTheArtExactAndEchoesEveryKeyOnce) {
  const bool door32 = GetParam();
  Visit visit;
  WriteTopTenWithA255(visit);
  if (door32) {
    ASSERT_NO_FATAL_FAILURE(StartDoor32(visit));
  } else {
    visit.writeConfig();
    visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
    ASSERT_NO_FATAL_FAILURE(visit.startStdioWithTelnetClient());
  }
  Terminal& caller = visit.caller();

  ASSERT_NO_FATAL_FAILURE(ExpectTitleArt(visit, caller));
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  EXPECT_NE(caller.raw().find("THE\xFFGIANT"), std::string::npos) << caller.dump();
  EXPECT_EQ(caller.raw().find("\xFF\xFF"), std::string::npos);
  EXPECT_NE(caller.findRow("THE\u00A0GIANT"), 0) << caller.dump();

  ASSERT_NO_FATAL_FAILURE(EnrolEchoingOnce(visit, caller));
  ASSERT_NO_FATAL_FAILURE(GiveUpAndLogOff(visit, caller));
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
  if (!door32) {
    EXPECT_EQ(CrLfLines(visit.readFile("DOOR.SYS")).size(), 52u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, TelnetClient, ::testing::Values(true, false), [](const auto& param) {
  return param.param ? "Door32Sys" : "StdioTelnet";
});

TEST(TelnetClientKilled, MidMatchEndsTheDoorWithinASecondAndStoresNothingOfTheMatch) {
  Visit visit;
  ASSERT_NO_FATAL_FAILURE(StartDoor32(visit));
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_NO_FATAL_FAILURE(EnrolEchoingOnce(visit, caller));
  ASSERT_TRUE(NameHold(visit, caller, caller, 1));
  const std::string enrolled = visit.readFile("Users.dat");

  ::kill(visit.client().pid(), SIGKILL);
  const auto killed = Clock::now();
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_LT(std::chrono::duration<double>(visit.process().endedAt() - killed).count(), 1.0);
  EXPECT_EQ(visit.process().status(), 0);
  EXPECT_EQ(visit.readFile("Users.dat"), enrolled);
  EXPECT_EQ(enrolled, PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
}

TEST(ConnectVisit, TheBbsServerIsTheLineWithoutTelnetAndItsCloseIsAHangUp) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  ASSERT_NO_FATAL_FAILURE(visit.startConnecting());
  Terminal& caller = visit.caller();
  ASSERT_NO_FATAL_FAILURE(ExpectTitleArt(visit, caller));
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  EXPECT_EQ(caller.raw().find('\xFF'), std::string::npos) << "no telnet: the BBS does it";
  caller.send("N");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 21, "What's your height (Example 5'11'')? "));

  caller.hangUp();
  const auto hungUp = Clock::now();
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_LT(std::chrono::duration<double>(visit.process().endedAt() - hungUp).count(), 1.0);
  EXPECT_EQ(visit.process().status(), 0);
  // The drop file goes back as after any hang-up; an unfinished enrolment
  // stores nobody.
  EXPECT_EQ(CrLfLines(visit.readFile("DOOR.SYS")).size(), 52u);
  EXPECT_EQ(visit.readFile("Users.dat"), "");
}

TEST(ConnectVisit, ARefusedConnectionEndsWithDeviceUnavailableAndSaysWhy) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  ASSERT_NO_FATAL_FAILURE(visit.startConnecting(/*accept=*/false));
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 1);
  EXPECT_NE(visit.readFile("HWKLIB.ERR").find("ERROR #  68  in Line"), std::string::npos);
  const std::string err = visit.errorOutput();
  EXPECT_NE(err.find("ringmarch: cannot connect to localhost:"), std::string::npos) << err;
  EXPECT_NE(err.find(": Connection refused\n"), std::string::npos) << err;
}

TEST(Utf8Visit, TheArtArrivesAsUnicodeAndAKeyThatIsNoUsableKeyIsIgnored) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  ASSERT_NO_FATAL_FAILURE(visit.startStdioPty({"--charset", "utf8"}, Terminal::Flavour::Utf8));
  Terminal& caller = visit.caller();
  ASSERT_NO_FATAL_FAILURE(ExpectTitleArt(visit, caller));
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  // The first clear, before the probe, is a form feed: a control, no glyph.
  EXPECT_EQ(caller.raw().find("\x0c\x1b[6n"), 0u);
  EXPECT_EQ(caller.raw().find("♀"), std::string::npos);
  EXPECT_NE(caller.raw().find("░░"), std::string::npos);
  EXPECT_EQ(caller.raw().find('\xB0'), std::string::npos) << "no CP437 byte on the wire";

  // An "é" at the question is no answer; the N after it is.
  caller.send("é");
  caller.send("N");
  ASSERT_TRUE(visit.waitForPrompt(caller, 12, 21, "What's your height (Example 5'11'')? "));
  EXPECT_EQ(caller.trimmedRow(10).find("é"), std::string::npos);
  caller.send("5'11''\r30M");
  ASSERT_TRUE(visit.waitForPrompt(caller, 15, 21, "What do you call yourself, Tough Guy? "));
  caller.send("Ren\u00e9e");
  ASSERT_TRUE(visit.waitForPrompt(caller, 15, 21, "What do you call yourself, Tough Guy? Rene"));
  caller.send("\r");
  ASSERT_TRUE(visit.waitFor("the match card", [&] { return caller.textAt(5, 35, 3) == "vs."; }));
  caller.hangUp();
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "RENE", 225, 0));
}

// A serial caller's device is named once on stderr at the start, so a sysop
// whose drop file names a COM port his BBS does not use sees where the door
// went. A caller on stdin and stdout gets no such line: stderr may be his
// own connection.
TEST(SerialVisit, OnlyASerialLinesDeviceIsNamedOnStderr) {
  for (const bool serial : {true, false}) {
    Visit visit;
    visit.writeConfig();
    visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
    if (serial)
      visit.startOnPort();
    else
      visit.startStdioSocket();
    Terminal& caller = visit.caller();
    ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
    const std::string said =
        serial ? "ringmarch: caller on " + caller.slavePath() + " (--port)\n" : "";
    EXPECT_EQ(visit.errorOutput(), said) << serial;
    caller.hangUp();
    ASSERT_TRUE(visit.waitForExit());
    EXPECT_EQ(visit.process().status(), 0);
    EXPECT_EQ(visit.errorOutput(), said) << serial;
  }
}

}  // namespace
