// A caller who hangs up at any place the door waits for him or pauses: the
// visit ends within a second (of the virtual clock) with the drop file
// written back, and the shared files hold what the visit had stored up to
// that wait, whole: the step the caller was in is never half stored.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "door/guards.h"
#include "door_fixture.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "session/driver.h"
#include "session/roster.h"
#include "title/ladder.h"

using namespace ringmarch;

namespace {

const std::filesystem::path Fixtures = std::filesystem::path(RINGMARCH_FIXTURES) / "visit";

std::string Fixture(const std::string& name) {
  return ReadFileBytes(Fixtures / name);
}

ino_t InodeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool Shows(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= 23; ++r)
    if (screen.rowText(r).find(text) != std::string::npos) return true;
  return false;
}

const std::string kHold = "Hold:";

struct Answer {
  std::string prompt;
  std::string keys;
};

// The visits a caller makes: each answer typed on his keyboard when its
// prompt shows.
std::vector<Answer> NewCallerWins() {
  std::vector<Answer> a = {{"Would you like instructions?", "y"},
                           {"Press <ENTER> to Continue", "\r"},  // the instructions' page
                           {"What's your height", "5'11''\r"},
                           {"What's your age?", "30"},
                           {"What's your sex?", "m"},
                           {"What do you call yourself", "Iron Mike\r"},
                           {"Press <ENTER> to Continue", "\r"}};  // the card
  // Holds that make 2000 against Hairy Larry when every one works.
  for (const char* hold : {"11", "13", "2"})
    for (int i = 0; i < 14; ++i) a.push_back({"Hold:", std::string(hold) + "\r"});
  a.push_back({"Top Ten Scores", "\r"});
  a.push_back({"Would you like to log off", "n"});
  return a;
}

std::vector<Answer> NewCallerGivesUp() {
  return {{"Would you like instructions?", "n"},
          {"What's your height", "5'11''\r"},
          {"What's your age?", "30"},
          {"What's your sex?", "m"},
          {"What do you call yourself", "Iron Mike\r"},
          {"Press <ENTER> to Continue", "\r"},
          {"Hold:", "22\r"},
          {"Top Ten Scores", "\r"},
          {"Would you like to log off", "n"}};
}

// A contender of 2600 points challenges the champion, gives up, leaves a
// comment and reads the title log.
std::vector<Answer> ChallengerGivesUp() {
  return {{"Would you like instructions?", "n"},
          {"Press <ENTER> to Continue", "\r"},  // the title card
          {"Please select your manager", "c"},
          {"Hold:", "22\r"},
          {"Leave a one-line comment", "y"},
          {"Comment-->", "Back for the belt\r"},
          {"Do you wish to see the (E)ntire log", "e"},
          {"Press <ENTER> to Continue", "\r"},  // the log's page
          {"Would you like to log off", "n"}};
}

std::vector<Answer> OnlyContender() {
  return {{"Would you like instructions?", "n"}, {"Would you like to log off", "n"}};
}

const std::string kOldLogLine =
    "\"IRON MIKE\",\"defeated\",\"SLOW SAM\",\"01-02-1994\",\"10:11:12\","
    "\"      by as score of \",2010,\" to \",340\r\n";
const PlayerRecord kIronMike{"IRON MIKE", "6'4''", "41", "THE HAMMER", 240, 3100};
const PlayerRecord kContender{"JOHN SMITH", "5'11''", "30", "IRON FIST", 225, 2600};
const TitleRecord kChampion{"IRON MIKE", 1, "Come and take the belt!"};

// The caller on COM1 at 19200; every draw 1 of n (holds work, Hairy Larry,
// the first of every set).
struct HungUpVisit : TestDoor {
  explicit HungUpVisit(std::vector<Answer> script) : answers(std::move(script)) {
    door.session = DoorSession{};
    InstallGuards(door);
    std::vector<std::string> l(52, "0");
    l[0] = "COM1:";
    l[1] = "19200";
    l[5] = "Y";
    l[9] = "JOHN SMITH";
    l[18] = "60";
    l[19] = "GR";
    l[25] = "5";
    l[43] = "12:00";
    dropFile = JoinLines(l);
    writeFile("DOOR.SYS", dropFile);
    writeFile("ring.cfg", (dir / "DOOR.SYS").string() + "\r\nTest BBS\r\nSally\r\nSysop\r\n");
    writeFile("PLAYER.HLP", "HOW TO WRESTLE\r\nName a hold at the Hold prompt.\r\n");
    for (int i = 0; i < 200; ++i) random.push(0.0);
    console.onDraw = [this](const Screen& drawn) {
      if (watch) watch(drawn);
      // Holds named for a match already won are not needed.
      while (next < answers.size() && answers[next].prompt == kHold && !Shows(drawn, kHold) &&
             Shows(drawn, "You are soooooo good!"))
        ++next;
      if (next < answers.size() && Shows(drawn, answers[next].prompt))
        line.receive(answers[next++].keys);
    };
  }
  int run() {
    try {
      RunVisit(door, (dir / "ring.cfg").string());
    } catch (const VisitEnd& end) {
      return end.exitCode;
    } catch (const DoorFailure& f) {
      ADD_FAILURE() << "run-time error " << f.code;
    }
    return -1;
  }
  std::string file(const std::string& name) const {
    return FileExists(dir / name) ? ReadFileBytes(dir / name) : "(none)";
  }

