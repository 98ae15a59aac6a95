#include "title/heavy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/draw.h"
#include "door_fixture.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/roster.h"
#include "title/ladder.h"

using namespace ringmarch;

namespace {

const std::string kFixtures = std::string(RINGMARCH_FIXTURES) + "/title/";

std::string Record(const std::string& name, int flag, const std::string& comment) {
  return EncodeTitleRecord(TitleRecord{name, static_cast<std::int16_t>(flag), comment});
}

std::string Wrestler(const std::string& name, const std::string& height, const std::string& age,
                     const std::string& alias, int weight) {
  return EncodePlayerRecord(
      PlayerRecord{name, height, age, alias, static_cast<std::int16_t>(weight), 2500});
}

std::string Bytes(const TestDoor& t, const std::string& name) {
  return ReadFileBytes(t.dir / name);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The row text of a centred PutText: it starts at column (80 - length) / 2.
std::string Centred(const std::string& text) {
  return TrimRight(std::string((80 - text.size()) / 2 - 1, ' ') + text);
}

// `base` with `text` written from column `col` on.
std::string Place(std::string base, int col, const std::string& text) {
  if (base.size() < col - 1 + text.size()) base.resize(col - 1 + text.size(), ' ');
  base.replace(col - 1, text.size(), text);
  return base;
}

// What a card row holds from column `col` up to the frame at column 75.
std::string CardText(const std::string& row, int col) {
  return TrimRight(row.substr(col - 1, 75 - col));
}

std::vector<std::string> Rows(const TestDoor& t) {
  std::vector<std::string> rows(1);  // rows[r] is row r
  for (int r = 1; r <= 23; ++r) rows.push_back(t.row(r));
  return rows;
}

int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// Plays the title match with `keys` queued; when they run out and the door
// waits for more, keeps the screen and hangs up, which ends the visit.
std::vector<std::string> ScreenWhenKeysRunOut(TestDoor& t, const std::string& keys) {
  std::vector<std::string> rows;
  t.line.receive(keys);
  t.clock.at(1, [&] {
    rows = Rows(t);
    t.line.hangUp();
  });
  MatchArgs args;
  EXPECT_THROW(TitleMatch(t.door, args, RosterWrestlers), VisitEnd);
  return rows;
}

void Play(TestDoor& t, const std::string& keys) {
  t.line.receive(keys);
  MatchArgs args;
  TitleMatch(t.door, args, RosterWrestlers);
}

// Big Jim, a challenger, meets the champion Mighty Moe: the first draw
// (any record but Jim's) is made and ignored.
void JimChallengesMoe(TestDoor& t, const std::string& moesComment = "Bring your lunch.") {
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, moesComment) +
                               Record("BIG JIM", 0, "Old words") + Record("SLAMMIN SAM", 0, ""));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(1, 3);
}

// Up to the first Hold prompt: the card's pause, then the manager.
const std::string kToFirstHold =
    "\r"
    "c";

TEST(TitleMatch, FirstCallerIsChampionWithoutAMatch) {
  TestDoor t;
  t.door.session.UserName = "Joe Caller";
  Play(t, "");
  EXPECT_EQ(t.row(15), Centred("Sorry, but you are the only player on this level so far!"));
  EXPECT_EQ(t.row(16), Centred("Please encourage the whimps to wrestle their way to you!!"));
  EXPECT_NEAR(t.clock.monotonic(), 3 * DoorSecond, 1e-6);
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("JOE CALLER", 1, ""));
  EXPECT_FALSE(FindFile(t.dir, "Heavy.log").has_value());
}

TEST(TitleMatch, LoneChampionsNextCallClearsHisCommentAndPlaysNone) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("JOE CALLER", 1, "Where is everybody?"));
  t.door.session.UserName = "joe caller";
  Play(t, "");
  EXPECT_EQ(t.row(15), Centred("Sorry, but you are the only player on this level so far!"));
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("JOE CALLER", 1, ""));
}

