// The door killed at random moments of visits that write every one of the
// game's files and the drop file: SIGKILL, or SIGTERM and SIGKILL 0-30 ms
// after it. Three scripted visits (a new caller who enrols, wins and logs
// off; a challenger who comes to the title ladder, gives up and leaves a
// comment; a champion who gives up his belt) pass writes at known moments,
// the points: the door's start, each answer or hold the door writes after,
// the log-off. A reference run of each visit, killed nowhere, snapshots
// every file at the quiet screens before and after each point and measures
// how long the door takes from the point's input to the screen after its
// write; each trial repeats a visit up to one point and kills the door a
// random delay after the point's input, within that span and half as long
// again. After a kill at the new caller's win, another caller's win mends
// the top ten: every score of the roster is on it.
//
// Whole, after a kill at point k: each file (the drop file, Users.dat,
// RGM31.BUL, RGM31.BLT, RGM31G.BLT, Heavy.dat, Heavy.log, HWKLIB.ERR) is
// byte for byte the reference's before point k or its after point k, or
// absent where the reference's is; the date and time the door writes into a
// file do not count. After a SIGTERM the drop file may also be the one the
// reference wrote back at its end. So every record file is whole records of
// the ones written, no record is torn, no file is cut short or left empty,
// and nothing but the door's own temporary files appears beside them.
//
// The randomness comes from a printed seed; KILL_SEED=<seed> replays it. A
// few dozen trials run in make test, hundreds with STRESS=1.
#include <signal.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::array<const char*, 8> kTrackedFiles = {
    "DOOR.SYS",   "Users.dat", "RGM31.BUL", "RGM31.BLT",
    "RGM31G.BLT", "Heavy.dat", "Heavy.log", "HWKLIB.ERR",
};

// Every tracked file: its bytes, or nullopt when it is not there.
using Files = std::map<std::string, std::optional<std::string>>;

Files Snapshot(const Visit& visit) {
  Files files;
  for (const char* name : kTrackedFiles)
    files[name] =
        fs::exists(visit.dir() / name) ? std::optional(visit.readFile(name)) : std::nullopt;
  return files;
}

// The file with what the door writes of the time it runs at blanked out:
// the bulletins' "Last updated" date and time, the title log's date and
// time, and the drop file's minutes left (line 19).
std::string Timeless(const std::string& name, const std::string& bytes) {
  if (name == "RGM31.BLT" || name == "RGM31G.BLT") {
    static const std::regex updated(R"(\d\d-\d\d-\d{4} at \d\d:\d\d)");
    return std::regex_replace(bytes, updated, "mm-dd-yyyy at hh:mm");
  }
  if (name == "Heavy.log") {
    static const std::regex when(R"("\d\d-\d\d-\d{4}","\d\d:\d\d:\d\d")");
    return std::regex_replace(bytes, when, "\"mm-dd-yyyy\",\"hh:mm:ss\"");
  }
  if (name == "DOOR.SYS") {
    std::size_t at = 0;
    for (int line = 1; line < 19 && at != std::string::npos; ++line) {
      at = bytes.find("\r\n", at);
      if (at != std::string::npos) at += 2;
    }
    const std::size_t end = at == std::string::npos ? at : bytes.find("\r\n", at);
    if (end == std::string::npos) return bytes;
    return bytes.substr(0, at) + "#" + bytes.substr(end);
  }
  return bytes;
}

bool SameFile(const std::string& name, const std::optional<std::string>& a,
              const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return Timeless(name, *a) == Timeless(name, *b);
}

std::string Describe(const std::optional<std::string>& bytes) {
  return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("absent");
}

// Where a script stands: the hooks it calls at each point of its visit.
class Moments {
 public:
  virtual ~Moments() = default;
  // At the quiet screen before point k's input (or the door's start).
  virtual void before(int point) = 0;
  // Right after that input; `done` holds once the write it starts is over
  // and the next screen is on its way. False: the script ends here.
  virtual bool sent(int point, const std::function<bool()>& done) = 0;
  // At the next quiet screen.
  virtual void after(int point) = 0;
};

