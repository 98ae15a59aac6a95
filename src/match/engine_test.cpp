#include "match/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/door.h"
#include "door_fixture.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/text.h"
#include "session/roster.h"

using namespace ringmarch;

namespace {

std::string Cp(std::string_view utf8) {
  return Utf8ToCp437(utf8);
}

MatchArgs Wrestler() {
  MatchArgs m;
  m.alias = "Killer Kowalski" + std::string(10, ' ');
  m.weight = " 225";
  m.height = "5'11''    ";
  m.age = "30";
  m.level = 1;
  return m;
}

// A match over the test door. The caller's keys are queued up front; when
// they run out, the caller hangs up, which ends the visit at the prompt it
// waits at and leaves the screen as the caller last saw it.
struct Match {
  explicit Match(int opponent, int strengthsSet = 1, double hangUpAt = 100)
      : profile(OpponentByNumber(opponent)) {
    t.door.session.UserName = "Walter Kowalski";
    t.random.pushDraw(strengthsSet, 3);
    t.clock.at(hangUpAt, [this] { t.line.hangUp(); });
  }
  // The hold works (the draw of 1..3 gives 1 or 3).
  void works(int r = 1) { t.random.pushDraw(r, 3); }
  // The opponent counters with move m.
  void countered(int m) {
    t.random.pushDraw(2, 3);
    t.random.pushDraw(m, 21);
  }
  // Runs the match; true when it came to its end rather than to a hang-up.
  bool play(const std::string& answers) {
    t.line.receive("\r" + answers);  // the Enter after the card first
    MatchArgs args = Wrestler();
    try {
      ComputerMatch(t.door, profile, args, AddWinPoints);
    } catch (const VisitEnd&) {
      return false;
    }
    return true;
  }
  // What the caller was sent for the score line's number.
  static std::string ScoreBytes(const std::string& number) {
    return "\x1b[23;46f\x1b[0;33;40m" + number;
  }