TEST(TitleMatch, NewChallengerIsEnrolledAndMeetsTheChampion) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, "Bring your lunch.") + Record("BIG JIM", 0, ""));
  t.writeFile("Users.dat", Wrestler("KID KRUSHER", "5'9''", "19", "THE KID", 225));
  t.door.session.UserName = "Kid Krusher";
  t.random.pushDraw(2, 3);  // any record but his own, the third
  const auto rows = ScreenWhenKeysRunOut(t, "");

  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 1, "Bring your lunch.") +
                                       Record("BIG JIM", 0, "") + Record("KID KRUSHER", 0, ""));
  // The card, framed as a plain box of the same size would be.
  TestDoor frame;
  DrawBox(frame.door, Box{.top = 3,
                          .left = 4,
                          .bottom = 11,
                          .right = 75,
                          .style = 4,
                          .fg = 9,
                          .title = "Today's Matchup"});
  EXPECT_EQ(rows[3], frame.row(3));
  EXPECT_EQ(rows[11], frame.row(11));
  EXPECT_EQ(rows[5],
            Place(Place(Place(frame.row(5), 10, "Challenger"), 35, "vs."), 45, "Champion"));
  EXPECT_EQ(rows[6], frame.row(6));
  EXPECT_EQ(rows[7], Place(frame.row(7), 10, "THE KID"));
  // Moe has no roster record: empty texts and weight 0.
  EXPECT_EQ(rows[8], Place(Place(frame.row(8), 10, "Weight:  225"), 45, "Weight:  0"));
  EXPECT_EQ(rows[9], Place(Place(frame.row(9), 10, "Height: 5'9''"), 45, "Height: "));
  EXPECT_EQ(rows[10], Place(Place(frame.row(10), 10, "Age: 19"), 45, "Age: "));
  EXPECT_EQ(rows[13], Centred("Comment from your opponent"));
  EXPECT_EQ(rows[14], Centred("Bring your lunch."));
  EXPECT_EQ(t.screen.cell(5, 10).fg, 6);
  EXPECT_EQ(t.screen.cell(5, 35).fg, 4);
  EXPECT_EQ(t.screen.cell(5, 45).fg, 15);
  EXPECT_EQ(t.screen.cell(13, 30).fg, 5);
}

TEST(TitleMatch, ChampionMeetsADrawnChallenger) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 1, "") +
                               Record("SLAMMIN SAM", 0, "Your belt is mine.  @Really@."));
  // The last of Sam's roster records counts; blanks around the texts go.
  t.writeFile("Users.dat", Wrestler("SLAMMIN SAM", "5'1''", "50", "OLD SAM", 180) +
                               Wrestler("BIG JIM", "6'2''", "31", "JUMBO JIM", 225) +
                               Wrestler("slammin sam", "  6'0''", " 4", " SAMSON", 260));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(2, 3);  // his own record: drawn again
  t.random.pushDraw(3, 3);
  const auto rows = ScreenWhenKeysRunOut(t, "");
  EXPECT_EQ(t.random.seeds(), 2);  // the clock goes in before every draw
  EXPECT_EQ(TrimRight(rows[5].substr(9, 25)), "Champion");
  EXPECT_EQ(CardText(rows[5], 45), "Challenger");
  EXPECT_EQ(TrimRight(rows[7].substr(9, 25)), "JUMBO JIM");
  EXPECT_EQ(CardText(rows[7], 45), "SAMSON");
  EXPECT_EQ(CardText(rows[8], 45), "Weight:  260");
  EXPECT_EQ(CardText(rows[9], 45), "Height: 6'0''");
  EXPECT_EQ(CardText(rows[10], 45), "Age: 4");
  // A caller's comment is shown as typed.
  EXPECT_EQ(rows[14], Centred("Your belt is mine.  @Really@."));
}

TEST(TitleMatch, LadderWithoutChampionGivesTheFirstRecordTheTitleBeforeTheCard) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 0, ""));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(1, 2);
  const auto rows = ScreenWhenKeysRunOut(t, "");
  EXPECT_EQ(CardText(rows[5], 45), "Champion");
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, ""));
}

TEST(TitleMatch, LadderEditedToTwoChampionsSendsTheCallerToTheFirst) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("SLAMMIN SAM", 1, "") + Record("BIG JIM", 1, ""));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(1, 2);
  const auto rows = ScreenWhenKeysRunOut(t, "");
  EXPECT_EQ(TrimRight(rows[5].substr(9, 25)), "Champion");  // his own flag
  EXPECT_EQ(CardText(rows[5], 45), "Champion");
}

