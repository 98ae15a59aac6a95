// What the shared files cost a visit as they grow: rosters and ladders of
// 10 to 1,000,000 records, made here in a temporary directory, and for each
// size the file work of a visit timed against one sequential read of the
// files that work must scan (read in the same run, from the page cache), with
// the peak memory of each action. Each action runs in a child process of its
// own, a few times (the fastest counts, the files put back in between), and
// the child's peak resident set (getrusage's ru_maxrss) is its peak memory;
// "grew" is that peak less the child's resident set when it began. One table
// on stdout.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "door/door.h"
#include "match/common.h"
#include "match/names.h"
#include "platform/files.h"
#include "session/roster.h"
#include "title/ladder.h"

using namespace ringmarch;

namespace {

namespace fs = std::filesystem;

const std::string kReturning = "RETURNING CALLER";
const std::string kNewcomer = "NEW CALLER";
const std::string kTitleCaller = "TITLE CALLER";
const std::string kChampion = "THE CHAMPION";
// The answers of a new wrestler's four questions.
const std::string kEnrolAnswers = "6'\r30mbrute\r";

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long MaxRssKiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

fs::path MakeTempDir() {
  std::random_device rd;
  for (;;) {
    const fs::path p = fs::temp_directory_path() / ("ringmarch-bench-" + std::to_string(rd()));
    if (fs::create_directory(p)) return p;
  }
}

// Writes `count` records made by `record(i)` in large blocks, never holding
// the file.
void WriteRecords(const fs::path& path, std::size_t count,
                  const std::function<std::string(std::size_t)>& record) {
  FileDescriptor fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
  std::string block;
  for (std::size_t i = 0; i < count; ++i) {
    block += record(i);
    if (block.size() >= (1u << 20) || i + 1 == count) {
      if (WriteAll(fd.get(), block) != 0) std::abort();
      block.clear();
    }
  }
}

std::string Numbered(const char* prefix, std::size_t i) {
  return prefix + std::to_string(i);
}

// Users.dat of `n` records, the returning caller last; Heavy.dat of `n`
// records, the title caller next to last and the champion last, so each
// lookup walks the whole file.
void MakeFiles(const fs::path& dir, std::size_t n) {
  WriteRecords(dir / "Users.dat", n, [&](std::size_t i) {
    const std::string name = i + 1 == n   ? kReturning
                             : i + 2 == n ? kChampion
                             : i + 3 == n ? kTitleCaller
                                          : Numbered("WRESTLER ", i);
    return EncodePlayerRecord(PlayerRecord{name, "6'", "30", Numbered("ALIAS ", i), 225, 100});
  });
  WriteRecords(dir / "Heavy.dat", n, [&](std::size_t i) {
    if (i + 1 == n) return EncodeTitleRecord(TitleRecord{kChampion, 1, "Come and get it."});
    if (i + 2 == n) return EncodeTitleRecord(TitleRecord{kTitleCaller, 0, ""});
    return EncodeTitleRecord(TitleRecord{Numbered("CONTENDER ", i), 0, ""});
  });
}

// The fastest of reading the files once from end to end.
double SequentialRead(const std::vector<fs::path>& files) {
  double best = 1e9;
  std::vector<char> buf(1u << 20);
  for (int rep = 0; rep < 5; ++rep) {
    const double start = Now();
    for (const fs::path& f : files) {
      FileDescriptor fd = OpenFile(f, O_RDONLY | O_CLOEXEC);
      while (::read(fd.get(), buf.data(), buf.size()) > 0) {
      }
    }
    best = std::min(best, Now() - start);
  }
  return best;
}

// A door over a pipe the caller's keys are written into; what he is sent
// goes to /dev/null.
struct BenchDoor {
  explicit BenchDoor(const fs::path& dir)
      : clock(MakeSystemClock()),
        devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC)),
        keys(MakePipe()),
        line(MakeStdioLine(keys.first, devNull, *clock)),
        door(screen, console, *line, *clock, random, dir) {
    line->open(LineSettings{});
    door.session.AnsiDetected = true;
    door.session.ColourOn = true;
    door.session.DoorTitle = "Ringmarch";
    door.IdleLimit = 240;
    door.LastKeyTime = clock->now().secondsSinceMidnight;
  }
  static std::pair<int, int> MakePipe() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    return {fds[0], fds[1]};
  }
  void type(const std::string& text) {
    if (WriteAll(keys.second, text) != 0) std::abort();
  }

  std::unique_ptr<Clock> clock;
  int devNull;
  std::pair<int, int> keys;
  Screen screen;
  NullConsole console;
  LcgRandom random;
  std::unique_ptr<Line> line;
  Door door;
};

