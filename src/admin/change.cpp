// remove and reset: the two commands that change the standings.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <istream>
#include <ostream>

#include "admin/commands.h"
#include "match/names.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// "y" or "yes" on stdin; anything else, or nothing, is no.
bool Confirmed(AdminIo& io, const std::string& question) {
  io.out << question << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(io.in, answer)) {
    io.out << "\n";
    return false;
  }
  answer = ToLower(Trim(answer));
  return answer == "y" || answer == "yes";
}

std::vector<std::size_t> RosterMatches(const std::vector<PlayerRecord>& roster,
                                       std::string_view name) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < roster.size(); ++i)
    if (NameMatches(roster[i].PlayerName, name)) found.push_back(i);
  return found;
}

// Takes the records `gone` says out of the file, under its lock, and writes
// the rest whole; `after` may change what is left. Returns how many went.
template <typename Gone, typename After>
std::size_t RemoveRecords(const fs::path& path, std::size_t size, Gone gone, After after) {
  try {
    if (!FileExists(path)) return 0;
    FileLock lock(path);
    RecordFile file = SplitRecords(ReadFileBytes(path), size);
    const std::size_t before = file.records.size();
    std::erase_if(file.records, gone);
    const std::size_t removed = before - file.records.size();
    if (removed == 0) return 0;
    after(file);
    ReplaceFileAtomically(path, JoinRecords(file));
    return removed;
  } catch (const DoorFailure& f) {
    throw AdminError{FailureText(path, f.code)};
  }
}

std::string Plural(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int RemoveWrestler(GameDir& game, AdminIo& io, std::string_view name, bool ladder, bool yes) {
  const fs::path rosterPath = game.file(RosterFileName);
  const fs::path ladderPath = game.file(LadderFileName);
  const std::string shown = Cp437ToUtf8(ToUpper(Printable(name)));

  const auto roster =
      DecodeRoster(SplitRecords(ReadLocked(rosterPath).value_or(""), PlayerRecordSize));
  const std::size_t onRoster = RosterMatches(roster, name).size();
  std::size_t onLadder = 0;
  bool champion = false;
  if (ladder) {
    for (const TitleRecord& r :
         DecodeLadder(SplitRecords(ReadLocked(ladderPath).value_or(""), TitleRecordSize)))
      if (BelongsTo(r, name)) {
        ++onLadder;
        champion = champion || HoldsTitle(r);
      }
  }
  if (onRoster == 0 && onLadder == 0) {
    io.err << "ringmarch-admin: no wrestler " << shown << " in " << RosterFileName
           << (ladder ? std::string(" or ") + LadderFileName : std::string()) << "\n";
    return 1;
  }
  if (!yes) {
    std::string what = "Remove " + shown + " (" + Plural(onRoster, "roster record");
    if (ladder)
      what += ", " + Plural(onLadder, "ladder record") + (champion ? ", the champion" : "");
    if (!Confirmed(io, what + ")?")) {
      io.err << "ringmarch-admin: nothing removed\n";
      return 1;
    }
  }

  const std::size_t offRoster = RemoveRecords(
      rosterPath, PlayerRecordSize,
      [&](const std::string& r) { return NameMatches(DecodePlayerRecord(r).PlayerName, name); },
      [](RecordFile&) {});
  std::size_t offLadder = 0;
  bool beltGone = false;
  std::string newChampion;
  if (ladder) {
    offLadder = RemoveRecords(
        ladderPath, TitleRecordSize,
        [&](const std::string& bytes) {
          const TitleRecord r = DecodeTitleRecord(bytes);
          if (!BelongsTo(r, name)) return false;
          beltGone = beltGone || HoldsTitle(r);
          return true;
        },
        [&](RecordFile& file) {
          // The game's rule for a ladder without a champion: its first record.
          const auto ladderNow = DecodeLadder(file);
          if (!beltGone || file.records.empty()) return;
          const auto holder = std::find_if(ladderNow.begin(), ladderNow.end(), HoldsTitle);
          if (holder != ladderNow.end()) {
            newChampion = TrimRight(holder->Name);
            return;
          }
          TitleRecord first = ladderNow.front();
          first.ChampionFlag = 1;
          file.records.front() = EncodeTitleRecord(first);
          newChampion = TrimRight(first.Name);
        });
  }
  // What was taken, counted as it went (another node may have changed the
  // files since the question).
  std::string done = "Removed " + shown + ": " + Plural(offRoster, "roster record");
  if (ladder) {
    done += ", " + Plural(offLadder, "ladder record");
    if (beltGone)
      done += newChampion.empty() ? "; the belt is vacant"
                                  : "; the belt is " + ForTerminal(newChampion) + "'s";
  }
  io.out << done << "\n";
  // A roster gone missing meanwhile would empty the list.
  if (FileExists(rosterPath)) RebuildTopTenFromRoster(game);
  return 0;
}

namespace {

// season-YYYY-MM-DD, or with -2, -3 ... when that is taken; made here.
fs::path MakeSeasonFolder(GameDir& game) {
  const LocalTime t = game.clock().now();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.year, t.month, t.day);
  const std::string base = std::string("season-") + date;
  for (int n = 1;; ++n) {
    const fs::path folder = game.dir() / (n == 1 ? base : base + "-" + std::to_string(n));
    if (::mkdir(folder.c_str(), 0777) == 0) return folder;
    if (errno != EEXIST) throw AdminError{FailureText(folder, ErrorCodeFromErrno(errno))};
  }
}

// Puts the file into `folder` under its own name without a moment when its
// name is missing: a second name in the folder (a copy where no link can be
// made, as across file systems), the fresh file is then renamed over it.
// Returns the name it has there.
fs::path KeepIn(const fs::path& file, const fs::path& folder) {
  const fs::path kept = folder / WriteTarget(file).filename();
  if (::link(WriteTarget(file).c_str(), kept.c_str()) == 0) return kept;
  std::error_code ec;
  fs::copy_file(WriteTarget(file), kept, ec);
  if (ec) throw AdminError{FailureText(kept, ErrorCodeFromErrno(ec.value()))};
  return kept;
}

// Whether the game's file is still the one kept in the season folder (not
// yet replaced by the new season's): the same file, or a copy of it.
bool StillKept(const fs::path& file, const fs::path& kept) {
  struct stat a {};
  struct stat b {};
  if (::stat(WriteTarget(file).c_str(), &a) != 0 || ::stat(kept.c_str(), &b) != 0) return false;
  if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  return ReadFileBytesIfAny(file) == ReadFileBytesIfAny(kept);
}

}  // namespace

