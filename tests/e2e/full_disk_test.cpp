// Writes that fail: the door run with a file-size limit, so that a write
// fails as on a full disk, at each write of a visit in turn; and with the
// game directory or the node directory (the drop file's) read-only. The
// write that fails leaves its old file whole, the error trap tells the sysop
// (on stderr when there is no console), the door ends with status 1, and
// nothing else changes but what the visit stored before.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

const fs::path kFixtures = fs::path(RINGMARCH_FIXTURES) / "visit";

std::string Fixture(const std::string& name) {
  std::ifstream in(kFixtures / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An old line of the error log, as long as the trap's.
constexpr const char* kOldErrorLine =
    "Hatchwork: ERROR #  53  in Line 0  ON 01-02-1994 AT 10:11:12\r\n";
constexpr const char* kOldLogLine =
    "\"IRON MIKE\",\"defeated\",\"SLOW SAM\",\"01-02-1994\",\"10:11:12\","
    "\"      by as score of \",2010,\" to \",340\r\n";

// The directory the BBS keeps the node's drop file in, beside the game's.
fs::path NodeDir(const Visit& visit) {
  return visit.dir().parent_path() / "bbs";
}

// Every file of both directories, by name ("bbs/" in front for the node's).
std::map<std::string, std::string> FilesOf(const Visit& visit) {
  std::map<std::string, std::string> files;
  for (const auto& [dir, prefix] :
       {std::pair{visit.dir(), std::string()}, std::pair{NodeDir(visit), std::string("bbs/")}})
    for (const auto& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files[prefix + e.path().filename().string()] = bytes.str();
    }
  return files;
}

std::string Roster(std::initializer_list<std::string> records) {
  std::string bytes;
  for (const auto& r : records) bytes += r;
  return bytes;
}

const std::string kIronMike =
    PlayerRecordBytes("IRON MIKE", "6'4''", "41", "THE HAMMER", 240, 3100);
const std::string kSlowSam = PlayerRecordBytes("SLOW SAM", "5'9''", "52", "THE SNAIL", 210, 500);
// The caller as an earlier version stored him, in small letters: a win
// writes his record back in capitals, from its first byte.
const std::string kJoeSmall = PlayerRecordBytes("joe tester", "5'11''", "30", "crusher", 225, 0);
const std::string kJoeContender =
    PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 2600);
const std::string kChampion = TitleRecordBytes("IRON MIKE", 1, "Come and take the belt!");

void NoFiles(Visit&) {}

void ListFixtures(Visit& visit) {
  for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    visit.writeFile(name, Fixture(name));
}

// A title contender and the champion he meets.
void TitleFixtures(Visit& visit) {
  ListFixtures(visit);
  visit.writeFile("Users.dat", Roster({kIronMike, kJoeContender}));
  visit.writeFile("Heavy.dat", kChampion);
}

enum class ReadOnly { None, GameDir, NodeDir };

// What the caller does up to the write that fails (or to the end of the
// visit), on `keys` and `screen` (the sysop's terminal at a console, else
// the caller's); false when a step did not come.
using Play = std::function<bool(Visit&, Terminal& keys, Terminal& screen, bool console)>;

// The write fails before anything is asked.
bool Nothing(Visit&, Terminal&, Terminal&, bool) {
  return true;
}

bool Instructions(Visit& visit, Terminal& keys, Terminal& screen, bool) {
  if (!visit.waitForPrompt(screen, 10, 22, "Would you like instructions? (Y/N) ")) return false;
  keys.send("N");
  return true;
}

// At the title screen the sysop throws the caller out (F8), or a caller
// without a console hangs up: the visit ends with the drop file's write-back.
bool EndAtTheTitle(Visit& visit, Terminal& keys, Terminal& screen, bool console) {
  if (!visit.waitFor("the title screen", [&] { return screen.rowContains(15, "VERSION 3.1"); }))
    return false;
  if (console)
    keys.send("\x1b[19~");  // F8
  else
    keys.hangUp();
  return true;
}

bool EnrolAWrestler(Visit& visit, Terminal& keys, Terminal& screen, bool console) {
  return Instructions(visit, keys, screen, console) && Enrol(visit, keys, screen);
}

bool WinAMatch(Visit& visit, Terminal& keys, Terminal& screen, bool console) {
  return Instructions(visit, keys, screen, console) && PlayUntilTheTrap(visit, keys, screen);
}

// The challenger gives up at once: the title match is decided and logged.
bool GiveUpATitleMatch(Visit& visit, Terminal& keys, Terminal& screen, bool console) {
  if (!Instructions(visit, keys, screen, console)) return false;
  if (!visit.waitFor("the title card", [&] {
        return screen.textAt(5, 35, 3) == "vs." && screen.rowContains(23, "Press <ENTER>");
      }))
    return false;
  keys.send("\r");
  if (!visit.waitFor("the manager question",
                     [&] { return screen.rowContains(11, "Please select your manager: "); }))
    return false;
  keys.send("C");
  if (!visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(screen); })) return false;
  keys.send("22\r");
  return true;
}

