/*
 * Runs the Top Ten code against real files in a test directory and checks what ends up on disk, on
 * the sysop's screen and on the caller's line. A test makes a Node, seeds the list RGM31.BUL, its
 * bulletins or the roster Users.dat, calls one of the functions under test, and then compares
 * bytes with stored fixtures or the list read back as score and name pairs. Tests of other places
 * for the bulletins move the game directory below the test directory through BesideTheBbs. Tests
 * of several nodes point their doors at one directory, or hold a file's lock while a second thread
 * runs into it, and join the threads before reading results.
 */
#include "session/topten.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

#include "door_fixture.h"
#include "held_lock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/roster.h"

using namespace ringmarch;

namespace {

namespace fs = std::filesystem;

// Must stay above kShownLines further down: that one is filled at start-up by reading a fixture
// through this path, and globals of one source file are initialised in the order they are defined.
const std::string kFixtures = std::string(RINGMARCH_FIXTURES) + "/topten/";
// A std::string rather than a literal, so that an expression beginning with it can be built up
// with + from further literals.
const std::string E = "\x1b";

std::string Fixture(const std::string& rel) {
  return ReadFileBytes(kFixtures + rel);
}

using Entries = std::vector<std::pair<int, std::string>>;

// A door for the caller `name` on 03-04-2026 at 21:07:30, the fixtures' time.
struct Node {
  // The clock is fixed because the files are compared with stored ones byte for byte; anything
  // dated has to come out the same on each run.
  explicit Node(const std::string& name, Caller caller = Caller::AnsiColour)
      : t(caller, FakeClock(21, 7, 30, 2026, 3, 4)) {
    t.door.session.UserName = name;
    t.door.session.DoorTitle = "Ringmarch";
  }
  // Reads from the test's own directory, not from the door's workDir. The two differ once
  // BesideTheBbs has moved workDir, and there at() has to be used instead.
  std::string file(const std::string& name) const { return ReadFileBytes(t.dir / name); }
  // Writes exactly the entries given, without padding to ten; callers pass them through Filled
  // when the list must be whole. The pair {500, "Joe Caller"} becomes the line " 500 ,Joe Caller",
  // ended by CR LF.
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
      // Splits at the first comma, so a name that holds commas itself stays in one piece. From "
      // 500 ,Joe Caller" the part before it is " 500 "; stoi skips the leading blank and stops at
      // the trailing one, giving 500. It throws on a line without a number, so this suits lists
      // the door has written whole.
      const auto comma = lines[i].find(',');
      out.emplace_back(std::stoi(lines[i].substr(0, comma)), lines[i].substr(comma + 1));
    }
    return out;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.dir)) names.push_back(e.path().filename());
    // A directory is iterated in no fixed order, so the names are sorted to make them comparable
    // with a literal list. The order is by byte: capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
  }
  TestDoor t;
};

// Pads with the entry an unused place has, so that a case spells out just the places that matter.
// A list of ten comes back unchanged.
Entries Filled(Entries entries) {
  while (entries.size() < 10) entries.emplace_back(0, "NO NAME");
  return entries;
}

// Compares the list and both bulletins with the fixture folder's "expected-" files as raw bytes,
// so line ends and blanks count too.
void ExpectFiles(const Node& n, const std::string& fixture) {
  for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    EXPECT_EQ(n.file(name), Fixture(fixture + "/expected-" + name)) << fixture << " " << name;
}

// No list is put in place first: the update has to create it along with both bulletins.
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
  // Three kinds of damage: an empty file, one that begins with an entry instead of the bulletin's
  // name, and one cut off within that name. The result must equal a win on a fresh list, so
  // nothing of the damaged text may survive; the JOE entry, for one, is gone.
  for (const std::string damaged : {"", "0,JOE\r\n", "RGM31.BL"}) {
    Node n("Joe Caller");
    n.t.writeFile("RGM31.BUL", damaged);
    UpdateTopTen(n.t.door, 500);
    ExpectFiles(n, "fresh-win");
  }
}

// Covers where the caller's score goes. A higher score replaces his old entry and goes below the
// scores equal to it; a score no higher than his own, or than the tenth's for a newcomer, leaves
// the list alone.
TEST(UpdateTopTen, MergesTheCallersScore) {
  struct Case {
    const char* what;
    std::string caller;
    int score;
    Entries before, after;
  };
  // Ten different scores, so that a place in the result can be reached in one way only. The tenth
  // has 500: a newcomer with 500 stays out, one with 550 pushes J off.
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
      {"a name listed with a control code is the caller's, as he is stored", "JAN\x01ROE", 2000,
       Filled({{2400, "A"}, {1500, "JAN\x01ROE"}}), Filled({{2400, "A"}, {2000, "JAN ROE"}})},
  };
  // A new Node for each case keeps one case's files from reaching the next.
  for (const auto& c : cases) {
    Node n(c.caller);
    n.writeList(c.before);
    UpdateTopTen(n.t.door, c.score);
    EXPECT_EQ(n.entries(), c.after) << c.what;
  }
}

// Joe is already listed with 500, so the same score changes no entry. The bulletins hold other
// text beforehand, which shows that they are rewritten even then, and so cannot stay out of step
// with the list.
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
  // The line without a comma counts as an entry with score 0 and an empty name, not as a missing
  // one. With ANN that makes two, so the eight places after them are filled with NO NAME to reach
  // ten.
  EXPECT_EQ(
      n.file("RGM31.BUL"), "RGM31.BLT\r\n 900 ,ANN\r\n 0 ,\r\n" + [] {
        std::string rest;
        for (int i = 0; i < 8; ++i) rest += " 0 ,NO NAME\r\n";
        return rest;
      }());
}

// A score is kept within -32768 to 32767 when it is read. It is written with a blank where a minus
// sign would stand and a blank after it: 99999 comes back as " 32767 " and -40000 as "-32768 ". A
// fraction within the range is kept.
TEST(UpdateTopTen, ScoresReadFromTheListStayInTheScoresRange) {
  const std::string huge = "1" + std::string(400, '0');  // beyond a double: read as infinity
  const std::pair<std::string, std::string> cases[] = {
      {huge, " 32767 "},     {"-" + huge, "-32768 "}, {"99999", " 32767 "},
      {"-40000", "-32768 "}, {"1500.5", " 1500.5 "},  {"-40", "-40 "},
  };
  for (const auto& [read, written] : cases) {
    Node n("Ann");  // already listed, with more than this: the list is only written again
    n.t.writeFile("RGM31.BUL", "RGM31.BLT\r\n" + read + ",ANN\r\n");
    UpdateTopTen(n.t.door, -40000);
    // Ann stays on the first entry's line even with -32768, above nine filler entries of 0: an
    // update that changes no entry does not sort the list.
    EXPECT_EQ(SplitLines(n.file("RGM31.BUL"))[1], written + ",ANN") << read;
  }
}

