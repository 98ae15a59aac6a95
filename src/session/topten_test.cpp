#include "session/topten.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "door_fixture.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(RINGMARCH_FIXTURES) + "/topten/";
const std::string E = "\x1b";

std::string Fixture(const std::string& rel) {
  return ReadFileBytes(kFixtures + rel);
}

using Entries = std::vector<std::pair<int, std::string>>;

// A door for the caller `name` on 03-04-2026 at 21:07:30, the fixtures' time.
struct Node {
  explicit Node(const std::string& name, Caller caller = Caller::AnsiColour)
      : t(caller, FakeClock(21, 7, 30, 2026, 3, 4)) {
    t.door.session.UserName = name;
    t.door.session.DoorTitle = "Ringmarch";
  }
  std::string file(const std::string& name) const { return ReadFileBytes(t.dir / name); }
  void writeList(const Entries& entries, const std::string& nameLine = "RGM31.BLT") {
    std::string text = nameLine + "\r\n";
    for (const auto& [score, name] : entries)
      text += " " + std::to_string(score) + " ," + name + "\r\n";
    t.writeFile("RGM31.BUL", text);
  }
  // The list's ten entries as read back.
  Entries entries() const {
    Entries out;
    const auto lines = SplitLines(file("RGM31.BUL"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto comma = lines[i].find(',');
      out.emplace_back(std::stoi(lines[i].substr(0, comma)), lines[i].substr(comma + 1));
    }
    return out;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  TestDoor t;
};

Entries Filled(Entries entries) {
  while (entries.size() < 10) entries.emplace_back(0, "NO NAME");
  return entries;
}

void ExpectFiles(const Node& n, const std::string& fixture) {
  for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    EXPECT_EQ(n.file(name), Fixture(fixture + "/expected-" + name)) << fixture << " " << name;
}

TEST(UpdateTopTen, AFirstWinOnAFreshListWritesTheThreeFiles) {
  Node n("Joe Caller");
  UpdateTopTen(n.t.door, 500);
  ExpectFiles(n, "fresh-win");
}

TEST(UpdateTopTen, AWinEntersAFullListAndTheTenthDropsOut) {
  Node n("Mary Jones");
  n.t.writeFile("RGM31.BUL", Fixture("full-list/RGM31.BUL"));
  UpdateTopTen(n.t.door, 1750);
  ExpectFiles(n, "full-list");
}

TEST(UpdateTopTen, ADamagedListIsRebuiltFirst) {
  for (const std::string damaged : {"", "0,JOE\r\n", "RGM31.BL"}) {
    Node n("Joe Caller");
    n.t.writeFile("RGM31.BUL", damaged);
    UpdateTopTen(n.t.door, 500);
    ExpectFiles(n, "fresh-win");
  }
}

TEST(UpdateTopTen, MergesTheCallersScore) {
  struct Case {
    const char* what;
    std::string caller;
    int score;
    Entries before, after;
  };
  const Entries full = {{2400, "A"}, {2000, "B"}, {1800, "C"}, {1500, "D"}, {1000, "E"},
                        {900, "F"},  {800, "G"},  {700, "H"},  {600, "I"},  {500, "J"}};
  const Case cases[] = {
      {"moves up from 3 to 2", "JOE", 2000,
       Filled({{2400, "A"}, {1800, "B"}, {1500, "JOE"}, {1000, "C"}}),
       Filled({{2400, "A"}, {2000, "JOE"}, {1800, "B"}, {1000, "C"}})},
      {"an equal score changes nothing", "JOE", 1500,
       Filled({{2400, "A"}, {1800, "B"}, {1500, "JOE"}, {1000, "C"}}),
       Filled({{2400, "A"}, {1800, "B"}, {1500, "JOE"}, {1000, "C"}})},
      {"a lower score changes nothing", "JOE", 500,
       Filled({{2400, "A"}, {1800, "B"}, {1500, "JOE"}}),
       Filled({{2400, "A"}, {1800, "B"}, {1500, "JOE"}})},
      {"names compare without case; the BBS's case is kept", "JOE", 2000,
       Filled({{2400, "A"}, {1500, "Joe"}}), Filled({{2400, "A"}, {2000, "JOE"}})},
      {"a new score goes below equal ones", "JOE", 1000,
       Filled({{1500, "A"}, {1000, "B"}, {1000, "C"}}),
       Filled({{1500, "A"}, {1000, "B"}, {1000, "C"}, {1000, "JOE"}})},
      {"equal to the tenth is not inserted", "JOE", 500, full, full},
      {"above the tenth drops the tenth",
       "JOE",
       550,
       full,
       {{2400, "A"},
        {2000, "B"},
        {1800, "C"},
        {1500, "D"},
        {1000, "E"},
        {900, "F"},
        {800, "G"},
        {700, "H"},
        {600, "I"},
        {550, "JOE"}}},
      {"the tenth moving up leaves the others",
       "J",
       1600,
       full,
       {{2400, "A"},
        {2000, "B"},
        {1800, "C"},
        {1600, "J"},
        {1500, "D"},
        {1000, "E"},
        {900, "F"},
        {800, "G"},
        {700, "H"},
        {600, "I"}}},
      {"the tenth staying tenth",
       "J",
       550,
       full,
       {{2400, "A"},
        {2000, "B"},
        {1800, "C"},
        {1500, "D"},
        {1000, "E"},
        {900, "F"},
        {800, "G"},
        {700, "H"},
        {600, "I"},
        {550, "J"}}},
      {"a score of 0 on a fresh list", "JOE", 0, Filled({}), Filled({})},
  };
  for (const auto& c : cases) {
    Node n(c.caller);
    n.writeList(c.before);
    UpdateTopTen(n.t.door, c.score);
    EXPECT_EQ(n.entries(), c.after) << c.what;
  }
}

TEST(UpdateTopTen, AnUnchangedListStillGetsNewBulletins) {
  Node n("Joe Caller");
  n.t.writeFile("RGM31.BUL", Fixture("fresh-win/expected-RGM31.BUL"));
  n.t.writeFile("RGM31.BLT", "old\r\n");
  n.t.writeFile("RGM31G.BLT", "old\r\n");
  UpdateTopTen(n.t.door, 500);
  ExpectFiles(n, "fresh-win");
}

TEST(UpdateTopTen, MissingEntriesAreReadAsNoNameAndWrittenWhole) {
  Node n("Nobody");
  n.t.writeFile("RGM31.BUL", "RGM31.BLT\r\n900,ANN\r\nno comma here\r\n");
  UpdateTopTen(n.t.door, 0);
  EXPECT_EQ(
      n.file("RGM31.BUL"), "RGM31.BLT\r\n 900 ,ANN\r\n 0 ,\r\n" + [] {
        std::string rest;
        for (int i = 0; i < 8; ++i) rest += " 0 ,NO NAME\r\n";
        return rest;
      }());
}

TEST(UpdateTopTen, KeepsTheSpellingOfOldDosCopies) {
  Node n("Joe Caller");
  n.t.writeFile("rgm31.bul", "rgm31.blt\r\n");
  n.t.writeFile("Rgm31.blt", "old\r\n");
  n.t.writeFile("RGM31g.BLT", "old\r\n");
  UpdateTopTen(n.t.door, 500);
  EXPECT_EQ(n.files(), (std::vector<std::string>{"RGM31g.BLT", "Rgm31.blt", "rgm31.bul"}));
  EXPECT_EQ(n.file("Rgm31.blt"), Fixture("fresh-win/expected-RGM31.BLT"));
  EXPECT_EQ(n.file("RGM31g.BLT"), Fixture("fresh-win/expected-RGM31G.BLT"));
  EXPECT_EQ(SplitLines(n.file("rgm31.bul"))[1], " 500 ,Joe Caller");
}

TEST(UpdateTopTen, WritesTheBulletinsTheListNamesInTheGameDirectoryOnly) {
  for (const std::string nameLine :
       {"SCORES12.BLT", "../SCORES12.BLT", "C:\\BBS\\GEN\\SCORES12.BLT"}) {
    Node n("Joe Caller");
    const fs::path outside = n.t.dir.parent_path() / "SCORES12.BLT";
    n.writeList(Filled({}), nameLine);
    UpdateTopTen(n.t.door, 500);
    EXPECT_EQ(n.files(), (std::vector<std::string>{"RGM31.BUL", "SCORES12.BLT", "SCORES1G.BLT"}))
        << nameLine;
    EXPECT_EQ(n.file("SCORES12.BLT"), Fixture("fresh-win/expected-RGM31.BLT")) << nameLine;
    EXPECT_EQ(SplitLines(n.file("RGM31.BUL"))[0], nameLine);
    EXPECT_FALSE(fs::exists(outside)) << nameLine;
  }
}

TEST(UpdateTopTen, ControlCodesInANameCannotBreakTheFiles) {
  Node n("EVIL\r\n9999,HACKER\x1b[2J\x1a");
  UpdateTopTen(n.t.door, 500);
  const auto lines = SplitLines(n.file("RGM31.BUL"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1], " 500 ,EVIL  9999,HACKER [2J ");
  EXPECT_EQ(n.file("RGM31G.BLT").find("\x1b[2J"), std::string::npos);

  UpdateTopTen(n.t.door, 1000);  // the same caller, found again
  EXPECT_EQ(SplitLines(n.file("RGM31.BUL"))[1], " 1000 ,EVIL  9999,HACKER [2J ");
  EXPECT_EQ(SplitLines(n.file("RGM31.BUL"))[2], " 0 ,NO NAME");
}

TEST(UpdateTopTen, NodesWinningAtOnceAllEndUpInTheList) {
  constexpr int Nodes = 6;
  Node first("NODE 0");
  first.writeList(Filled({}));
  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < Nodes; ++i) {
    nodes.push_back(std::make_unique<Node>("NODE " + std::to_string(i)));
    nodes.back()->t.door.workDir = first.t.dir;
  }
  std::vector<int> failures(Nodes, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < Nodes; ++i)
    threads.emplace_back([&, i] {
      try {
        for (int win = 1; win <= 5; ++win) UpdateTopTen(nodes[i]->t.door, win * 500 + i);
      } catch (const DoorFailure& f) {
        failures[i] = f.code;
      }
    });
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures, std::vector<int>(Nodes, 0));

