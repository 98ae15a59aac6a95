#include "title/ladder.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door_fixture.h"
#include "file_size_limit.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;

namespace {

const std::string kFixtures = std::string(RINGMARCH_FIXTURES) + "/title/";

std::string Record(const std::string& name, int flag, const std::string& comment) {
  return EncodeTitleRecord(TitleRecord{name, static_cast<std::int16_t>(flag), comment});
}

std::string Bytes(const TestDoor& t, const std::string& name) {
  return ReadFileBytes(t.dir / name);
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_ino;
}

// A match's line in Heavy.log, as the game writes it.
std::string LogLine(const std::string& caller, bool callerWon, const std::string& opponent) {
  return TitleLogLine(ToUpper(caller), callerWon, opponent, "12-21-2026", "09:30:00",
                      callerWon ? 2010 : 340, callerWon ? 340 : 2010);
}

// The row text of a centred PutText: it starts at column (80 - length) / 2.
std::string Centred(const std::string& text) {
  return std::string((80 - text.size()) / 2 - 1, ' ') + text;
}

TEST(TitleRecord, EncodesItsThreeFieldsIntoNinetyTwoBytes) {
  const std::string bytes = EncodeTitleRecord(TitleRecord{"JOE CALLER", 1, "Beat that!"});
  ASSERT_EQ(bytes.size(), TitleRecordSize);
  ASSERT_EQ(TitleRecordSize, 92u);
  const std::string expected = "JOE CALLER" + std::string(15, ' ') + std::string("\x01\x00", 2) +
                               "Beat that!" + std::string(55, ' ');
  EXPECT_EQ(bytes, expected);
}

TEST(TitleRecord, CutsLongTextsAndReadsBackEveryFlag) {
  const std::string longName(30, 'N'), longComment(70, 'c');
  const std::string bytes = EncodeTitleRecord(TitleRecord{longName, -2, longComment});
  ASSERT_EQ(bytes.size(), TitleRecordSize);
  EXPECT_EQ(bytes.substr(25, 2), std::string("\xFE\xFF", 2));
  const TitleRecord back = DecodeTitleRecord(bytes);
  EXPECT_EQ(back.Name, std::string(25, 'N'));
  EXPECT_EQ(back.ChampionFlag, -2);
  EXPECT_FALSE(HoldsTitle(back));  // only 1 holds the title
  EXPECT_EQ(back.Comment, std::string(65, 'c'));
}

TEST(EnrolInLadder, FirstCallerEverBecomesChampionAlone) {
  TestDoor t;
  t.door.session.UserName = "Joe Caller";
  const Enrolment e = EnrolInLadder(t.door);
  EXPECT_TRUE(e.onlyPlayer);
  EXPECT_EQ(e.callerRecord, 1);
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("JOE CALLER", 1, ""));
}

TEST(EnrolInLadder, LoneContestantsNextCallClearsHisComment) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("JOE CALLER", 0, "Anyone out there?"));
  t.door.session.UserName = "JOE CALLER";
  EXPECT_TRUE(EnrolInLadder(t.door).onlyPlayer);
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("JOE CALLER", 1, ""));
}

TEST(EnrolInLadder, NewChallengerIsAppendedWithoutFlagOrComment) {
  TestDoor t;
  const std::string ladder = Record("MIGHTY MOE", 1, "Come and get it.") + Record("BIG JIM", 0, "");
  t.writeFile("Heavy.dat", ladder);
  t.door.session.UserName = "Kid Krusher";
  const Enrolment e = EnrolInLadder(t.door);
  EXPECT_FALSE(e.onlyPlayer);
  EXPECT_EQ(e.callerRecord, 3);
  ASSERT_EQ(e.records.size(), 3u);
  EXPECT_EQ(e.records[0].Comment.substr(0, 16), "Come and get it.");
  EXPECT_EQ(Bytes(t, "Heavy.dat"), ladder + Record("KID KRUSHER", 0, ""));
}

TEST(EnrolInLadder, KnownContestantIsFoundAndTheFileLeftAlone) {
  struct Case {
    std::string userName;
    int record;
  };
  const std::string longName = "Bartholomew Maximilian Thunderfoot";  // 34 characters
  for (const Case& c : {Case{"big jim   ", 2}, Case{"Mighty Moe", 1}, Case{longName, 3}}) {
    TestDoor t;
    t.writeFile("Heavy.dat", Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, "") +
                                 Record("BARTHOLOMEW MAXIMILIAN TH", 0, ""));
    const ino_t before = Inode(t.dir / "Heavy.dat");
    t.door.session.UserName = c.userName;
    const Enrolment e = EnrolInLadder(t.door);
    EXPECT_EQ(e.callerRecord, c.record) << c.userName;
    EXPECT_EQ(e.records.size(), 3u) << c.userName;
    EXPECT_EQ(Inode(t.dir / "Heavy.dat"), before) << c.userName << ": rewritten";
  }
}