// The sysop throws the caller out at the title card.
bool EndAtTheTitleCard(Visit& visit, Terminal& keys, Terminal& screen, bool console) {
  if (!Instructions(visit, keys, screen, console)) return false;
  if (!visit.waitFor("the title card", [&] {
        return screen.textAt(5, 35, 3) == "vs." && screen.rowContains(23, "Press <ENTER>");
      }))
    return false;
  keys.send("\x1b[19~");  // F8
  return true;
}

struct DiskCase {
  const char* name;
  std::function<void(Visit&)> files;  // the game's files before the visit
  std::uint64_t sizeLimit = 0;        // bytes a file may hold; 0: no limit
  ReadOnly readOnly = ReadOnly::None;
  bool console = false;  // a local visit at the console; else a caller on --stdio --no-console
  Play play;
  // The trap's text; nullptr for a visit that ends well.
  const char* error = nullptr;
  // Files the visit stored before the write that failed: they may differ,
  // or be new. The opening screen's look at the ladder makes an empty
  // Heavy.dat where there was none.
  std::set<std::string> stored = {};
  // Whether the trap's line reaches HWKLIB.ERR (it can't when the log
  // itself can't be written).
  bool logged = true;
  // Whether the caller's line gets the trap's message too (his title
  // match decided, he is not left before a line gone quiet).
  bool callerTold = false;
  // What else the row checks of the files afterwards.
  std::function<void(const std::map<std::string, std::string>& after)> check = nullptr;
};

