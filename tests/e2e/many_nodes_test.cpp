// Many nodes of one BBS at once: a caller on each of eight nodes (sixteen
// with STRESS=1), each node with its own drop file, configuration and line,
// all sharing one game directory, visit again and again at the same time:
// they enrol, win or give up computer matches, fight or give up title
// matches and log off. Meanwhile the sysop's tool checks and mends the
// files, exports the standings page and removes wrestlers nobody plays.
// Each caller's screens say what he did; the shared files are then checked
// against that.
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process.h"
#include "visit_rig.h"

namespace {

constexpr const char* kChampion = "IRON MIKE";
constexpr const char* kChampionComment = "Come and take the belt, if you dare!";
constexpr const char* kOldLogLine =
    "\"IRON MIKE\",\"defeated\",\"SLOW SAM\",\"01-02-1994\",\"10:11:12\","
    "\"      by as score of \",2010,\" to \",340\r\n";
constexpr int kWinPoints = 500;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// A node's caller and what he has won before this run: a new caller
// (nullopt) enrols on his first visit; the others are on the roster
// already, some of them at the title level.
struct Caller {
  int node = 0;
  std::string name;  // as the BBS knows him
  std::optional<int> earlierWins;
};

// What a caller's screens showed over all his visits.
struct Seen {
  int enrolments = 0;
  int wins = 0;                    // computer matches
  int givenUp = 0;                 // computer matches
  std::vector<bool> titleMatches;  // won?
  bool onLadder = false;           // a title card or the only player's screen
  std::optional<std::string> lastComment;
  int visits = 0;
};

std::vector<Caller> Callers(int nodes) {
  std::vector<Caller> callers;
  for (int n = 1; n <= nodes; ++n) {
    Caller c{n, "Caller " + std::string(n < 10 ? "0" : "") + std::to_string(n), std::nullopt};
    if (n % 4 == 3) c.earlierWins = 5 + n / 4 % 2;  // the title level: 2500, 3000
    if (n % 8 == 0) c.earlierWins = 4;              // one win short of it
    callers.push_back(c);
  }
  return callers;
}

// Wrestlers on the roster and the top ten whom no node plays: the sysop
// removes them one by one while the nodes play. A caller removed while he
// plays would be enrolled afresh on his next visit, or put back by his next
// win, at a moment only the timing decides: what his screens showed would
// no longer tell what the files must hold.
struct Bystander {
  const char* name;  // as the top ten shows him
  int score;
};
constexpr Bystander kBystanders[] = {
    {"Rex Ringside", 3200}, {"Pat Bench", 2200}, {"Gus Gallery", 1500}};

std::string BystanderRecord(const Bystander& b) {
  return PlayerRecordBytes(Upper(b.name), "6'0''", "52", "THE SPECTATOR", 260, b.score);
}

std::string CallerRecord(const Caller& c, int score) {
  return PlayerRecordBytes(Upper(c.name), "5'11''", "30", "THE CRUSHER", 225, score);
}

std::string ChampionRecord() {
  return PlayerRecordBytes(kChampion, "6'4''", "41", "THE HAMMER", 240, 3500);
}

// The list as the roster stands before the run: the champion, the
// bystanders and the callers with earlier wins, best first, then "NO NAME".
std::string SeededTopTen(const std::vector<Caller>& callers) {
  std::vector<std::pair<int, std::string>> entries{{3500, "Iron Mike"}};
  for (const auto& b : kBystanders) entries.emplace_back(b.score, b.name);
  for (const auto& c : callers)
    if (c.earlierWins) entries.emplace_back(*c.earlierWins * kWinPoints, c.name);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string list = "RGM31.BLT\r\n";
  for (std::size_t i = 0; i < 10; ++i)
    list += i < entries.size()
                ? " " + std::to_string(entries[i].first) + " ," + entries[i].second + "\r\n"
                : " 0 ,NO NAME\r\n";
  return list;
}

// The caller's plan for a visit, varied by node and round so that every
// round has winners, quitters, fighters and both answers to each question.
struct Plan {
  bool winComputerMatch;
  bool fightTitleMatch;
  bool leaveComment;
  bool entireLog;
  bool logOff;
};

Plan PlanFor(int node, int round) {
  return Plan{(node + round) % 3 != 0, (node + round) % 2 == 0, round % 2 == 0, node % 2 == 1,
              (node + round) % 2 == 1};
}

bool AtCard(const Terminal& t) {
  return t.textAt(5, 35, 3) == "vs." && t.rowContains(23, "Press <ENTER> to Continue");
}

bool AtTitleCard(const Terminal& t) {
  return AtCard(t) && (t.textAt(5, 10, 10) == "Challenger" || t.textAt(5, 10, 8) == "Champion");
}

constexpr const char* kOnlyPlayer = "Sorry, but you are the only player on this level so far!";
constexpr const char* kNewPlayer = "You are a new player.  Please answer the following questions.";

// After a card's Enter or a page's: the next "Press <ENTER>" is one that
// came after `from` bytes of what the line carried.
bool NewPressEnter(const Terminal& t, std::size_t from) {
  return t.raw().find("to Continue", from) != std::string::npos &&
         t.rowContains(23, "Press <ENTER> to Continue");
}

bool PlayComputerMatch(Visit& visit, Terminal& t, const Plan& plan, Seen& seen) {
  if (plan.winComputerMatch) {
    if (!PlayToWin(visit, t, t)) return false;
    ++seen.wins;
  } else {
    if (!visit.waitFor("the whole match card", [&] { return AtCard(t); })) return false;
    t.send("\r");
    if (!visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(t); })) return false;
    t.send("22\r");
    if (!visit.waitFor("the lose screen", [&] { return AtLoseScreen(t); })) return false;
    ++seen.givenUp;
  }
  if (!visit.waitFor("the top ten", [&] {
        return t.rowContains(1, "Ringmarch Top Ten Scores") &&
               t.rowContains(23, "Press <ENTER> to Continue");
      }))
    return false;
  t.send("\r");
  return true;
}

