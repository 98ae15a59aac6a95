#include "session/roster.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "door/input.h"
#include "door_fixture.h"
#include "file_size_limit.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;

namespace {

namespace fs = std::filesystem;

// JOHN SMITH, 5'11'', 42, THE HAMMER, 225 pounds, -3 points, byte by byte.
const std::string kJohnSmith = std::string("JOHN SMITH               ") + "5'11''    " + "42" +
                               "THE HAMMER               " + std::string("\xe1\x00", 2) +
                               std::string("\xfd\xff", 2);

PlayerRecord Wrestler(std::string name, std::string alias, std::int16_t score = 0) {
  return PlayerRecord{std::move(name), "6'", "30", std::move(alias), 225, score};
}

void WriteRoster(TestDoor& t, const std::vector<PlayerRecord>& records,
                 const std::string& tail = "") {
  std::string bytes;
  for (const auto& r : records) bytes += EncodePlayerRecord(r);
  t.writeFile("Users.dat", bytes + tail);
}

std::string Roster(TestDoor& t) {
  return ReadFileBytes(t.dir / "Users.dat");
}

// Beeps of the sysop's speaker, whether the console took them yet or not.
int LocalBeeps(TestDoor& t) {
  return t.console.bells() + t.screen.takeBells();
}

TEST(PlayerRecord, EncodesFieldByFieldIn66Bytes) {
  const PlayerRecord r{"JOHN SMITH", "5'11''", "42", "THE HAMMER", 225, -3};
  EXPECT_EQ(PlayerRecordSize, 66u);
  EXPECT_EQ(EncodePlayerRecord(r), kJohnSmith);

  const PlayerRecord back = DecodePlayerRecord(kJohnSmith);
  EXPECT_EQ(back.PlayerName, "JOHN SMITH               ");
  EXPECT_EQ(back.PlayerHeight, "5'11''    ");
  EXPECT_EQ(back.PlayerAge, "42");
  EXPECT_EQ(back.PlayerAlias, "THE HAMMER               ");
  EXPECT_EQ(back.PlayerWeight, 225);
  EXPECT_EQ(back.PlayerScore, -3);
}

TEST(PlayerRecord, LongTextsAreCutToTheirFields) {
  const PlayerRecord r{"A NAME OF THIRTY CHARACTERS!!",
                       "123456789012",
                       "105",
                       "AN ALIAS MUCH TOO LONG TO FIT",
                       225,
                       0};
  const std::string bytes = EncodePlayerRecord(r);
  ASSERT_EQ(bytes.size(), 66u);
  EXPECT_EQ(bytes.substr(0, 25), "A NAME OF THIRTY CHARACTE");
  EXPECT_EQ(bytes.substr(25, 10), "1234567890");
  EXPECT_EQ(bytes.substr(35, 2), "10");
  EXPECT_EQ(bytes.substr(37, 25), "AN ALIAS MUCH TOO LONG TO");
}

TEST(NameMatches, ComparesUpperCasedWithoutTrailingBlanks) {
  struct Case {
    std::string stored, caller;
    bool matches;
  };
  const Case cases[] = {
      {"JOHN SMITH               ", "John Smith", true},
      {"JOHN SMITH               ", "JOHN SMITH  ", true},
      {"JOHN SMITH               ", " John Smith", false},  // leading blanks count
      {" JOHN SMITH              ", "John Smith", false},
      {"JOHN                     ", "Johnny", false},
      {"JOHNNY                   ", "John", false},
      // A caller name longer than the field is compared on what it holds.
      {"BARTHOLOMEW FITZGERALD-SM", "Bartholomew Fitzgerald-Smythe III", true},
      {"BARTHOLOMEW FITZGERALD-SM", "Bartholomew Fitzgerald-Smith", true},
      {"BARTHOLOMEW FITZGERALD-SM", "Bartholomew Fitzgerald-Sanders", false},
      {"BARTHOLOMEW FITZGERALD-SM", "Bartholomew Fitzgerald-S", false},
      {"BARTHOLOMEW FITZGERALD   ", "Bartholomew Fitzgerald   Smythe", true},
      // Control characters count as the blanks they are stored as, so a name
      // stored either way belongs to the caller.
      {" ]0;PWNED  EVIL GUY      ", "\x1b]0;PWNED\x07 Evil Guy", true},
      {"\x1b]0;PWNED\x07 EVIL GUY      ", " ]0;PWNED  Evil Guy", true},
      {"\x1b]0;PWNED\x07 EVIL GUY      ", "\x1b]0;PWNED\x07 Evil Guy", true},
      {" ]0;PWNED  EVIL GUY      ", "]0;PWNED  Evil Guy", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameMatches(c.stored, c.caller), c.matches) << c.stored << " / " << c.caller;
}

TEST(ReadRoster, ReadsWholeRecordsOnlyAndNothingWhenAbsent) {
  TestDoor t;
  EXPECT_TRUE(ReadRoster(t.door).empty());
  EXPECT_FALSE(fs::exists(t.dir / "Users.dat"));

  WriteRoster(t, {Wrestler("MARY", "QUEEN"), Wrestler("JOE", "BRUTE")}, "half a record");
  const auto records = ReadRoster(t.door);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].PlayerAlias, "BRUTE                    ");
}