TEST(TitleMatch, ManagerIsAskedForUntilOneIsNamed) {
  TestDoor t;
  JimChallengesMoe(t);
  // The card's pause, then two wrong answers (the first Enter is the x's).
  t.line.receive(
      "\r"
      "x\r"
      "\r");
  // Then a time-out, then Coach Heavihand; his 50 points come in.
  t.clock.at(200, [&t] {
    t.line.receive(
        "h"
        "6\r");
  });
  t.random.pushDraw(6, 6);
  t.random.pushDraw(1, 3);
  std::vector<std::string> rows;
  t.clock.at(201, [&] {
    rows = Rows(t);
    t.line.hangUp();
  });
  MatchArgs args;
  EXPECT_THROW(TitleMatch(t.door, args, RosterWrestlers), VisitEnd);
  EXPECT_EQ(Count(t.sent(), "Please select your manager: "), 4);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[20], "   Hold everything!  Coach distracts the ref and you hit your");
  EXPECT_EQ(rows[21], Centred("opponent with your illegal object!  You are a dirty wrestler!!!"));
  EXPECT_EQ(rows[23].substr(14, 19), "Your score is:   50");
}

TEST(TitleMatch, ManagersMenuListsAllFive) {
  TestDoor t;
  JimChallengesMoe(t);
  std::vector<std::string> rows;
  t.line.receive("\r");
  t.clock.at(1, [&] {
    rows = Rows(t);
    t.line.hangUp();
  });
  MatchArgs args;
  EXPECT_THROW(TitleMatch(t.door, args, RosterWrestlers), VisitEnd);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[3], Centred("MANAGERS"));
  EXPECT_EQ(rows[5], Centred("(C)harles 'The Cheat' Jones"));
  EXPECT_EQ(rows[6], Centred("(F)red 'The Fink' Stevens"));
  EXPECT_EQ(rows[7], Centred("Missy (O)mni"));
  EXPECT_EQ(rows[8], Centred("Coach (H)eavihand"));
  EXPECT_EQ(rows[9], Centred("(M)r. Moneybags"));
  EXPECT_EQ(rows[11], Centred("Please select your manager: "));
}

TEST(TitleMatch, EachTurnShowsItsTextAndScores) {
  struct Case {
    std::string manager, hold;
    std::vector<std::pair<int, int>> draws;  // (k, n)
    std::string row20, row21, callerScore, opponentScore;
  };
  const Case cases[] = {
      {"c",
       "2",
       {{3, 6}, {77, 150}},
       "   He is seeing stars from your SUPER SLAM! Didn't think you could pick him",
       Centred("up, huh!?!"),
       " 77",
       " 0"},
      {"c",
       "9",
       {{4, 6}, {12, 150}, {5, 21}},
       "   He jumps up, instead, and gives you a DROP KICK!! You fly out of the",
       Centred("ring!"),
       " 0",
       " 12"},
      {"c",
       "20",
       {{5, 6}, {150, 150}, {21, 21}},
       "   He RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!!",
       "",
       " 0",
       " 150"},
      {"m",
       "14",
       {{6, 6}, {2, 3}},
       "   Hold everything!  Moneybags grabs your opponents leg as he was",
       Centred("trying to jump off of the top rope.  You then slam your opponent!!"),
       " 50",
       " 0"},
      {"o",
       "1",
       {{6, 6}, {3, 3}},
       "   Hold everything!  Missy wants to talk to you.  You jump out",
       Centred("of the ring.  Missy slips you an illegal object!!"),
       " 50",
       " 0"},
  };
  for (const Case& c : cases) {
    TestDoor t;
    JimChallengesMoe(t);
    for (auto [k, n] : c.draws) t.random.pushDraw(k, n);
    const auto rows = ScreenWhenKeysRunOut(t, "\r" + c.manager + c.hold + "\r");
    EXPECT_EQ(rows[20], c.row20) << c.hold;
    EXPECT_EQ(rows[21], c.row21) << c.hold;
    EXPECT_EQ(rows[17], Place("", 25, "Hold:")) << c.hold;
    EXPECT_EQ(rows[23], Place(Place(Place(Place("", 15, "Your score is: "), 31, c.callerScore), 45,
                                    "Opponent's score: "),
                              63, c.opponentScore))
        << c.hold;
    EXPECT_TRUE(t.random.exhausted()) << c.hold;
  }
}