bool PlayTitleMatch(Visit& visit, Terminal& t, const Caller& caller, int round, const Plan& plan,
                    Seen& seen) {
  t.send("\r");
  if (!visit.waitFor("the manager question", [&] {
        return t.textAt(11, 26, 28) == "Please select your manager: " && t.cursorRow() == 12 &&
               t.cursorCol() == 1;
      }))
    return false;
  t.send(std::string(1, "CFOHM"[(caller.node + round) % 5]));
  if (!visit.waitFor("the Hold prompt", [&] { return AtHoldPrompt(t); })) return false;
  if (plan.fightTitleMatch) {
    // Each hold works 24 times; the match is decided long before all are used.
    for (int turn = 0; AtHoldPrompt(t); ++turn) {
      if (turn == 21 * 24) {
        ADD_FAILURE() << "no end of the title match\n" << visit.dump();
        return false;
      }
      if (!NameHold(visit, t, t, 1 + turn % 21)) return false;
    }
  } else {
    t.send("22\r");
  }
  bool won = false;
  if (!visit.waitFor("the result screen", [&] {
        won = AtWinScreen(t);
        return won || AtLoseScreen(t);
      }))
    return false;
  seen.titleMatches.push_back(won);

  if (!visit.waitForPrompt(t, 8, 13, "Leave a one-line comment to your next opponent (Y/N)? "))
    return false;
  if (plan.leaveComment) {
    t.send("Y");
    if (!visit.waitForPrompt(t, 9, 5, "Comment--> ")) return false;
    const std::string comment = caller.name + " was here in round " + std::to_string(round + 1);
    t.send(comment + "\r");
    seen.lastComment = comment;
  } else {
    t.send("N");
  }
  if (!visit.waitForPrompt(t, 8, 8,
                           "Do you wish to see the (E)ntire log or just (T)oday's activity? "))
    return false;
  std::size_t from = t.raw().size();
  t.send(plan.entireLog ? "E" : "T");
  // Four entries a page, each page ended with Enter.
  for (;;) {
    bool page = false;
    if (!visit.waitFor("a page of the title log or the log-off question", [&] {
          page = NewPressEnter(t, from);
          return page || t.textAt(12, 23, 33) == "Would you like to log off (y/n)? ";
        }))
      return false;
    if (!page) return true;
    from = t.raw().size();
    t.send("\r");
  }
}