void PrintTo(const DiskCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr const char* kAccessError = "Path/File access error";  // EFBIG
constexpr const char* kPermissionDenied = "Permission denied";

const DiskCase kCases[] = {
    // Each write of a visit, the first one that passes the limit.
    {.name = "TheDropFilesWriteBack",
     .files = ListFixtures,
     .sizeLimit = 200,
     .console = true,
     .play = EndAtTheTitle,
     .error = kAccessError},
    {.name = "TheErrorLogItself",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("HWKLIB.ERR", std::string(kOldErrorLine) + kOldErrorLine + kOldErrorLine);
         },
     .sizeLimit = 200,
     .play = EndAtTheTitle,
     .error = kAccessError,
     .logged = false},
    // The trap's line does not fit either (with its CR LF it is a byte
    // longer than on stderr, which the limit holds too): no error log is
    // made, not even an empty one.
    {.name = "TheErrorLogNotYetMade",
     .files = ListFixtures,
     .sizeLimit = 61,
     .play = EndAtTheTitle,
     .error = kAccessError,
     .logged = false},
    {.name = "TheFirstTopTenList",
     .files = NoFiles,
     .sizeLimit = 512,
     .console = true,
     .play = Nothing,
     .error = kAccessError},
    {.name = "TheOldListConverted",
     .files = [](Visit& v) { v.writeFile("RGM3.BUL", "RGM3.BLT\r\n 1200 ,SLOW SAM\r\n"); },
     .sizeLimit = 100,
     .play = Nothing,
     .error = kAccessError},
    {.name = "AnEnrolment",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("Users.dat", Roster({kIronMike, kSlowSam}));
         },
     .sizeLimit = 150,
     .console = true,
     .play = EnrolAWrestler,
     .error = kAccessError,
     .stored = {"Heavy.dat"}},
    {.name = "TheScoreOfAWin",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("Users.dat", Roster({kIronMike, kSlowSam, kJoeSmall}));
         },
     .sizeLimit = 150,
     .play = WinAMatch,
     .error = kAccessError,
     .stored = {"Heavy.dat"}},
    {.name = "TheTopTenAfterAWin",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("Users.dat", kJoeSmall);
         },
     .sizeLimit = 512,
     .console = true,
     .play = WinAMatch,
     .error = kAccessError,
     .stored = {"Users.dat", "Heavy.dat"},
     .check =
         [](const std::map<std::string, std::string>& after) {
           // The win was stored before the list: the roster has it.
           EXPECT_EQ(after.at("Users.dat"),
                     PlayerRecordBytes("JOE TESTER", "5'11''", "30", "CRUSHER", 225, 500));
         }},
    {.name = "APlaceOnTheTitleLadder",
     .files = TitleFixtures,
     .sizeLimit = 150,
     .play = Instructions,
     .error = kAccessError},
    {.name = "TheTitleMatchsLogLine",
     .files =
         [](Visit& v) {
           TitleFixtures(v);
           v.writeFile("Heavy.log", std::string(kOldLogLine) + kOldLogLine);
         },
     .sizeLimit = 230,
     .console = true,
     .play = GiveUpATitleMatch,
     .error = kAccessError,
     .stored = {"Heavy.dat"},
     .check =
         [](const std::map<std::string, std::string>& after) {
           // Enrolled; the result, whose line failed, changed nothing more.
           EXPECT_EQ(after.at("Heavy.dat"), kChampion + TitleRecordBytes("JOE TESTER", 0, ""));
         }},

    // A champion who gives up his belt: the result's log line or its ladder
    // write fails, and neither the ladder nor the log changes (a ladder
    // whose changes lie on two pages is replaced by a copy, which the limit
    // stops; the log's line, in first, is taken back).
    {.name = "ABeltMoveWhoseLogLineFails",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("Users.dat", Roster({kIronMike, kJoeContender}));
           v.writeFile("Heavy.dat", TitleRecordBytes("IRON MIKE", 0, "I want it back.") +
                                        TitleRecordBytes("JOE TESTER", 1, ""));
           v.writeFile("Heavy.log", std::string(kOldLogLine) + kOldLogLine);
         },
     .sizeLimit = 230,
     .play = GiveUpATitleMatch,
     .error = kAccessError,
     .callerTold = true},
    {.name = "ABeltMoveWhoseLadderWriteFails",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("Users.dat", Roster({kIronMike, kJoeContender}));
           // The champion's record on the ladder's second page, the
           // challenger's on its first.
           std::string ladder = TitleRecordBytes("IRON MIKE", 0, "I want it back.");
           for (int i = 0; i < 44; ++i) ladder += TitleRecordBytes("JOE TESTER", 0, "");
           v.writeFile("Heavy.dat", ladder + TitleRecordBytes("JOE TESTER", 1, ""));
           v.writeFile("Heavy.log", std::string(kOldLogLine) + kOldLogLine);
         },
     .sizeLimit = 1000,
     .play = GiveUpATitleMatch,
     .error = kAccessError,
     .callerTold = true},

    // The game directory read-only: files are neither made nor replaced
    // there, and an existing file the door may write is rewritten in place.
    {.name = "GameDirectoryReadOnlyWithoutAList",
     .files = NoFiles,
     .readOnly = ReadOnly::GameDir,
     .play = Nothing,
     .error = kPermissionDenied,
     .logged = false},
    {.name = "GameDirectoryReadOnlyWithoutALadder",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("HWKLIB.ERR", kOldErrorLine);  // there, so the trap's line lands
         },
     .readOnly = ReadOnly::GameDir,
     .console = true,
     .play = Nothing,
     .error = kPermissionDenied},
    {.name = "GameDirectoryReadOnlyWithoutARoster",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           v.writeFile("Heavy.dat", "");
           v.writeFile("HWKLIB.ERR", kOldErrorLine);
         },
     .readOnly = ReadOnly::GameDir,
     .console = true,
     .play = Instructions,
     .error = kPermissionDenied},
    {.name = "GameDirectoryReadOnlyItsFilesRewrittenInPlace",
     .files = TitleFixtures,
     .readOnly = ReadOnly::GameDir,
     .console = true,
     .play = EndAtTheTitleCard,
     .stored = {"Heavy.dat", "bbs/DOOR.SYS"},
     .check =
         [](const std::map<std::string, std::string>& after) {
           EXPECT_EQ(after.at("Heavy.dat"), kChampion + TitleRecordBytes("JOE TESTER", 0, ""));
         }},

    // The node directory read-only: the drop file is written back in place
    // when the door may write it, and left whole when it may not.
    {.name = "NodeDirectoryReadOnlyTheDropFileWritable",
     .files = ListFixtures,
     .readOnly = ReadOnly::NodeDir,
     .console = true,
     .play = EndAtTheTitle,
     .stored = {"bbs/DOOR.SYS"}},
    {.name = "NodeDirectoryReadOnlyTheDropFileToo",
     .files =
         [](Visit& v) {
           ListFixtures(v);
           ::chmod((NodeDir(v) / "DOOR.SYS").c_str(), 0444);
         },
     .readOnly = ReadOnly::NodeDir,
     .play = EndAtTheTitle,
     .error = kPermissionDenied},
};