  std::vector<Answer> answers;
  std::size_t next = 0;
  std::function<void(const Screen&)> watch;
  std::string dropFile;
};

// ---- What the shared files hold at each wait ------------------------------

// Before the roster is looked at: the fresh list the first visit made, no
// wrestler yet.
void NothingStored(const HungUpVisit& v) {
  EXPECT_EQ(v.file("Users.dat"), "(none)");
  EXPECT_EQ(v.file("RGM31.BUL").find("JOHN SMITH"), std::string::npos) << v.file("RGM31.BUL");
  EXPECT_EQ(ReadTextLines(v.dir / "RGM31.BUL").size(), 11u);
}

// During the questions: the look-up made the roster, empty; the answers are
// stored only once all four are in.
void RosterMadeEmpty(const HungUpVisit& v) {
  EXPECT_EQ(v.file("Users.dat"), "");
}

// From the match on: the whole new record, no points yet.
void Enrolled(const HungUpVisit& v) {
  EXPECT_EQ(v.file("Users.dat"),
            EncodePlayerRecord({"JOHN SMITH", "5'11''", "30", "IRON MIKE", 225, 0}));
  EXPECT_EQ(v.file("RGM31.BUL").find("JOHN SMITH"), std::string::npos) << v.file("RGM31.BUL");
}