// What the nodes have done so far. The sysop's tool runs a few rounds after
// each change a node makes to the files: enough that its runs land inside
// other nodes' writes, bounded by the play rather than by a timer, and
// without taking a core of its own for the whole run.
class Progress {
 public:
  static constexpr int kRoundsPerStep = 12;

  // A node has changed the files (a visit's end counts for the schedule).
  void step(bool visitEnded = false) {
    {
      std::lock_guard lock(mutex_);
      rounds_ = kRoundsPerStep;
      if (visitEnded) ++visits_;
    }
    changed_.notify_all();
  }
  void finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
  }
  // Waits until a round is due; false once the nodes are done. `visits`
  // gets the visits ended so far.
  bool next(int& visits) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ || rounds_ > 0; });
    --rounds_;
    visits = visits_;
    return !done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int rounds_ = 0;
  int visits_ = 0;
  bool done_ = false;
};

// One visit from the title screen to the log-off, as the screens lead it.
bool PlayVisit(Visit& visit, const Caller& caller, int round, Seen& seen, Progress& progress) {
  const Plan plan = PlanFor(caller.node, round);
  Terminal& t = visit.caller();
  if (!visit.waitForPrompt(t, 10, 22, "Would you like instructions? (Y/N) ")) return false;
  t.send("N");
  // The roster and the ladder as the other nodes left them decide what comes.
  enum class Next { NewPlayer, ComputerCard, TitleCard, OnlyPlayer } next{};
  const auto whatComes = [&] {
    if (t.trimmedRow(9) == std::string(8, ' ') + kNewPlayer)
      next = Next::NewPlayer;
    else if (AtTitleCard(t))
      next = Next::TitleCard;
    else if (AtCard(t))
      next = Next::ComputerCard;
    else if (t.rowContains(15, kOnlyPlayer))
      next = Next::OnlyPlayer;
    else
      return false;
    return true;
  };
  if (!visit.waitFor("the greeting, a match card or the only player's screen", whatComes))
    return false;
  if (next == Next::NewPlayer) {
    if (!Enrol(visit, t, t)) return false;
    ++seen.enrolments;
    progress.step();
    next = Next::ComputerCard;
  }
  switch (next) {
    case Next::ComputerCard:
      if (!PlayComputerMatch(visit, t, plan, seen)) return false;
      break;
    case Next::TitleCard:
      seen.onLadder = true;
      if (!PlayTitleMatch(visit, t, caller, round, plan, seen)) return false;
      break;
    case Next::OnlyPlayer:
      seen.onLadder = true;
      break;
    case Next::NewPlayer:
      break;
  }
  progress.step();
  if (!visit.waitForPrompt(t, 12, 23, "Would you like to log off (y/n)? ")) return false;
  t.send(plan.logOff ? "Y" : "N");
  if (!visit.waitForExit()) return false;
  EXPECT_EQ(visit.process().status(), 0) << caller.name << "\n" << visit.dump();
  // The drop file is back, with the date in the door's own form.
  const auto back = CrLfLines(visit.readNodeFile("DOOR.SYS"));
  EXPECT_EQ(back.size(), 52u) << caller.name;
  if (back.size() == 52u) {
    EXPECT_EQ(back[16].substr(2, 1) + back[16].substr(5, 1), "--");
  }
  ++seen.visits;
  progress.step(/*visitEnded=*/true);
  return true;
}

void RunNode(Visit& visit, const Caller& caller, int rounds, Seen& seen, Progress& progress) {
  visit.writeConfig();
  for (int round = 0; round < rounds; ++round) {
    auto lines = DoorSysLines("COM1:", "38400");
    lines[3] = std::to_string(caller.node);
    lines[9] = caller.name;
    visit.writeDoorSys(lines);
    // Half the nodes have the caller on a serial line, half on stdin/stdout.
    caller.node % 2 == 1 ? visit.startOnPort() : visit.startStdioPty();
    if (!PlayVisit(visit, caller, round, seen, progress)) return;
  }
}

// The hidden files ReplaceFileAtomically writes before its rename.
std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  static const std::regex temporary(R"(^\..+\.[0-9]+\.[0-9]+\.tmp$)");
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, temporary)) found.push_back((dir / name).string());
  }
  return found;
}

struct RosterEntry {
  std::string name;  // trailing blanks removed
  int score = 0;
  std::string bytes;
};

