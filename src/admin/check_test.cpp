#include <gtest/gtest.h>

#include <functional>

#include "admin/commands.h"
#include "admin_fixture.h"
#include "platform/text.h"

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

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> table = {
      {"TornRosterRecord", [](AdminDir& d) { Append(d, "Users.dat", "BOB"); },
       "Users.dat: the last record is torn (3 of 66 bytes)", true, "Users.dat"},
      {"ControlCharactersInARecord",
       [](AdminDir& d) {
         d.t.writeFile("Users.dat", d.file("Users.dat").replace(66 + 40, 1, "\x1b"));
       },
       "Users.dat: record 2 (ANN) holds control characters", true, "Users.dat"},
      {"MissingRoster", [](AdminDir& d) { fs::remove(d.t.dir / "Users.dat"); },
       "Users.dat: missing", false, nullptr},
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

TEST(Check, ASoundDirectoryIsInOrderAndRepairTouchesNothing) {
  AdminDir d;
  Sound(d);
  std::vector<std::string> before;
  for (const auto& e : fs::directory_iterator(d.t.dir))
    before.push_back(d.file(e.path().filename()));
  EXPECT_EQ(CheckFiles(d.game, d.io, true), 0);
  EXPECT_EQ(d.out.str(), "Every game file is in order.\n");
  std::vector<std::string> after;
  for (const auto& e : fs::directory_iterator(d.t.dir))
    after.push_back(d.file(e.path().filename()));
  EXPECT_EQ(after, before);
}

TEST(Check, MendedRecordsKeepTheirBytesAndTheTornOneItsBeginning) {
  AdminDir d;
  Sound(d);
  const std::string roster = d.file("Users.dat");
  Append(d, "Users.dat", "BOB SMITH" + std::string(53, ' ') + "\x07");
  ASSERT_EQ(CheckFiles(d.game, d.io, true), 0) << d.out.str();
  // Texts blank-padded, the score's missing byte and the weight's high one zero.
  const PlayerRecord bob = DecodePlayerRecord(d.file("Users.dat").substr(132));
  EXPECT_EQ(d.file("Users.dat").substr(0, 132), roster);
  EXPECT_EQ(TrimRight(bob.PlayerName), "BOB SMITH");
  EXPECT_EQ(bob.PlayerWeight, 7);
  EXPECT_EQ(bob.PlayerScore, 0);
}

}  // namespace