TEST(EnrolInLadder, LeadingBlankMakesAnotherContestant) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("JOE", 1, ""));
  t.door.session.UserName = " Joe";
  const Enrolment e = EnrolInLadder(t.door);
  EXPECT_FALSE(e.onlyPlayer);
  EXPECT_EQ(e.callerRecord, 2);
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("JOE", 1, "") + Record(" JOE", 0, ""));
}

TEST(EnrolInLadder, LongNameIsStoredCutAndFoundAgain) {
  TestDoor t;
  t.door.session.UserName = "Bartholomew Maximilian Thunderfoot";
  EnrolInLadder(t.door);
  t.door.session.UserName = "Moe";
  EnrolInLadder(t.door);
  t.door.session.UserName = "Bartholomew Maximilian Thunderfoot";
  const Enrolment e = EnrolInLadder(t.door);
  EXPECT_EQ(e.callerRecord, 1);
  EXPECT_EQ(Bytes(t, "Heavy.dat"),
            Record("BARTHOLOMEW MAXIMILIAN TH", 1, "") + Record("MOE", 0, ""));
}

TEST(EnrolInLadder, LadderWithoutChampionGivesTheTitleToItsFirstRecord) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "x") + Record("BIG JIM", 3, ""));
  t.door.session.UserName = "Big Jim";
  const Enrolment e = EnrolInLadder(t.door);
  EXPECT_EQ(e.callerRecord, 2);
  EXPECT_TRUE(HoldsTitle(e.records[0]));
  EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 1, "x") + Record("BIG JIM", 3, ""));
}

TEST(EnrolInLadder, OldDosLadderKeepsItsNameAndItsOddTail) {
  TestDoor t;
  const std::string tail = "\x1a\x1a\x1a";  // bytes past the last whole record
  t.writeFile("HEAVY.DAT", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 0, "") + tail);
  t.door.session.UserName = "Big Jim";
  EnrolInLadder(t.door);  // rewrites: Moe gets the missing title
  EXPECT_FALSE(FileExists(t.dir / "Heavy.dat"));
  EXPECT_EQ(Bytes(t, "HEAVY.DAT"), Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, "") + tail);

  // An appended record takes the tail's place, as record n + 1 would.
  t.door.session.UserName = "Doc Doom";
  EnrolInLadder(t.door);
  EXPECT_EQ(Bytes(t, "HEAVY.DAT"),
            Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, "") + Record("DOC DOOM", 0, ""));
}

TEST(EnrolInLadder, NodesEnrollingAtOnceLoseNobody) {
  TestDoor a, b;
  a.writeFile("Heavy.dat", Record("THE CHAMP", 1, ""));
  b.door.workDir = a.dir;
  constexpr int kEach = 40;
  const auto enrol = [](TestDoor* t, const std::string& node, int* failures) {
    for (int i = 0; i < kEach; ++i) {
      t->door.session.UserName = node + " WRESTLER " + std::to_string(i);
      try {
        EnrolInLadder(t->door);
      } catch (const DoorFailure&) {
        ++*failures;
      }
    }
  };
  int failuresOne = 0, failuresTwo = 0;
  std::thread one(enrol, &a, "NODE ONE", &failuresOne), two(enrol, &b, "NODE TWO", &failuresTwo);
  one.join();
  two.join();
  EXPECT_EQ(failuresOne + failuresTwo, 0);
  const std::string bytes = Bytes(a, "Heavy.dat");
  ASSERT_EQ(bytes.size(), (1 + 2 * kEach) * TitleRecordSize);
  int champions = 0;
  for (std::size_t at = 0; at < bytes.size(); at += TitleRecordSize)
    champions += HoldsTitle(DecodeTitleRecord(std::string_view(bytes).substr(at, TitleRecordSize)));
  EXPECT_EQ(champions, 1);
}