std::vector<RosterEntry> RosterOf(const std::string& bytes) {
  std::vector<RosterEntry> roster;
  for (std::size_t at = 0; at + 66 <= bytes.size(); at += 66) {
    const std::string record = bytes.substr(at, 66);
    const auto score = static_cast<std::int16_t>(static_cast<unsigned char>(record[64]) |
                                                 static_cast<unsigned char>(record[65]) << 8);
    roster.push_back({Trimmed(record.substr(0, 25)), score, record});
  }
  return roster;
}

// Every wrestler once, with 500 points for each win his screens showed.
void ExpectRoster(const std::string& bytes, const std::vector<Caller>& callers,
                  const std::vector<Seen>& seen) {
  EXPECT_EQ(bytes.size() % 66, 0u);
  const auto roster = RosterOf(bytes);
  std::map<std::string, int> times;
  for (const auto& r : roster) ++times[r.name];
  for (const auto& [name, count] : times) EXPECT_EQ(count, 1) << name << " in Users.dat";
  EXPECT_EQ(roster.size(), callers.size() + 1);
  const auto record = [&](const std::string& name) -> std::string {
    for (const auto& r : roster)
      if (r.name == name) return r.bytes;
    return "(none)";
  };
  EXPECT_EQ(record(kChampion), ChampionRecord());
  for (std::size_t i = 0; i < callers.size(); ++i) {
    const Caller& c = callers[i];
    EXPECT_EQ(seen[i].enrolments, c.earlierWins ? 0 : 1) << c.name << " enrolled";
    const int wins = c.earlierWins.value_or(0) + seen[i].wins;
    EXPECT_EQ(record(Upper(c.name)), CallerRecord(c, wins * kWinPoints))
        << c.name << " with " << wins << " wins";
  }
}

// The list: the roster's ten best, best first, then "NO NAME"; the plain
// bulletin shows the same entries.
void ExpectTopTen(const std::string& list, const std::string& bulletin,
                  const std::string& rosterBytes) {
  auto roster = RosterOf(rosterBytes);
  std::stable_sort(roster.begin(), roster.end(),
                   [](const auto& a, const auto& b) { return a.score > b.score; });
  const auto lines = CrLfLines(list);
  ASSERT_EQ(lines.size(), 11u) << list;
  EXPECT_EQ(lines[0], "RGM31.BLT");
  const auto shown = CrLfLines(bulletin);
  ASSERT_EQ(shown.size(), 14u) << bulletin;
  std::set<std::string> listed;
  for (std::size_t i = 0; i < 10; ++i) {
    const std::string& line = lines[i + 1];
    const auto comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    const int score = std::atoi(line.substr(0, comma).c_str());
    const std::string name = line.substr(comma + 1);
    const int best = i < roster.size() ? roster[i].score : 0;
    EXPECT_EQ(score, best) << "entry " << i + 1 << ": " << line;
    if (score > 0) {
      const auto on = std::find_if(roster.begin(), roster.end(),
                                   [&](const RosterEntry& r) { return r.name == Upper(name); });
      EXPECT_TRUE(on != roster.end() && on->score == score) << line;
      EXPECT_TRUE(listed.insert(Upper(name)).second) << name << " listed twice";
    } else {
      EXPECT_EQ(name, "NO NAME");
    }
    EXPECT_NE(shown[i + 3].find(std::to_string(i + 1) + ". " + name), std::string::npos)
        << shown[i + 3];
  }
}

struct LogLine {
  std::string caller, result, opponent, date;
  int callerScore = 0, opponentScore = 0;
};

// The lines after the old one, each whole: nine fields and CR LF.
std::vector<LogLine> NewLogLines(const std::string& log) {
  std::vector<LogLine> lines;
  EXPECT_TRUE(log.starts_with(kOldLogLine)) << log;
  EXPECT_TRUE(log.ends_with("\r\n"));
  static const std::regex form(
      R"re(^"([^"]*)","(defeated|lost to)","([^"]*)","(\d\d-\d\d-\d{4})","\d\d:\d\d:\d\d",)re"
      R"re("      by as score of ",(-?\d+)," to ",(-?\d+)$)re");
  const auto all = CrLfLines(log);
  for (std::size_t i = 1; i < all.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(all[i], m, form)) {
      ADD_FAILURE() << "not a title log line: " << all[i];
      continue;
    }
    lines.push_back(LogLine{m[1], m[2], m[3], m[4], std::stoi(m[5]), std::stoi(m[6])});
  }
  return lines;
}