  TestDoor t;
  const OpponentProfile& profile;
};

// Row 23 with the points in their signed form (" 50", "-100").
std::string ScoreRow(const std::string& number) {
  return std::string(29, ' ') + "Your score is:  " + number;
}

// A row with texts placed at the given columns.
std::string At(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row;
  for (const auto& [col, text] : pieces) {
    row.resize(col - 1, ' ');
    row += text;
  }
  return row;
}

std::string Repeat(const std::string& answer, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += answer;
  return s;
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ComputerMatch, IntroductionShowsEachOpponentsArtAndTauntForThreeSeconds) {
  for (const auto& p : Opponents()) {
    SCOPED_TRACE("opponent " + std::to_string(p.number));
    Match m(p.number);
    std::vector<std::string> seen;
    // Near the end of the wait, with the caller's Enter already waiting and
    // a key of the sysop's pressed meanwhile.
    m.t.clock.at(1, [&] { m.t.console.typeText("k"); });
    m.t.clock.at(2.9, [&] {
      for (int r = 1; r <= 23; ++r) seen.push_back(m.t.row(r));
    });
    m.play("");
    ASSERT_EQ(seen.size(), 23u);
    const auto centred = [](const std::string& s) {
      std::string row = std::string((80 - s.size()) / 2 - 1, ' ') + s;
      while (row.ends_with(' ')) row.pop_back();
      return row;
    };
    for (int r = 1; r <= 23; ++r) {
      std::string want;
      if (r == 5) want = centred(p.alertLine);
      if (r >= p.bannerRow && r < p.bannerRow + static_cast<int>(p.bannerLines.size()))
        want = centred(p.bannerLines[r - p.bannerRow]);
      if (r == p.tauntRow) want = centred(p.taunt);
      EXPECT_EQ(seen[r - 1], want) << "row " << r;
    }
  }
}

TEST(ComputerMatch, IntroductionBeepsWithTheAlertLine) {
  Match m(4);
  m.play("");
  EXPECT_NE(m.t.line.sent().find("\x1b[5;31f\x1b[1;34;40mOH NO!!  It's the:\a\r\n"),
            std::string::npos);
}

TEST(ComputerMatch, CardShowsBothWrestlersAndTheStrengths) {
  Match m(4, 2);
  m.t.line.hangUp();  // the caller is gone before Enter: the card stays up
  MatchArgs args = Wrestler();
  EXPECT_THROW(ComputerMatch(m.t.door, m.profile, args, AddWinPoints), VisitEnd);
  const std::string pad(7, ' ');
  const std::string edge = pad + Cp("│") + std::string(62, ' ') + Cp("│");
  const auto line = [&](const std::string& left, const std::string& right) {
    std::string row = pad + Cp("│") + " " + left;
    row.resize(49, ' ');
    row += right;
    row.resize(70, ' ');
    return row + Cp("│");
  };
  m.t.expectRows({
      "",
      "",
      pad + Cp("╒") + std::string(21, '\xCD') + Cp("╡ Today's Matchup ╞") +
          std::string(22, '\xCD') + Cp("╕"),
      edge,
      line(Wrestler().alias + "vs.", "The ANIMAL!"),
      edge,
      line("Killer Kowalski", "The Animal"),
      line("Weight:  225", "Weight: 350"),
      line("Height: 5'11''", "Height: 6'5"),
      line("Age: 30", "Age: 35"),
      pad + Cp("╘") + std::string(62, '\xCD') + Cp("╛"),
      std::string(29, ' ') + "Players' Strengths",
      std::string(29, ' ') + "------------------",
      "",
      At({{10, "Can Sleep Standing Up"}, {50, "Clothes Line"}}),
      At({{10, "Can Run Faster Than Most Opponents"}, {50, "Splash"}}),
      At({{10, "Can be Pinned Very Quickly"}, {50, "Head Lock"}}),
      "",
      "",
      At({{10, "Comment from Animal:  I'm going to sqeeze your brains out!!"}}),
  });
  EXPECT_EQ(m.t.screen.cell(5, 10).fg, 6);
  EXPECT_EQ(m.t.screen.cell(5, 35).fg, 4);
  EXPECT_EQ(m.t.screen.cell(5, 50).fg, 15);
  EXPECT_EQ(m.t.screen.cell(20, 10).fg, 4);
}

TEST(ComputerMatch, CardShowsTheCallersTextsAsTyped) {
  Match m(1);
  m.t.line.hangUp();
  MatchArgs args = Wrestler();
  args.alias = "@The Mask@ and a very long alias";
  EXPECT_THROW(ComputerMatch(m.t.door, m.profile, args, AddWinPoints), VisitEnd);
  // 25 columns of the alias, the highlight marks shown as typed.
  EXPECT_EQ(m.t.row(7).substr(9, 26), "@The Mask@ and a very lon" + std::string(1, ' '));
  EXPECT_EQ(m.t.screen.cell(7, 11).fg, 6);
}

TEST(ComputerMatch, GivingUpAtTheFirstPromptLosesAndStoresNothing) {
  Match m(2);
  m.t.random.pushDraw(3, 5);  // the taunt pair
  EXPECT_TRUE(m.play("22\r"));
  const std::string sent = m.t.line.sent();
  EXPECT_NE(sent.find(Match::ScoreBytes(" 0")), std::string::npos);
  EXPECT_NE(sent.find("\x1b[17;25f\x1b[0;33;40mHold: "), std::string::npos);
  // The lose screen, and no roster file.
  EXPECT_EQ(m.t.row(10), std::string(16, ' ') + "I guess you'll be getting this screen a lot!!!");
  EXPECT_FALSE(std::filesystem::exists(m.t.dir / "Users.dat"));
  EXPECT_TRUE(m.t.random.exhausted());
}

TEST(ComputerMatch, TwoDrawsInThreeWorkAndOneCounters) {
  // Against Hairy Larry: Super Slam 50 works on 1 and 3; on 2 he counters
  // with the Pile Driver (100).
  const struct {
    int r;
    const char* score;
  } cases[] = {{1, " 50"}, {3, " 50"}, {2, "-100"}};
  for (const auto& c : cases) {
    Match m(1);
    m.t.random.pushDraw(c.r, 3);
    if (c.r == 2) m.t.random.pushDraw(11, 21);
    EXPECT_FALSE(m.play("2\r"));
    EXPECT_EQ(m.t.row(23), ScoreRow(c.score)) << c.r;
    const Message& shown = c.r == 2 ? m.profile.counterMessages[11 - 1] : m.profile.holdMessages[1];
    EXPECT_EQ(m.t.row(20), "   " + shown.first) << c.r;
  }
}

TEST(ComputerMatch, CountersAreDrawnFromAllMovesAndCostTheirValue) {
  // Against Hairy Larry (favourites 1, 19, 13): answered hold, counter move,
  // score after it.
  const struct {
    const char* answer;
    int move;
    const char* score;
  } cases[] = {
      {"19", 19, "-150"}, {"19", 21, "-50"}, {"5", 1, "-150"}, {"1", 11, "-100"}, {"7", 14, "-25"},
  };
  for (const auto& c : cases) {
    Match m(1);
    m.countered(c.move);
    EXPECT_FALSE(m.play(std::string(c.answer) + "\r"));
    EXPECT_EQ(m.t.row(23), ScoreRow(c.score)) << c.move;
    EXPECT_EQ(m.t.screen.cell(23, 46).fg, 6);
    EXPECT_TRUE(m.t.random.exhausted());
  }
}

TEST(ComputerMatch, OnlyExactDigitsPlayATurn) {
  Match m(1);
  m.works();
  // Three answers that do nothing, then "12", which works, then a letter.
  EXPECT_FALSE(
      m.play(" 12\r"
             "012\r"
             "12 \r"
             "12\r"
             "x\r"));
  const std::string sent = m.t.line.sent();
  std::size_t at = 0, zeros = 0;
  while ((at = sent.find(Match::ScoreBytes(" 0"), at)) != std::string::npos) ++zeros, ++at;
  EXPECT_EQ(zeros, 3u);
  EXPECT_EQ(m.t.row(23), ScoreRow(" 50"));
  // After the letter the message rows are blank again.
  EXPECT_EQ(m.t.row(20), "");
  EXPECT_EQ(m.t.row(21), "");
  EXPECT_TRUE(m.t.random.exhausted());
}

TEST(ComputerMatch, AnAnswerThatTimesOutHasNoEffectAndThePromptReturns) {
  Match m(1, 1, 1000);
  // Nothing is typed at the first prompt; 190 seconds in the caller gives up.
  m.t.clock.at(190, [&] { m.t.line.receive("22\r"); });
  m.t.random.pushDraw(1, 5);
  EXPECT_TRUE(m.play(""));
  const std::string sent = m.t.line.sent();
  const std::string prompt = "\x1b[17;25f\x1b[0;33;40mHold: ";
  const auto first = sent.find(prompt);
  ASSERT_NE(first, std::string::npos);
  const auto second = sent.find(prompt, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(sent.substr(first, second - first).find(Match::ScoreBytes(" 0")), std::string::npos);
  EXPECT_TRUE(m.t.random.exhausted());
}

TEST(ComputerMatch, ShowsAMessageOnRowTwentyAndItsSecondLineCentred) {
  Match m(1);
  m.works();
  EXPECT_FALSE(m.play("12\r"));
  m.t.expectRows({"   You tried to SPLASH a big guy like Hairy Larry?  You get points just for",
                  std::string(36, ' ') + "guts!!"},
                 20);
}

TEST(ComputerMatch, TheDestroyersKneeDropTextStandsOnRowTwentyOneAlone) {
  Match m(6);
  m.works(3);
  EXPECT_FALSE(m.play("1\r"));
  m.t.expectRows({"", "   You broke The Destroyer's tailbone with that one! That's his strength!!"},
                 20);
  EXPECT_EQ(m.t.row(23), ScoreRow(" 150"));
}

TEST(ComputerMatch, SecondLineIsCentredOnItsOwnLengthTrailingBlankIncluded) {
  Match m(3);
  m.countered(8);
  EXPECT_FALSE(m.play("4\r"));
  // "pain. " is 6 columns: it starts at column 37.
  EXPECT_EQ(m.t.row(21), std::string(36, ' ') + "pain.");
  EXPECT_NE(m.t.line.sent().find("\x1b[21;37f\x1b[1;37;40mpain. \r\n"), std::string::npos);
}

TEST(ComputerMatch, NegativeScoresShowAMinusSign) {
  Match m(5);
  m.countered(9);
  m.countered(12);  // his Splash: 150
  m.works();        // his Splash again, for him this time
  EXPECT_FALSE(m.play("3\r3\r12\r"));
  const std::string sent = m.t.line.sent();
  EXPECT_NE(sent.find(Match::ScoreBytes("-25")), std::string::npos);
  EXPECT_NE(sent.find(Match::ScoreBytes("-175")), std::string::npos);
  // The shorter number leaves nothing of the longer one behind.
  EXPECT_EQ(m.t.row(23), ScoreRow("-25"));
}

TEST(ComputerMatch, TheFifteenthChoiceOfAHoldDoesNothing) {
  Match m(1);
  // Fourteen Pile Drivers, two of them countered with a Chop (25).
  for (int i = 1; i <= 14; ++i) i % 5 == 0 ? m.countered(20) : m.works();
  m.works();  // then a Super Slam still works
  EXPECT_FALSE(m.play(Repeat("11\r", 14) + "11\r" + "2\r"));
  const std::string sent = m.t.line.sent();
  // 12 × 100 − 2 × 25 = 1150, shown again unchanged after the 15th choice.
  const auto last = sent.rfind(Match::ScoreBytes(" 1150"));
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(sent.rfind(Match::ScoreBytes(" 1150"), last - 1), std::string::npos);
  EXPECT_EQ(m.t.row(23), ScoreRow(" 1200"));
  EXPECT_TRUE(m.t.random.exhausted());
}

TEST(ComputerMatch, EveryDrawTakesTheClockFirst) {
  Match m(1);
  m.works();
  m.countered(3);
  EXPECT_FALSE(m.play("1\r1\r"));
  // Strengths set, two turn draws and one counter move.
  EXPECT_EQ(m.t.random.seeds(), 4);
}

// A roster with the caller's record and another wrestler's after it.
void WriteRoster(TestDoor& t, std::int16_t score) {
  PlayerRecord other{"SOMEONE ELSE" + std::string(13, ' '), "6'0''     ", "40",
                     "THE OTHER" + std::string(16, ' '),    240,          300};
  PlayerRecord mine{"WALTER KOWALSKI" + std::string(10, ' '), "5'11''    ", "30",
                    "Killer Kowalski" + std::string(10, ' '), 225,          score};
  t.writeFile("Users.dat", EncodePlayerRecord(other) + EncodePlayerRecord(mine));
}

TEST(ComputerMatch, ExactlyTwoThousandWinsAndStoresFiveHundredMore) {
  Match m(1);
  WriteRoster(m.t, 1200);
  // Hairy Larry: 14 Pile Drivers (1400), 11 Super Slams (550) = 1950, one
  // more Super Slam makes 2000.
  for (int i = 0; i < 26; ++i) m.works();
  m.t.random.pushDraw(2, 5);  // the praise pair
  EXPECT_TRUE(m.play(Repeat("11\r", 14) + Repeat("2\r", 12) + "2\r"));
  const std::string sent = m.t.line.sent();
  EXPECT_NE(sent.find(Match::ScoreBytes(" 1950")), std::string::npos);
  EXPECT_NE(sent.find(Match::ScoreBytes(" 2000")), std::string::npos);
  EXPECT_EQ(m.t.row(10), std::string(27, ' ') + "You got the best of him!");
  // The 27th answer was never read: the match ended at 2000.
  EXPECT_TRUE(m.t.line.inputWaiting());
  const auto records = ReadRoster(m.t.door);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].PlayerScore, 1700);
  EXPECT_EQ(records[1].PlayerAlias, "KILLER KOWALSKI" + std::string(10, ' '));
  EXPECT_EQ(records[1].PlayerHeight, "5'11''    ");
  EXPECT_EQ(records[1].PlayerAge, "30");
  EXPECT_EQ(records[1].PlayerWeight, 225);
  EXPECT_EQ(records[0].PlayerScore, 300);
  EXPECT_TRUE(std::filesystem::exists(m.t.dir / "RGM31.BUL"));
  // The new score went into the top-ten list.
  EXPECT_NE(ToUpper(ReadAll(m.t.dir / "RGM31.BUL")).find(" 1700 ,WALTER KOWALSKI"),
            std::string::npos);
}