TEST(RecordTitleResult, TheBeltMovesOnlyWhileTheChampionTheMatchBeganWithHoldsIt) {
  // Moe held the belt when each match began; in some, Sam took it from him
  // on another node before the match ended, or the sysop took Jim (or Moe)
  // off the ladder while it ran.
  using R = TitleResult;
  struct Case {
    const char* what;
    int moeBefore, samBefore;
    const char* caller;
    const char* opponent;
    bool callerWon;
    int moe, jim, sam;
    TitleResult result;
    bool jimRemoved = false, moeRemoved = false;
  } cases[] = {
      {"a challenger beats the champion", 1, 0, "Big Jim", "MIGHTY MOE               ", true, 0, 1,
       0, R::Applied},
      {"the champion beats a challenger", 1, 0, "Big Jim", "MIGHTY MOE", false, 1, 0, 0,
       R::Applied},
      {"the champion's own defence is lost", 1, 0, "Mighty Moe", "BIG JIM", false, 0, 1, 0,
       R::Applied},
      {"a challenger beats a champion who lost the belt meanwhile", 0, 1, "Big Jim", "MIGHTY MOE",
       true, 0, 0, 1, R::BeltMoved},
      {"a challenger loses to a champion who lost the belt meanwhile", 0, 1, "Big Jim",
       "MIGHTY MOE", false, 0, 0, 1, R::BeltMoved},
      {"a stale defence is won", 0, 1, "Mighty Moe", "BIG JIM", true, 0, 0, 1, R::BeltMoved},
      {"a removed challenger beats the champion", 1, 0, "Big Jim", "MIGHTY MOE", true, 1, 0, 0,
       R::WinnerGone, true},
      {"the champion's defence is lost to a removed challenger", 1, 0, "Mighty Moe", "BIG JIM",
       false, 1, 0, 0, R::WinnerGone, true},
      {"a removed challenger loses to the champion", 1, 0, "Big Jim", "MIGHTY MOE", false, 1, 0, 0,
       R::Applied, true},
      {"a challenger beats a champion who was removed", 0, 0, "Big Jim", "MIGHTY MOE", true, 0, 0,
       0, R::BeltMoved, false, true},
  };
  for (const auto& c : cases) {
    TestDoor t;
    const auto ladder = [&c](int moe, int jim, int sam) {
      return (c.moeRemoved ? "" : Record("MIGHTY MOE", moe, "Moe's word")) +
             (c.jimRemoved ? "" : Record("BIG JIM", jim, "Jim's")) +
             Record("SLAMMIN SAM", sam, "Sam's");
    };
    t.writeFile("Heavy.dat", ladder(c.moeBefore, 0, c.samBefore));
    EXPECT_EQ(
        RecordTitleResult(t.door, c.caller, c.opponent, c.callerWon, !c.callerWon,
                          "MIGHTY MOE               ", LogLine(c.caller, c.callerWon, c.opponent)),
        c.result)
        << c.what;
    EXPECT_EQ(Bytes(t, "Heavy.dat"), ladder(c.moe, c.jim, c.sam)) << c.what;
  }
}

// A write of a result that fails (a full disk) leaves the ladder and the
// log agreeing: both as before. The log's line goes in first; a ladder
// write that fails after it (here the copy that replaces a ladder whose
// changes lie on two pages) takes it back out, and a log it made goes.
TEST(RecordTitleResult, AFailedWriteChangesNeitherTheLadderNorTheLog) {
  std::string farApart = Record("MIGHTY MOE", 1, "");
  for (int i = 0; i < 48; ++i) farApart += Record("WRESTLER " + std::to_string(i), 0, "");
  farApart += Record("BIG JIM", 0, "");
  const std::string oldLine = LogLine("Slammin Sam", false, "MIGHTY MOE");
  struct Case {
    const char* what;
    std::string ladder;
    std::optional<std::string> log;  // nullopt: none yet
    std::uint64_t limit;
  } cases[] = {
      {"the log's append fails", Record("MIGHTY MOE", 1, "") + Record("BIG JIM", 0, ""), oldLine,
       oldLine.size() + 20},
      {"the ladder's write fails", farApart, oldLine, 1000},
      {"the ladder's write fails after the log's first line", farApart, std::nullopt, 1000},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.writeFile("Heavy.dat", c.ladder);
    if (c.log) t.writeFile("Heavy.log", *c.log);
    try {
      const FileSizeLimit limit(c.limit);
      RecordTitleResult(t.door, "Big Jim", "MIGHTY MOE", true, false, "MIGHTY MOE",
                        LogLine("Big Jim", true, "MIGHTY MOE"));
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const DoorFailure& f) {
      EXPECT_EQ(f.code, ErrorCode::PathFileAccess) << c.what;
      // The match is decided: the caller is told rather than left with a
      // line gone quiet.
      EXPECT_TRUE(f.callerSees) << c.what;
    }
    EXPECT_EQ(Bytes(t, "Heavy.dat"), c.ladder) << c.what;
    ASSERT_EQ(FileExists(t.dir / "Heavy.log"), c.log.has_value()) << c.what;
    if (c.log) {
      EXPECT_EQ(Bytes(t, "Heavy.log"), *c.log) << c.what;
    }
  }
}