  Entries expected;
  for (int i = Nodes - 1; i >= 0; --i) expected.emplace_back(2500 + i, "NODE " + std::to_string(i));
  EXPECT_EQ(first.entries(), Filled(expected));
}

TEST(AnsiBulletinName, AddsAGToTheBaseName) {
  const std::pair<std::string, std::string> cases[] = {
      {"RGM31.BLT", "RGM31G.BLT"},
      {"SCORES12.BLT", "SCORES1G.BLT"},     // an 8-character base loses its last one
      {"LONGNAME9.BLT", "LONGNAME9G.BLT"},  // longer bases are not DOS names: kept
      {"TOPTEN", "TOPTENG"},
      {"TOPTEN12", "TOPTEN1G"},
      {"TOPTENLIST", "TOPTENLG"},
      {"A.B.C", "AG.B.C"},  // the first dot ends the base
  };
  for (const auto& [plain, ansi] : cases) EXPECT_EQ(AnsiBulletinName(plain), ansi) << plain;
}

TEST(TopTenLeader, NamesTheFirstEntry) {
  Node n("Joe Caller");
  EXPECT_EQ(TopTenLeader(n.t.door), "NO NAME");
  n.t.writeFile("RGM31.BUL", "RGM31");
  EXPECT_EQ(TopTenLeader(n.t.door), "NO NAME");
  UpdateTopTen(n.t.door, 500);
  EXPECT_EQ(TopTenLeader(n.t.door), "Joe Caller");
}