// A script plays one visit in `visit`, prepared by `prepare`; it returns
// false when the visit went wrong (the rig has reported it), true when it
// ended or was ended by sent().
struct Script {
  const char* name;
  std::vector<const char*> points;  // what each point writes
  void (*prepare)(Visit& visit);
  bool (*play)(Visit& visit, Moments& moments);
};

// ---- The visits ------------------------------------------------------------

constexpr const char* kChampionComment = "Come and take the belt, if you dare!";
constexpr const char* kOldLogLine =
    "\"IRON MIKE\",\"defeated\",\"SLOW SAM\",\"01-02-1994\",\"10:11:12\","
    "\"      by as score of \",2010,\" to \",340\r\n";

// One DOOR.SYS for every run, so that the reference and the trials start
// from the same bytes.
const std::vector<std::string>& DropFileLines() {
  static const std::vector<std::string> lines = DoorSysLines("COM1:", "38400");
  return lines;
}

void PrepareNode(Visit& visit) {
  visit.writeConfig();
  visit.writeDoorSys(DropFileLines());
}

void PrepareTitleLevel(Visit& visit, bool callerIsChampion) {
  PrepareNode(visit);
  visit.writeFile("Users.dat",
                  PlayerRecordBytes("IRON MIKE", "6'4''", "41", "THE HAMMER", 240, 3100) +
                      PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 2600));
  std::string list = "RGM31.BLT\r\n 3100 ,Iron Mike\r\n 2600 ,Joe Tester\r\n";
  for (int i = 0; i < 8; ++i) list += " 0 ,NO NAME\r\n";
  visit.writeFile("RGM31.BUL", list);
  visit.writeFile("Heavy.dat", callerIsChampion
                                   ? TitleRecordBytes("JOE TESTER", 1, "") +
                                         TitleRecordBytes("IRON MIKE", 0, kChampionComment)
                                   : TitleRecordBytes("IRON MIKE", 1, kChampionComment));
  visit.writeFile("Heavy.log", kOldLogLine);
}

bool AtInstructions(Visit& visit) {
  return visit.waitForPrompt(visit.caller(), 10, 22, "Would you like instructions? (Y/N) ");
}

bool LogOff(Visit& visit, Moments& m, int point, const char* answer) {
  Terminal& t = visit.caller();
  if (!visit.waitForPrompt(t, 12, 23, "Would you like to log off (y/n)? ")) return false;
  m.before(point);
  t.send(answer);
  if (!m.sent(point, [&] { return !visit.process().running(); })) return true;
  if (!visit.waitForExit()) return false;
  m.after(point);
  return true;
}

int ScoreShown(const Terminal& t) {
  return std::atoi(t.textAt(23, 46, 8).c_str());
}