TEST(ReadRoster, FindsAnOldDosSpelling) {
  TestDoor t;
  t.writeFile("USERS.DAT", EncodePlayerRecord(Wrestler("MARY", "QUEEN")));
  ASSERT_EQ(ReadRoster(t.door).size(), 1u);
  EXPECT_EQ(ReadRoster(t.door)[0].PlayerName, "MARY                     ");
}

TEST(FindOrEnrolPlayer, FindsTheFirstRecordOfTheCallerWithoutAsking) {
  TestDoor t;
  t.door.session.UserName = "John Smith";
  WriteRoster(t, {Wrestler("MARY", "QUEEN"), Wrestler("JOHN SMITH", "FIRST", 1500),
                  Wrestler("JOHN SMITH", "SECOND", 2000)});
  const std::string before = Roster(t);

  const PlayerRecord r = FindOrEnrolPlayer(t.door);
  EXPECT_EQ(r.PlayerAlias, "FIRST                    ");
  EXPECT_EQ(r.PlayerScore, 1500);
  EXPECT_EQ(t.sent(), "");
  EXPECT_EQ(Roster(t), before);
}

TEST(FindOrEnrolPlayer, EnrolsANewWrestlerWithTheFourQuestions) {
  TestDoor t;
  t.door.session.UserName = "Joe Caller";
  t.line.receive("5'11''\r42mthe brute\r");

  const PlayerRecord r = FindOrEnrolPlayer(t.door);

  t.expectRows(
      {std::string(8, ' ') + "You are a new player.  Please answer the following questions.", "",
       "", std::string(20, ' ') + "What's your height (Example 5'11'')? 5'11''",
       std::string(30, ' ') + "What's your age? 42",
       std::string(27, ' ') + "What's your sex? (M/F) m",
       std::string(20, ' ') + "What do you call yourself, Tough Guy? the brute"},
      9);
  EXPECT_EQ(t.door.session.Sex, "m");
  EXPECT_EQ(Roster(t), std::string("JOE CALLER               ") + "5'11''    " + "42" +
                           "THE BRUTE                " + std::string("\xe1\x00\x00\x00", 4));
  EXPECT_EQ(r.PlayerName, "JOE CALLER               ");
  EXPECT_EQ(r.PlayerAlias, "THE BRUTE                ");
  EXPECT_EQ(r.PlayerWeight, 225);
  EXPECT_EQ(r.PlayerScore, 0);
  EXPECT_EQ(LocalBeeps(t), 0);
}

TEST(FindOrEnrolPlayer, AsksAgainUntilAnswered) {
  struct Case {
    const char* what;
    std::string keys;
    int beeps;
    std::string height, age, sex, aliasRow;
  };
  const std::string guy = std::string(20, ' ') + "What do you call yourself, Tough Guy? ";
  const std::string girl = std::string(19, ' ') + "What do you call yourself, Tough Girl? ";
  const Case cases[] = {
      {"blank height, with a beep each", "\r  \r6'\r30F\r", 2, "6'        ", "30", "F", girl},
      {"blank age, with a beep", "6'\r\r30fx\r", 1, "6'        ", "30", "f", girl + "x"},
      {"sex x, without a beep", "6'\r30xMx\r", 0, "6'        ", "30", "M", guy + "x"},
      {"sex empty, with a beep", "6'\r30\r\rmx\r", 1, "6'        ", "30", "m", guy + "x"},
      {"blank ring name, with a beep each", "6'\r30M\r\r \rx\r", 2, "6'        ", "30", "M",
       guy + "x"},
      // The Enter after a one- or two-key answer is that answer's, however
      // the caller's terminal sends it.
      {"Enter after the age and the sex", "6'\r30\rM\rx\r", 0, "6'        ", "30", "M", guy + "x"},
      {"CR LF and LF after them", "6'\r\n30\r\nf\nx\r\n", 0, "6'        ", "30", "f", girl + "x"},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.door.session.UserName = "Joe";
    t.line.receive(c.keys);
    const PlayerRecord r = FindOrEnrolPlayer(t.door);
    EXPECT_EQ(LocalBeeps(t), c.beeps) << c.what;
    EXPECT_EQ(r.PlayerHeight, c.height) << c.what;
    EXPECT_EQ(r.PlayerAge, c.age) << c.what;
    EXPECT_EQ(t.door.session.Sex, c.sex) << c.what;
    EXPECT_EQ(t.row(15), TrimRight(c.aliasRow)) << c.what;
  }
}