class FailingWrite : public testing::TestWithParam<DiskCase> {};

// The trap on the sysop's screen: the ERROR! screen's wait (when there is
// one) and the message's are cut short with a key, as the sysop may.
bool TrapShown(Visit& visit, const std::string& text) {
  Terminal& screen = visit.sysop();
  bool errorScreenSkipped = false;
  if (!visit.waitFor("the error trap's \"" + text + "\"", [&] {
        if (!errorScreenSkipped && screen.textAt(8, 15, 6) == "ERROR!") {
          screen.send(" ");
          errorScreenSkipped = true;
        }
        return screen.findRow(text + "  Aborting.......") != 0;
      }))
    return false;
  EXPECT_EQ(screen.colours(screen.findRow(text + "  Aborting......."), 1).fg, 12) << screen.dump();
  screen.send(" ");
  return true;
}

// The trap's line: "Hatchwork: ERROR # " code " in Line 0 ON " date " AT " time.
std::regex TrapLine(const char* error) {
  const std::string code = std::string(error) == kPermissionDenied ? "70" : "75";
  return std::regex("Hatchwork: ERROR #  " + code + "  in Line 0  ON \\d\\d-\\d\\d-\\d{4} AT " +
                    "\\d\\d:\\d\\d:\\d\\d");
}