// A new caller in an empty game directory: the top ten made at the start,
// his wrestler enrolled, a win stored, the drop file written back.
bool PlayNewCaller(Visit& visit, Moments& m) {
  m.before(0);
  visit.startOnPort();
  Terminal& t = visit.caller();
  if (!m.sent(0, [&] { return t.raw().find("\x1b[6n") != std::string::npos; })) return true;
  if (!AtInstructions(visit)) return false;
  m.after(0);
  t.send("N");
  if (!visit.waitForPrompt(t, 12, 21, "What's your height (Example 5'11'')? ")) return false;
  t.send("5'11''\r");
  if (!visit.waitForPrompt(t, 13, 31, "What's your age? ")) return false;
  t.send("30");
  if (!visit.waitForPrompt(t, 14, 28, "What's your sex? (M/F) ")) return false;
  t.send("M");
  if (!visit.waitForPrompt(t, 15, 21, "What do you call yourself, Tough Guy? ")) return false;
  t.send("The Crusher");
  if (!visit.waitFor("the alias typed", [&] { return t.rowContains(15, "The Crusher"); }))
    return false;
  m.before(1);
  t.send("\r");
  if (!m.sent(1, [&] { return !t.rowContains(15, "Tough Guy"); })) return true;
  const auto order = OpenComputerMatch(visit, t, t);
  if (!order) return false;
  m.after(1);

  // The turns; one that may reach 2000 is the point where the win is stored.
  m.before(2);
  bool won = false;
  for (int hold : *order) {
    for (int use = 0; use < kUsesThatWork && !won; ++use) {
      if (ScoreShown(t) + 150 < 2000) {
        if (!NameHold(visit, t, t, hold)) return false;
      } else {
        const std::string digits = std::to_string(hold);
        t.send(digits);
        if (!visit.waitFor("the echo of hold " + digits, [&] {
              return t.textAt(17, 31, static_cast<int>(digits.size())) == digits;
            }))
          return false;
        t.send("\r");
        if (!m.sent(2, [&] { return AtHoldPrompt(t) || AtWinScreen(t); })) return true;
        if (!visit.waitFor("the turn of hold " + digits,
                           [&] { return AtHoldPrompt(t) || AtWinScreen(t); }))
          return false;
      }
      won = AtWinScreen(t) || !AtHoldPrompt(t);
    }
  }
  if (!won || !visit.waitFor("the win screen", [&] { return AtWinScreen(t); })) return false;
  if (!visit.waitFor("the top ten", [&] { return t.rowContains(23, "Press <ENTER> to Continue"); }))
    return false;
  m.after(2);
  t.send("\r");
  return LogOff(visit, m, 3, "Y");
}

// From the title card to the Hold prompt, with a manager hired.
bool OpenTitleMatch(Visit& visit) {
  Terminal& t = visit.caller();
  t.send("\r");
  if (!visit.waitFor("the manager question", [&] {
        return t.textAt(11, 26, 28) == "Please select your manager: " && t.cursorRow() == 12;
      }))
    return false;
  t.send("M");
  return visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(t); });
}

bool AtTitleCard(const Terminal& t) {
  return t.textAt(5, 35, 3) == "vs." && t.rowContains(23, "Press <ENTER> to Continue");
}

// The title log asked for and paged through to the log-off question.
bool ReadTitleLog(Visit& visit, const char* which) {
  Terminal& t = visit.caller();
  if (!visit.waitForPrompt(t, 8, 8,
                           "Do you wish to see the (E)ntire log or just (T)oday's activity? "))
    return false;
  std::size_t from = t.raw().size();
  t.send(which);
  for (;;) {
    bool page = false;
    if (!visit.waitFor("a page of the title log or the log-off question", [&] {
          page = t.raw().find("to Continue", from) != std::string::npos &&
                 t.rowContains(23, "Press <ENTER> to Continue");
          return page || t.textAt(12, 23, 33) == "Would you like to log off (y/n)? ";
        }))
      return false;
    if (!page) return true;
    from = t.raw().size();
    t.send("\r");
  }
}

// A challenger new to the ladder: enrolled on it, his surrender logged, his
// comment stored, the drop file written back.
bool PlayChallenger(Visit& visit, Moments& m) {
  visit.startOnPort();
  Terminal& t = visit.caller();
  if (!AtInstructions(visit)) return false;
  m.before(0);
  t.send("N");
  if (!m.sent(0, [&] { return AtTitleCard(t); })) return true;
  if (!visit.waitFor("the title card", [&] { return AtTitleCard(t); })) return false;
  m.after(0);
  if (!OpenTitleMatch(visit)) return false;
  m.before(1);
  t.send("22\r");
  if (!m.sent(1, [&] { return AtLoseScreen(t); })) return true;
  if (!visit.waitForPrompt(t, 8, 13, "Leave a one-line comment to your next opponent (Y/N)? "))
    return false;
  m.after(1);
  t.send("Y");
  if (!visit.waitForPrompt(t, 9, 5, "Comment--> ")) return false;
  t.send("I will be back for that belt!");
  if (!visit.waitFor("the comment typed", [&] { return t.rowContains(9, "that belt!"); }))
    return false;
  m.before(2);
  t.send("\r");
  const auto logQuestion = [&] { return t.rowContains(8, "(E)ntire log"); };
  if (!m.sent(2, logQuestion)) return true;
  if (!visit.waitFor("the log question", logQuestion)) return false;
  m.after(2);
  if (!ReadTitleLog(visit, "E")) return false;
  return LogOff(visit, m, 3, "Y");
}