TEST(TitleMatch, AnswersThatNameNoHoldPlayNoTurnButRedrawTheScores) {
  TestDoor t;
  JimChallengesMoe(t);
  // No draw is scripted beyond the opponent's: any turn would fail the test.
  const auto rows = ScreenWhenKeysRunOut(t, kToFirstHold +
                                                "01\r"
                                                " 1\r"
                                                "1 \r"
                                                "0\r"
                                                "23\r"
                                                "abc\r"
                                                "\r");
  EXPECT_EQ(Count(t.sent(), "\x1b[23;31f"), 7);
  EXPECT_EQ(rows[23].substr(14, 18), "Your score is:   0");
}

TEST(TitleMatch, TwentyFifthChoiceOfAHoldPlaysNoTurn) {
  TestDoor t;
  JimChallengesMoe(t);
  for (int i = 0; i < 24; ++i) {  // reversed every time, for 1 point each
    t.random.pushDraw(2, 6);
    t.random.pushDraw(1, 150);
    t.random.pushDraw(1, 21);
  }
  t.random.pushDraw(1, 6);  // another hold still lands
  t.random.pushDraw(3, 150);
  const auto rows = ScreenWhenKeysRunOut(t, kToFirstHold + Repeat("3\r", 25) + "4\r");
  EXPECT_EQ(rows[20], "   You almost took his head off with that one!");
  EXPECT_EQ(rows[23].substr(29, 3), "  3");
  EXPECT_EQ(rows[23].substr(62), " 24");
  EXPECT_TRUE(t.random.exhausted());
}

TEST(TitleMatch, ScriptedMatchLeavesLadderAndLogByteForByte) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 14, 7, 2026, 3, 9));
  t.writeFile("Heavy.dat", ReadFileBytes(kFixtures + "Heavy.dat"));
  t.writeFile("Heavy.log", ReadFileBytes(kFixtures + "Heavy.log"));
  t.writeFile("Users.dat", Wrestler("BIG JIM", "6'2''", "31", "JUMBO JIM", 225) +
                               Wrestler("MIGHTY MOE", "6'8''", "40", "THE MOUNTAIN", 310));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(1, 3);  // Jim is record 2: he meets the champion
  t.random.pushDraw(1, 6);  // "11" lands for 150
  t.random.pushDraw(150, 150);
  t.random.pushDraw(2, 6);  // "5" reversed for 40
  t.random.pushDraw(40, 150);
  t.random.pushDraw(13, 21);
  t.random.pushDraw(6, 6);  // "7": Missy steps in, 50
  t.random.pushDraw(3, 3);
  for (int i = 0; i < 12; ++i) {  // twelve more "11" for 150 each: 2000
    t.random.pushDraw(3, 6);
    t.random.pushDraw(150, 150);
  }
  t.random.pushDraw(4, 5);  // the win screen's pair
  Play(t,
       "\r"
       "o"
       "11\r"
       "01\r"
       "5\r"
       "7\r" +
           Repeat("11\r", 12) + "y" + "See you next week, Moe.\r" + "e\r" + "\r");

  EXPECT_EQ(Bytes(t, "Heavy.dat"), ReadFileBytes(kFixtures + "expected-Heavy.dat"));
  EXPECT_EQ(Bytes(t, "Heavy.log"), ReadFileBytes(kFixtures + "expected-Heavy.log"));
  EXPECT_TRUE(t.random.exhausted());
  EXPECT_EQ(t.random.seeds(), 33);
  const std::string sent = t.sent();
  EXPECT_NE(sent.find("Wonder if there's anyone you can't beat in here?"), std::string::npos);
  EXPECT_NE(sent.find("Leave a one-line comment to your next opponent (Y/N)? "), std::string::npos);
  EXPECT_NE(sent.find("\x1b[9;5f\x1b[1;37;40mComment--> "), std::string::npos);
  // The log viewer ends the match: the old entry, then this one.
  EXPECT_EQ(t.row(4), Centred("SLAMMIN SAM lost to MIGHTY MOE on 03-02-2026 at 19:45:12"));
  EXPECT_EQ(t.row(7), Centred("BIG JIM defeated MIGHTY MOE on 03-09-2026 at 21:14:07"));
  EXPECT_EQ(t.row(8), Centred("      by as score of  2000 to  40"));
}