// "M" and Enter at the sex question leave nothing for the ring name
// question to take: the caller is asked for it and his answer is stored.
TEST(FindOrEnrolPlayer, TheEnterAfterTheSexIsNoBlankRingName) {
  TestDoor t;
  t.door.session.UserName = "Joe";
  t.line.receive("6'\r30\rm\r");
  t.clock.at(5, [&] { t.line.receive("Crusher\r"); });
  EXPECT_EQ(FindOrEnrolPlayer(t.door).PlayerAlias, "CRUSHER                  ");
  EXPECT_EQ(LocalBeeps(t), 0);
  EXPECT_EQ(Roster(t).substr(37, 25), "CRUSHER                  ");
}

TEST(FindOrEnrolPlayer, TimedOutAnswersAreTakenAsText) {
  TestDoor t;
  t.door.session.UserName = "Joe";
  // Silence across three questions is more than the inactivity limit.
  t.door.IdleLimit = 900;
  // Height, age and the first sex question time out; then the caller types.
  t.clock.at(600, [&] { t.line.receive("f"); });
  const PlayerRecord r = FindOrEnrolPlayer(t.door);
  EXPECT_EQ(r.PlayerHeight, "-1        ");
  EXPECT_EQ(r.PlayerAge, "-1");
  EXPECT_EQ(t.door.session.Sex, "f");
  EXPECT_EQ(r.PlayerAlias, "-1                       ");
  EXPECT_EQ(LocalBeeps(t), 0);
}

// The ring name's field ends where its line does (22 characters after
// either question): what the caller types past it is dropped with a beep,
// and nothing of it is left over for what comes next.
TEST(FindOrEnrolPlayer, ALongRingNameStopsAtTheLinesEnd) {
  for (const std::string sex : {"m", "f"}) {
    TestDoor t;
    t.door.session.UserName = "Joe";
    t.line.receive("6'\r30" + sex + "The Macho Man Randy Savage\r" + "next\r");
    EXPECT_EQ(FindOrEnrolPlayer(t.door).PlayerAlias, "THE MACHO MAN RANDY SA   ") << sex;
    EXPECT_EQ(LocalBeeps(t), 4) << sex;
    EXPECT_EQ(t.row(15).size(), 80u) << sex;
    EXPECT_EQ(t.row(16), "") << sex;
    EXPECT_EQ(GetInput(t.door, 0, 0, 14, 0), "next") << sex;
  }
}

TEST(FindOrEnrolPlayer, ACallerWithALeadingBlankGetsARecordOfHisOwn) {
  TestDoor t;
  t.door.session.UserName = " Joe";
  WriteRoster(t, {Wrestler("JOE", "BRUTE", 1000)});
  t.line.receive("6'\r30mnew\r");
  const PlayerRecord r = FindOrEnrolPlayer(t.door);
  EXPECT_EQ(r.PlayerName, " JOE                     ");
  EXPECT_EQ(r.PlayerScore, 0);
  EXPECT_EQ(ReadRoster(t.door).size(), 2u);
}

TEST(FindOrEnrolPlayer, ANameLongerThanTheFieldIsFoundOnTheNextVisit) {
  TestDoor t;
  t.door.session.UserName = "Bartholomew Fitzgerald-Smythe III";
  t.line.receive("6'\r30mbart\r");
  FindOrEnrolPlayer(t.door);
  t.sent();

  const PlayerRecord again = FindOrEnrolPlayer(t.door);
  EXPECT_EQ(t.sent(), "");
  EXPECT_EQ(again.PlayerName, "BARTHOLOMEW FITZGERALD-SM");
  EXPECT_EQ(AddWinPoints(t.door, MatchArgsOf(again, 1)), 500);
  ASSERT_EQ(ReadRoster(t.door).size(), 1u);
  EXPECT_EQ(ReadRoster(t.door)[0].PlayerScore, 500);
}