// One champion, the ladder's contestants those who came to it, each
// caller's last comment kept, and one log line for each title match his
// screens showed, with the result they showed.
void ExpectTitleDivision(const std::string& ladder, const std::string& log,
                         const std::vector<Caller>& callers, const std::vector<Seen>& seen) {
  const auto lines = NewLogLines(log);
  std::multiset<std::pair<std::string, std::string>> logged, played;
  std::set<std::string> winners{kChampion};
  for (const auto& l : lines) {
    logged.emplace(l.caller, l.result);
    EXPECT_EQ(l.date, TodayMmDdYyyy());
    // The winner: the caller or his opponent (a champion who gives up or
    // loses hands the belt to the challenger he met).
    if (l.result == "defeated") {
      winners.insert(l.caller);
      EXPECT_GE(l.callerScore, 2000) << l.caller;
    } else {
      winners.insert(l.opponent);
    }
  }
  std::set<std::string> contestants{kChampion};
  std::map<std::string, std::string> comments{{kChampion, kChampionComment}};
  for (std::size_t i = 0; i < callers.size(); ++i) {
    const std::string name = Upper(callers[i].name);
    for (bool won : seen[i].titleMatches) played.emplace(name, won ? "defeated" : "lost to");
    if (seen[i].onLadder) contestants.insert(name);
    if (seen[i].lastComment) comments[name] = *seen[i].lastComment;
  }
  EXPECT_EQ(logged, played) << log;

  EXPECT_EQ(ladder.size() % 92, 0u);
  int champions = 0;
  std::set<std::string> onLadder;
  for (std::size_t at = 0; at + 92 <= ladder.size(); at += 92) {
    const std::string record = ladder.substr(at, 92);
    const std::string name = Trimmed(record.substr(0, 25));
    const bool champion = record[25] == 1 && record[26] == 0;
    EXPECT_TRUE(champion || (record[25] == 0 && record[26] == 0)) << name;
    if (champion) {
      ++champions;
      EXPECT_TRUE(winners.contains(name)) << name << " holds the title without a win";
    }
    EXPECT_TRUE(onLadder.insert(name).second) << name << " twice on the ladder";
    if (auto c = comments.find(name); c != comments.end()) {
      EXPECT_EQ(Trimmed(record.substr(27)), c->second) << name;
    }
  }
  EXPECT_EQ(champions, 1) << "champions on the ladder";
  EXPECT_EQ(onLadder, contestants);
}

struct GameDir {
  GameDir() {
    std::string pattern = (fs::temp_directory_path() / "ringmarch-e2e-game-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~GameDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  fs::path path;
};

struct AdminRun {
  int status = -1;
  std::string out, err;
};

// ringmarch-admin with `args` as cron or the sysop runs it, stdin empty, its
// output kept in `scratch`; waited for on its pidfd, with a deadline.
AdminRun RunAdmin(const fs::path& scratch, std::vector<std::string> args) {
  const fs::path out = scratch / "out", err = scratch / "err";
  Launch launch{RINGMARCH_ADMIN_BINARY, std::move(args), scratch};
  launch.stdinFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  launch.stdoutFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  launch.stderrFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  AdminRun ran;
  {
    Process p(launch);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, p.pid(), 0));
    if (ended >= 0) {
      pollfd wait{ended, POLLIN, 0};
      while (::poll(&wait, 1, static_cast<int>(kScreenDeadline.count() * 1000)) < 0 &&
             errno == EINTR) {
      }
      ::close(ended);
    }
    EXPECT_GE(ended, 0) << "pidfd_open: " << std::strerror(errno);
    EXPECT_FALSE(p.running()) << "ringmarch-admin did not end";
    ran.status = p.status().value_or(-1);
  }
  for (int fd : {launch.stdinFd, launch.stdoutFd, launch.stderrFd}) ::close(fd);
  const auto slurp = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  ran.out = slurp(out);
  ran.err = slurp(err);
  return ran;
}