TEST(TitleMatch, GivingUpAtOnceLosesNilNilAndHandsTheTitleOver) {
  TestDoor t(Caller::AnsiColour, FakeClock(9, 30, 0, 2026, 3, 10));
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 1, "Jim rules.") +
                               Record("SLAMMIN SAM", 0, ""));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(3, 3);  // the champion meets Sam
  t.random.pushDraw(2, 5);
  Play(t, kToFirstHold + "22\r" + "n" + "e\r" + "\r");
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 0, "") +
                                       Record("BIG JIM", 0, "Jim rules.") +
                                       Record("SLAMMIN SAM", 1, ""));
  EXPECT_EQ(Bytes(t, "Heavy.log"),
            "\"BIG JIM\",\"lost to\",\"SLAMMIN SAM\",\"03-10-2026\",\"09:30:00\","
            "\"      by as score of \",0,\" to \",0\r\n");
  const std::string sent = t.sent();
  EXPECT_NE(sent.find("Train, say your prayers"), std::string::npos);  // the lose screen
  EXPECT_NE(sent.find("\x1b[23;31f\x1b[0;33;40m 0"), std::string::npos);
}

TEST(TitleMatch, CommentAnswerDecidesWhatHisNextOpponentReads) {
  struct Case {
    std::string answer;  // after the question; empty: the comment line times out
    bool timesOut;
    std::string stored;
  };
  const Case cases[] = {
      {"n", false, "Old words"},  // anything but Y keeps the old comment
      {"-", false, "Old words"},
      {"y\r\r", false, ""},  // an empty line clears it (the first Enter is the y's)
      {"Y"
       "Rematch!\r",
       false, "Rematch!"},
      {"y", true, "-1"},  // a time-out stores what GetInput gave
  };
  for (const Case& c : cases) {
    TestDoor t;
    JimChallengesMoe(t);
    t.random.pushDraw(1, 5);
    if (c.timesOut) t.clock.at(200, [&t] { t.line.receive("e\r\r"); });
    Play(t, kToFirstHold + "22\r" + c.answer + (c.timesOut ? "" : "e\r\r"));
    EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 1, "Bring your lunch.") +
                                         Record("BIG JIM", 0, c.stored) +
                                         Record("SLAMMIN SAM", 0, ""))
        << c.answer;
  }
}

TEST(TitleMatch, CommentLeftIsShownOnTheNextOpponentsCard) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, ""));
  t.door.session.UserName = "Mighty Moe";
  t.random.pushDraw(2, 2);
  t.random.pushDraw(1, 5);
  Play(t,
       "\r"
       "f"
       "22\r"
       "y"
       "I'll be back for it, Jim.\r"
       "e\r"
       "\r");

  TestDoor next;
  next.door.workDir = t.dir;
  next.door.session.UserName = "Big Jim";  // now the champion
  next.random.pushDraw(1, 2);
  const auto rows = ScreenWhenKeysRunOut(next, "");
  EXPECT_EQ(rows[13], Centred("Comment from your opponent"));
  EXPECT_EQ(rows[14], Centred("I'll be back for it, Jim."));

  // Once blanked, the card shows no comment lines.
  RecordTitleComment(t.door, "Mighty Moe", "");
  TestDoor later;
  later.door.workDir = t.dir;
  later.door.session.UserName = "Big Jim";
  later.random.pushDraw(1, 2);
  const auto plain = ScreenWhenKeysRunOut(later, "");
  EXPECT_EQ(plain[13], "");
  EXPECT_EQ(plain[14], "");
}

// The draws of a match won with fourteen Pile Drivers of 150, and the keys
// from the manager on: no comment left, the entire log looked at.
std::string WinWithFourteenPileDrivers(TestDoor& t) {
  for (int i = 0; i < 14; ++i) {
    t.random.pushDraw(1, 6);
    t.random.pushDraw(150, 150);
  }
  t.random.pushDraw(1, 5);
  return "c" + Repeat("11\r", 14) + "n" + "e\r" + "\r";
}

// The keys from the manager on of a match given up at once, and the lose
// screen's draw: no comment left, the entire log looked at.
std::string GiveUpAtOnce(TestDoor& t) {
  t.random.pushDraw(1, 5);
  return "c22\r"
         "n"
         "e\r"
         "\r";
}