// File `later` written a second after file `than`'s last change.
void WrittenLater(const TestDoor& t, const char* later, const char* than) {
  fs::last_write_time(t.dir / later, fs::last_write_time(t.dir / than) + std::chrono::seconds(1));
}

// A node killed after a result's log line and before its ladder write (the
// append made alone here) leaves a move the next reader of the ladder makes:
// the opening screen's look at the champion, the title match's enrolment,
// and check --repair. Only a last line whose loser still holds the belt
// while its winner, on the ladder, does not is such a move.
TEST(MissingBeltMove, IsMadeByTheNextReaderOfTheLadderAndOnlyThen) {
  const std::string moeHolds = Record("MIGHTY MOE", 1, "Moe's") + Record("BIG JIM", 0, "Jim's") +
                               Record("SLAMMIN SAM", 0, "");
  const std::string jimHolds = Record("MIGHTY MOE", 0, "Moe's") + Record("BIG JIM", 1, "Jim's") +
                               Record("SLAMMIN SAM", 0, "");
  const std::string samHolds = Record("MIGHTY MOE", 0, "Moe's") + Record("BIG JIM", 0, "Jim's") +
                               Record("SLAMMIN SAM", 1, "");
  const auto farApart = [](int moe, int jim) {
    std::string ladder = Record("MIGHTY MOE", moe, "");
    for (int i = 0; i < 48; ++i) ladder += Record("WRESTLER " + std::to_string(i), 0, "");
    return ladder + Record("BIG JIM", jim, "");
  };
  struct Case {
    const char* what;
    std::string ladder;
    std::string log;           // its last line
    std::string after;         // the ladder mended; == ladder when nothing is missing
    bool ladderLater = false;  // the ladder written after the log
  } cases[] = {
      // The move replaces a ladder whose changes lie on two pages.
      {"a win far down a long ladder", farApart(1, 0), LogLine("Big Jim", true, "MIGHTY MOE"),
       farApart(0, 1)},
      {"a challenger's win", moeHolds, LogLine("Big Jim", true, "MIGHTY MOE"), jimHolds},
      {"a champion's lost defence", moeHolds, LogLine("Mighty Moe", false, "BIG JIM"), jimHolds},
      {"a champion's defence won", moeHolds, LogLine("Mighty Moe", true, "BIG JIM"), moeHolds},
      {"a challenger's loss", moeHolds, LogLine("Big Jim", false, "MIGHTY MOE"), moeHolds},
      {"a win already on the ladder", jimHolds, LogLine("Big Jim", true, "MIGHTY MOE"), jimHolds},
      {"a stale result: the belt had moved", samHolds, LogLine("Big Jim", true, "MIGHTY MOE"),
       samHolds},
      {"a winner off the ladder", moeHolds, LogLine("Kid Krusher", true, "MIGHTY MOE"), moeHolds},
      // The winner taken off the ladder while his match ran, and enrolled
      // again since: the ladder has the last word.
      {"a winner enrolled again since", moeHolds + Record("KID KRUSHER", 0, ""),
       LogLine("Kid Krusher", true, "MIGHTY MOE"), moeHolds + Record("KID KRUSHER", 0, ""), true},
      {"a line the kill cut short", moeHolds, LogLine("Big Jim", true, "MIGHTY MOE").substr(0, 60),
       moeHolds},
      {"a line that is no match", moeHolds, "\"BIG JIM\",\"beat\",\"MIGHTY MOE\"\r\n", moeHolds},
      // The log writes a name's double quote as an apostrophe.
      {"a name with a quote", Record("MIGHTY MOE", 1, "") + Record("O\"NEIL", 0, ""),
       LogLine("O\"Neil", true, "MIGHTY MOE"),
       Record("MIGHTY MOE", 0, "") + Record("O\"NEIL", 1, "")},
  };
  const std::string earlier = LogLine("Slammin Sam", false, "MIGHTY MOE");
  // A new contestant's enrolment is appended to the ladder as mended.
  struct Reader {
    const char* name;
    std::function<void(Door&)> read;
    std::string added;
  } readers[] = {
      {"the opening screen", [](Door& d) { HeavyweightChampion(d); }, ""},
      {"an enrolment",
       [](Door& d) {
         d.session.UserName = "Rookie Ray";
         EnrolInLadder(d);
       },
       Record("ROOKIE RAY", 0, "")},
      {"a repair", [](Door& d) { MissingBeltMove(d, true); }, ""},
  };
  for (const auto& c : cases) {
    const bool missing = c.after != c.ladder;
    {
      TestDoor t;
      t.writeFile("Heavy.dat", c.ladder);
      t.writeFile("Heavy.log", earlier + c.log);
      if (c.ladderLater)
        WrittenLater(t, "Heavy.dat", "Heavy.log");
      else
        WrittenLater(t, "Heavy.log", "Heavy.dat");
      const auto move = MissingBeltMove(t.door, false);
      EXPECT_EQ(move.has_value(), missing) << c.what;
      EXPECT_EQ(Bytes(t, "Heavy.dat"), c.ladder) << c.what << ": changed by a look";
    }
    for (const auto& r : readers) {
      TestDoor t;
      t.writeFile("Heavy.dat", c.ladder);
      t.writeFile("Heavy.log", earlier + c.log);
      if (c.ladderLater)
        WrittenLater(t, "Heavy.dat", "Heavy.log");
      else
        WrittenLater(t, "Heavy.log", "Heavy.dat");
      r.read(t.door);
      EXPECT_EQ(Bytes(t, "Heavy.dat"), c.after + r.added) << c.what << ", read by " << r.name;
      EXPECT_EQ(Bytes(t, "Heavy.log"), earlier + c.log) << c.what << ", read by " << r.name;
      EXPECT_FALSE(MissingBeltMove(t.door, false)) << c.what << ", read by " << r.name;
    }
  }
}