TEST_P(FailingWrite, LeavesTheOldFileWholeTellsTheSysopAndEndsWithStatus1) {
  const DiskCase& c = GetParam();
  Visit visit;
  const fs::path nodeDir = NodeDir(visit);
  fs::create_directory(nodeDir);
  {
    const std::vector<std::string> lines =
        DoorSysLines(c.console ? "COM0:" : "COM1:", c.console ? "0" : "38400");
    std::ofstream out(nodeDir / "DOOR.SYS", std::ios::binary);
    for (const auto& l : lines) out << l << "\r\n";
  }
  visit.writeFile(kConfigName,
                  (nodeDir / "DOOR.SYS").string() + "\r\n" + kBbsName + "\r\nSam\r\nSysop\r\n");
  c.files(visit);
  // A read-only directory does not keep root out: from root the door runs
  // as nobody, as a BBS's own user would.
  if (c.readOnly != ReadOnly::None && ::geteuid() == 0) {
    ASSERT_TRUE(visit.runAsNobodyIfRoot()) << "no user nobody to run the door as";
  }
  const fs::path readOnlyDir = c.readOnly == ReadOnly::GameDir ? visit.dir() : nodeDir;
  // Written again when the test ends, so that the rig can remove it.
  struct Writable {
    fs::path dir;
    ~Writable() {
      if (!dir.empty()) ::chmod(dir.c_str(), 0755);
    }
  } writable;
  if (c.readOnly != ReadOnly::None) {
    ASSERT_EQ(::chmod(readOnlyDir.c_str(), 0555), 0);
    writable.dir = readOnlyDir;
  }
  const auto before = FilesOf(visit);
  if (c.sizeLimit > 0) visit.limitFileSize(c.sizeLimit);

  if (c.console)
    visit.startLocal();
  else
    visit.startStdioSocket();
  Terminal& keys = c.console ? visit.sysop() : visit.caller();
  ASSERT_TRUE(c.play(visit, keys, keys, c.console));
  if (c.error && c.console) {
    ASSERT_TRUE(TrapShown(visit, c.error));
  }
  if (c.callerTold) {
    const std::string told = std::string(c.error) + "  Aborting.......";
    EXPECT_TRUE(visit.waitFor("the trap's message on the caller's line", [&] {
      return visit.caller().findRow(told) != 0;
    })) << visit.caller().dump();
  }
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), c.error ? 1 : 0);

  const auto after = FilesOf(visit);
  for (const auto& [name, bytes] : before) {
    if (c.stored.contains(name) || name == "HWKLIB.ERR") continue;
    ASSERT_TRUE(after.contains(name)) << name;
    EXPECT_EQ(after.at(name), bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : after)
    EXPECT_TRUE(before.contains(name) || c.stored.contains(name) || name == "HWKLIB.ERR")
        << name << " was made";

  // The error log: one more line when the trap could write it, else as it was.
  const std::string logBefore = before.contains("HWKLIB.ERR") ? before.at("HWKLIB.ERR") : "";
  const std::string logAfter = after.contains("HWKLIB.ERR") ? after.at("HWKLIB.ERR") : "";
  if (c.error && c.logged) {
    ASSERT_EQ(logAfter.substr(0, logBefore.size()), logBefore);
    const auto added = CrLfLines(logAfter.substr(logBefore.size()));
    ASSERT_EQ(added.size(), 1u) << logAfter;
    EXPECT_TRUE(std::regex_match(added[0], TrapLine(c.error))) << added[0];
    if (!c.console) {
      EXPECT_EQ(visit.errorOutput(), added[0] + "\n");
    }
  } else {
    EXPECT_EQ(logAfter, logBefore);
    EXPECT_EQ(after.contains("HWKLIB.ERR"), before.contains("HWKLIB.ERR"));
    if (c.error && !c.console) {
      std::string err = visit.errorOutput();
      ASSERT_TRUE(err.ends_with("\n")) << err;
      err.pop_back();
      EXPECT_TRUE(std::regex_match(err, TrapLine(c.error))) << err;
    }
  }
  if (!c.error) {
    // Written back: the same 52 lines with the caller's time left.
    EXPECT_NE(after.at("bbs/DOOR.SYS"), before.at("bbs/DOOR.SYS"));
    EXPECT_EQ(CrLfLines(after.at("bbs/DOOR.SYS")).size(), 52u);
  }
  if (c.check) c.check(after);
}

INSTANTIATE_TEST_SUITE_P(Each, FailingWrite, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DiskCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