TEST(TitleMatch, AMatchOverlappingAnotherThatTookTheBeltLeavesItWithTheNewChampion) {
  struct Case {
    const char* what;
    const char* caller;
    int opponentDraw;  // of 1..3, the first one not the caller's record
    bool wins;
    const char* logLine;
    const char* logShown;  // by the log viewer
  } cases[] = {
      {"a challenger beats a champion who lost the belt meanwhile", "Big Jim", 1, true,
       "\"BIG JIM\",\"defeated\",\"MIGHTY MOE\"", "BIG JIM defeated MIGHTY MOE on"},
      {"a champion's defence ends after he lost the belt", "Mighty Moe", 2, true,
       "\"MIGHTY MOE\",\"defeated\",\"BIG JIM\"", "MIGHTY MOE defeated BIG JIM on"},
      {"a challenger gives up against a champion who lost the belt meanwhile", "Big Jim", 1, false,
       "\"BIG JIM\",\"lost to\",\"MIGHTY MOE\"", "BIG JIM lost to MIGHTY MOE on"},
  };
  const std::string news =
      Centred("The belt changed hands while you fought: SLAMMIN SAM has it now.");
  for (const auto& c : cases) {
    TestDoor t;
    t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, "") +
                                 Record("SLAMMIN SAM", 0, ""));
    t.door.session.UserName = c.caller;
    t.random.pushDraw(c.opponentDraw, 3);
    const std::string keys = c.wins ? WinWithFourteenPileDrivers(t) : GiveUpAtOnce(t);
    t.line.receive("\r");
    // While the caller picks his manager, Sam beats Moe on another node.
    TestDoor other;
    other.door.workDir = t.dir;
    other.door.session.UserName = "Slammin Sam";
    other.random.pushDraw(1, 3);
    other.line.receive("\r" + WinWithFourteenPileDrivers(other));
    // What each caller's result screen shows below its pair as it pauses.
    std::string shown = "(no result screen)", otherShown = shown;
    other.console.onDraw = [&](const Screen& screen) {
      if (screen.rowText(10).find("You are soooooo good!") != std::string::npos)
        otherShown = TrimRight(screen.rowText(13));
    };
    bool overlapped = false;
    t.console.onDraw = [&](const Screen& screen) {
      const std::string pairLine = c.wins ? "You are soooooo good!" : "Oh well, better luck";
      if (screen.rowText(10).find(pairLine) != std::string::npos)
        shown = TrimRight(screen.rowText(13));
      if (overlapped || screen.rowText(11).find("Please select your manager") == std::string::npos)
        return;
      overlapped = true;
      MatchArgs args;
      TitleMatch(other.door, args, RosterWrestlers);
      t.line.receive(keys);
    };
    MatchArgs args;
    TitleMatch(t.door, args, RosterWrestlers);
    ASSERT_TRUE(overlapped) << c.what;
    EXPECT_EQ(Bytes(t, "Heavy.dat"),
              Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 0, "") + Record("SLAMMIN SAM", 1, ""))
        << c.what;
    // The caller whose result came too late is told so on his result
    // screen, in its colour; the one who took the belt is not.
    EXPECT_EQ(shown, news) << c.what;
    EXPECT_EQ(otherShown, "") << c.what;
    EXPECT_NE(t.sent().find("\x1b[13;8f\x1b[1;31;40mThe belt changed hands"), std::string::npos)
        << c.what;
    // Both matches are logged as they were played.
    const auto lines = SplitLines(Bytes(t, "Heavy.log"));
    ASSERT_EQ(lines.size(), 2u) << c.what;
    EXPECT_EQ(lines[0].rfind("\"SLAMMIN SAM\",\"defeated\",\"MIGHTY MOE\"", 0), 0u) << c.what;
    EXPECT_EQ(lines[1].rfind(c.logLine, 0), 0u) << c.what;
    // The visit goes on as after any result: the comment question, then the
    // log, whose keys were all taken.
    EXPECT_TRUE(t.random.exhausted()) << c.what;
    EXPECT_TRUE(other.random.exhausted()) << c.what;
    EXPECT_NE(t.row(7).find(c.logShown), std::string::npos) << c.what;
  }
}