TEST(RecordTitleComment, StoresTheLineCutToItsFieldOrClearsIt) {
  struct Case {
    std::string typed, stored;
  };
  const std::string longLine(70, 'z');
  for (const Case& c : {Case{"See you next week.", "See you next week."},
                        Case{longLine, longLine.substr(0, 65)}, Case{"", ""}}) {
    TestDoor t;
    t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 1, "old words"));
    RecordTitleComment(t.door, "big jim", c.typed);
    EXPECT_EQ(Bytes(t, "Heavy.dat"), Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 1, c.stored));
  }
}

TEST(HeavyweightChampion, NamesTheFirstTitleHolderOrNobody) {
  TestDoor t;
  EXPECT_EQ(HeavyweightChampion(t.door), "");
  EXPECT_TRUE(FileExists(t.dir / "Heavy.dat"));  // created empty
  EXPECT_EQ(Bytes(t, "Heavy.dat"), "");

  t.writeFile("Heavy.dat",
              Record("MIGHTY MOE", 2, "") + Record("BIG JIM", 1, "") + Record("DOC DOOM", 1, ""));
  EXPECT_EQ(HeavyweightChampion(t.door), "BIG JIM");
}

// Every change writes the records it changes where they lie: the file stays
// the same file, and the records it does not change keep their bytes, even
// those a reader would show otherwise (a control character in a name).
TEST(Ladder, ChangesWriteOnlyTheirRecordsInPlace) {
  const std::string untouched = std::string(
                                    "DOC\x07"
                                    "DOOM") +
                                std::string(17, ' ') + std::string("\x00\x00", 2) +
                                std::string(65, '\t');
  const std::string before = Record("MIGHTY MOE", 1, "") + untouched + Record("BIG JIM", 0, "");
  struct Case {
    const char* what;
    std::function<void(Door&)> change;
    std::string after;
  };
  const Case cases[] = {
      {"a comment", [](Door& d) { RecordTitleComment(d, "Big Jim", "Next!"); },
       Record("MIGHTY MOE", 1, "") + untouched + Record("BIG JIM", 0, "Next!")},
      {"a result",
       [](Door& d) {
         RecordTitleResult(d, "Big Jim", "MIGHTY MOE", true, false, "MIGHTY MOE",
                           LogLine("Big Jim", true, "MIGHTY MOE"));
       },
       Record("MIGHTY MOE", 0, "") + untouched + Record("BIG JIM", 1, "")},
      {"an enrolment",
       [](Door& d) {
         d.session.UserName = "Kid Krusher";
         EnrolInLadder(d);
       },
       before + Record("KID KRUSHER", 0, "")},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.writeFile("Heavy.dat", before);
    const ino_t inode = Inode(t.dir / "Heavy.dat");
    c.change(t.door);
    EXPECT_EQ(Bytes(t, "Heavy.dat"), c.after) << c.what;
    EXPECT_EQ(Inode(t.dir / "Heavy.dat"), inode) << c.what << ": replaced";
  }
}

