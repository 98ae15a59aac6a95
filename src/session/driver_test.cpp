#include "session/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "door/errors.h"
#include "door/guards.h"
#include "door_fixture.h"
#include "no_locks.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/roster.h"
#include "title/ladder.h"

using namespace ringmarch;

namespace {

const std::filesystem::path Fixtures = std::filesystem::path(RINGMARCH_FIXTURES) / "visit";

std::string Fixture(const std::string& name) {
  return ReadFileBytes(Fixtures / name);
}

// A DOOR.SYS for a local visit by JOHN SMITH, an hour to play, from 12:00;
// with `remote`, the same caller on COM1 at 2400 baud.
std::string LocalDoorSys(bool remote = false) {
  std::vector<std::string> l(52, "0");
  l[0] = remote ? "COM1:" : "COM0:";
  if (remote) l[1] = "2400";
  l[5] = "Y";
  l[9] = "JOHN SMITH";
  l[18] = "60";
  l[19] = "GR";
  l[25] = "5";
  l[43] = "12:00";
  return JoinLines(l);
}

// One answer of a scripted caller: typed when the prompt shows on screen.
struct Answer {
  std::string prompt;
  std::string keys;
};

// A local visit over the doubles: the configuration and the drop file in
// the working directory, the real handlers plugged in, every draw 1 of n
// (holds work, Hairy Larry, the first of every set). The caller answers
// like a person: each answer is typed when the door waits with its prompt
// on the screen.
struct Visit : TestDoor {
  explicit Visit(bool remote = false) : TestDoor(Caller::Local) {
    door.session = DoorSession{};
    InstallGuards(door);
    writeFile("DOOR.SYS", LocalDoorSys(remote));
    writeFile("ring.cfg", (dir / "DOOR.SYS").string() + "\r\nTest BBS\r\nSally\r\nSysop\r\n");
    for (int i = 0; i < 200; ++i) random.push(0.0);
    console.onDraw = [this](const Screen& drawn) {
      for (auto& watch : watches) watch(drawn);
      if (next < answers.size() && Shows(drawn, answers[next].prompt))
        console.typeText(answers[next++].keys);
    };
  }
  void answer(const std::string& prompt, const std::string& keys) {
    answers.push_back({prompt, keys});
  }
  static bool Shows(const Screen& screen, const std::string& text) {
    for (int r = 1; r <= 23; ++r)
      if (screen.rowText(r).find(text) != std::string::npos) return true;
    return false;
  }
  int run() {
    try {
      RunVisit(door, (dir / "ring.cfg").string());
    } catch (const VisitEnd& end) {
      return end.exitCode;
    } catch (const DoorFailure& f) {
      ADD_FAILURE() << "run-time error " << f.code;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    return -1;
  }
  // The sysop's screen as the visit left it.
  std::string screenText() const {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += row(r) + "\n";
    return all;
  }
  // A new caller's answers up to the card.
  void enrol() {
    answer("Would you like instructions?", "n");
    answer("What's your height", "5'11''\r");
    answer("What's your age?", "30");
    answer("What's your sex?", "m");
    answer("What do you call yourself", "Iron Mike\r");
  }

  std::vector<Answer> answers;
  std::size_t next = 0;
  std::vector<std::function<void(const Screen&)>> watches;
};

const std::string kPressEnter = "Press <ENTER> to Continue";

// Holds that make 2000 against Hairy Larry when every one works.
void WinTheMatch(Visit& v) {
  for (const char* hold : {"11", "13", "2"})
    for (int i = 0; i < 14; ++i) v.answer("Hold:", std::string(hold) + "\r");
}

TEST(Visit, NewCallerEnrolsWinsSeesTheListAndLogsOff) {
  Visit v;
  v.enrol();
  v.answer(kPressEnter, "\r");  // the card
  WinTheMatch(v);
  bool listShown = false;
  v.watches.push_back([&](const Screen& s) {
    if (Visit::Shows(s, " 1. JOHN SMITH")) listShown = true;
  });
  v.answer("Top Ten Scores", "\r");
  v.answer("Would you like to log off", "n");
  EXPECT_EQ(v.run(), 0);
  EXPECT_TRUE(listShown);
  EXPECT_EQ(ReadFileBytes(v.dir / "Users.dat"), Fixture("Users.dat"));
  EXPECT_EQ(ReadFileBytes(v.dir / "RGM31.BUL"), Fixture("RGM31.BUL"));
  EXPECT_EQ(ReadFileBytes(v.dir / "RGM31.BLT"), Fixture("RGM31.BLT"));
  EXPECT_EQ(ReadFileBytes(v.dir / "RGM31G.BLT"), Fixture("RGM31G.BLT"));
  EXPECT_NE(v.screenText().find("Thank you for using Ringmarch"), std::string::npos);
}

// RGM31.BUL's first line as it was on DOS names a folder this machine does
// not have: the bulletins are in the game's directory instead, one line on
// stderr says so when they are written, and the visit goes on as any other.
TEST(Visit, TheBulletinsOfADosListAreInTheGameDirectory) {
  const std::string dosLine = "C:\\BBS\\GEN\\RGM31.BLT";
  ASSERT_FALSE(std::filesystem::exists("/BBS/GEN"));
  std::vector<std::string> played = SplitLines(Fixture("RGM31.BUL"));  // after the win
  played[0] = dosLine;
  std::vector<std::string> fresh = {dosLine};
  fresh.resize(11, " 0 ,NO NAME");
  for (const bool win : {true, false}) {
    Visit v;
    v.writeFile("RGM31.BUL", JoinLines(win ? fresh : played));
    if (!win) {
      v.writeFile("RGM31.BLT", Fixture("RGM31.BLT"));
      v.writeFile("RGM31G.BLT", Fixture("RGM31G.BLT"));
    }
    v.enrol();
    v.answer(kPressEnter, "\r");
    if (win)
      WinTheMatch(v);
    else
      v.answer("Hold:", "22\r");
    bool listShown = false;
    v.watches.push_back([&](const Screen& s) {
      if (Visit::Shows(s, " 1. JOHN SMITH")) listShown = true;
    });
    v.answer("Top Ten Scores", "\r");
    v.answer("Would you like to log off", "n");
    testing::internal::CaptureStderr();
    const int status = v.run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << win;
    EXPECT_TRUE(listShown) << win;
    EXPECT_NE(v.screenText().find("Thank you for using Ringmarch"), std::string::npos) << win;
    EXPECT_NE(ReadFileBytes(v.dir / "DOOR.SYS"), LocalDoorSys()) << win;  // written back
    EXPECT_EQ(ReadFileBytes(v.dir / "RGM31.BUL"), JoinLines(played)) << win;
    EXPECT_EQ(ReadFileBytes(v.dir / "RGM31.BLT"), Fixture("RGM31.BLT")) << win;
    EXPECT_EQ(ReadFileBytes(v.dir / "RGM31G.BLT"), Fixture("RGM31G.BLT")) << win;
    const std::string told =
        Told() + "/BBS/GEN (line 1 of RGM31.BUL): No such file or directory; the bulletins go to " +
        (v.dir / "RGM31.BLT").string() + " and " + (v.dir / "RGM31G.BLT").string() + "\n";
    EXPECT_EQ(err, win ? told : "") << win;
  }
}

TEST(Visit, AWinIsKeptWhenTheVisitEndsOnTheWinScreen) {
  struct Case {
    const char* what;
    bool remote;
    std::function<void(Visit&)> end;
  } cases[] = {
      {"the caller hangs up", true, [](Visit& v) { v.line.hangUp(); }},
      {"the sysop presses F8", false, [](Visit& v) { v.console.type(ExtendedKey(Scan::F8)); }},
      {"the caller's time runs out", false, [](Visit& v) { v.clock.advance(3600); }},
  };
  for (const auto& c : cases) {
    Visit v(c.remote);
    v.enrol();
    v.answer(kPressEnter, "\r");
    WinTheMatch(v);
    bool ended = false;
    v.watches.push_back([&](const Screen& s) {
      if (!ended && Visit::Shows(s, "You are soooooo good!")) {
        ended = true;
        c.end(v);
      }
    });
    EXPECT_EQ(v.run(), 0) << c.what;
    EXPECT_TRUE(ended) << c.what;
    EXPECT_EQ(ReadFileBytes(v.dir / "Users.dat"), Fixture("Users.dat")) << c.what;
    EXPECT_EQ(ReadFileBytes(v.dir / "RGM31.BUL"), Fixture("RGM31.BUL")) << c.what;
  }
}

TEST(Visit, TheSameCallerIsFoundAgainNextTime) {
  Visit first;
  first.enrol();
  first.answer(kPressEnter, "\r");
  first.answer("Hold:", "22\r");
  first.answer("Top Ten Scores", "\r");
  first.answer("Would you like to log off", "n");
  EXPECT_EQ(first.run(), 0);

  Visit second;
  std::filesystem::copy_file(first.dir / "Users.dat", second.dir / "Users.dat");
  bool asked = false;
  second.watches.push_back([&](const Screen& s) {
    if (Visit::Shows(s, "You are a new player")) asked = true;
  });
  second.answer("Would you like instructions?", "n");
  second.answer(kPressEnter, "\r");
  second.answer("Hold:", "22\r");
  second.answer("Top Ten Scores", "\r");
  second.answer("Would you like to log off", "y");
  EXPECT_EQ(second.run(), 0);
  EXPECT_FALSE(asked);
  EXPECT_EQ(ReadFileBytes(second.dir / "Users.dat").size(), PlayerRecordSize);
  // DOOR.SYS has no first name: the first word of the caller's.
  EXPECT_NE(second.screenText().find("Thanks for calling, JOHN!"), std::string::npos);
}

TEST(Visit, ScoreDecidesTheLevel) {
  struct Case {
    int score;
    bool seesList;
  } cases[] = {{2499, true}, {-5, false}};
  for (const auto& c : cases) {
    Visit v;
    PlayerRecord r;
    r.PlayerName = "JOHN SMITH";
    r.PlayerHeight = "6'";
    r.PlayerAge = "40";
    r.PlayerAlias = "THE HAMMER";
    r.PlayerWeight = 225;
    r.PlayerScore = static_cast<std::int16_t>(c.score);
    v.writeFile("Users.dat", EncodePlayerRecord(r));
    bool listShown = false;
    v.watches.push_back([&](const Screen& s) {
      if (Visit::Shows(s, "Top Ten Scores")) listShown = true;
    });
    v.answer("Would you like instructions?", "n");
    v.answer(kPressEnter, "\r");
    v.answer("Hold:", "22\r");
    if (c.seesList) v.answer("Top Ten Scores", "\r");
    v.answer("Would you like to log off", "n");
    EXPECT_EQ(v.run(), 0) << c.score;
    EXPECT_EQ(listShown, c.seesList) << c.score;
    // A lost match stores nothing.
    EXPECT_EQ(DecodePlayerRecord(ReadFileBytes(v.dir / "Users.dat")).PlayerScore, c.score);
  }
}

TEST(Visit, LogOffAnswerChoosesHangUpOrBackToTheBbs) {
  struct Case {
    std::string answer;
    bool hangUp;
  } cases[] = {{"y", true}, {"N", false}, {"\r", false}, {"", false}};
  for (const auto& c : cases) {
    Visit v;
    v.enrol();
    v.answer(kPressEnter, "\r");
    v.answer("Hold:", "22\r");
    v.answer("Top Ten Scores", "\r");
    v.answer("Would you like to log off", c.answer);  // "": the question times out
    EXPECT_EQ(v.run(), 0);
    const std::string screen = v.screenText();
    EXPECT_EQ(screen.find("Minutes Used:") != std::string::npos, c.hangUp) << c.answer;
    EXPECT_EQ(screen.find("Thank you for using") != std::string::npos, !c.hangUp) << c.answer;
  }
}

TEST(Visit, OpeningScreenNamesBothChampions) {
  const std::string moeHolds = EncodeTitleRecord(TitleRecord{"MIGHTY MOE", 1, ""}) +
                               EncodeTitleRecord(TitleRecord{"BIG JIM", 0, ""});
  struct Case {
    std::string list, ladder;
    std::string rows;  // rows 4 to 7, trailing blanks removed, each ended by "|"
    // Heavy.log, written after the ladder, and the ladder the visit leaves.
    std::string log = {}, ladderAfter = {};
  } cases[] = {
      {"RGM31.BLT\r\n 1200 ,BIG JIM\r\n", "",
       std::string(35, ' ') + "BIG JIM|" + std::string(20, ' ') +
           "is the RGM INTERCONTINENTAL CHAMPION!||" + std::string(23, ' ') +
           "is the RGM HEAVYWEIGHT CHAMPION!|"},
      // Names written with control characters by an earlier version.
      {"RGM31.BLT\r\n 1200 ,BIG\x1b[5mJIM\r\n",
       EncodeTitleRecord(TitleRecord{"\x1b]0;PWNED\x07 EVIL GUY", 1, ""}),
       std::string(34, ' ') + "BIG [5mJIM|" + std::string(20, ' ') +
           "is the RGM INTERCONTINENTAL CHAMPION!|" + std::string(29, ' ') +
           " ]0;PWNED  EVIL GUY|" + std::string(23, ' ') + "is the RGM HEAVYWEIGHT CHAMPION!|"},
      // A node killed between a title result's log line and its ladder
      // write: the ladder is read with the move made.
      {"RGM31.BLT\r\n 1200 ,BIG JIM\r\n", moeHolds,
       std::string(35, ' ') + "BIG JIM|" + std::string(20, ' ') +
           "is the RGM INTERCONTINENTAL CHAMPION!|" + std::string(35, ' ') + "BIG JIM|" +
           std::string(23, ' ') + "is the RGM HEAVYWEIGHT CHAMPION!|",
       TitleLogLine("BIG JIM", true, "MIGHTY MOE", "03-04-2026", "20:00:00", 2010, 340),
       EncodeTitleRecord(TitleRecord{"MIGHTY MOE", 0, ""}) +
           EncodeTitleRecord(TitleRecord{"BIG JIM", 1, ""})},
  };
  for (const auto& c : cases) {
    Visit v(true);
    v.writeFile("RGM31.BUL", c.list);
    v.writeFile("Heavy.dat", c.ladder);
    if (!c.log.empty()) {
      v.writeFile("Heavy.log", c.log);
      fs::last_write_time(v.dir / "Heavy.log",
                          fs::last_write_time(v.dir / "Heavy.dat") + std::chrono::seconds(1));
    }
    std::string rows;
    v.watches.push_back([&](const Screen& s) {
      if (Visit::Shows(s, "Would you like instructions?") && rows.empty())
        for (int r = 4; r <= 7; ++r) rows += TrimRight(s.rowText(r)) + "|";
    });
    v.enrol();
    v.answer(kPressEnter, "\r");
    v.answer("Hold:", "22\r");
    v.answer("Top Ten Scores", "\r");
    v.answer("Would you like to log off", "n");
    EXPECT_EQ(v.run(), 0);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ReadFileBytes(v.dir / "Heavy.dat"), c.log.empty() ? c.ladder : c.ladderAfter);
    const std::string sent = v.line.sent();
    EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[5m"), std::string::npos);
  }
}

// A caller on the line (COM1 at 19200), who types each answer on his own
// keyboard when the prompt shows.
struct RemoteVisit : Visit {
  RemoteVisit() {
    std::vector<std::string> l = SplitLines(LocalDoorSys());
    l[0] = "COM1:";
    l[1] = "19200";
    writeFile("DOOR.SYS", JoinLines(l));
    console.onDraw = [this](const Screen& drawn) {
      for (auto& watch : watches) watch(drawn);
      if (next < answers.size() && Shows(drawn, answers[next].prompt))
        line.receive(answers[next++].keys);
    };
  }
};

// The ANSI probe ends as soon as the caller's terminal has answered; an
// answer that comes after the probe, in pieces, is not typed into the game.
TEST(Visit, TheProbeEndsWithTheAnswerAndALateAnswerIsNotTyped) {
  struct Case {
    const char* name;
    double answerAt;  // when the terminal answers the probe, or 0
    bool ansi;
    double titleAt;
  } cases[] = {
      {"a prompt answer", 0.25, true, 0.25},
      {"a late answer", 0, false, 2 * DoorSecond},
  };
  for (const auto& c : cases) {
    RemoteVisit v;
    if (c.answerAt > 0) v.clock.at(c.answerAt, [&v] { v.line.receive("\x1b[24;80R"); });
    double titleAt = -1;
    v.watches.push_back([&](const Screen& s) {
      if (titleAt < 0 && Visit::Shows(s, "VERSION 3.1")) titleAt = v.clock.monotonic();
    });
    if (c.answerAt == 0) {
      v.answer("Would you like instructions?", "\x1b[2");
      v.answer("Would you like instructions?", "4;8");
      v.answer("Would you like instructions?", "0R");
    }
    v.enrol();
    v.answer(kPressEnter, "\r");
    v.answer("Hold:", "22\r");
    v.answer("Top Ten Scores", "\r");
    v.answer("Would you like to log off", "n");
    EXPECT_EQ(v.run(), 0) << c.name;
    EXPECT_EQ(v.door.session.AnsiDetected, c.ansi) << c.name;
    EXPECT_NEAR(titleAt, c.titleAt, 0.01) << c.name;
    EXPECT_EQ(v.next, v.answers.size()) << c.name << "\n" << v.screenText();
    const PlayerRecord r = DecodePlayerRecord(ReadFileBytes(v.dir / "Users.dat"));
    EXPECT_EQ(TrimRight(r.PlayerHeight), "5'11''") << c.name;
    EXPECT_EQ(TrimRight(r.PlayerAlias), "IRON MIKE") << c.name;
    EXPECT_NE(v.screenText().find("Thank you for using Ringmarch"), std::string::npos) << c.name;
  }
}

// A caller who ends every answer with Enter, one-key answers too: each Enter
// stays with its answer, so he is enrolled as he typed without a beep and
// every question after is answered by what he typed at it.
TEST(Visit, EveryAnswerEndedWithEnterIsTakenAsTyped) {
  RemoteVisit v;
  v.answer("Would you like instructions?", "n\r");
  v.answer("What's your height", "5'11''\r");
  v.answer("What's your age?", "30\r");
  v.answer("What's your sex?", "M\r\n");
  v.answer("What do you call yourself", "Iron Mike\r");
  v.answer(kPressEnter, "\r");
  v.answer("Hold:", "22\r");
  v.answer("Top Ten Scores", "\r");
  v.answer("Would you like to log off", "y\r");
  EXPECT_EQ(v.run(), 0);
  EXPECT_EQ(v.next, v.answers.size()) << v.screenText();
  const PlayerRecord r = DecodePlayerRecord(ReadFileBytes(v.dir / "Users.dat"));
  EXPECT_EQ(TrimRight(r.PlayerHeight), "5'11''");
  EXPECT_EQ(r.PlayerAge, "30");
  EXPECT_EQ(TrimRight(r.PlayerAlias), "IRON MIKE");
  EXPECT_EQ(v.door.session.Sex, "M");
  EXPECT_EQ(v.console.bells() + v.screen.takeBells(), 0);
  EXPECT_NE(v.screenText().find("Minutes Used:"), std::string::npos) << "the y hangs up";
}

// A comment typed past its 65 characters in one go: the field takes the 65,
// drops the rest with a beep each and waits for the Enter; the questions
// after it are answered by what the caller typed at them.
TEST(Visit, ALongCommentAnswersNoQuestionAfterIt) {
  RemoteVisit v;
  PlayerRecord r;
  r.PlayerName = "JOHN SMITH";
  r.PlayerHeight = "6'";
  r.PlayerAge = "40";
  r.PlayerAlias = "THE HAMMER";
  r.PlayerWeight = 225;
  r.PlayerScore = 2500;
  v.writeFile("Users.dat", EncodePlayerRecord(r));
  v.writeFile("Heavy.dat", EncodeTitleRecord(TitleRecord{"MIGHTY MOE", 1, ""}));
  const std::string comment = "You got lucky tonight, Moe.  Next week the belt is mine, and then ";
  const std::string extra = "hey you";  // past the field: h, e, y, ... answer nothing
  ASSERT_EQ(comment.size(), TitleCommentWidth + 1);
  v.answer("Would you like instructions?", "n\r");
  v.answer(kPressEnter, "\r");  // the card
  v.answer("Please select your manager:", "c\r");
  v.answer("Hold:", "22\r");
  v.answer("Leave a one-line comment", "y\r");
  v.answer("Comment-->", comment + extra + "\r");
  v.answer("Do you wish to see the (E)ntire log", "t\r");
  v.answer(kPressEnter, "\r");
  v.answer("Would you like to log off", "n\r");
  EXPECT_EQ(v.run(), 0);
  EXPECT_EQ(v.next, v.answers.size()) << v.screenText();
  const std::string ladder = ReadFileBytes(v.dir / "Heavy.dat");
  ASSERT_EQ(ladder.size(), 2 * TitleRecordSize);
  EXPECT_EQ(DecodeTitleRecord(ladder.substr(TitleRecordSize)).Comment,
            comment.substr(0, TitleCommentWidth));
  // Eight keys past the full field (its 66th character and the seven after).
  EXPECT_EQ(std::count(v.line.sent().begin(), v.line.sent().end(), '\x07'), 8);
  EXPECT_NE(v.screenText().find("Thank you for using Ringmarch"), std::string::npos);
}

// A game directory on a filesystem without locks: the visit ends at its
// start with error 75 (at the first file locked, the ladder the opening
// screen names the champion from), the sysop is told on stderr what the
// filesystem lacks, and the caller is shown the trap's message rather than
// a screen that stops.
TEST(Visit, AFilesystemWithoutLocksIsNamedAndTheCallerShownTheTrap) {
  Visit v(true);
  v.writeFile("Users.dat", Fixture("Users.dat"));
  for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    v.writeFile(name, Fixture(name));
  int status = -1;
  testing::internal::CaptureStderr();
  {
    const NoLocks none;
    try {
      RunVisit(v.door, (v.dir / "ring.cfg").string());
      ADD_FAILURE() << "the visit went on";
    } catch (const DoorFailure& f) {
      try {
        HandleRunTimeError(v.door, f);
      } catch (const VisitEnd& end) {
        status = end.exitCode;
      }
    } catch (const VisitEnd&) {
      ADD_FAILURE() << "the visit ended without the trap";
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find(": " + (v.dir / "Heavy.dat").string() +
                     ": the filesystem refuses file locks (No locks available)\n"),
            std::string::npos)
      << err;
  const std::string sent = v.sent();
  EXPECT_TRUE(sent.ends_with("\r\nPath/File access error  Aborting.......\r\n")) << sent;
  EXPECT_NE(ReadFileBytes(v.dir / "HWKLIB.ERR").find("#  75  in"), std::string::npos);
}

TEST(UpgradeTopTenList, ConvertsOnlyTheFirstOldListFound) {
  TestDoor t;
  t.writeFile("RGM2.BUL", "RGM2.BLT\r\n 3000 ,ALICE\r\n 1200 ,JOE\r\n 2500 ,BOB\r\n");
  t.writeFile("RGM3.BUL", "RGM3.BLT\r\n 100 ,ZED\r\n");
  UpgradeTopTenList(t.door);
  std::string expected = "RGM2.BLT\r\n 1200  ,JOE\r\n";
  for (int i = 0; i < 9; ++i) expected += " 0 ,NO NAME\r\n";
  EXPECT_EQ(ReadFileBytes(t.dir / "RGM31.BUL"), expected);
  EXPECT_FALSE(FileExists(t.dir / "RGM2.BUL"));
  EXPECT_EQ(ReadFileBytes(t.dir / "RGM3.BUL"), "RGM3.BLT\r\n 100 ,ZED\r\n");
}

TEST(UpgradeTopTenList, NeverReplacesACurrentList) {
  TestDoor t;
  t.writeFile("RGM.BUL", "RGM.BLT\r\n 100 ,OLD\r\n");
  t.writeFile("rgm31.bul", "RGM31.BLT\r\n 900 ,NEW\r\n");
  UpgradeTopTenList(t.door);
  EXPECT_EQ(ReadFileBytes(t.dir / "rgm31.bul"), "RGM31.BLT\r\n 900 ,NEW\r\n");
  EXPECT_TRUE(FileExists(t.dir / "RGM.BUL"));
}

TEST(UpgradeTopTenList, NoListAtAllMakesAFreshOne) {
  TestDoor t;
  t.door.session.UserName = "JOHN SMITH";
  UpgradeTopTenList(t.door);
  const auto lines = ReadTextLines(t.dir / "RGM31.BUL");
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_NE(lines[1].find("NO NAME"), std::string::npos);
  EXPECT_TRUE(FileExists(t.dir / "RGM31.BLT"));
  EXPECT_TRUE(FileExists(t.dir / "RGM31G.BLT"));
}

}  // namespace