// The title match's entry as the match makes it: enrolment, the opponent
// drawn (a challenger meets the champion, who meets a drawn contestant), the
// belt holder, then both contestants' roster details.
void TitleEntry(Door& door) {
  const Enrolment e = EnrolInLadder(door);
  const std::string userName = CallerName(door);
  TitleRecord drawn;
  do drawn = e.records[SeededDraw(door, static_cast<int>(e.records.size())) - 1];
  while (BelongsTo(drawn, userName));
  const TitleRecord& opponent = BelongsTo(e.champion, userName) ? drawn : e.champion;
  std::string alias;
  for (const RosterWrestler& w : RosterWrestlers(door, {e.caller.Name, opponent.Name}))
    alias = w.alias;
  benchmark::DoNotOptimize(alias);
}

struct Action {
  const char* name;
  bool roster, ladder;                  // the files it must scan
  std::function<void(BenchDoor&)> run;  // timed
  std::function<void(BenchDoor&)> put;  // untimed: before each run, puts the files back
};

struct Measured {
  double seconds = 0;
  long startKiB = 0, peakKiB = 0;
};

Measured RunInChild(const fs::path& dir, const Action& a, int reps) {
  int out[2];
  if (::pipe(out) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    Measured m;
    m.startKiB = MaxRssKiB();
    m.seconds = 1e9;
    {
      BenchDoor b(dir);
      for (int rep = 0; rep < reps; ++rep) {
        if (a.put) a.put(b);
        const double start = Now();
        a.run(b);
        m.seconds = std::min(m.seconds, Now() - start);
      }
    }
    m.peakKiB = MaxRssKiB();
    (void)!::write(out[1], &m, sizeof m);
    ::_exit(0);
  }
  ::close(out[1]);
  Measured m;
  if (::read(out[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m.seconds = -1;
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return m;
}

void Truncate(const fs::path& path, std::size_t size) {
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) std::abort();
}

void BM_FileWorkAtScale(benchmark::State& state) {
  const std::vector<std::size_t> sizes = {10, 1000, 100000, 1000000};
  for (auto _ : state) {
    std::printf("\n%9s  %-34s %10s %10s %7s %10s %9s\n", "records", "action", "ms", "read ms",
                "ratio", "peak KiB", "grew KiB");
    for (const std::size_t n : sizes) {
      const fs::path dir = MakeTempDir();
      MakeFiles(dir, n);
      const fs::path roster = dir / "Users.dat", ladder = dir / "Heavy.dat";
      const double rosterRead = SequentialRead({roster});
      const double ladderRead = SequentialRead({ladder});
      const double bothRead = SequentialRead({roster, ladder});
      const auto as = [](BenchDoor& b, const std::string& name) { b.door.session.UserName = name; };
      const std::vector<Action> actions = {
          {"new caller: lookup and enrolment", true, false,
           [&](BenchDoor& b) { FindOrEnrolPlayer(b.door); },
           [&](BenchDoor& b) {
             Truncate(roster, n * PlayerRecordSize);
             as(b, kNewcomer);
             b.type(kEnrolAnswers);
           }},
          {"returning caller: lookup", true, false,
           [&](BenchDoor& b) { FindOrEnrolPlayer(b.door); },
           [&](BenchDoor& b) { as(b, kReturning); }},
          {"win: score and top ten", true, false,
           [&](BenchDoor& b) { AddWinPoints(b.door, MatchArgs{}); },
           [&](BenchDoor& b) { as(b, kReturning); }},
          {"champion lookup", false, true, [&](BenchDoor& b) { HeavyweightChampion(b.door); }, {}},
          {"title match: entry", true, true, [&](BenchDoor& b) { TitleEntry(b.door); },
           [&](BenchDoor& b) { as(b, kTitleCaller); }},
          {"title match: result", false, true,
           [&](BenchDoor& b) {
             RecordTitleResult(b.door, kTitleCaller, kChampion, true, false, kChampion,
                               TitleLogLineNow(b.door, kTitleCaller, true, kChampion, 2010, 340));
           },
           [&](BenchDoor& b) {
             // The champion wins his belt back.
             RecordTitleResult(b.door, kChampion, kTitleCaller, true, false, kTitleCaller,
                               TitleLogLineNow(b.door, kChampion, true, kTitleCaller, 2010, 340));
           }},
      };
      const int reps = n >= 1000000 ? 5 : n >= 100000 ? 10 : 50;
      for (const Action& a : actions) {
        const Measured m = RunInChild(dir, a, reps);
        const double read = a.roster && a.ladder ? bothRead : a.roster ? rosterRead : ladderRead;
        std::printf("%9zu  %-34s %10.3f %10.3f %7.2f %10ld %9ld\n", n, a.name, m.seconds * 1e3,
                    read * 1e3, m.seconds / read, m.peakKiB, m.peakKiB - m.startKiB);
      }
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
    std::fflush(stdout);
  }
}

BENCHMARK(BM_FileWorkAtScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