// File names are matched without regard to case, as DOS did, on a file system that tells the cases
// apart. Writing under the standard spelling would leave the old copies behind beside new ones.
TEST(UpdateTopTen, KeepsTheSpellingOfOldDosCopies) {
  Node n("Joe Caller");
  n.t.writeFile("rgm31.bul", "rgm31.blt\r\n");
  n.t.writeFile("Rgm31.blt", "old\r\n");
  n.t.writeFile("RGM31g.BLT", "old\r\n");
  UpdateTopTen(n.t.door, 500);
  // Exactly three files means each was replaced under its existing spelling and no second copy was
  // made.
  EXPECT_EQ(n.files(), (std::vector<std::string>{"RGM31g.BLT", "Rgm31.blt", "rgm31.bul"}));
  EXPECT_EQ(n.file("Rgm31.blt"), Fixture("fresh-win/expected-RGM31.BLT"));
  EXPECT_EQ(n.file("RGM31g.BLT"), Fixture("fresh-win/expected-RGM31G.BLT"));
  EXPECT_EQ(SplitLines(n.file("rgm31.bul"))[1], " 500 ,Joe Caller");
}

// A game directory "door" beside the BBS's bulletin folder "bbs/Gen".
struct BesideTheBbs : Node {
  BesideTheBbs() : Node("Joe Caller") {
    fs::create_directories(t.dir / "door");
    fs::create_directories(t.dir / "bbs" / "Gen");
    // Node's own file(), writeList(), entries() and files() still work on the test directory above
    // this one; tests built on this type read through at() and filesIn() with paths such as
    // "door/RGM31.BUL".
    t.door.workDir = t.dir / "door";
  }
  std::string at(const fs::path& rel) const { return ReadFileBytes(t.dir / rel); }
  std::vector<std::string> filesIn(const fs::path& rel) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.dir / rel)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(UpdateTopTen, WritesTheBulletinsWhereTheListNamesThem) {
  struct Case {
    std::string nameLine;
    fs::path folder;  // where both bulletins go, from the test's directory
    std::string plain, ansi;
  };
  // Markers for paths that cannot be written in the table, since the test directory exists only
  // once the loop has made its node.
  const std::string absolute = "<abs>", absoluteFolder = "<abs folder>";
  const Case cases[] = {
      {"SCORES12.BLT", "door", "SCORES12.BLT", "SCORES1G.BLT"},
      {"..\\BBS\\GEN\\SCORES12.BLT", "bbs/Gen", "SCORES12.BLT", "SCORES1G.BLT"},
      {"C:..\\bbs\\gen\\Top.blt", "bbs/Gen", "Top.blt", "TopG.blt"},  // the drive letter dropped
      {"../bbs/Gen/TOP.BLT", "bbs/Gen", "TOP.BLT", "TOPG.BLT"},
      {absolute, "bbs/Gen", "TOP.BLT", "TOPG.BLT"},
      // A folder: the bulletins go into it under their usual names.
      {"..\\BBS\\GEN", "bbs/Gen", "RGM31.BLT", "RGM31G.BLT"},
      {"../bbs/Gen/", "bbs/Gen", "RGM31.BLT", "RGM31G.BLT"},
      {"C:..\\bbs\\gen\\", "bbs/Gen", "RGM31.BLT", "RGM31G.BLT"},
      {absoluteFolder, "bbs/Gen", "RGM31.BLT", "RGM31G.BLT"},
  };
  for (const auto& c : cases) {
    BesideTheBbs n;
    const fs::path gen = n.t.dir / "bbs" / "Gen";
    const std::string nameLine = c.nameLine == absolute         ? (gen / "TOP.BLT").string()
                                 : c.nameLine == absoluteFolder ? gen.string()
                                                                : c.nameLine;
    std::string list = nameLine + "\r\n";
    for (int i = 0; i < 10; ++i) list += " 0 ,NO NAME\r\n";
    n.t.writeFile("door/RGM31.BUL", list);
    // Capturing starts right before the call, so the comparison with an empty text proves that a
    // usable place gives the sysop no message.
    testing::internal::CaptureStderr();
    UpdateTopTen(n.t.door, 500);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << nameLine;
    EXPECT_EQ(n.at(c.folder / c.plain), Fixture("fresh-win/expected-RGM31.BLT")) << nameLine;
    EXPECT_EQ(n.at(c.folder / c.ansi), Fixture("fresh-win/expected-RGM31G.BLT")) << nameLine;
    // When the bulletins go elsewhere, the game directory must hold the list alone, with no extra
    // copies. The case that writes into the game directory is left out of this check.
    if (c.folder != "door") {
      EXPECT_EQ(n.filesIn("door"), std::vector<std::string>{"RGM31.BUL"}) << nameLine;
    }
    EXPECT_EQ(SplitLines(n.at("door/RGM31.BUL"))[0], nameLine);
  }
}