// From the win screen on: the win is in the roster, the list and both
// bulletins.
void WinStored(const HungUpVisit& v) {
  for (const char* name : {"Users.dat", "RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
    EXPECT_EQ(v.file(name), Fixture(name)) << name;
}

std::string Contenders(const std::string& comment) {
  return EncodeTitleRecord(kChampion) + EncodeTitleRecord({"JOHN SMITH", 0, comment});
}

// The title match: the challenger is on the ladder from the card on; the
// roster is left alone.
void OnTheLadder(const HungUpVisit& v) {
  EXPECT_EQ(v.file("Heavy.dat"), Contenders(""));
  EXPECT_EQ(v.file("Heavy.log"), kOldLogLine);
  EXPECT_EQ(v.file("Users.dat"), EncodePlayerRecord(kIronMike) + EncodePlayerRecord(kContender));
}

// The decided match is stored before its result shows: the ladder as after
// it (the champion kept his belt) and the log's whole new line.
void TitleMatchLogged(const HungUpVisit& v, const std::string& comment = "") {
  EXPECT_EQ(v.file("Heavy.dat"), Contenders(comment));
  const auto log = SplitLines(v.file("Heavy.log"));
  ASSERT_EQ(log.size(), 2u) << v.file("Heavy.log");
  EXPECT_TRUE(v.file("Heavy.log").ends_with("\r\n"));
  EXPECT_EQ(log[0] + "\r\n", kOldLogLine);
  EXPECT_TRUE(log[1].starts_with("\"JOHN SMITH\",\"lost to\",\"IRON MIKE\",\"12-20-2026\",\""))
      << log[1];
  EXPECT_TRUE(log[1].ends_with(",\"      by as score of \",0,\" to \",0")) << log[1];
}

// After the comment line was given.
void CommentStored(const HungUpVisit& v) {
  TitleMatchLogged(v, "Back for the belt");
}

// The files before a new caller's visit: none.
void NoFiles(HungUpVisit&) {}

// A title contender meets the champion of a one-man ladder.
void TitleContender(HungUpVisit& v) {
  v.writeFile("Users.dat", EncodePlayerRecord(kIronMike) + EncodePlayerRecord(kContender));
  v.writeFile("Heavy.dat", EncodeTitleRecord(kChampion));
  v.writeFile("Heavy.log", kOldLogLine);
}

// The first title contender: no ladder yet.
void FirstContender(HungUpVisit& v) {
  v.writeFile("Users.dat", EncodePlayerRecord(kContender));
}

struct Wait {
  const char* where;
  std::function<std::vector<Answer>()> script;
  std::function<void(HungUpVisit&)> files;
  // The caller hangs up while the door waits with this on the screen (or
  // when `reached` says it waits there).
  std::string shown;
  std::function<void(const HungUpVisit&)> stored;
  std::function<bool(HungUpVisit&, const Screen&)> reached = nullptr;
};

// The probe has gone out and nothing else yet.
bool Probing(HungUpVisit& v, const Screen& s) {
  return v.line.sent().find("\x1b[6n") != std::string::npos && !Shows(s, "VERSION 3.1");
}

// The sysop opens a chat at the log-off question; the caller hangs up in it.
bool Chatting(HungUpVisit& v, const Screen& s) {
  if (Shows(s, "Would you like to log off") && !v.door.ChatActive)
    v.console.type(ExtendedKey(Scan::F10));
  return Shows(s, "Sysop CHAT active at");
}

std::vector<Answer> WithoutTheLast(std::vector<Answer> script) {
  script.pop_back();
  return script;
}

const Wait kWaits[] = {
    {"the ANSI probe", NewCallerWins, NoFiles, "", NothingStored, Probing},
    {"the title screen's pause", NewCallerWins, NoFiles, "VERSION 3.1", NothingStored},
    {"the instructions question", NewCallerWins, NoFiles, "Would you like instructions?",
     NothingStored},
    {"a page of the instructions", NewCallerWins, NoFiles, "HOW TO WRESTLE", NothingStored},
    {"the height question", NewCallerWins, NoFiles, "What's your height", RosterMadeEmpty},
    {"the age question", NewCallerWins, NoFiles, "What's your age?", RosterMadeEmpty},
    {"the sex question", NewCallerWins, NoFiles, "What's your sex?", RosterMadeEmpty},
    {"the alias question", NewCallerWins, NoFiles, "What do you call yourself", RosterMadeEmpty},
    {"the opponent's introduction", NewCallerWins, NoFiles, "OH NO! It's...", Enrolled},
    {"the card", NewCallerWins, NoFiles, "Comment from Hairy Larry", Enrolled},
    {"the Hold prompt", NewCallerWins, NoFiles, "Hold:", Enrolled},
    {"the win screen", NewCallerWins, NoFiles, "You are soooooo good!", WinStored},
    {"the lose screen", NewCallerGivesUp, NoFiles, "Oh well, better luck next time", Enrolled},
    {"the top ten", NewCallerWins, NoFiles, "Top Ten Scores", WinStored},
    {"the log-off question", NewCallerWins, NoFiles, "Would you like to log off", WinStored},
    {"the sysop's chat", [] { return WithoutTheLast(NewCallerWins()); }, NoFiles, "", WinStored,
     Chatting},
    {"the only contender's screen", OnlyContender, FirstContender,
     "you are the only player on this level",
     [](const HungUpVisit& v) {
       EXPECT_EQ(v.file("Heavy.dat"), EncodeTitleRecord({"JOHN SMITH", 1, ""}));
     }},
    {"the title card", ChallengerGivesUp, TitleContender, "Come and take the belt!", OnTheLadder},
    {"the manager question", ChallengerGivesUp, TitleContender, "Please select your manager",
     OnTheLadder},
    {"the title match's Hold prompt", ChallengerGivesUp, TitleContender, "Hold:", OnTheLadder},
    {"the title match's lose screen", ChallengerGivesUp, TitleContender,
     "Oh well, better luck next time", [](const HungUpVisit& v) { TitleMatchLogged(v); }},
    {"the comment question", ChallengerGivesUp, TitleContender, "Leave a one-line comment",
     [](const HungUpVisit& v) { TitleMatchLogged(v); }},
    {"the comment line", ChallengerGivesUp, TitleContender, "Comment-->",
     [](const HungUpVisit& v) { TitleMatchLogged(v); }},
    {"the title log question", ChallengerGivesUp, TitleContender,
     "Do you wish to see the (E)ntire log", CommentStored},
    {"a page of the title log", ChallengerGivesUp, TitleContender,
     "Heavyweight Championship Scores", CommentStored},
};

TEST(HangUpAtEveryWait, EndsTheVisitWithinASecondWithTheDropFileBackAndNothingHalfStored) {
  for (const Wait& w : kWaits) {
    HungUpVisit v(w.script());
    w.files(v);
    const ino_t dropFileBefore = InodeOf(v.dir / "DOOR.SYS");
    double hungUpAt = -1;
    v.watch = [&](const Screen& s) {
      if (hungUpAt >= 0) return;
      if (w.reached ? !w.reached(v, s) : !Shows(s, w.shown)) return;
      // A moment into the wait, not before it.
      hungUpAt = v.clock.monotonic() + 0.1;
      v.clock.at(hungUpAt, [&v] { v.line.hangUp(); });
    };
    EXPECT_EQ(v.run(), 0) << w.where;
    ASSERT_GE(hungUpAt, 0) << w.where << ": never waited there";
    EXPECT_GE(v.clock.monotonic(), hungUpAt) << w.where << ": ended before the hang-up";
    EXPECT_LT(v.clock.monotonic() - hungUpAt, 1.0) << w.where;
    EXPECT_FALSE(v.line.carrier()) << w.where;
    // Written back: a new file with the caller's time left.
    EXPECT_NE(InodeOf(v.dir / "DOOR.SYS"), dropFileBefore) << w.where;
    EXPECT_EQ(SplitLines(v.file("DOOR.SYS")).size(), 52u) << w.where;
    SCOPED_TRACE(w.where);
    w.stored(v);
  }
}

}  // namespace