// The sysop takes the challenger off the ladder while his match runs; he
// wins, and the champion keeps the belt: the ladder is never left without
// one. The caller is told so; the match is logged as it was played.
TEST(TitleMatch, AWinnerTakenOffTheLadderMeanwhileLeavesTheBeltWithTheChampion) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, "") +
                               Record("SLAMMIN SAM", 0, ""));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(1, 3);
  const std::string keys = WinWithFourteenPileDrivers(t);
  t.line.receive("\r");
  std::string shown = "(no result screen)";
  bool removed = false;
  t.console.onDraw = [&](const Screen& screen) {
    if (screen.rowText(10).find("You are soooooo good!") != std::string::npos)
      shown = TrimRight(screen.rowText(13));
    if (removed || screen.rowText(11).find("Please select your manager") == std::string::npos)
      return;
    removed = true;
    t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, "") + Record("SLAMMIN SAM", 0, ""));
    t.line.receive(keys);
  };
  MatchArgs args;
  TitleMatch(t.door, args, RosterWrestlers);
  ASSERT_TRUE(removed);
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 1, "") + Record("SLAMMIN SAM", 0, ""));
  EXPECT_EQ(shown, Centred("The winner is off the ladder: MIGHTY MOE keeps the belt."));
  const auto lines = SplitLines(Bytes(t, "Heavy.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("\"BIG JIM\",\"defeated\",\"MIGHTY MOE\"", 0), 0u);
  EXPECT_TRUE(t.random.exhausted());
}

TEST(TitleMatch, ControlCharactersInNamesAndTextsNeverReachACaller) {
  // A drop-file name with a terminal's title sequence, and a ladder and a
  // roster written with such texts by an earlier version.
  const std::string hostile = "\x1b]0;PWNED\x07 Evil Guy";
  const std::string stored = " ]0;PWNED  EVIL GUY      ";
  TestDoor t(Caller::AnsiColour, FakeClock(9, 30, 0, 2026, 3, 10));
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1,
                                  "\x1b]2;X\x07"
                                  "Bring it.") +
                               Record("BIG JIM", 0, ""));
  t.writeFile("Users.dat",
              Wrestler("MIGHTY MOE", "6'8\x1b[5m", "40", "THE\x1b]0;M\x07OUNTAIN", 310));
  t.door.session.UserName = hostile;
  t.random.pushDraw(1, 3);
  t.random.pushDraw(2, 5);
  Play(t, kToFirstHold + "22\r" + "n" + "e\r" + "\r");

  // Every record written again is stored without them.
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 1, " ]2;X Bring it.") +
                                       Record("BIG JIM", 0, "") + Record(stored, 0, ""));
  EXPECT_EQ(Bytes(t, "Heavy.log"),
            "\" ]0;PWNED  EVIL GUY\",\"lost to\",\"MIGHTY MOE\",\"03-10-2026\",\"09:30:00\","
            "\"      by as score of \",0,\" to \",0\r\n");
  const std::string sent = t.sent();
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[5m"), std::string::npos);
  EXPECT_NE(sent.find(" ]2;X Bring it."), std::string::npos);   // the card's comment
  EXPECT_NE(sent.find("THE ]0;M OUNTAIN"), std::string::npos);  // the card's alias

  // The same caller calls again: his record is found, not enrolled anew.
  TestDoor again(Caller::AnsiColour, FakeClock(9, 45, 0, 2026, 3, 10));
  again.door.workDir = t.dir;
  again.door.session.UserName = hostile;
  again.random.pushDraw(1, 3);
  again.random.pushDraw(2, 5);
  Play(again, kToFirstHold + "22\r" + "n" + "e" + "\r\r");
  EXPECT_EQ(Bytes(t, "Heavy.dat").size(), 3 * TitleRecordSize);
}

TEST(TitleMatch, HangingUpAtTheCommentQuestionLeavesTheResultWhole) {
  TestDoor t(Caller::AnsiColour, FakeClock(9, 30, 0, 2026, 3, 10));
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 1, "Jim rules.") +
                               Record("SLAMMIN SAM", 0, "Sam's word"));
  t.door.session.UserName = "Big Jim";
  t.random.pushDraw(3, 3);
  t.random.pushDraw(5, 5);
  t.line.receive(kToFirstHold + "22\r");
  std::string question;
  t.clock.at(10, [&] {  // after the lose screen's pause
    question = t.row(8);
    t.line.hangUp();
  });
  MatchArgs args;
  EXPECT_THROW(TitleMatch(t.door, args, RosterWrestlers), VisitEnd);
  EXPECT_EQ(question, Centred("Leave a one-line comment to your next opponent (Y/N)? "));
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 0, "") +
                                       Record("BIG JIM", 0, "Jim rules.") +
                                       Record("SLAMMIN SAM", 1, "Sam's word"));
  EXPECT_EQ(Bytes(t, "Heavy.log"),
            "\"BIG JIM\",\"lost to\",\"SLAMMIN SAM\",\"03-10-2026\",\"09:30:00\","
            "\"      by as score of \",0,\" to \",0\r\n");
}

}  // namespace