constexpr const char* kInOrder = "Every game file is in order.\n";

// The standings page as a web server would serve it: all of it.
void ExpectWholePage(const std::string& page) {
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page.substr(0, 200);
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"))
      << page.substr(page.size() > 200 ? page.size() - 200 : 0);
}

// The sysop at work while the nodes play: rounds of check --repair and
// export --html, and in some of them one bystander removed, spread over the
// run by the visits ended so that wins come after each removal.
struct SysopAtWork {
  fs::path game, web, scratch;
  int visits = 0;  // that the nodes will make in all
  int cycles = 0;
  std::size_t removed = 0;  // bystanders, while the nodes played
  // What check --repair found and mended in the nodes' files as they played.
  std::vector<std::string> findings;

  void cycle(int visitsEnded) {
    ++cycles;
    const AdminRun check = RunAdmin(scratch, {"--dir", game.string(), "check", "--repair"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.err, "");
    if (check.out != kInOrder) {
      std::istringstream lines(check.out);
      for (std::string line; std::getline(lines, line);)
        ADD_FAILURE() << "check --repair while the nodes play: " << line;
      findings.push_back(check.out);
    }

    const AdminRun page = RunAdmin(scratch, {"--dir", game.string(), "export", "--html", web});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out + page.err, "");
    std::ifstream in(web / "ringmarch.html", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ExpectWholePage(bytes.str());

    const std::size_t count = std::size(kBystanders);
    if (removed < count &&
        visitsEnded >= static_cast<int>(removed) * visits / static_cast<int>(count)) {
      const std::string name = Upper(kBystanders[removed].name);
      const AdminRun gone = RunAdmin(scratch, {"--dir", game.string(), "remove", "--yes", name});
      EXPECT_EQ(gone.status, 0) << gone.err;
      EXPECT_EQ(gone.out + gone.err, "Removed " + name + ": 1 roster record\n");
      ++removed;
      // The remove rebuilt the list from the roster: no repair after it may
      // be what takes him off.
      for (const char* file : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"}) {
        std::ifstream shown(game / file, std::ios::binary);
        std::ostringstream text;
        text << shown.rdbuf();
        EXPECT_EQ(Upper(text.str()).find(name), std::string::npos)
            << name << " in " << file << " right after his removal";
      }
    }
  }
};

TEST(ManyNodes, CallersOnEveryNodeAtOnceLeaveEveryFileAsTheirScreensSaid) {
  const int nodes = StressRun() ? 16 : 8;
  const int rounds = StressRun() ? 5 : 2;
  const auto callers = Callers(nodes);

  GameDir game, web, scratch;
  std::string roster = ChampionRecord();
  for (const auto& b : kBystanders) roster += BystanderRecord(b);
  for (const auto& c : callers)
    if (c.earlierWins) roster += CallerRecord(c, *c.earlierWins * kWinPoints);
  game.write("Users.dat", roster);
  game.write("RGM31.BUL", SeededTopTen(callers));
  game.write("Heavy.dat", TitleRecordBytes(kChampion, 1, kChampionComment));
  game.write("Heavy.log", kOldLogLine);

  std::vector<std::unique_ptr<Visit>> visits;
  for (int n = 0; n < nodes; ++n) visits.push_back(std::make_unique<Visit>(game.path));
  std::vector<Seen> seen(callers.size());
  // The sysop makes the bulletins of the list he brought along, so that
  // what check finds while the nodes play is their work alone.
  const AdminRun setUp = RunAdmin(scratch.path, {"--dir", game.path.string(), "check", "--repair"});
  EXPECT_EQ(setUp.out, "RGM31.BUL: its bulletin " + (game.path / "RGM31.BLT").string() +
                           " is missing (mended)\nRGM31.BUL: its bulletin " +
                           (game.path / "RGM31G.BLT").string() + " is missing (mended)\n")
      << setUp.err;

  Progress progress;
  SysopAtWork sysop{game.path, web.path, scratch.path, nodes * rounds};
  {
    std::jthread tool([&] {
      int visitsEnded = 0;
      while (progress.next(visitsEnded)) sysop.cycle(visitsEnded);
    });
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < callers.size(); ++i)
      threads.emplace_back([&, i] { RunNode(*visits[i], callers[i], rounds, seen[i], progress); });
    for (auto& t : threads) t.join();
    progress.finish();
  }
  for (std::size_t i = 0; i < callers.size(); ++i)
    ASSERT_EQ(seen[i].visits, rounds) << callers[i].name << " did not finish his visits";
  std::cout << "the sysop's tool: " << sysop.cycles << " rounds of check --repair and export, "
            << sysop.removed << " bystanders removed while the nodes played\n";
  EXPECT_EQ(sysop.removed, std::size(kBystanders));