// The champion gives up: the belt passes to his challenger, the log gains a
// line, the drop file is written back.
bool PlayChampion(Visit& visit, Moments& m) {
  visit.startOnPort();
  Terminal& t = visit.caller();
  if (!AtInstructions(visit)) return false;
  t.send("N");
  if (!visit.waitFor("the title card", [&] { return AtTitleCard(t); })) return false;
  if (!OpenTitleMatch(visit)) return false;
  m.before(0);
  t.send("22\r");
  if (!m.sent(0, [&] { return AtLoseScreen(t); })) return true;
  if (!visit.waitForPrompt(t, 8, 13, "Leave a one-line comment to your next opponent (Y/N)? "))
    return false;
  m.after(0);
  t.send("N");
  if (!ReadTitleLog(visit, "T")) return false;
  return LogOff(visit, m, 1, "N");
}

const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"new caller",
       {"the top ten made at the start", "Users.dat: the new wrestler",
        "Users.dat and the top ten: the win", "the drop file written back"},
       [](Visit& v) { PrepareNode(v); },
       PlayNewCaller},
      {"challenger",
       {"Heavy.dat: on the ladder", "Heavy.log: the match", "Heavy.dat: the comment",
        "the drop file written back"},
       [](Visit& v) { PrepareTitleLevel(v, false); },
       PlayChallenger},
      {"champion",
       {"Heavy.dat and Heavy.log: the belt passed on", "the drop file written back"},
       [](Visit& v) { PrepareTitleLevel(v, true); },
       PlayChampion},
  };
  return scripts;
}

// ---- The reference run and the trials ---------------------------------------

// What the reference run of a script saw at each point.
struct Reference {
  std::vector<Files> before, after;
  std::vector<Clock::duration> span;
  bool complete = false;
};

class Recording : public Moments {
 public:
  Recording(Visit& visit, std::size_t points) : visit_(visit) {
    reference.before.resize(points);
    reference.after.resize(points);
    reference.span.resize(points, Clock::duration::zero());
  }
  void before(int point) override { reference.before[point] = Snapshot(visit_); }
  bool sent(int point, const std::function<bool()>& done) override {
    const auto start = Clock::now();
    if (!visit_.waitFor("the end of point " + std::to_string(point), done)) return false;
    // A point that comes again (a turn that may win) counts its longest.
    reference.span[point] = std::max(reference.span[point], Clock::now() - start);
    return true;
  }
  void after(int point) override { reference.after[point] = Snapshot(visit_); }
  Reference reference;

 private:
  Visit& visit_;
};

struct Trial {
  std::size_t script = 0;
  int point = 0;
  bool term = false;  // SIGTERM first
  Clock::duration delay{};
  std::chrono::milliseconds termToKill{};
};

std::string DescribeTrial(const Trial& trial) {
  std::ostringstream out;
  out << Scripts()[trial.script].name << ", point " << trial.point << " ("
      << Scripts()[trial.script].points[trial.point] << "), "
      << (trial.term ? "SIGTERM, SIGKILL " + std::to_string(trial.termToKill.count()) + " ms later"
                     : std::string("SIGKILL"))
      << " " << std::chrono::duration_cast<std::chrono::microseconds>(trial.delay).count()
      << " us after its input";
  return out.str();
}