std::optional<fs::path> UnfinishedSeason(GameDir& game) {
  const auto mark = ReadLocked(game.dir() / SeasonMarkName);
  if (!mark) return std::nullopt;
  // The folder's own name, nothing more: the mark never sends a reset elsewhere.
  const std::string name = Trim(SplitLines(*mark).empty() ? "" : SplitLines(*mark).front());
  if (!name.starts_with("season-") || name.find('/') != std::string::npos ||
      !BulletinLineUsable(name))
    throw AdminError{PathText((game.dir() / SeasonMarkName).string()) +
                     ": not a season folder's name: " + PathText(name)};
  return game.dir() / name;
}

int StartSeason(GameDir& game, AdminIo& io, bool yes, const std::function<void()>& afterStep) {
  const auto step = [&] {
    if (afterStep) afterStep();
  };
  const auto unfinished = UnfinishedSeason(game);
  const std::string question =
      unfinished ? "Finish the new season begun in " + PathText(unfinished->string()) + "?"
                 : "Start a new season (the old files are kept in a season folder)?";
  if (!yes && !Confirmed(io, question)) {
    io.err << "ringmarch-admin: nothing changed\n";
    return 1;
  }
  const fs::path mark = game.dir() / SeasonMarkName;
  // Without its folder the files can't tell the old season from the new.
  if (unfinished && !fs::is_directory(*unfinished))
    throw AdminError{PathText(unfinished->string()) +
                     ": the folder of an unfinished reset is gone; remove " +
                     PathText(mark.string()) + " to start a new season afresh"};
  const fs::path folder = unfinished ? *unfinished : MakeSeasonFolder(game);
  try {
    // The mark before any file moves: a reset killed from here on is
    // finished by the next. (Killed before it, an empty folder is left.)
    if (!unfinished) {
      ReplaceFileAtomically(mark, folder.filename().string() + "\n");
      step();
    }
    // The roster and the ladder: empty files, as the first visit makes them.
    // A file the new season already has is left to it.
    for (const char* name : {RosterFileName, LadderFileName}) {
      const auto path = FindFile(game.dir(), name);
      if (!path) {
        CreateIfAbsent(game.file(name));
        step();
        continue;
      }
      FileLock lock(*path);
      fs::path kept = folder / WriteTarget(*path).filename();
      if (!FileExists(kept)) {
        kept = KeepIn(*path, folder);
        step();
      }
      if (StillKept(*path, kept)) {
        ReplaceFileAtomically(*path, "");
        step();
      }
    }
    // The log: no file until the first title match. One the folder has is
    // the old season's; one beside it then is the new season's.
    if (const auto log = FindFile(game.dir(), TitleLogFileName);
        log && !FileExists(folder / log->filename())) {
      FileLock lock(*log);
      if (::rename(log->c_str(), (folder / log->filename()).c_str()) != 0)
        throw AdminError{FailureText(*log, ErrorCodeFromErrno(errno))};
      step();
    }
    // The top ten and its bulletins, still where the list's first line puts
    // them, rebuilt from the new roster: ten "NO NAME" entries, or the new
    // season's wins when a finished reset finds some.
    const fs::path list = game.file(TopTenListName());
    FileLock lock(list);
    const TopTenBulletins bulletins = BulletinPlace(game);
    for (const fs::path& path : {list, bulletins.plain, bulletins.ansi})
      if (FileExists(path) && !FileExists(folder / WriteTarget(path).filename())) {
        KeepIn(path, folder);
        step();
      }
    RebuildTopTenFromRoster(game);
    step();
    if (::unlink(mark.c_str()) != 0 && errno != ENOENT)
      throw AdminError{FailureText(mark, ErrorCodeFromErrno(errno))};
  } catch (const DoorFailure& f) {
    throw AdminError{FailureText(game.dir(), f.code)};
  }
  io.out << "The old season is in " << PathText(folder.string()) << "\n";
  return 0;
}

}  // namespace ringmarch