TEST(EnrolInLadder, GivesTheCallersAndTheChampionsRecordsAndReadsOthersWhenAsked) {
  TestDoor t;
  t.writeFile("Heavy.dat", Record("MIGHTY MOE", 0, "") + Record("BIG JIM", 1, "Jim's") +
                               Record("DOC DOOM", 1, "") + Record("KID KRUSHER", 0, "Kid's"));
  t.door.session.UserName = "Kid Krusher";
  const Enrolment e = EnrolInLadder(t.door);
  EXPECT_EQ(e.callerRecord, 4);
  EXPECT_EQ(e.championRecord, 2);
  EXPECT_EQ(EncodeTitleRecord(e.caller), Record("KID KRUSHER", 0, "Kid's"));
  EXPECT_EQ(EncodeTitleRecord(e.champion), Record("BIG JIM", 1, "Jim's"));
  ASSERT_EQ(e.records.size(), 4u);
  EXPECT_EQ(EncodeTitleRecord(e.records[2]), Record("DOC DOOM", 1, ""));
  // Read when asked for: as the file holds them then.
  RecordTitleComment(t.door, "Doc Doom", "Later.");
  EXPECT_EQ(EncodeTitleRecord(e.records[2]), Record("DOC DOOM", 1, "Later."));
}

// The belt leaving one record for another takes effect at once, so that a
// node killed at any moment leaves one champion: within a page of the file
// both flags go in one write in place; further apart the ladder is replaced
// by a copy with both made, every other byte as it was.
TEST(RecordTitleResult, BothFlagsChangeTogetherNearOrFarApart) {
  for (const int between : {3, 100}) {
    TestDoor t;
    std::string ladder = Record("MIGHTY MOE", 1, "Come get it.");
    for (int i = 0; i < between; ++i) ladder += Record("CONTENDER " + std::to_string(i), 0, "");
    ladder += Record("BIG JIM", 0, "Jim's");
    t.writeFile("Heavy.dat", ladder);
    const ino_t inode = Inode(t.dir / "Heavy.dat");
    ASSERT_EQ(RecordTitleResult(t.door, "Big Jim", "MIGHTY MOE", true, false, "MIGHTY MOE",
                                LogLine("Big Jim", true, "MIGHTY MOE")),
              TitleResult::Applied);
    std::string expected = ladder;
    expected.replace(0, TitleRecordSize, Record("MIGHTY MOE", 0, "Come get it."));
    expected.replace(expected.size() - TitleRecordSize, TitleRecordSize,
                     Record("BIG JIM", 1, "Jim's"));
    EXPECT_EQ(Bytes(t, "Heavy.dat"), expected) << between;
    EXPECT_EQ(Inode(t.dir / "Heavy.dat") == inode, between == 3)
        << between << " records apart: " << (between == 3 ? "replaced" : "written in place");
  }
}

// A change whose bytes cross a page boundary of the file could be cut at
// it by a kill, so the ladder is then replaced by a copy; within a page it
// is written in place. The 45th record's comment crosses the first boundary.
TEST(RecordTitleComment, ACommentAcrossAPageBoundaryReplacesTheLadder) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  ASSERT_EQ(page, 4096u) << "the records below are placed for 4 KiB pages";
  for (const int whose : {0, 44}) {
    TestDoor t;
    std::string ladder;
    for (int i = 0; i < 50; ++i)
      ladder += Record(i == whose ? "BIG JIM" : "CONTENDER " + std::to_string(i), i == 1, "");
    t.writeFile("Heavy.dat", ladder);
    const ino_t inode = Inode(t.dir / "Heavy.dat");
    RecordTitleComment(t.door, "Big Jim", "Next time the belt is mine, and everyone will know.");
    std::string expected = ladder;
    expected.replace(whose * TitleRecordSize, TitleRecordSize,
                     Record("BIG JIM", 0, "Next time the belt is mine, and everyone will know."));
    EXPECT_EQ(Bytes(t, "Heavy.dat"), expected) << whose;
    EXPECT_EQ(Inode(t.dir / "Heavy.dat") == inode, whose == 0) << "record " << whose + 1;
  }
}

// A ladder edited to crown thousands keeps only the winner, however many
// records the result must change.
TEST(RecordTitleResult, AnyNumberOfOtherChampionsLoseTheBelt) {
  TestDoor t;
  constexpr int kOthers = 5000;
  std::string ladder = Record("MIGHTY MOE", 1, "");
  for (int i = 0; i < kOthers; ++i) ladder += Record("PRETENDER " + std::to_string(i), 1, "");
  ladder += Record("BIG JIM", 0, "");
  t.writeFile("Heavy.dat", ladder);
  ASSERT_EQ(RecordTitleResult(t.door, "Big Jim", "MIGHTY MOE", true, false, "MIGHTY MOE",
                              LogLine("Big Jim", true, "MIGHTY MOE")),
            TitleResult::Applied);
  const std::string after = Bytes(t, "Heavy.dat");
  ASSERT_EQ(after.size(), ladder.size());
  for (std::size_t i = 0; i < after.size() / TitleRecordSize; ++i) {
    const TitleRecord r = DecodeTitleRecord(after.substr(i * TitleRecordSize, TitleRecordSize));
    EXPECT_EQ(HoldsTitle(r), TrimRight(r.Name) == "BIG JIM") << r.Name;
  }
}