// Plays up to the trial's point and kills the door there.
class Killing : public Moments {
 public:
  Killing(Visit& visit, const Trial& trial) : visit_(visit), trial_(trial) {}
  void before(int) override {}
  void after(int) override {}
  bool sent(int point, const std::function<bool()>&) override {
    if (point != trial_.point) return true;
    pumpFor(trial_.delay);
    const int pid = visit_.process().pid();
    if (trial_.term) {
      ::kill(pid, SIGTERM);
      pumpFor(trial_.termToKill);
    }
    visit_.kill();  // SIGKILL, unless it has ended; reaped either way
    killed = true;
    return false;
  }
  bool killed = false;

 private:
  void pumpFor(Clock::duration span) {
    const auto end = Clock::now() + span;
    std::vector<Terminal*> line{&visit_.caller()};
    for (auto left = end - Clock::now(); left > Clock::duration::zero(); left = end - Clock::now())
      Terminal::PumpAll(line, std::chrono::duration_cast<std::chrono::milliseconds>(left));
  }
  Visit& visit_;
  const Trial& trial_;
};

// How a trial left the files its point writes.
enum class Found { Before, After, Between };

struct Tally {
  std::mutex mutex;
  std::map<std::pair<std::size_t, int>, std::array<int, 3>> counts;
  int mended = 0;  // ladders the next visit brought into line with the log
};

std::uint64_t KillSeed() {
  if (const char* seed = std::getenv("KILL_SEED")) return std::strtoull(seed, nullptr, 10);
  return std::random_device{}();
}

// Every file as the reference had it before the point or after it.
Found CheckFiles(const Visit& visit, const Trial& trial, const Reference& ref,
                 const std::string& context) {
  const Files now = Snapshot(visit);
  const Files& before = ref.before[trial.point];
  const Files& after = ref.after[trial.point];
  bool anyChanged = false, allBefore = true, allAfter = true;
  for (const char* name : kTrackedFiles) {
    const auto& file = now.at(name);
    const bool asBefore = SameFile(name, file, before.at(name));
    const bool asAfter = SameFile(name, file, after.at(name));
    const bool writtenBack = trial.term && std::string(name) == "DOOR.SYS" &&
                             SameFile(name, file, ref.after.back().at(name));
    EXPECT_TRUE(asBefore || asAfter || writtenBack)
        << name << " is " << Describe(file) << ", before the point " << Describe(before.at(name))
        << ", after it " << Describe(after.at(name)) << "\n"
        << context << (file ? "\nits bytes:\n" + *file : std::string());
    if (SameFile(name, before.at(name), after.at(name))) continue;
    anyChanged = true;
    allBefore = allBefore && asBefore;
    allAfter = allAfter && asAfter;
  }
  // Nothing else: only the door's own temporary files may be left over.
  static const std::regex temporary(R"(^\..+\.[0-9]+\.[0-9]+\.tmp$)");
  for (const auto& entry : fs::directory_iterator(visit.dir())) {
    const std::string name = entry.path().filename().string();
    const bool known = now.contains(name) || name == kConfigName;
    EXPECT_TRUE(known || std::regex_match(name, temporary)) << name << " appeared\n" << context;
  }
  if (!anyChanged || allBefore) return Found::Before;
  return allAfter ? Found::After : Found::Between;
}