TEST(UpdateTopTen, APlaceThatIsNotThereFallsBackToTheGameDirectory) {
  using namespace std::string_literals;
  struct Case {
    std::string nameLine;
    std::string plain, ansi;  // in the game's directory
    std::string why;          // the stderr line's start, "<t>" the test's directory
  };
  // This text carries no path, as the name is rejected before one is made of it. The names with a
  // NUL below need the s suffix, since a plain literal would end at the NUL when turned into a
  // string.
  const std::string control = "line 1 of RGM31.BUL: a control character in the bulletin's name";
  const Case cases[] = {
      // What line 1 held on DOS: the name kept, in the game's directory.
      {"C:\\BBS\\GEN\\RGM31.BLT", "RGM31.BLT", "RGM31G.BLT",
       "/BBS/GEN (line 1 of RGM31.BUL): No such file or directory"},
      {"C:\\BBS\\GEN\\SCORES12.BLT", "SCORES12.BLT", "SCORES1G.BLT",
       "/BBS/GEN (line 1 of RGM31.BUL): No such file or directory"},
      {"..\\nowhere\\Top.blt", "Top.blt", "TopG.blt",
       "<t>/nowhere (line 1 of RGM31.BUL): No such file or directory"},
      {"RGM31.BUL/TOP.BLT", "TOP.BLT", "TOPG.BLT",
       "<t>/door/RGM31.BUL (line 1 of RGM31.BUL): Not a directory"},
      // A folder that is not there: the usual names.
      {"sub/", "RGM31.BLT", "RGM31G.BLT",
       "<t>/door/sub (line 1 of RGM31.BUL): No such file or directory"},
      {"..\\bbs\\nowhere\\", "RGM31.BLT", "RGM31G.BLT",
       "<t>/bbs/nowhere (line 1 of RGM31.BUL): No such file or directory"},
      // A control character is no part of a path: a NUL would cut it short.
      {"TOP\0.BLT"s, "RGM31.BLT", "RGM31G.BLT", control},
      {"../bbs/Gen\x1b/TOP.BLT", "RGM31.BLT", "RGM31G.BLT", control},
      {"\x01"s, "RGM31.BLT", "RGM31G.BLT", control},
  };
  for (const auto& c : cases) {
    BesideTheBbs n;
    const fs::path door = n.t.dir / "door";
    std::string list = c.nameLine + "\r\n";
    for (int i = 0; i < 10; ++i) list += " 0 ,NO NAME\r\n";
    n.t.writeFile("door/RGM31.BUL", list);
    testing::internal::CaptureStderr();
    UpdateTopTen(n.t.door, 500);
    std::string why = c.why;
    // The marker stands only at the start of a reason, so replacing the first three characters is
    // enough. Reasons that begin with an absolute path have none.
    if (why.starts_with("<t>")) why.replace(0, 3, n.t.dir.string());
    // The whole of stderr is compared, so this also proves that the failed place is reported once
    // and that the line names both files actually written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Told() + why + "; the bulletins go to " +
                                                          (door / c.plain).string() + " and " +
                                                          (door / c.ansi).string() + "\n")
        << c.plain;
    EXPECT_EQ(n.at("door/" + c.plain), Fixture("fresh-win/expected-RGM31.BLT")) << c.plain;
    EXPECT_EQ(n.at("door/" + c.ansi), Fixture("fresh-win/expected-RGM31G.BLT")) << c.plain;
    // Sorted because filesIn returns its names sorted.
    std::vector<std::string> made = {"RGM31.BUL", c.plain, c.ansi};
    std::sort(made.begin(), made.end());
    EXPECT_EQ(n.filesIn("door"), made) << c.plain;
    // Neither the missing folder nor anything in the BBS's folder may be created on the way to the
    // fallback.
    EXPECT_EQ(n.filesIn("."), (std::vector<std::string>{"bbs", "door"})) << c.plain;
    EXPECT_EQ(n.filesIn("bbs"), std::vector<std::string>{"Gen"}) << c.plain;
    EXPECT_TRUE(n.filesIn("bbs/Gen").empty()) << c.plain;
    const auto lines = SplitLines(n.at("door/RGM31.BUL"));
    // An ASSERT, because the lines are indexed next and a shorter file would be read past its end.
    // It leaves the test, so later cases are not run after it fails.
    ASSERT_EQ(lines.size(), 11u) << c.plain;
    EXPECT_EQ(lines[0], c.nameLine);  // the sysop's line is his to mend
    EXPECT_EQ(lines[1], " 500 ,Joe Caller");
  }
}

// Updates replace files by renaming new ones over them, which applied to the link itself would put
// a plain file in its place and leave the BBS's copy old. The link must be followed first, and the
// file it leads to replaced.
TEST(UpdateTopTen, WritesThroughSymbolicLinksToTheBbsFolder) {
  BesideTheBbs n;
  // One link is relative, and so resolved from the directory it lies in, and the other absolute.
  // Both lead to files that do not exist yet; the first update creates those and the second
  // replaces them.
  fs::create_symlink("../bbs/Gen/TOPTEN.BLT", n.t.dir / "door" / "RGM31.BLT");
  fs::create_symlink(n.t.dir / "bbs" / "Gen" / "TOPTENG.BLT", n.t.dir / "door" / "RGM31G.BLT");
  UpdateTopTen(n.t.door, 500);
  UpdateTopTen(n.t.door, 500);  // a second time through the same links
  EXPECT_TRUE(fs::is_symlink(n.t.dir / "door" / "RGM31.BLT"));
  EXPECT_TRUE(fs::is_symlink(n.t.dir / "door" / "RGM31G.BLT"));
  EXPECT_EQ(n.at("bbs/Gen/TOPTEN.BLT"), Fixture("fresh-win/expected-RGM31.BLT"));
  EXPECT_EQ(n.at("bbs/Gen/TOPTENG.BLT"), Fixture("fresh-win/expected-RGM31G.BLT"));
}