TEST(ComputerMatch, AStrengthHoldAtNineteenHundredWinsWithTwoThousandFifty) {
  Match m(4);
  WriteRoster(m.t, 0);
  // The Animal: 14 Pile Drivers (1400), three Clothes Lines (3 × 150) and a
  // Super Slam make 1900; then his Splash.
  for (int i = 0; i < 19; ++i) m.works(3);
  m.t.random.pushDraw(5, 5);
  EXPECT_TRUE(m.play(Repeat("11\r", 14) + Repeat("4\r", 3) + "2\r" + "12\r"));
  const std::string sent = m.t.line.sent();
  EXPECT_NE(sent.find(Match::ScoreBytes(" 1900")), std::string::npos);
  EXPECT_NE(sent.find(Match::ScoreBytes(" 2050")), std::string::npos);
  EXPECT_EQ(ReadRoster(m.t.door)[1].PlayerScore, 500);
}

TEST(ComputerMatch, AHangUpStoresTheWinOnlyOnceTheMatchIsDecided) {
  struct Case {
    const char* what;
    int holds;            // Pile Drivers then Super Slams, every one working
    bool onTheWinScreen;  // the hang-up comes there, else when the answers run out
    std::int16_t score;   // the record's score afterwards
  } cases[] = {
      {"mid-match: nothing is stored", 10, false, 1200},
      {"on the win screen: the win is kept", 26, true, 1700},
  };
  for (const auto& c : cases) {
    Match m(1);
    WriteRoster(m.t, 1200);
    for (int i = 0; i < c.holds; ++i) m.works();
    m.t.random.pushDraw(2, 5);  // the praise pair
    // The carrier watch ends the visit at any wait, the win screen's too.
    m.t.door.events.carrierArmed = true;
    m.t.door.hooks.carrierEvent = [](Door&) { throw VisitEnd{0}; };
    m.t.console.onDraw = [&](const Screen& s) {
      if (c.onTheWinScreen && s.rowText(10).find("You got the best of him!") != std::string::npos)
        m.t.line.hangUp();
    };
    const int slams = std::max(0, c.holds - 14);
    EXPECT_FALSE(m.play(Repeat("11\r", c.holds - slams) + Repeat("2\r", slams))) << c.what;
    EXPECT_EQ(ReadRoster(m.t.door)[1].PlayerScore, c.score) << c.what;
    const bool listed = std::filesystem::exists(m.t.dir / "RGM31.BUL") &&
                        ReadAll(m.t.dir / "RGM31.BUL").find(" 1700 ,") != std::string::npos;
    EXPECT_EQ(listed, c.onTheWinScreen) << c.what;
  }
}

}  // namespace
