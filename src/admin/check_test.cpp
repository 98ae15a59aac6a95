#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "admin/commands.h"
#include "admin_fixture.h"
#include "held_lock.h"
#include "platform/text.h"
#include "session/driver.h"

using namespace ringmarch;

namespace {

// A directory as the game leaves it after a few visits.
void Sound(AdminDir& d) {
  d.win("Joe", 500);
  d.win("Ann", 1000);
  d.t.writeFile("Heavy.dat", Title("ANN", 1, "Come on.") + Title("JOE", 0, ""));
  d.t.writeFile("Heavy.log",
                TitleLogLine("JOE", false, "ANN", "03-04-2026", "20:00:00", 1210, 2088));
}

struct Damage {
  const char* name;
  std::function<void(AdminDir&)> damage;
  std::string report;  // the line check prints, after "DIR/"-less file name
  bool mendable;
  const char* changed;  // the file a repair rewrites (its copy kept), if any
};

std::string Append(AdminDir& d, const std::string& name, const std::string& bytes) {
  const std::string old = d.has(name) ? d.file(name) : "";
  d.t.writeFile(name, old + bytes);
  return old;
}

// The log's last line written a second after the ladder's last change.
void LogWrittenLater(AdminDir& d) {
  fs::last_write_time(d.t.dir / "Heavy.log",
                      fs::last_write_time(d.t.dir / "Heavy.dat") + std::chrono::seconds(1));
}

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> table = {
      {"TornRosterRecord", [](AdminDir& d) { Append(d, "Users.dat", "BOB"); },
       "Users.dat: the last record is torn (3 of 66 bytes)", true, "Users.dat"},
      {"ControlCharactersInARecord",
       [](AdminDir& d) {
         d.t.writeFile("Users.dat", d.file("Users.dat").replace(66 + 40, 1, "\x1b"));
       },
       "Users.dat: record 2 (ANN) holds control characters", true, "Users.dat"},
      // DEL is blanked on the game's screens like the codes below 32.
      {"DelInAName",
       [](AdminDir& d) {
         d.t.writeFile("Users.dat", d.file("Users.dat").replace(66 + 3, 1, "\x7f"));
       },
       "Users.dat: record 2 (ANN) holds control characters", true, "Users.dat"},
      {"DelInAComment",
       [](AdminDir& d) {
         d.t.writeFile("Heavy.dat", d.file("Heavy.dat").replace(27 + 4, 1, "\x7f"));
       },
       "Heavy.dat: record 1 (ANN) holds control characters", true, "Heavy.dat"},
      // The game in use: the next visit would start an empty roster.
      {"MissingRoster", [](AdminDir& d) { fs::remove(d.t.dir / "Users.dat"); },
       "Users.dat: missing", false, nullptr},
      // Title matches were fought: the next contestant would start an empty ladder.
      {"MissingLadderAfterTitleMatches", [](AdminDir& d) { fs::remove(d.t.dir / "Heavy.dat"); },
       "Heavy.dat: missing", false, nullptr},
      {"MissingTopTenOfARoster", [](AdminDir& d) { fs::remove(d.t.dir / "RGM31.BUL"); },
       "RGM31.BUL: missing", true, nullptr},
      {"TwoChampions",
       [](AdminDir& d) { d.t.writeFile("Heavy.dat", Title("ANN", 1, "") + Title("JOE", 1, "")); },
       "Heavy.dat: 2 champions: ANN, JOE", false, nullptr},
      {"NoChampion",
       [](AdminDir& d) { d.t.writeFile("Heavy.dat", Title("ANN", 0, "") + Title("JOE", 0, "")); },
       "Heavy.dat: no champion", true, "Heavy.dat"},
      {"TornLadderRecord", [](AdminDir& d) { Append(d, "Heavy.dat", std::string(30, 'X')); },
       "Heavy.dat: the last record is torn (30 of 92 bytes)", true, "Heavy.dat"},
      {"MalformedLogLine", [](AdminDir& d) { Append(d, "Heavy.log", "\"JOE\",\"beat\",3\r\n"); },
       "Heavy.log: line 2 is not a title match: \"JOE\",\"beat\",3", false, nullptr},
      {"LogWithoutItsLastLineEnd",
       [](AdminDir& d) {
         const std::string log = d.file("Heavy.log");
         d.t.writeFile("Heavy.log", log.substr(0, log.size() - 2));
       },
       "Heavy.log: the last line has no line end", true, "Heavy.log"},
      // A node killed between a result's log line and its ladder write.
      {"ABeltMoveTheLogHasAndTheLadderLacks",
       [](AdminDir& d) {
         Append(d, "Heavy.log",
                TitleLogLine("JOE", true, "ANN", "03-04-2026", "20:10:00", 2010, 340));
         LogWrittenLater(d);
       },
       "Heavy.dat: the log's last match (JOE defeated ANN) is not on the ladder: ANN still holds "
       "the belt",
       true, "Heavy.dat"},
      {"ALostDefenceTheLadderLacks",
       [](AdminDir& d) {
         Append(d, "Heavy.log",
                TitleLogLine("ANN", false, "JOE", "03-04-2026", "20:10:00", 22, 340));
         LogWrittenLater(d);
       },
       "Heavy.dat: the log's last match (JOE defeated ANN) is not on the ladder: ANN still holds "
       "the belt",
       true, "Heavy.dat"},
      {"TopTenBehindTheRoster",
       [](AdminDir& d) {
         d.t.writeFile("Users.dat", d.file("Users.dat").replace(64, 2, std::string("\xdc\x05", 2)));
       },
       "RGM31.BUL: disagrees with the roster: entry 1 is Ann (1000), the roster makes it Joe "
       "(1500)",
       true, "RGM31.BUL"},
      {"TopTenOfAWrestlerGone",
       [](AdminDir& d) { d.t.writeFile("Users.dat", d.file("Users.dat").substr(66)); },
       "RGM31.BUL: disagrees with the roster: entry 2 is Joe (500), the roster makes it NO NAME "
       "(0)",
       true, "RGM31.BUL"},
      {"DamagedTopTen", [](AdminDir& d) { d.t.writeFile("RGM31.BUL", "RGM"); },
       "RGM31.BUL: damaged (3 bytes)", true, "RGM31.BUL"},
      {"MissingBulletin", [](AdminDir& d) { fs::remove(d.t.dir / "RGM31G.BLT"); },
       "RGM31.BUL: its bulletin {DIR}/RGM31G.BLT is missing", true, "RGM31.BUL"},
      // A NUL would cut the path short; the bulletins stay under their usual
      // names, and the line is shown without its codes reaching the terminal.
      {"ControlCharactersInTheBulletinsName",
       [](AdminDir& d) {
         const std::string list = d.file("RGM31.BUL");
         d.t.writeFile("RGM31.BUL", std::string("bul\0etins\x1b]0;owned\x07/X\x9b.BLT", 26) +
                                        list.substr(list.find("\r\n")));
       },
       "RGM31.BUL: line 1 is no bulletin name: bul\\x00etins\\x1b]0;owned\\x07/X\\x9b.BLT", true,
       "RGM31.BUL"},
      {"LeftOverTemporaryFile",
       [](AdminDir& d) {
         // No process has that number; written two minutes ago.
         const fs::path tmp = d.t.dir / ".Users.dat.999999999.1.tmp";
         d.t.writeFile(tmp.filename(), "half");
         fs::last_write_time(tmp, fs::file_time_type::clock::now() - std::chrono::minutes(2));
       },
       ".Users.dat.999999999.1.tmp: left behind by a writer that was killed", true, nullptr},
  };
  return table;
}

class CheckDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckDamage, IsReportedAndMendedWhereNoRecordIsLost) {
  const Damage& c = GetParam();
  AdminDir d;
  Sound(d);
  c.damage(d);
  std::string report = c.report;
  if (const auto at = report.find("{DIR}"); at != std::string::npos)
    report.replace(at, 5, d.t.dir.string());

  const std::string before = c.changed && d.has(c.changed) ? d.file(c.changed) : "";
  ASSERT_EQ(CheckFiles(d.game, d.io, false), 1);
  EXPECT_EQ(d.out.str(), report + "\n");
  d.out.str("");

  EXPECT_EQ(CheckFiles(d.game, d.io, true), c.mendable ? 0 : 1);
  EXPECT_EQ(d.out.str(), report + (c.mendable ? " (mended)\n" : " (left as it is)\n"));
  if (c.changed) {
    EXPECT_EQ(d.file(std::string(c.changed) + ".bak-2026-03-04"), before);
  }
  d.out.str("");

  // Mended, the files are in order; what can't be mended is still said.
  EXPECT_EQ(CheckFiles(d.game, d.io, false), c.mendable ? 0 : 1);
  EXPECT_EQ(d.out.str(), c.mendable ? "Every game file is in order.\n" : report + "\n");
}

INSTANTIATE_TEST_SUITE_P(Files, CheckDamage, ::testing::ValuesIn(Damages()),
                         [](const auto& param) { return std::string(param.param.name); });