// The list's first line can name a file the game or the BBS depends on, and writing a bulletin
// there would destroy it. Such a name is passed over for the usual bulletins, whether it matches
// directly, by case, through a path or link, or through the derived ANSI name.
TEST(UpdateTopTen, ABulletinNamingOneOfTheGamesOwnFilesIsTakenAsTheUsualOne) {
  struct Case {
    std::string nameLine;
    // Empty where there is no file to compare afterwards: the name does not exist yet, is the list
    // itself, or clashes only with the other bulletin.
    std::string spared;  // the file, in the game's directory, that must stay as it was
    // Runs after the files are in place and before the update. It tells the door which drop file
    // and configuration it uses, or makes a link.
    std::function<void(Door&, const fs::path& dir)> setup;
  };
  const auto none = [](Door&, const fs::path&) {};
  const auto doorSys = [](Door& d, const fs::path& dir) {
    d.session.Kind = DropFileKind::DoorSys;
    d.session.DropFileName = (dir / "DOOR.SYS").string();
  };
  // The caller log's path is given without the node number; with NodeNumber 1 the file to be
  // spared is CALLER1.
  const auto usersSys = [](Door& d, const fs::path& dir) {
    d.session.Kind = DropFileKind::UsersSys;
    d.session.DropFileName = (dir / "USERS.SYS").string();
    d.session.CallerLogPath = (dir / "CALLER").string();
    d.session.UsersFilePath = (dir / "USERS").string();
    d.session.NodeNumber = 1;
  };
  // PCBOARD.DAT's users file as a DOS path from the game's directory.
  const auto pcBoard = [](Door& d, const fs::path& dir) {
    d.session.Kind = DropFileKind::PcBoard;
    d.session.DropFileName = (dir / "PCBOARD.SYS").string();
    d.session.CallerLogPath = (dir / "CALLER").string();
    d.session.UsersFilePath = "C:" + (dir / "users").string();
    d.session.NodeNumber = 1;
  };
  const auto userInfo = [](Door& d, const fs::path& dir) {
    d.session.Kind = DropFileKind::UserInfo;
    d.session.DropFileName = (dir / "USERINFO.DAT").string();
  };
  // Two cases turn on the ANSI name. RING.CFG gives RINGG.CFG, here the configuration. ABCDEFGG
  // has eight characters, so its last one gives way to a G, and the result is ABCDEFGG again, one
  // file for two bulletins.
  const Case cases[] = {
      {"Users.dat", "Users.dat", none},
      {"USERS.DAT", "Users.dat", none},
      {"..\\door\\users.dat", "Users.dat", none},
      {"link.blt", "Users.dat",
       [](Door&, const fs::path& dir) { fs::create_symlink("Users.dat", dir / "link.blt"); }},
      {"HEAVY.DAT", "Heavy.dat", none},
      {"Heavy.log", "", none},  // not there yet: the same name
      {"heavy.log", "", none},
      {"PLAYER.HLP", "PLAYER.HLP", none},
      {"HWKLIB.ERR", "HWKLIB.ERR", none},
      {"rgm31.bul", "", none},  // the list itself
      {"ring.cfg", "ring.cfg",
       [](Door& d, const fs::path& dir) { d.ConfigFile = dir / "ring.cfg"; }},
      {"RING.CFG", "RINGG.CFG",  // the ANSI bulletin's name is the configuration's
       [](Door& d, const fs::path& dir) { d.ConfigFile = dir / "RINGG.CFG"; }},
      {"door.sys", "DOOR.SYS", doorSys},
      {"USERS.SYS", "USERS.SYS", usersSys},
      {"PCBOARD.SYS", "PCBOARD.SYS", usersSys},
      {"CALLER1", "CALLER1", usersSys},
      {"USERINFO.DAT", "USERINFO.DAT", userInfo},
      {"DOOR.SYS", "DOOR.SYS", userInfo},
      {"PCBOARD.DAT", "PCBOARD.DAT", pcBoard},
      {"pcboard.dat", "PCBOARD.DAT", usersSys},
      {"USERS", "USERS", pcBoard},  // the BBS's users file
      {"..\\door\\users", "USERS", usersSys},
      {"PCBOARD.SYS", "PCBOARD.SYS", pcBoard},
      {"RGM3.BUL", "RGM3.BUL", none},  // an earlier version's list, converted at start
      {"ABCDEFGG", "", none},          // both bulletins would be one file
  };
  for (const auto& c : cases) {
    BesideTheBbs n;
    const fs::path dir = n.t.dir / "door";
    // Each file holds its own name, so an overwritten file shows up, and so does one file's
    // content in another. All of them exist in each case, whichever drop file the door is told of.
    for (const char* name : {"Users.dat", "Heavy.dat", "PLAYER.HLP", "HWKLIB.ERR", "ring.cfg",
                             "RINGG.CFG", "DOOR.SYS", "USERS.SYS", "PCBOARD.SYS", "CALLER1",
                             "USERINFO.DAT", "PCBOARD.DAT", "USERS", "RGM3.BUL"})
      n.t.writeFile(std::string("door/") + name, std::string("keep ") + name + "\r\n");
    c.setup(n.t.door, dir);
    std::string list = c.nameLine + "\r\n";
    for (int i = 0; i < 10; ++i) list += " 0 ,NO NAME\r\n";
    n.t.writeFile("door/RGM31.BUL", list);
    testing::internal::CaptureStderr();
    UpdateTopTen(n.t.door, 500);
    // One line tells the sysop, naming the file spared.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with(Told())) << c.nameLine << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.nameLine << ": " << err;
    if (!c.spared.empty()) {
      EXPECT_EQ(n.at("door/" + c.spared), "keep " + c.spared + "\r\n") << c.nameLine;
    }
    EXPECT_EQ(n.at("door/RGM31.BLT"), Fixture("fresh-win/expected-RGM31.BLT")) << c.nameLine;
    EXPECT_EQ(n.at("door/RGM31G.BLT"), Fixture("fresh-win/expected-RGM31G.BLT")) << c.nameLine;
    const auto lines = SplitLines(n.at("door/RGM31.BUL"));
    ASSERT_EQ(lines.size(), 11u) << c.nameLine;
    EXPECT_EQ(lines[0], c.nameLine);
    EXPECT_EQ(lines[1], " 500 ,Joe Caller") << c.nameLine;
    // Nothing else was written in the game's directory.
    auto names = n.filesIn("door");
    // The link exists in one case; in the others this removes nothing, and one expected list
    // serves them all. Heavy.log is not in that list, which proves that naming it did not create
    // it.
    std::erase(names, "link.blt");
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "CALLER1", "DOOR.SYS", "HWKLIB.ERR", "Heavy.dat", "PCBOARD.DAT", "PCBOARD.SYS",
                  "PLAYER.HLP", "RGM3.BUL", "RGM31.BLT", "RGM31.BUL", "RGM31G.BLT", "RINGG.CFG",
                  "USERINFO.DAT", "USERS", "USERS.SYS", "Users.dat", "ring.cfg"}))
        << c.nameLine;
  }
}