TEST(FindOrEnrolPlayer, TakesTheRecordAnotherNodeEnrolledWhileTheCallerAnswered) {
  TestDoor t;
  t.door.session.UserName = "Joe";
  // The same caller on another node finishes first.
  t.clock.at(10, [&] {
    WriteRoster(t, {Wrestler("JOE", "OTHER NODE")});
    t.line.receive("6'\r30mthis node\r");
  });
  const PlayerRecord r = FindOrEnrolPlayer(t.door);
  EXPECT_EQ(r.PlayerAlias, "OTHER NODE               ");
  EXPECT_EQ(Roster(t), EncodePlayerRecord(Wrestler("JOE", "OTHER NODE")));
}

TEST(FindOrEnrolPlayer, AppendsOverAPartialRecordLeftAtTheEnd) {
  TestDoor t;
  t.door.session.UserName = "Joe";
  WriteRoster(t, {Wrestler("MARY", "QUEEN")}, "JO");
  t.line.receive("6'\r30mbrute\r");
  FindOrEnrolPlayer(t.door);
  const std::string bytes = Roster(t);
  ASSERT_EQ(bytes.size(), 132u);
  EXPECT_EQ(DecodePlayerRecord(bytes.substr(66)).PlayerAlias, "BRUTE                    ");
}

TEST(FindOrEnrolPlayer, CallersEnrollingOnSeveralNodesAtOnceAllGetARecord) {
  constexpr int Nodes = 6;
  std::vector<std::unique_ptr<TestDoor>> nodes;
  for (int i = 0; i < Nodes; ++i) {
    nodes.push_back(std::make_unique<TestDoor>());
    TestDoor& node = *nodes.back();
    node.door.workDir = nodes.front()->dir;
    node.door.session.UserName = "Caller " + std::to_string(i);
    node.line.receive("6'\r30mwrestler " + std::to_string(i) + "\r");
  }
  std::vector<std::thread> threads;
  for (auto& node : nodes) threads.emplace_back([&node] { FindOrEnrolPlayer(node->door); });
  for (auto& th : threads) th.join();

  std::vector<std::string> names;
  for (const auto& r : ReadRoster(nodes.front()->door)) names.push_back(TrimRight(r.PlayerName));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CALLER 0", "CALLER 1", "CALLER 2", "CALLER 3",
                                             "CALLER 4", "CALLER 5"}));
}

// Two callers enrolling on two nodes at once, in the order that loses a
// record unless the append takes the roster's lock: the other node locks the
// roster and counts its records while this caller answers, and appends its
// own record where it counted only once this node waits for the lock. This
// node's record then goes after it, and both are kept.
TEST(FindOrEnrolPlayer, AnEnrolmentAppendsUnderTheRostersLock) {
  TestDoor t;
  t.door.session.UserName = "Joe";
  WriteRoster(t, {Wrestler("MARY", "QUEEN")});
  const fs::path roster = t.dir / "Users.dat";
  std::mutex m;
  std::condition_variable changed;
  bool counted = false, append = false, released = false;
  const auto set = [&](bool& flag) {
    const std::lock_guard<std::mutex> l(m);
    flag = true;
    changed.notify_all();
  };
  const auto await = [&](const bool& flag) {
    std::unique_lock<std::mutex> l(m);
    changed.wait(l, [&] { return flag; });
  };
  std::thread otherNode;
  t.clock.at(10, [&] {
    otherNode = std::thread([&] {
      {
        const FileLock lock(roster);
        const FileDescriptor fd(::open(roster.c_str(), O_RDWR | O_CLOEXEC));
        const std::size_t index = WholeRecords(fd.get(), PlayerRecordSize);
        set(counted);
        await(append);
        WriteRecordAt(fd.get(), index, EncodePlayerRecord(Wrestler("ANN", "OTHER NODE")));
      }
      set(released);
    });
    await(counted);
    t.line.receive("6'\r30mthis node\r");
  });
  const LockWaitHook waitingForTheOtherNode([&] {
    set(append);
    await(released);
  });
  const PlayerRecord r = FindOrEnrolPlayer(t.door);
  set(append);
  otherNode.join();
  EXPECT_EQ(r.PlayerAlias, "THIS NODE                ");
  std::vector<std::string> names;
  for (const auto& record : ReadRoster(t.door)) names.push_back(TrimRight(record.PlayerName));
  EXPECT_EQ(names, (std::vector<std::string>{"MARY", "ANN", "JOE"}));
}