// The title ladder and its log agree: a result's log line goes in before
// its ladder write, so the ladder never shows a move the log lacks, and a
// kill between them leaves the line, whose move the next visit makes when
// its opening screen reads the ladder. True when that next visit ran.
bool LadderAgreesWithLog(Visit& visit, const Trial& trial, const Reference& ref,
                         const std::string& context) {
  const Files now = Snapshot(visit);
  const Files& before = ref.before[trial.point];
  const Files& after = ref.after[trial.point];
  const auto as = [&](const char* name, const Files& files) {
    return SameFile(name, now.at(name), files.at(name));
  };
  const auto changes = [&](const char* name) {
    return !SameFile(name, before.at(name), after.at(name));
  };
  if (!changes("Heavy.dat") || !changes("Heavy.log")) return false;
  EXPECT_FALSE(as("Heavy.dat", after) && as("Heavy.log", before))
      << "the belt moved with no log line\n"
      << context;
  if (!as("Heavy.log", after) || as("Heavy.dat", after)) return false;
  Visit next(visit.dir());
  PrepareNode(next);
  next.startOnPort();
  if (!AtInstructions(next)) {
    ADD_FAILURE() << "the next visit did not come to its first question\n" << context;
    return false;
  }
  EXPECT_TRUE(SameFile("Heavy.dat", next.readFile("Heavy.dat"), after.at("Heavy.dat")))
      << "the next visit left the log's last match off the ladder\n"
      << context;
  next.caller().hangUp();
  EXPECT_TRUE(next.waitForExit()) << context;
  return true;
}

// Plays a visit through without a kill.
class Playing : public Moments {
 public:
  explicit Playing(Visit& visit) : visit_(visit) {}
  void before(int) override {}
  void after(int) override {}
  bool sent(int point, const std::function<bool()>& done) override {
    return visit_.waitFor("the end of point " + std::to_string(point), done);
  }

 private:
  Visit& visit_;
};

// The new caller's point that stores his win: Users.dat, then the top ten.
constexpr int kWinPoint = 2;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// After a kill at the win, which can leave the top ten behind the roster,
// the next win of anyone (another caller, new to the game) puts every score
// of the roster on the list as the roster holds it, and in the bulletins.
void ExpectTheNextWinToMendTheList(const Visit& killed, const std::string& context) {
  Visit next(killed.dir());
  next.writeConfig();
  std::vector<std::string> lines = DropFileLines();
  lines[9] = "Ann Other";  // line 10: the caller's name
  next.writeDoorSys(lines);
  Playing playing(next);
  if (!PlayNewCaller(next, playing)) {
    ADD_FAILURE() << "the next caller's visit went wrong\n" << context;
    return;
  }
  const std::string roster = killed.readFile("Users.dat");
  const std::string list = Upper(killed.readFile("RGM31.BUL"));
  const std::string bulletin = Upper(killed.readFile("RGM31.BLT"));
  int scored = 0;
  for (std::size_t at = 0; at + 66 <= roster.size(); at += 66) {
    std::string name = roster.substr(at, 25);
    name.erase(name.find_last_not_of(' ') + 1);
    const int score = static_cast<std::int16_t>(static_cast<unsigned char>(roster[at + 64]) |
                                                static_cast<unsigned char>(roster[at + 65]) << 8);
    if (score <= 0) continue;
    ++scored;
    EXPECT_NE(list.find(" " + std::to_string(score) + " ," + name + "\r\n"), std::string::npos)
        << name << " with " << score << " is not on the list:\n"
        << list << context;
    EXPECT_NE(bulletin.find(". " + name + " "), std::string::npos)
        << name << " is not in the bulletin:\n"
        << bulletin << context;
  }
  EXPECT_GE(scored, 1) << context;  // the next caller's win at least
}