// Here the usual names are no way out either, because they are links to files the door reads. The
// update then gives up the bulletins but not the win, which still goes into the list.
TEST(UpdateTopTen, ABulletinLinkedToTheDoorsFilesIsNotWrittenThrough) {
  struct Case {
    const char* what;
    std::string nameLine;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target
    std::string why;  // the stderr line, "<d>" the game's directory
  };
  const Case cases[] = {
      {"the usual ANSI bulletin is the roster",
       "RGM31.BLT",
       {{"RGM31G.BLT", "Users.dat"}},
       "<d>/RGM31G.BLT (line 1 of RGM31.BUL): a file the door reads (<d>/Users.dat)"},
      {"the usual plain bulletin is the configuration",
       "RGM31.BLT",
       {{"RGM31.BLT", "ring.cfg"}},
       "<d>/RGM31.BLT (line 1 of RGM31.BUL): a file the door reads (<d>/ring.cfg)"},
      {"the usual bulletin is the title log",
       "rgm31.blt",
       {{"RGM31.BLT", "Heavy.log"}},
       "<d>/RGM31.BLT (line 1 of RGM31.BUL): a file the door reads (<d>/Heavy.log)"},
      {"the named one and the usual one",
       "TOP.BLT",
       {{"TOP.BLT", "Users.dat"}, {"RGM31G.BLT", "Heavy.dat"}},
       "<d>/TOP.BLT (line 1 of RGM31.BUL): a file the door reads (<d>/Users.dat); "
       "<d>/RGM31G.BLT: a file the door reads (<d>/Heavy.dat)"},
      {"a folder's and the usual one",
       "sub",
       {{"sub/RGM31.BLT", "../Users.dat"}, {"RGM31.BLT", "Users.dat"}},
       "<d>/sub/RGM31.BLT (line 1 of RGM31.BUL): a file the door reads (<d>/Users.dat); "
       "<d>/RGM31.BLT: a file the door reads (<d>/Users.dat)"},
  };
  for (const auto& c : cases) {
    BesideTheBbs n;
    const fs::path dir = n.t.dir / "door";
    n.t.door.ConfigFile = dir / "ring.cfg";
    fs::create_directory(dir / "sub");
    const std::vector<std::string> kept = {"Users.dat", "Heavy.dat", "Heavy.log", "ring.cfg"};
    for (const std::string& name : kept) n.t.writeFile("door/" + name, "keep " + name + "\r\n");
    // A target is resolved from the link's own directory, hence ../Users.dat for the link inside
    // sub.
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir / link);
    n.writeList(Filled({}), c.nameLine);
    // writeList writes into the test directory, so the list is moved to where the door looks for
    // it.
    fs::rename(n.t.dir / "RGM31.BUL", dir / "RGM31.BUL");
    testing::internal::CaptureStderr();
    UpdateTopTen(n.t.door, 500);
    std::string why = c.why;
    // Replaces every marker, as a reason can name up to four paths. It ends because the
    // directory's own path holds no such marker.
    for (auto at = why.find("<d>"); at != std::string::npos; at = why.find("<d>"))
      why.replace(at, 3, dir.string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Told() + why + "; the bulletins are not written\n")
        << c.what;
    for (const std::string& name : kept)
      EXPECT_EQ(n.at("door/" + name), "keep " + name + "\r\n") << c.what << ": " << name;
    // Nothing was written but the list, which has the win.
    EXPECT_FALSE(fs::exists(dir / "RGM31.BLT") && !fs::is_symlink(dir / "RGM31.BLT")) << c.what;
    // exists() follows a link and so is true for the links set up above; the check fails only if a
    // file of its own has appeared under the bulletin's name.
    EXPECT_FALSE(fs::exists(dir / "RGM31G.BLT") && !fs::is_symlink(dir / "RGM31G.BLT")) << c.what;
    EXPECT_EQ(SplitLines(n.at("door/RGM31.BUL"))[1], " 500 ,Joe Caller") << c.what;

    // Nor is such a file shown as the bulletin.
    n.t.line.receive("\r");
    ShowTopTen(n.t.door, false);
    EXPECT_EQ(n.t.row(3), std::string(20, ' ') + "Sorry, couldn't find the Top Ten List!")
        << c.what;
    // Each of these files begins with "keep", so the word in the output would mean that one of
    // them had been sent to the caller.
    EXPECT_EQ(n.t.sent().find("keep"), std::string::npos) << c.what;
  }
}

// Each control character becomes one blank, and bytes from 0x80 up stay. The name with 0x9B is
// written as two literals because a hex escape takes in the hex digits after it, and the 2 would
// become part of it.
TEST(UpdateTopTen, EntriesAlreadyListedReachTheBulletinsPrintable) {
  using namespace std::string_literals;
  // A name as another writer left it in the list, and as the files then hold it.
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b]0;PWNED\x07", " ]0;PWNED "},  // the terminal's title
      {"BIG\x1b[2JJIM", "BIG [2JJIM"},     // the screen cleared
      {"\x1b[5iPRINTER", " [5iPRINTER"},   // the printer on
      {"TAB\tNUL\0DEL\x7f"s, "TAB NUL DEL "},
      {"\x9b"
       "2J",
       "\x9b"
       "2J"},  // a CP437 letter (0x9B is the cent sign), kept
  };
  for (const auto& [stored, shown] : cases) {
    Node n("Joe Caller");
    n.writeList(Filled({{2000, stored}}));
    UpdateTopTen(n.t.door, 500);
    // A second node starts from the list with the name already made printable. Equal files from
    // both prove that the raw name leaves no other trace, in the layout or elsewhere.
    Node clean("Joe Caller");
    clean.writeList(Filled({{2000, shown}}));
    UpdateTopTen(clean.t.door, 500);
    for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
      EXPECT_EQ(n.file(name), clean.file(name)) << shown << " " << name;
    EXPECT_EQ(SplitLines(n.file("RGM31.BUL"))[1], " 2000 ," + shown);
    // Only the door's own colours and cursor moves are left in the ANSI one.
    std::string ansi =
        std::regex_replace(n.file("RGM31G.BLT"), std::regex("\x1b\\[[0-9;]+[mC]"), "");
    // The cast is needed where char is signed: there the CP437 letter would be negative and fail
    // the comparison with 0x20.
    for (char c : ansi)
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n') << shown;
  }
}

TEST(UpdateTopTen, ControlCodesInANameCannotBreakTheFiles) {
  // Written as it stands, the CR LF would start a line of its own and list HACKER with 9999. With
  // one blank for each control character, "EVIL\r\n9999" becomes "EVIL  9999" and stays on one
  // line.
  Node n("EVIL\r\n9999,HACKER\x1b[2J\x1a");
  UpdateTopTen(n.t.door, 500);
  const auto lines = SplitLines(n.file("RGM31.BUL"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1], " 500 ,EVIL  9999,HACKER [2J ");
  EXPECT_EQ(n.file("RGM31G.BLT").find("\x1b[2J"), std::string::npos);

  // The caller's name still has its control characters while the list holds blanks. Both must be
  // compared in the same form, or this win would add a second entry; the NO NAME on the next line
  // shows that it did not.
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
    // The nodes share the first one's directory and so compete for one list. The first node's own
    // door makes no update; it provides the directory and reads the result.
    nodes.back()->t.door.workDir = first.t.dir;
  }
  // One slot for each thread, so no lock is needed. An exception leaving a thread would end the
  // whole program, which is why each thread turns its failure into a code that is checked after
  // the joins.
  std::vector<int> failures(Nodes, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < Nodes; ++i)
    threads.emplace_back([&, i] {
      try {
        // Adding the node's number keeps the nodes' scores apart, so the final order does not
        // depend on which thread came first. Node 5 ends with 5 * 500 + 5 = 2505.
        for (int win = 1; win <= 5; ++win) UpdateTopTen(nodes[i]->t.door, win * 500 + i);
      } catch (const DoorFailure& f) {
        failures[i] = f.code;
      }
    });
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures, std::vector<int>(Nodes, 0));

  Entries expected;
  // Counts down because the highest number has the highest score: 2505 to 2500 in six places, and
  // fillers in the other four. An update lost to another node's write would leave a lower score or
  // a missing name.
  for (int i = Nodes - 1; i >= 0; --i) expected.emplace_back(2500 + i, "NODE " + std::to_string(i));
  EXPECT_EQ(first.entries(), Filled(expected));
}