struct Healthy {
  const char* name;
  std::function<void(AdminDir&)> make;
};

// Directories as the game itself leaves them.
const std::vector<Healthy>& HealthyDirectories() {
  static const std::vector<Healthy> table = {
      {"AfterAFewVisits", Sound},
      // Every file is made on its first use: a fresh game is in order.
      {"Fresh", [](AdminDir&) {}},
      {"AfterAVisitWithoutAWin",
       [](AdminDir& d) {
         UpgradeTopTenList(d.t.door);  // the visit's start
         d.t.writeFile("Users.dat", EncodePlayerRecord({"JOE", "6'", "30", "", 225, 0}));
       }},
      {"NobodyHasReachedTheTitle",
       [](AdminDir& d) {
         d.win("Joe", 500);
         d.win("Ann", 2000);
       }},
      // The game drops the scores of the title level from an old list.
      {"AfterTheGameConvertedAnOldList",
       [](AdminDir& d) {
         d.t.writeFile("Users.dat", EncodePlayerRecord({"ANN", "6'", "30", "", 225, 3000}) +
                                        EncodePlayerRecord({"JOE", "6'", "30", "", 225, 700}));
         d.t.writeFile("RGM3.BUL", "RGM31.BLT, 3000 ,Ann, 700 ,Joe\x1a");
         UpgradeTopTenList(d.t.door);
         d.win("Bob", 500);
       }},
      // The last match moved the belt, and the ladder shows it.
      {"AfterALostDefence",
       [](AdminDir& d) {
         Sound(d);
         d.t.writeFile("Heavy.dat", Title("ANN", 0, "Come on.") + Title("JOE", 1, ""));
         d.t.writeFile("Heavy.log",
                       d.file("Heavy.log") +
                           TitleLogLine("ANN", false, "JOE", "03-04-2026", "20:10:00", 22, 340));
         LogWrittenLater(d);
       }},
      // A result refused because the belt had moved meanwhile, and one whose
      // winner was off the ladder, are logged and change nothing.
      {"AfterAStaleResult",
       [](AdminDir& d) {
         Sound(d);
         d.t.writeFile("Heavy.dat",
                       Title("ANN", 0, "Come on.") + Title("JOE", 0, "") + Title("BOB", 1, ""));
         d.t.writeFile("Heavy.log",
                       d.file("Heavy.log") +
                           TitleLogLine("JOE", true, "ANN", "03-04-2026", "20:10:00", 2010, 340));
         LogWrittenLater(d);
       }},
      {"AfterAResultOfAWinnerRemoved",
       [](AdminDir& d) {
         Sound(d);
         d.t.writeFile("Heavy.log",
                       d.file("Heavy.log") +
                           TitleLogLine("KID", true, "ANN", "03-04-2026", "20:10:00", 2010, 340));
         LogWrittenLater(d);
       }},
      {"AfterAReset",
       [](AdminDir& d) {
         Sound(d);
         ASSERT_EQ(StartSeason(d.game, d.io, true), 0);
         d.out.str("");
       }},
  };
  return table;
}

class CheckInOrder : public ::testing::TestWithParam<Healthy> {};

TEST_P(CheckInOrder, IsInOrderAndRepairTouchesNothing) {
  AdminDir d;
  GetParam().make(d);
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(d.t.dir))
    if (e.is_regular_file()) before[e.path()] = ReadFileBytes(e.path());
  EXPECT_EQ(CheckFiles(d.game, d.io, false), 0);
  EXPECT_EQ(CheckFiles(d.game, d.io, true), 0);
  EXPECT_EQ(d.out.str(), "Every game file is in order.\nEvery game file is in order.\n");
  std::map<std::string, std::string> after;
  for (const auto& e : fs::recursive_directory_iterator(d.t.dir))
    if (e.is_regular_file()) after[e.path()] = ReadFileBytes(e.path());
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Files, CheckInOrder, ::testing::ValuesIn(HealthyDirectories()),
                         [](const auto& param) { return std::string(param.param.name); });

struct Torn {
  const char* file;
  std::size_t size;
  std::string tail;
};