TEST(Kills, EveryFileIsWholeAfterTheDoorIsKilledAtAnyMomentOfAWrite) {
  const std::uint64_t seed = KillSeed();
  std::cout << "kill seed " << seed << " (KILL_SEED=" << seed << " replays it)\n";
  const int trials = StressRun() ? 300 : 30;
  constexpr int kAtOnce = 15;
  const auto& scripts = Scripts();

  // The reference runs, side by side.
  std::vector<Reference> refs(scripts.size());
  {
    std::vector<std::jthread> runs;
    for (std::size_t s = 0; s < scripts.size(); ++s)
      runs.emplace_back([&, s] {
        Visit visit;
        scripts[s].prepare(visit);
        Recording recording(visit, scripts[s].points.size());
        recording.reference.complete = scripts[s].play(visit, recording);
        refs[s] = std::move(recording.reference);
      });
  }
  for (std::size_t s = 0; s < scripts.size(); ++s) {
    ASSERT_TRUE(refs[s].complete) << "the reference visit of the " << scripts[s].name;
    // Every point writes: a kill there can tear something.
    for (std::size_t p = 0; p < scripts[s].points.size(); ++p) {
      bool writes = false;
      for (const char* name : kTrackedFiles)
        writes = writes || !SameFile(name, refs[s].before[p].at(name), refs[s].after[p].at(name));
      EXPECT_TRUE(writes) << scripts[s].name << ", point " << p;
    }
  }
  const Reference& fresh = refs[0];
  EXPECT_EQ(fresh.after[1].at("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
  EXPECT_EQ(fresh.after[2].at("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 500));

  // What a kill between the win's roster write and the list's rename
  // leaves, made on purpose: the kills below land there only now and then.
  {
    Visit split;
    split.writeFile("Users.dat", fresh.after[kWinPoint].at("Users.dat").value_or(""));
    for (const char* name : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
      split.writeFile(name, fresh.before[kWinPoint].at(name).value_or(""));
    ExpectTheNextWinToMendTheList(split, "the win in Users.dat, the top ten from before it");
  }

  // Each (script, point) pair in turn, the delay and the signals drawn.
  std::vector<std::pair<std::size_t, int>> pairs;
  for (std::size_t s = 0; s < scripts.size(); ++s)
    for (int p = 0; p < static_cast<int>(scripts[s].points.size()); ++p) pairs.emplace_back(s, p);
  std::vector<Trial> plan(trials);
  std::mt19937_64 random(seed);
  for (int i = 0; i < trials; ++i) {
    Trial& trial = plan[i];
    std::tie(trial.script, trial.point) = pairs[i % pairs.size()];
    // Up to half as long again as the reference's span, the short delays
    // drawn more often: most writes begin as soon as the input is in.
    const double u = std::uniform_real_distribution<double>(0, 1)(random);
    trial.delay = std::chrono::duration_cast<Clock::duration>(refs[trial.script].span[trial.point] *
                                                              (1.5 * u * u));
    trial.term = random() % 2 == 1;
    trial.termToKill = std::chrono::milliseconds(random() % 31);
  }

  Tally tally;
  std::atomic<int> next{0};
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < kAtOnce; ++w)
      workers.emplace_back([&] {
        for (int i = next++; i < trials; i = next++) {
          const Trial& trial = plan[i];
          const std::string context = "trial " + std::to_string(i) + " of seed " +
                                      std::to_string(seed) + ": " + DescribeTrial(trial);
          Visit visit;
          scripts[trial.script].prepare(visit);
          Killing killing(visit, trial);
          if (!scripts[trial.script].play(visit, killing) || !killing.killed) {
            ADD_FAILURE() << "the visit did not reach its point\n" << context;
            continue;
          }
          const Found found = CheckFiles(visit, trial, refs[trial.script], context);
          const bool mended = LadderAgreesWithLog(visit, trial, refs[trial.script], context);
          if (trial.script == 0 && trial.point == kWinPoint)
            ExpectTheNextWinToMendTheList(visit, context);
          std::lock_guard lock(tally.mutex);
          ++tally.counts[{trial.script, trial.point}][static_cast<int>(found)];
          tally.mended += mended;
        }
      });
  }

  // Where the kills fell, for the record: a point whose kills all came
  // before or all after its write says the delays missed it.
  for (const auto& [pair, count] : tally.counts)
    std::cout << scripts[pair.first].name << ", " << scripts[pair.first].points[pair.second] << " ("
              << std::chrono::duration_cast<std::chrono::microseconds>(
                     refs[pair.first].span[pair.second])
                     .count()
              << " us): " << count[0] << " before, " << count[2] << " in between, " << count[1]
              << " after\n";
  std::cout << tally.mended << " ladders brought into line with the log by the next visit\n";
}

}  // namespace