// A wrestler's record as the roster holds it.
std::string Wrestler(const std::string& name, int score) {
  // The score is stored in 16 bits, so a value beyond 32767 would not survive the cast. The other
  // fields are fixed so that two records of one name and score are the same bytes.
  PlayerRecord r;
  r.PlayerName = name;
  r.PlayerHeight = "6'";
  r.PlayerAge = "30";
  r.PlayerAlias = "THE " + name;
  r.PlayerWeight = 225;
  r.PlayerScore = static_cast<std::int16_t>(score);
  return EncodePlayerRecord(r);
}

using Roster = std::vector<std::pair<std::string, int>>;

// Records follow one another with nothing between them, in the order given. The order matters: of
// two records with one name, the first is the one that counts.
std::string RosterBytes(const Roster& roster) {
  std::string bytes;
  for (const auto& [name, score] : roster) bytes += Wrestler(name, score);
  return bytes;
}

std::string ListOf(const Entries& entries) {
  std::string text = "RGM31.BLT\r\n";
  for (const auto& [score, name] : entries)
    text += " " + std::to_string(score) + " ," + name + "\r\n";
  return text;
}

// AddWinPoints adds 500 to the caller's roster score and then makes the list again from the
// roster, instead of merging one score. That is why missed wins of others appear, and names absent
// from the roster vanish.
TEST(UpdateTopTenAfterWin, RebuildsTheListFromTheRostersBestTen) {
  struct Case {
    const char* what;
    std::string caller;
    Roster roster;  // before the caller's win
    Entries before, after;
  };
  // From 2500 up a wrestler is left out unless he is the caller or the list names him already:
  // CHAMP with 3000 is not added, but a listed CHAMP with 2500 stays. At equal scores the caller
  // goes last, so BOB's 1000 stays above Joe's new 1000.
  const Case cases[] = {
      {"an ordinary win, as the merge makes it",
       "Joe Caller",
       {{"ANN", 1500}, {"JOE CALLER", 500}, {"BOB", 1000}},
       Filled({{1500, "Ann"}, {1000, "BOB"}, {500, "Joe Caller"}}),
       Filled({{1500, "Ann"}, {1000, "BOB"}, {1000, "Joe Caller"}})},
      {"the caller's first win, named as the BBS gives it",
       "Joe Caller",
       {{"JOE CALLER", 0}},
       Filled({}),
       Filled({{500, "Joe Caller"}})},
      {"a win the list missed is mended by the next win of anyone",
       "CAL",
       {{"ANN", 1500}, {"BOB", 1000}, {"CAL", 0}},
       Filled({{1500, "ANN"}, {500, "BOB"}}),
       Filled({{1500, "ANN"}, {1000, "BOB"}, {500, "CAL"}})},
      {"a first win the list missed enters it",
       "CAL",
       {{"ANN", 1500}, {"BOB", 500}, {"CAL", 0}},
       Filled({{1500, "ANN"}}),
       Filled({{1500, "ANN"}, {500, "BOB"}, {500, "CAL"}})},
      {"a name the roster does not hold goes (an old list's, a wrestler removed)",
       "CAL",
       {{"ANN", 1500}, {"CAL", 0}},
       Filled({{2000, "GONE"}, {1500, "ANN"}}),
       Filled({{1500, "ANN"}, {500, "CAL"}})},
      {"the caller reaching the title level is listed, another of it is not",
       "CAL",
       {{"CHAMP", 3000}, {"CAL", 2000}},
       Filled({{2000, "CAL"}}),
       Filled({{2500, "CAL"}})},
      {"a title-level wrestler the list names keeps his place",
       "CAL",
       {{"CHAMP", 2500}, {"CAL", 0}},
       Filled({{2500, "CHAMP"}}),
       Filled({{2500, "CHAMP"}, {500, "CAL"}})},
      {"a later record of a name is never found, nor listed",
       "CAL",
       {{"CAL", 0}, {"ANN", 1000}, {"CAL", 2000}},
       Filled({{1000, "ANN"}}),
       Filled({{1000, "ANN"}, {500, "CAL"}})},
  };
  for (const auto& c : cases) {
    Node n(c.caller);
    n.t.writeFile("Users.dat", RosterBytes(c.roster));
    n.writeList(c.before);
    // The match details can stay empty because each caller in these cases has a roster record
    // already.
    AddWinPoints(n.t.door, MatchArgs{});
    EXPECT_EQ(n.entries(), c.after) << c.what;
    // The bulletins are those of the list.
    Node same(c.caller);
    same.writeList(c.after);
    // A score of 0 leaves the expected list as it is and just has its bulletins written. The node
    // has the same caller, so the two pairs of bulletins can differ only through the list.
    UpdateTopTen(same.t.door, 0);
    for (const char* name : {"RGM31.BLT", "RGM31G.BLT"})
      EXPECT_EQ(n.file(name), same.file(name)) << c.what << " " << name;
  }
}