  const std::string users = game.read("Users.dat");
  ExpectRoster(users, callers, seen);
  ExpectTopTen(game.read("RGM31.BUL"), game.read("RGM31.BLT"), users);
  ExpectTitleDivision(game.read("Heavy.dat"), game.read("Heavy.log"), callers, seen);

  // Removed stays removed: no win or repair after the removal brought a
  // bystander back to the roster, the list or either bulletin.
  const AdminRun finalPage =
      RunAdmin(scratch.path, {"--dir", game.path.string(), "export", "--html", web.path.string()});
  EXPECT_EQ(finalPage.status, 0) << finalPage.err;
  const std::string page = web.read("ringmarch.html");
  for (const auto& b : kBystanders) {
    for (const auto& r : RosterOf(users)) EXPECT_NE(r.name, Upper(b.name)) << "in Users.dat";
    for (const char* file : {"RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"})
      EXPECT_EQ(Upper(game.read(file)).find(Upper(b.name)), std::string::npos)
          << b.name << " in " << file;
    EXPECT_EQ(Upper(page).find(Upper(b.name)), std::string::npos) << b.name << " on the page";
  }
  // The page is whole and shows the files as the nodes left them: the
  // champion and every title match.
  ExpectWholePage(page);
  const std::string ladder = game.read("Heavy.dat");
  for (std::size_t at = 0; at + 92 <= ladder.size(); at += 92) {
    if (ladder[at + 25] != 1) continue;
    const std::string champion = Trimmed(ladder.substr(at, 25));
    EXPECT_NE(page.find("<h2>Heavyweight Champion</h2>\n<p>" + champion + "</p>"),
              std::string::npos)
        << page;
  }
  const auto logged = page.find("<h2>Title Matches</h2>\n<pre>");
  ASSERT_NE(logged, std::string::npos) << page;
  const std::string shown = page.substr(logged, page.find("</pre>", logged) - logged);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'),
            static_cast<long>(CrLfLines(game.read("Heavy.log")).size()) + 1)
      << shown;

  // What the nodes left needs nothing mended; and what check --repair found
  // while they played, it found in their own work.
  const AdminRun check = RunAdmin(scratch.path, {"--dir", game.path.string(), "check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, kInOrder);
  for (const std::string& f : sysop.findings) std::cout << "check --repair while playing: " << f;

  EXPECT_FALSE(fs::exists(game.path / "HWKLIB.ERR")) << game.read("HWKLIB.ERR");
  EXPECT_EQ(TemporaryFiles(game.path), std::vector<std::string>{});
  for (std::size_t i = 0; i < callers.size(); ++i) {
    EXPECT_EQ(TemporaryFiles(visits[i]->nodeDir()), std::vector<std::string>{});
    // Nothing on stderr but, for a serial node, the device of each visit.
    std::string said;
    if (callers[i].node % 2 == 1)
      for (int round = 0; round < rounds; ++round) said += "ringmarch: caller on PTY (--port)\n";
    static const std::regex device("/dev/pts/[0-9]+");
    EXPECT_EQ(std::regex_replace(visits[i]->errorOutput(), device, "PTY"), said) << callers[i].name;
  }
  int wins = 0, givenUp = 0, titleMatches = 0;
  for (const auto& s : seen) {
    wins += s.wins;
    givenUp += s.givenUp;
    titleMatches += static_cast<int>(s.titleMatches.size());
  }
  std::cout << nodes << " nodes, " << rounds << " rounds: " << wins << " computer matches won, "
            << givenUp << " given up, " << titleMatches << " title matches\n";
  // The plans make sure of both; without them the checks above say little.
  EXPECT_GT(wins, nodes / 2);
  EXPECT_GT(titleMatches, 2);
}

}  // namespace