TEST(AppendTitleLog, WritesNineFieldsWithTheTimeTheMatchEnded) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 14, 7, 2026, 3, 9));
  AppendTitleLog(t.door, "BIG JIM                  ", true, "MIGHTY MOE", 2000, 40);
  t.clock.advance(65);
  AppendTitleLog(t.door, "MIGHTY MOE", false, "SLAMMIN SAM", 130, 2077);
  EXPECT_EQ(Bytes(t, "Heavy.log"),
            "\"BIG JIM\",\"defeated\",\"MIGHTY MOE\",\"03-09-2026\",\"21:14:07\","
            "\"      by as score of \",2000,\" to \",40\r\n"
            "\"MIGHTY MOE\",\"lost to\",\"SLAMMIN SAM\",\"03-09-2026\",\"21:15:12\","
            "\"      by as score of \",130,\" to \",2077\r\n");
}

TEST(AppendTitleLog, NameCannotBreakTheLineApart) {
  const std::pair<std::string, std::string> names[] = {
      {"BAD\r\nNAME\x1a", "BAD  NAME"},
      {"\x1b]0;PWNED\x07 EVIL\x7f\xe1", " ]0;PWNED  EVIL \xe1"},  // nothing for a terminal
      // CP437's letters at 0x80-0x9F are kept: 0x9B is a cent sign, no CSI.
      {"\x9b"
       "2J \x80\x9f",
       "\x9b"
       "2J \x80\x9f"},
  };
  for (const auto& [name, logged] : names)
    EXPECT_EQ(TitleLogLine("JOHN \"THE HAMMER\" DOE", false, name, "01-02-2026", "03:04:05", 0, 0),
              "\"JOHN 'THE HAMMER' DOE\",\"lost to\",\"" + logged +
                  "\",\"01-02-2026\",\"03:04:05\","
                  "\"      by as score of \",0,\" to \",0\r\n");
}

TEST(AppendTitleLog, OldDosLogIsAppendedTo) {
  TestDoor t(Caller::AnsiColour, FakeClock(8, 0, 0, 2026, 1, 2));
  t.writeFile("HEAVY.LOG", "old line\r\n");
  AppendTitleLog(t.door, "A", true, "B", 2010, 5);
  EXPECT_FALSE(FileExists(t.dir / "Heavy.log"));
  EXPECT_EQ(Bytes(t, "HEAVY.LOG"),
            "old line\r\n\"A\",\"defeated\",\"B\",\"01-02-2026\",\"08:00:00\","
            "\"      by as score of \",2010,\" to \",5\r\n");
}

// Runs ShowTitleLog, answering its question with `choice` and each pause
// with Enter; returns rows 1-14 as they stood at each pause.
std::vector<std::vector<std::string>> ShowLogPages(TestDoor& t, const std::string& choice,
                                                   int pauses) {
  std::vector<std::vector<std::string>> pages;
  t.clock.at(1, [&t, choice] { t.line.receive(choice); });
  for (int i = 0; i < pauses; ++i) {
    t.clock.at(2 + i, [&t, &pages] {
      std::vector<std::string> rows;
      for (int r = 1; r <= 14; ++r) rows.push_back(t.row(r));
      pages.push_back(rows);
      t.line.receive("\r");
    });
  }
  ShowTitleLog(t.door);
  return pages;
}

std::string Heading() {
  return std::string(5, '\x10') + "  Heavyweight Championship Scores  " + std::string(5, '\x11');
}