// The sysop's tool holds the list's lock while it changes the roster and
// rebuilds the list (remove, reset). A win waiting for that lock has not
// touched the roster yet, so no reader of both ever sees the roster ahead
// of the list; once it has the lock, the win goes in and the list is
// rebuilt from the roster as the tool left it: a wrestler taken off stays
// off, and a caller taken off keeps his win on a record of its own.
TEST(UpdateTopTenAfterWin, AWinWaitingForTheToolsChangeNeverLeavesTheListBehindTheRoster) {
  struct Case {
    const char* what;
    std::string roster;  // as the sysop's tool leaves it, and the list it rebuilds
    Entries list;
    // Taking the caller off loses his old 500: his win starts from 0 on a new record at the
    // roster's end, so he has 500 again rather than 1000.
    std::string after;  // the roster once the win is in
    Entries listAfter;
    const char* gone;  // named in neither bulletin
  };
  const Case cases[] = {
      {"remove of another", Wrestler("JOE CALLER", 500), Filled({{500, "Joe Caller"}}),
       Wrestler("JOE CALLER", 1000), Filled({{1000, "Joe Caller"}}), "ANN"},
      {"remove of the caller", Wrestler("ANN", 1500), Filled({{1500, "ANN"}}),
       Wrestler("ANN", 1500) + Wrestler("JOE CALLER", 500),
       Filled({{1500, "ANN"}, {500, "Joe Caller"}}), "nobody"},
      {"reset", "", Filled({}), Wrestler("JOE CALLER", 500), Filled({{500, "Joe Caller"}}), "ANN"},
  };
  // The same details Wrestler() gives its records, so the record made for a caller who was taken
  // off equals Wrestler("JOE CALLER", 500) byte for byte.
  const MatchArgs match{.alias = "THE JOE CALLER", .weight = " 225", .height = "6'", .age = "30"};
  for (const auto& c : cases) {
    Node n("Joe Caller");
    const std::string before = Wrestler("ANN", 1500) + Wrestler("JOE CALLER", 500);
    n.t.writeFile("Users.dat", before);
    n.writeList(Filled({{1500, "ANN"}, {500, "Joe Caller"}}));
    // Taken before the thread starts, so the win cannot get through before the roster and list are
    // changed.
    HeldLock list(n.t.dir / "RGM31.BUL");
    int failure = 0;
    std::thread win([&] {
      LockWaitHook hook(list.wait());
      try {
        AddWinPoints(n.t.door, match);
      } catch (const DoorFailure& f) {
        failure = f.code;
      }
    });
    list.waiting();
    // The win is at the list's lock by now. A roster already changed here would mean that points
    // are written before the lock is held.
    EXPECT_EQ(n.file("Users.dat"), before) << c.what << ": the win went in outside the list's lock";
    ReplaceFileAtomically(n.t.dir / "Users.dat", c.roster);
    ReplaceFileAtomically(n.t.dir / "RGM31.BUL", ListOf(c.list));
    // Released only after both files are replaced, so the waiting win finds a roster and list that
    // belong together.
    list.release();
    // The join comes before reading failure, a plain int that the other thread writes.
    win.join();
    EXPECT_EQ(failure, 0) << c.what;
    EXPECT_EQ(n.file("Users.dat"), c.after) << c.what;
    EXPECT_EQ(n.entries(), c.listAfter) << c.what;
    for (const char* name : {"RGM31.BLT", "RGM31G.BLT"})
      EXPECT_EQ(n.file(name).find(c.gone), std::string::npos) << c.what << " " << name;
  }
}

TEST(UpdateTopTenAfterWin, AMissingListHoldsNoNodeUpWhileTheRosterIsBusy) {
  // The lock of a missing list is the directory's creation guard, which a
  // node waits for after taking any lock of the directory: one that holds
  // the roster would then wait for this node, which waits for the roster.
  Node n("Joe Caller");
  n.t.writeFile("Users.dat", Wrestler("JOE CALLER", 500));
  // A bystander: neither the roster nor the list, but a file whose lock another node could want in
  // the same directory.
  n.t.writeFile("Heavy.dat", "");
  HeldLock roster(n.t.dir / "Users.dat");
  int failure = 0;
  std::thread win([&] {
    LockWaitHook hook(roster.wait());
    try {
      UpdateTopTenAfterWin(n.t.door);
    } catch (const DoorFailure& f) {
      failure = f.code;
    }
  });
  roster.waiting();
  // With the win stuck at the roster, another file here must still be lockable at once. If the
  // creation guard were already held, this node and a roster holder needing the guard would wait
  // for each other for good.
  EXPECT_FALSE(LockingWouldWait(n.t.dir / "Heavy.dat"));
  roster.release();
  win.join();
  EXPECT_EQ(failure, 0);
  // UpdateTopTenAfterWin adds no points of its own: the roster's 500 is listed as it stands.
  EXPECT_EQ(n.entries(), Filled({{500, "Joe Caller"}}));
}

// The names renamed into the directory while `update` runs, in their order.
std::vector<std::string> RenamedInto(const fs::path& dir, const std::function<void()>& update) {
  // Non-blocking, so that the reading loop below ends when the queue is empty instead of waiting
  // for an event that never comes.
  const FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  EXPECT_TRUE(watch);
  // The watch has to be in place before the update runs, since earlier events are not reported.
  // The kernel queues the later ones, so reading them afterwards on the same thread is enough.
  EXPECT_GE(::inotify_add_watch(watch.get(), dir.c_str(), IN_MOVED_TO), 0);
  update();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = ::read(watch.get(), buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The name is padded with NULs to the event's length; building the string from a char
      // pointer stops at the first one.
      names.emplace_back(event->name);
      // Events vary in size: the fixed part is followed by len bytes of name. Stepping by the
      // fixed part alone would land inside that name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  return names;
}

TEST(UpdateTopTen, WritesTheBulletinsBeforeTheList) {
  // Replacing the list ends what its lock guards (a node arriving then locks
  // the new one and writes its own bulletins): bulletins replaced after it
  // could put older ones over a later node's, and a reader who finds the
  // list could find bulletins older than it.
  const std::vector<std::string> order = {"RGM31.BLT", "RGM31G.BLT", "RGM31.BUL"};
  Node n("Joe Caller");
  // The roster starts at 0 and UpdateTopTen leaves it so. AddWinPoints then raises it to 500 and
  // rebuilds the list from it, which is why the list ends with 500 after both calls and not 1000.
  n.t.writeFile("Users.dat", Wrestler("JOE CALLER", 0));
  n.writeList(Filled({}));
  EXPECT_EQ(RenamedInto(n.t.dir, [&] { UpdateTopTen(n.t.door, 500); }), order);
  EXPECT_EQ(RenamedInto(n.t.dir, [&] { AddWinPoints(n.t.door, MatchArgs{}); }), order);
  EXPECT_EQ(n.entries(), Filled({{500, "Joe Caller"}}));
}

// The base runs to the first dot. SCORES12 is cut to SCORES1 before the G, which keeps it within
// DOS's eight characters. TOPTENLIST, which has no dot, is cut to seven characters as well and
// gives TOPTENLG.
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

// Neither a missing nor a damaged list is an error here; both give the name an unused place has.
// The update then rebuilds the damaged one, and its first entry is returned.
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
// The first number is the colour on the sysop's screen, the second the sequence for the caller
// without its escape character. The PC and ANSI number colours differently: red is 31 in ANSI and
// 4 on the PC, and bright adds 8, so "1;31" goes with 12.
const std::pair<int, std::string> kShownColours[14] = {
    {15, "[1;37;40m"}, {10, "[1;32;40m"}, {14, "[1;33;40m"}, {12, "[1;31;40m"}, {11, "[1;36;40m"},
    {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"},
    {11, "[1;36;40m"}, {11, "[1;36;40m"}, {11, "[1;36;40m"}, {14, "[1;33;40m"},
};

// Copies finished files in rather than calling UpdateTopTen, so a fault in writing the list cannot
// make the tests of showing it fail.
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
    // The colour is read at the first visible character. Columns count from 1, hence the + 1; a
    // line of nothing but blanks would give column 0, so the bulletin must not have one.
    const int col = static_cast<int>(kShownLines[i].find_first_not_of(' ')) + 1;
    EXPECT_EQ(n.t.screen.cell(row, col).fg, fg) << "row " << row;
    // For row 3 this is ESC[3;1f, the colour's sequence, the line and CR LF. It is looked for as
    // one piece, so the position, colour and text must directly follow each other.
    const std::string line =
        E + "[" + std::to_string(row) + ";1f" + E + sequence + kShownLines[i] + "\r\n";
    EXPECT_NE(sent.find(line), std::string::npos) << "row " << row;
  }
}