TEST(FindOrEnrolPlayer, ACallerWithControlCharactersInHisNameIsStoredWithBlanksAndFoundAgain) {
  const std::string hostile = "\x1b]0;PWNED\x07 Evil Guy";
  const std::string stored = " ]0;PWNED  EVIL GUY      ";
  struct Case {
    const char* what;
    std::vector<PlayerRecord> before;  // empty: he enrols
  } cases[] = {
      {"a new caller", {}},
      {"stored with blanks", {Wrestler(stored, "BAD")}},
      {"stored as the name came, by an earlier version", {Wrestler(ToUpper(hostile), "BAD")}},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.door.session.UserName = hostile;
    WriteRoster(t, c.before);
    if (c.before.empty()) t.line.receive("6'\r30mbad\r");
    FindOrEnrolPlayer(t.door);
    EXPECT_EQ(AddWinPoints(t.door, MatchArgs{}), 500) << c.what;
    const auto records = ReadRoster(t.door);
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].PlayerName, stored) << c.what;
    EXPECT_EQ(records[0].PlayerAlias, "BAD" + std::string(22, ' ')) << c.what;
    // Found again on the next visit without a question.
    t.sent();
    FindOrEnrolPlayer(t.door);
    EXPECT_EQ(t.sent(), "") << c.what;
    EXPECT_EQ(ReadRoster(t.door).size(), 1u) << c.what;
    EXPECT_EQ(t.door.session.UserName, hostile) << c.what;  // what goes back to the BBS
  }
}

TEST(AddWinPoints, AddsFiveHundredToTheFirstRecordOfTheCaller) {
  TestDoor t;
  t.door.session.UserName = "John Smith";
  const PlayerRecord second = Wrestler("JOHN SMITH", "SECOND", 100);
  WriteRoster(t, {Wrestler("MARY", "QUEEN"),
                  PlayerRecord{"john smith", "5'11''", "42", "the hammer", 230, 1500}, second});

  EXPECT_EQ(AddWinPoints(t.door, MatchArgs{}), 2000);

  const std::string bytes = Roster(t);
  ASSERT_EQ(bytes.size(), 3 * 66u);
  EXPECT_EQ(bytes.substr(66, 66),
            EncodePlayerRecord({"JOHN SMITH", "5'11''", "42", "THE HAMMER", 230, 2000}));
  EXPECT_EQ(bytes.substr(0, 66), EncodePlayerRecord(Wrestler("MARY", "QUEEN")));
  EXPECT_EQ(bytes.substr(132), EncodePlayerRecord(second));
  const auto list = ReadTextLines(t.dir / "RGM31.BUL");
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[1], " 2000 ,John Smith");
}

TEST(AddWinPoints, StoresTheWinOfAWrestlerWhoseRecordIsGone) {
  TestDoor t;
  t.door.session.UserName = "Joe Caller";
  WriteRoster(t, {Wrestler("MARY", "QUEEN")});
  const MatchArgs match{"the brute                ", " 230", "6'2''     ", "35", 0, 1};

  EXPECT_EQ(AddWinPoints(t.door, match), 500);

  const auto records = ReadRoster(t.door);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(EncodePlayerRecord(records[1]),
            EncodePlayerRecord({"JOE CALLER", "6'2''", "35", "THE BRUTE", 230, 500}));
}

// The disk fills up half-way through a record (a file-size limit here): the
// roster is left as it was, without half a new wrestler at its end or half
// of a score's record written over.
TEST(Roster, AWriteThatFailsHalfWayLeavesItAsItWas) {
  // His record in small letters: the win writes it back in capitals, from
  // its first byte on.
  const PlayerRecord mary = Wrestler("MARY", "QUEEN");
  const PlayerRecord john{"john smith", "5'11''", "42", "the hammer", 230, 1500};
  struct Case {
    const char* what;
    std::vector<PlayerRecord> before;
    std::function<void(TestDoor&)> store;
  } cases[] = {
      {"an enrolment",
       {mary},
       [](TestDoor& t) {
         t.line.receive("6'\r30mbrute\r");
         FindOrEnrolPlayer(t.door);
       }},
      {"a win's points", {mary, john}, [](TestDoor& t) { AddWinPoints(t.door, MatchArgs{}); }},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.door.session.UserName = "John Smith";
    WriteRoster(t, c.before);
    const std::string old = Roster(t);
    {
      const FileSizeLimit limit(PlayerRecordSize + 20);
      EXPECT_THROW(c.store(t), DoorFailure) << c.what;
    }
    EXPECT_EQ(Roster(t), old) << c.what;
  }
}