// The fresh-win bulletin's lines as the caller's screen shows them, and the
// colour of each line with the sequence that selects it.
const std::vector<std::string> kShownLines = SplitLines(Fixture("fresh-win/expected-RGM31.BLT"));
const std::pair<int, std::string> kShownColours[14] = {
    {15, "[1;37;40m"}, {10, "[1;32;40m"}, {14, "[1;33;40m"}, {12, "[1;31;40m"}, {11, "[1;36;40m"},
    {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"},
    {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"}, {14, "[1;33;40m"},
};

void InstallFreshWin(Node& n) {
  for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    n.t.writeFile(name, Fixture(std::string("fresh-win/expected-") + name));
}

// The 14 lines on the sysop's screen in their colours, and each sent to the
// caller at its row in its colour.
void ExpectBulletinShown(Node& n, const std::string& sent) {
  for (int i = 0; i < 14; ++i) {
    const int row = i + 1;
    const auto& [fg, sequence] = kShownColours[i];
    EXPECT_EQ(n.t.row(row), kShownLines[i]) << "row " << row;
    const int col = static_cast<int>(kShownLines[i].find_first_not_of(' ')) + 1;
    EXPECT_EQ(n.t.screen.cell(row, col).fg, fg) << "row " << row;
    const std::string line =
        E + "[" + std::to_string(row) + ";1f" + E + sequence + kShownLines[i] + "\r\n";
    EXPECT_NE(sent.find(line), std::string::npos) << "row " << row;
  }
}

TEST(ShowTopTen, WithoutTheQuestionShowsTheBulletinAtOnce) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  const std::string sent = n.t.sent();
  EXPECT_EQ(sent.find("Would you like"), std::string::npos);
  ExpectBulletinShown(n, sent);
  EXPECT_NE(sent.find("Press <"), std::string::npos);  // then waits for Enter
}

TEST(ShowTopTen, AsksFirstWhenToldTo) {
  const std::string question = "                Would you like to see the Top Ten List? [Y/n] > ";
  for (const std::string answer : {"y", "\r", "-"}) {
    Node n("Joe Caller");
    InstallFreshWin(n);
    n.t.line.receive(answer + "\r");
    ShowTopTen(n.t.door, true);
    const std::string sent = n.t.sent();
    EXPECT_NE(sent.find(E + "[11;1f" + E + "[1;33;40m" + question), std::string::npos);
    ExpectBulletinShown(n, sent);
  }
  for (const std::string answer : {"n", "N"}) {
    Node n("Joe Caller");
    InstallFreshWin(n);
    n.t.line.receive(answer);
    ShowTopTen(n.t.door, true);
    EXPECT_EQ(n.t.row(11), question + answer);
    EXPECT_EQ(n.t.sent().find("Top Ten Scores"), std::string::npos);
  }
}

TEST(ShowTopTen, ADamagedListIsDeletedWithAnApology) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  n.t.writeFile("RGM31.BUL", "RGM31\r\n");
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  EXPECT_FALSE(fs::exists(n.t.dir / "RGM31.BUL"));
  EXPECT_EQ(n.t.row(3), std::string(20, ' ') + "Sorry, couldn't find the Top Ten List!");
  EXPECT_EQ(n.t.screen.cell(3, 21).fg, 12);
  const std::string sent = n.t.sent();
  EXPECT_NE(sent.find(E + "[3;21f" + E + "[1;31;40mSorry, couldn't find the Top Ten List!\x07\r\n"),
            std::string::npos);
  EXPECT_EQ(sent.find("Top Ten Scores"), std::string::npos);
}

TEST(ShowTopTen, AMissingBulletinGetsTheApology) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  fs::remove(n.t.dir / "RGM31.BLT");
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  EXPECT_EQ(n.t.row(3), std::string(20, ' ') + "Sorry, couldn't find the Top Ten List!");
  EXPECT_EQ(n.file("RGM31.BUL"), Fixture("fresh-win/expected-RGM31.BUL"));
}

TEST(ShowTopTen, WithoutAListShowsTheUsualBulletin) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  fs::remove(n.t.dir / "RGM31.BUL");
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  ExpectBulletinShown(n, n.t.sent());
}

TEST(ShowTopTen, ShowsTheBulletinTheListNames) {
  Node n("Joe Caller");
  n.writeList(Filled({}), "Scores.blt");
  n.t.writeFile("SCORES.BLT", Fixture("fresh-win/expected-RGM31.BLT"));
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  ExpectBulletinShown(n, n.t.sent());
}

TEST(ShowTopTen, APlainCallerGetsTheLinesWithoutSequences) {
  Node n("Joe Caller", Caller::Plain);
  InstallFreshWin(n);
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  std::string expected = "\x0c\x0c";  // the screen cleared, then cleared for the list
  for (const auto& line : kShownLines) expected += line + "\r\n";
  EXPECT_EQ(n.t.sent().substr(0, expected.size()), expected);
}

}  // namespace