TEST(ShowTopTen, WithoutTheQuestionShowsTheBulletinAtOnce) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  // Answers the pause at the end of the list; without the question, nothing else is read.
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  const std::string sent = n.t.sent();
  EXPECT_EQ(sent.find("Would you like"), std::string::npos);
  ExpectBulletinShown(n, sent);
  EXPECT_NE(sent.find("Press <"), std::string::npos);  // then waits for Enter
}

TEST(ShowTopTen, AsksFirstWhenToldTo) {
  const std::string question = "                Would you like to see the Top Ten List? [Y/n] > ";
  // Each answer ends with Enter, then the Enter of the list's pause.
  for (const std::string answer : {"y\r", "\r", "-\r"}) {
    Node n("Joe Caller");
    InstallFreshWin(n);
    // An empty answer and a dash both count as yes. These answers need their own Enter, so two are
    // queued when the pause is included, whereas n or N below is taken at once without one.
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
    // The refusal is echoed as it was typed, in its own case, and the list's heading is never
    // sent.
    EXPECT_EQ(n.t.row(11), question + answer);
    EXPECT_EQ(n.t.sent().find("Top Ten Scores"), std::string::npos);
  }
}

TEST(ShowTopTen, ADamagedListIsDeletedWithAnApology) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  // Both bulletins are still in order, so the apology below comes from the list alone.
  n.t.writeFile("RGM31.BUL", "RGM31\r\n");
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  EXPECT_FALSE(fs::exists(n.t.dir / "RGM31.BUL"));
  EXPECT_EQ(n.t.row(3), std::string(20, ' ') + "Sorry, couldn't find the Top Ten List!");
  // Column 21 is where the text begins after its 20 blanks.
  EXPECT_EQ(n.t.screen.cell(3, 21).fg, 12);
  const std::string sent = n.t.sent();
  // The caller's copy starts at column 21 instead of sending the blanks, and ends with a bell,
  // which does not appear in the sysop's row.
  EXPECT_NE(sent.find(E + "[3;21f" + E + "[1;31;40mSorry, couldn't find the Top Ten List!\x07\r\n"),
            std::string::npos);
  EXPECT_EQ(sent.find("Top Ten Scores"), std::string::npos);
}

TEST(ShowTopTen, ADamagedListAnotherNodeRebuildsMeanwhileIsKept) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  n.t.writeFile("RGM31.BUL", "RGM31\r\n");
  // Another node holds the damaged list's lock: it is rebuilding it.
  HeldLock list(n.t.dir / "RGM31.BUL");
  n.t.line.receive("\r");
  int failure = 0;
  std::thread show([&] {
    LockWaitHook hook(list.wait());
    try {
      ShowTopTen(n.t.door, false);
    } catch (const DoorFailure& f) {
      failure = f.code;
    }
  });
  // By now the other thread has met the damaged list and waits for its lock to delete it. The
  // rebuild has to come after this point, or that thread would simply find a good list.
  list.waiting();
  Node other("Ann");
  other.t.door.workDir = n.t.dir;
  UpdateTopTen(other.t.door, 500);
  // Taken before the release, so that the later comparison shows whether the waiting node looked
  // at the list again before deleting. Acting on what it saw before the wait would have lost Ann's
  // win.
  const std::string rebuilt = n.file("RGM31.BUL");
  list.release();
  show.join();
  EXPECT_EQ(failure, 0);
  ASSERT_TRUE(fs::exists(n.t.dir / "RGM31.BUL"));
  EXPECT_EQ(n.file("RGM31.BUL"), rebuilt);
  EXPECT_EQ(n.entries(), Filled({{500, "Ann"}}));
}

TEST(ShowTopTen, AMissingBulletinGetsTheApology) {
  Node n("Joe Caller");
  InstallFreshWin(n);
  fs::remove(n.t.dir / "RGM31.BLT");
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  EXPECT_EQ(n.t.row(3), std::string(20, ' ') + "Sorry, couldn't find the Top Ten List!");
  // A missing bulletin does not make the list a damaged one: it is left as it was, with its
  // scores.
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
  struct Case {
    std::string nameLine;
    std::string file;  // where the bulletin is, from the game's directory
  };
  // The lookup has to agree with where updates write, including their fallback. For
  // C:\BBS\GEN\SCORES.BLT with no such folder, that is SCORES.BLT in the game directory; for a
  // missing folder alone, the usual name.
  const Case cases[] = {
      {"Scores.blt", "SCORES.BLT"},
      {"sub", "sub/RGM31.BLT"},  // a folder: the usual name in it
      {"SUB\\", "sub/RGM31.BLT"},
      // A folder that is not there: where the updates write them instead.
      {"C:\\BBS\\GEN\\RGM31.BLT", "RGM31.BLT"},
      {"C:\\BBS\\GEN\\SCORES.BLT", "SCORES.BLT"},
      {"nowhere/", "RGM31.BLT"},
  };
  for (const auto& c : cases) {
    Node n("Joe Caller");
    fs::create_directory(n.t.dir / "sub");
    n.writeList(Filled({}), c.nameLine);
    // Only the plain bulletin is written, yet the colours are expected all the same: they are
    // added line by line while showing, not taken from the ANSI file.
    n.t.writeFile(c.file, Fixture("fresh-win/expected-RGM31.BLT"));
    n.t.line.receive("\r");
    ShowTopTen(n.t.door, false);
    // Names the case in failures reported inside ExpectBulletinShown, which knows only the row.
    SCOPED_TRACE(c.nameLine);
    ExpectBulletinShown(n, n.t.sent());
  }
}

TEST(ShowTopTen, APlainCallerGetsTheLinesWithoutSequences) {
  Node n("Joe Caller", Caller::Plain);
  InstallFreshWin(n);
  n.t.line.receive("\r");
  ShowTopTen(n.t.door, false);
  std::string expected = "\x0c\x0c";  // the screen cleared, then cleared for the list
  for (const auto& line : kShownLines) expected += line + "\r\n";
  // Only the beginning is compared, because the prompt of the pause follows the list. Any escape
  // sequence among the 14 lines would break the match.
  EXPECT_EQ(n.t.sent().substr(0, expected.size()), expected);
}

}  // namespace