TEST(Check, ATornTailIsCutOffAndKeptInTheCopy) {
  const std::vector<Torn> cases = {
      {"Users.dat", PlayerRecordSize, "SWEE"},
      {"Users.dat", PlayerRecordSize, "BOB SMITH" + std::string(53, ' ') + "\x07"},
      {"Heavy.dat", TitleRecordSize, "SAM" + std::string(22, ' ') + "\x01"},
  };
  for (const Torn& c : cases) {
    AdminDir d;
    Sound(d);
    const std::string whole = d.file(c.file);
    Append(d, c.file, c.tail);
    ASSERT_EQ(CheckFiles(d.game, d.io, true), 0) << d.out.str();
    EXPECT_EQ(d.file(c.file), whole) << c.file << " " << c.tail;
    EXPECT_EQ(d.file(std::string(c.file) + ".bak-2026-03-04"), whole + c.tail);
  }
}

// The door finds a wrestler by the caller's name, compared as NameMatches
// compares it; a repair leaves every caller on the side he was.
TEST(Check, ARepairedNameIsFoundByExactlyTheCallersWhoFoundItBefore) {
  const std::vector<std::string> stored = {"JAN\x01ROE", "\x1b[2JAN", "JAN ROE\x7f", "\tJAN"};
  const std::vector<std::string> callers = {"JAN\x01ROE", "Jan\x02Roe", "JAN ROE",    "JANROE",
                                            "\x1b[2JAN",  " [2JAN",     "[2JAN",      "JAN",
                                            "\tJAN",      " JAN",       "JAN ROE\x7f"};
  for (const std::string& name : stored) {
    AdminDir d;
    d.t.writeFile("Users.dat", std::string(name).append(25 - name.size(), ' ') +
                                   "6'        30THE KID" + std::string(18, ' ') +
                                   std::string("\xe1\x00\xf4\x01", 4));
    const auto finds = [&](const std::string& caller) {
      d.t.door.session.UserName = caller;
      const std::vector<PlayerRecord> roster = ReadRoster(d.t.door);
      return !roster.empty() && NameMatches(roster[0].PlayerName, CallerName(d.t.door));
    };
    std::vector<bool> before;
    for (const std::string& c : callers) before.push_back(finds(c));
    ASSERT_EQ(CheckFiles(d.game, d.io, true), 0) << d.out.str();
    ASSERT_NE(d.file("Users.dat"), d.file("Users.dat.bak-2026-03-04"));
    std::vector<bool> after;
    for (const std::string& c : callers) after.push_back(finds(c));
    EXPECT_EQ(after, before) << name;
  }
}

TEST(Check, RepairsOnOneDayKeepOneCopyOfEachFile) {
  AdminDir d;
  Sound(d);
  const std::string first = d.file("Users.dat");
  Append(d, "Users.dat", "BOB");
  ASSERT_EQ(CheckFiles(d.game, d.io, true), 0);
  Append(d, "Users.dat", "CID");
  ASSERT_EQ(CheckFiles(d.game, d.io, true), 0);
  EXPECT_EQ(d.file("Users.dat"), first);
  // The first copy of the day: the file before the tool first changed it.
  EXPECT_EQ(d.file("Users.dat.bak-2026-03-04"), first + "BOB");
  EXPECT_FALSE(d.has("Users.dat.bak-2026-03-04-2"));
}

TEST(Check, AMissingListHoldsNoNodeUpWhileItWaitsForTheRoster) {
  for (const bool repair : {false, true}) {
    AdminDir d;
    Sound(d);
    fs::remove(d.t.dir / "RGM31.BUL");
    // Check is held at the ladder (after the roster) until a node holds the
    // roster, storing a win; check then waits for it at the top ten.
    HeldLock ladder(d.t.dir / "Heavy.dat");
    std::optional<HeldLock> roster;
    std::atomic<bool> atTopTen = false;
    int status = -1;
    std::thread check([&] {
      LockWaitHook hook([&] { (atTopTen ? roster->wait() : ladder.wait())(); });
      status = CheckFiles(d.game, d.io, repair);
    });
    ladder.waiting();
    roster.emplace(d.t.dir / "Users.dat");
    atTopTen = true;
    ladder.release();
    roster->waiting();
    // Any node locking a file of the directory now waits for a node making
    // a file there; the one holding the roster would wait for check.
    EXPECT_FALSE(LockingWouldWait(d.t.dir / "Heavy.dat")) << repair;
    roster->release();
    check.join();
    EXPECT_EQ(status, repair ? 0 : 1) << repair;
    EXPECT_NE(d.out.str().find("RGM31.BUL: missing"), std::string::npos) << d.out.str();
  }
}

}  // namespace