TEST(ShowTitleLog, EntireLogGoesFourEntriesToAPage) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 14, 7, 2026, 3, 9));
  t.writeFile("Heavy.log", ReadFileBytes(kFixtures + "history-Heavy.log"));
  const auto pages = ShowLogPages(t, "e", 7);  // 27 entries: six full pages and three
  ASSERT_EQ(pages.size(), 7u);

  const auto& first = pages[0];
  EXPECT_EQ(first[0], Centred("Ringmarch"));
  EXPECT_EQ(first[1], Centred(Heading()));
  EXPECT_EQ(first[2], "");
  EXPECT_EQ(first[3], Centred("MIGHTY MOE defeated SLAMMIN SAM on 03-07-2026 at 10:00:00"));
  EXPECT_EQ(first[4], Centred("      by as score of  2000 to  0"));
  EXPECT_EQ(first[5], "");
  EXPECT_EQ(first[6], Centred("BIG JIM lost to KID KRUSHER on 03-07-2026 at 11:05:01"));
  EXPECT_EQ(first[7], Centred("      by as score of  100 to  2002"));
  EXPECT_EQ(first[12], Centred("KID KRUSHER defeated MIGHTY MOE on 03-07-2026 at 13:15:03"));
  EXPECT_EQ(first[13], Centred("      by as score of  2003 to  150"));

  // Later pages start at row 4 without the headings.
  EXPECT_EQ(pages[1][0], "");
  EXPECT_EQ(pages[1][1], "");
  EXPECT_EQ(pages[1][3], Centred("DOC DOOM lost to BIG JIM on 03-07-2026 at 14:20:04"));
  // Entry 16, an old line with quotes inside a name, is read whole.
  EXPECT_EQ(pages[3][12],
            Centred("JOHN \"THE HAMMER\" DOE lost to BIG JIM on 03-08-2026 at 14:20:04"));
  EXPECT_EQ(pages[3][13], Centred("      by as score of  400 to  2005"));

  const auto& last = pages[6];
  EXPECT_EQ(last[3], Centred("DOC DOOM lost to BIG JIM on 03-09-2026 at 14:20:04"));
  EXPECT_EQ(last[9], Centred("BIG JIM defeated KID KRUSHER on 03-09-2026 at 16:30:06"));
  EXPECT_EQ(last[12], "");
}

TEST(ShowTitleLog, TodaysActivityLeavesOtherDatesOut) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 14, 7, 2026, 3, 9));
  t.writeFile("Heavy.log", ReadFileBytes(kFixtures + "history-Heavy.log"));
  const auto pages = ShowLogPages(t, "t", 2);  // 7 entries of 03-09-2026
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0][1], Centred(Heading()));
  EXPECT_EQ(pages[0][3], Centred("MIGHTY MOE defeated SLAMMIN SAM on 03-09-2026 at 10:00:00"));
  EXPECT_EQ(pages[0][12], Centred("KID KRUSHER defeated MIGHTY MOE on 03-09-2026 at 13:15:03"));
  EXPECT_EQ(pages[1][3], Centred("DOC DOOM lost to BIG JIM on 03-09-2026 at 14:20:04"));
  EXPECT_EQ(pages[1][9], Centred("BIG JIM defeated KID KRUSHER on 03-09-2026 at 16:30:06"));
  EXPECT_EQ(pages[1][12], "");
}

TEST(ShowTitleLog, ControlCharactersOfEarlierEntriesAreShownAsBlanks) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 14, 7, 2026, 3, 9));
  t.writeFile("Heavy.log",
              "\"\x1b]0;PWNED\x07 EVIL GUY\",\"defeated\x1b]0;X\x07\",\"MIGHTY MOE\","
              "\"03-09-2026\",\"10:00:00\",\"      by as score of \x1b]0;Y\x07\",2000,"
              "\" to \x7f\",0\r\n");
  const auto pages = ShowLogPages(t, "e", 1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][3],
            Centred(" ]0;PWNED  EVIL GUY defeated ]0;X  MIGHTY MOE on 03-09-2026 at 10:00:00"));
  EXPECT_EQ(pages[0][4], Centred("      by as score of  ]0;Y  2000 to   0"));
  const std::string sent = t.sent();
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find('\x07'), std::string::npos);
  EXPECT_EQ(sent.find('\x7f'), std::string::npos);
}

TEST(ShowTitleLog, AskedOnRowEightAndAnythingButTShowsAll) {
  TestDoor t(Caller::AnsiColour, FakeClock(9, 0, 0, 2026, 3, 10));
  t.writeFile("Heavy.log", ReadFileBytes(kFixtures + "history-Heavy.log"));
  std::string question;
  t.clock.at(1, [&] {
    question = t.row(8);
    t.line.receive("x");
  });
  for (int i = 0; i < 7; ++i) t.clock.at(2 + i, [&t] { t.line.receive("\r"); });
  ShowTitleLog(t.door);
  EXPECT_EQ(question,
            TrimRight(Centred("Do you wish to see the (E)ntire log or just (T)oday's activity? ")));
  EXPECT_EQ(t.row(10), Centred("BIG JIM defeated KID KRUSHER on 03-09-2026 at 16:30:06"));
}

}  // namespace