// A returning caller's roster is walked once: the win goes to the record
// the lookup found while the file is as the lookup left it (the same size and
// time of its last write, and still his record); otherwise it is found again.
TEST(AddWinPoints, GoesWhereTheLookupFoundTheRecordWhileTheRosterIsUnchanged) {
  struct Case {
    const char* what;
    std::vector<PlayerRecord> meanwhile;  // the roster written after the lookup, if any
    bool sameTime;                        // its time of last write then put back
    std::size_t won;                      // the record that gets the points
    std::int16_t score;
  };
  const PlayerRecord mary = Wrestler("MARY", "QUEEN", 50), joe = Wrestler("JOE", "BRUTE", 100),
                     otherJoe = Wrestler("JOE", "OTHER", 7);
  const Case cases[] = {
      {"unchanged", {}, false, 1, 600},
      {"rewritten alike", {otherJoe, joe}, true, 1, 600},
      {"a record more", {otherJoe, joe, mary}, false, 0, 507},
      {"his place taken, alike", {joe, mary}, true, 0, 600},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.door.session.UserName = "Joe";
    WriteRoster(t, {mary, joe});
    FindOrEnrolPlayer(t.door);
    if (!c.meanwhile.empty()) {
      struct stat st {};
      ASSERT_EQ(::stat((t.dir / "Users.dat").c_str(), &st), 0);
      WriteRoster(t, c.meanwhile);
      const timespec times[2] = {st.st_atim, st.st_mtim};
      if (c.sameTime) {
        ASSERT_EQ(::utimensat(AT_FDCWD, (t.dir / "Users.dat").c_str(), times, 0), 0);
      }
    }
    EXPECT_EQ(AddWinPoints(t.door, MatchArgs{}), c.score) << c.what;
    EXPECT_EQ(ReadRoster(t.door).at(c.won).PlayerScore, c.score) << c.what;
  }
}

TEST(RosterWrestlers, GivesTheLastRecordOfEachNameInRecordOrder) {
  TestDoor t;
  WriteRoster(t, {Wrestler("JOE", "FIRST JOE"), Wrestler("MARY", "QUEEN"), Wrestler("SAM", "SAM"),
                  Wrestler("joe", "LAST JOE")});
  const auto aliases = [&](const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const RosterWrestler& w : RosterWrestlers(t.door, names))
      found.push_back(TrimRight(w.alias));
    return found;
  };
  EXPECT_EQ(aliases({"JOE                      ", "Mary"}),
            (std::vector<std::string>{"QUEEN", "LAST JOE"}));
  EXPECT_EQ(aliases({"Nobody", "SAM"}), std::vector<std::string>{"SAM"});
  EXPECT_EQ(aliases({"sam", "SAM  "}), std::vector<std::string>{"SAM"});  // one record, once
  EXPECT_EQ(aliases({}), std::vector<std::string>{});
}

TEST(MatchArgsOf, GivesTheFieldsAsTheMatchShowsThem) {
  const MatchArgs m = MatchArgsOf(DecodePlayerRecord(kJohnSmith), 2);
  EXPECT_EQ(m.alias, "THE HAMMER               ");
  EXPECT_EQ(m.weight, " 225");
  EXPECT_EQ(m.height, "5'11''    ");
  EXPECT_EQ(m.age, "42");
  EXPECT_EQ(m.zero, 0);
  EXPECT_EQ(m.level, 2);
  EXPECT_EQ(MatchArgsOf(PlayerRecord{"X", "", "", "", -7, 0}, 1).weight, "-7");
  // A record written with control characters shows them as blanks.
  const MatchArgs bad =
      MatchArgsOf(PlayerRecord{"X", "6'\x1b[2J", "\x07", "\x1b]0;EVIL\x07\xe1", 225, 0}, 1);
  EXPECT_EQ(bad.height, "6' [2J    ");
  EXPECT_EQ(bad.age, "  ");
  EXPECT_EQ(bad.alias, " ]0;EVIL \xe1" + std::string(15, ' '));
}

}  // namespace
