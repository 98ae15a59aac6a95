/*
 * Checks the title log parser against lines from the game's own writer and hand-made variants,
 * then the one-line text made from a parsed entry. The last test covers how RosterScores merges
 * roster records with an existing top ten list. All of it works on values in memory, without a
 * GameDir.
 */
#include "admin/gamedir.h"

#include <gtest/gtest.h>

#include "platform/text.h"

using namespace ringmarch;

namespace {

struct LogCase {
  const char* line;
  bool wellFormed;
};

TEST(TitleLogLines, TheLinesTheGameWritesAreWellFormedAndOthersNot) {
  // The quotes in the name show that a line the writer makes for such a caller still parses as
  // nine fields.
  const std::string written =
      TitleLogLine("JOE \"X\"", true, "MOE", "03-04-2026", "20:00:00", 2010, -340);
  // Most refused lines break a single rule: the result word, the date or time length, a digit, the
  // field count (eight, then ten), the quoting, or a control character.
  const std::vector<LogCase> cases = {
      {"\"JOE\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"      by as score of \",1,\" "
       "to \",2",
       true},
      // A stray quote inside a name of an old log stays part of it.
      {"\"JO\"E\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"x\",1,\" to \",2", true},
      {"\"JOE\",\"beat\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"x\",1,\" to \",2", false},
      {"\"JOE\",\"lost to\",\"MOE\",\"3-4-2026\",\"20:00:00\",\"x\",1,\" to \",2", false},
      {"\"JOE\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00\",\"x\",1,\" to \",2", false},
      {"\"JOE\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"x\",1x,\" to \",2", false},
      {"\"JOE\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"x\",1,\" to \"", false},
      {"\"JOE\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"x\",1,\" to \",2,3", false},
      {"JOE,lost to,MOE,03-04-2026,20:00:00,x,1, to ,2", false},
      {"\"JO\x1b[2JE\",\"lost to\",\"MOE\",\"03-04-2026\",\"20:00:00\",\"x\",1,\" to \",2", false},
      {"garbage", false},
  };
  // SplitLines comes first, since a line end left on would count as a control character.
  EXPECT_TRUE(ParseTitleLogLine(SplitLines(written).front()).wellFormed);
  for (const LogCase& c : cases)
    EXPECT_EQ(ParseTitleLogLine(c.line).wellFormed, c.wellFormed) << c.line;
}

TEST(TitleLogLines, ReadAsTheGameReadsThemIntoOneLineOfText) {
  const TitleLogEntry e = ParseTitleLogLine(
      SplitLines(TitleLogLine("JOE 'X'", true, "MOE", "03-04-2026", "20:00:00", 2010, -340))
          .front());
  // The padding around the log's fixed phrases is trimmed, leaving single blanks between the
  // parts.
  EXPECT_EQ(TitleLogText(e),
            "JOE 'X' defeated MOE on 03-04-2026 at 20:00:00, by as score of 2010 to -340");
}

TEST(RosterScores, TheListsWrestlersFirstInItsOrderAndSpellingThenTheRest) {
  const std::vector<PlayerRecord> roster = {{"ANN", "", "", "", 225, 500},
                                            {"BOB", "", "", "", 225, 900},
                                            {"CID", "", "", "", 225, 700},
                                            {"BOB", "", "", "", 225, 100}};
  // The names differ from the roster's in case, so the match has to ignore it, and Cid's 600
  // differs from his roster score of 700.
  const std::vector<TopTenEntry> list = {{900, "Bob"}, {600, "Cid"}, {500, "Gone"}, {0, "NO NAME"}};
  const auto scores = RosterScores(roster, list);
  // Bob, Cid and ANN remain: Gone and NO NAME have no roster record, and BOB counts once.
  ASSERT_EQ(scores.size(), 3u);
  EXPECT_EQ(scores[0].name, "Bob");
  EXPECT_EQ(scores[0].score, 900);  // his first record, as the game finds him
  EXPECT_EQ(scores[1].name, "Cid");
  EXPECT_EQ(scores[1].score, 700);  // the roster's score, not the list's
  EXPECT_EQ(scores[2].name, "ANN");
  // The second BOB record is never found by the game: it has no place.
}

}  // namespace
