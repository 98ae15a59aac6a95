// check and check --repair: every game file read as the game reads it, what
// is wrong with it said, and what can be mended without losing a record
// mended after a copy of the file is kept.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>

#include "admin/commands.h"
#include "match/names.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

struct Finding {
  std::string file;  // its name as the sysop knows it
  std::string what;
  bool mendable = false;
};

// What the game's display would blank (DEL included).
bool HasControl(std::string_view text) {
  return Printable(text) != text;
}

std::string Named(std::string_view cp437) {
  return Cp437ToUtf8(TrimRight(Printable(cp437)));
}

class Checker {
 public:
  Checker(GameDir& game, bool repair) : game_(game), repair_(repair) {}

  // A reset killed half-way: nothing else is checked until it is finished.
  bool unfinishedSeason();
  void roster();
  void ladder();
  void log();
  void ladderAgainstLog();
  void topTen();
  void temporaryFiles();

  const std::vector<Finding>& findings() const { return findings_; }

 private:
  void add(const std::string& file, const std::string& what, bool mendable) {
    findings_.push_back({file, what, mendable});
  }
  // Keeps a copy of a file about to change: NAME.bak-YYYY-MM-DD beside it.
  // One copy a day: a later repair the same day keeps the one made first,
  // the file as it was before the tool first changed it that day.
  void keepCopy(const fs::path& path);
  // Whether the files show the game in use: the ladder holds a record, or
  // the top ten holds somebody's score.
  bool gameInUse();
  void mendRecords(const fs::path& path, const RecordFile& file, const RecordFile& mended);

  GameDir& game_;
  bool repair_;
  std::vector<Finding> findings_;
};

void Checker::keepCopy(const fs::path& path) {
  const fs::path target = WriteTarget(path);
  if (!FileExists(target)) return;
  const LocalTime t = game_.clock().now();
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.year, t.month, t.day);
  const fs::path copy = target.parent_path() / (target.filename().string() + ".bak-" + date);
  if (!FileExists(copy)) WriteWhole(copy, ReadFileBytes(target));
}

bool Checker::gameInUse() {
  const auto ladder = ReadLocked(game_.file(LadderFileName));
  if (ladder && ladder->size() >= TitleRecordSize) return true;
  if (!ReadLocked(game_.file(TopTenListName()))) return false;
  const std::vector<TopTenEntry> list = ReadTopTen(game_.door());
  // A win puts a score above 0 on it; the fillers and a visit without a win
  // leave none.
  return std::any_of(list.begin(), list.end(), [](const TopTenEntry& e) { return e.score > 0; });
}

bool Checker::unfinishedSeason() {
  const auto folder = UnfinishedSeason(game_);
  if (!folder) return false;
  add(PathText(folder->filename().string()),
      "a new season was begun here and not finished: run reset again to finish it (nothing "
      "else is checked until then)",
      false);
  return true;
}

void Checker::mendRecords(const fs::path& path, const RecordFile& file, const RecordFile& mended) {
  if (!repair_ || JoinRecords(mended) == JoinRecords(file)) return;
  keepCopy(path);
  WriteWhole(path, JoinRecords(mended));
}

void Checker::roster() {
  const fs::path path = game_.file(RosterFileName);
  if (!FileExists(path)) {
    // The first visit makes it. Once the game is in use the next visit
    // makes it empty: a copy may be worth restoring first.
    if (gameInUse()) add(RosterFileName, "missing", false);
    return;
  }
  FileLock lock(path);
  const RecordFile file = SplitRecords(ReadFileBytes(path), PlayerRecordSize);
  RecordFile mended = file;
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    const PlayerRecord r = DecodePlayerRecord(file.records[i]);
    if (HasControl(r.PlayerName + r.PlayerHeight + r.PlayerAge + r.PlayerAlias)) {
      add(RosterFileName,
          "record " + std::to_string(i + 1) + " (" + Named(r.PlayerName) +
              ") holds control characters",
          true);
      mended.records[i] = EncodePlayerRecord(r);
    }
  }
  if (!file.tail.empty()) {
    add(RosterFileName,
        "the last record is torn (" + std::to_string(file.tail.size()) + " of " +
            std::to_string(PlayerRecordSize) + " bytes)",
        true);
    // The tail of a write cut short is no wrestler: it goes, its bytes kept
    // in the copy.
    mended.tail.clear();
  }
  mendRecords(path, file, mended);
}

void Checker::ladder() {
  const fs::path path = game_.file(LadderFileName);
  if (!FileExists(path)) {
    // The first contestant for the title makes it. Once a title match has
    // been fought the next one makes it empty: a copy may be worth restoring.
    if (FindFile(game_.dir(), TitleLogFileName)) add(LadderFileName, "missing", false);
    return;
  }
  FileLock lock(path);
  const RecordFile file = SplitRecords(ReadFileBytes(path), TitleRecordSize);
  RecordFile mended = file;
  for (std::size_t i = 0; i < file.records.size(); ++i) {
    const TitleRecord r = DecodeTitleRecord(file.records[i]);
    if (HasControl(r.Name + r.Comment)) {
      add(LadderFileName,
          "record " + std::to_string(i + 1) + " (" + Named(r.Name) + ") holds control characters",
          true);
      mended.records[i] = EncodeTitleRecord(r);
    }
  }
  if (!file.tail.empty()) {
    add(LadderFileName,
        "the last record is torn (" + std::to_string(file.tail.size()) + " of " +
            std::to_string(TitleRecordSize) + " bytes)",
        true);
    mended.tail.clear();  // no contestant: its bytes stay in the copy
  }
  std::vector<std::string> champions;
  for (const TitleRecord& r : DecodeLadder(mended))
    if (HoldsTitle(r)) champions.push_back(Named(r.Name));
  if (champions.size() > 1) {
    std::string names;
    for (const std::string& n : champions) names += (names.empty() ? "" : ", ") + n;
    // Which one holds the belt is for the sysop to say; the next title
    // match leaves only its winner.
    add(LadderFileName, std::to_string(champions.size()) + " champions: " + names, false);
  } else if (champions.empty() && !mended.records.empty()) {
    // The game gives the belt of a ladder without a champion to its first
    // record when the next contestant arrives.
    add(LadderFileName, "no champion", true);
    TitleRecord first = DecodeTitleRecord(mended.records.front());
    first.ChampionFlag = 1;
    mended.records.front() = EncodeTitleRecord(first);
  }
  mendRecords(path, file, mended);
}

void Checker::log() {
  const auto found = FindFile(game_.dir(), TitleLogFileName);
  if (!found) return;  // made by the first title match
  FileLock lock(*found);
  const std::string bytes = ReadFileBytes(*found);
  const std::vector<std::string> lines = SplitLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Trim(lines[i]).empty()) continue;
    if (!ParseTitleLogLine(lines[i]).wellFormed)
      add(TitleLogFileName,
          "line " + std::to_string(i + 1) + " is not a title match: " + Named(lines[i]), false);
  }
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r' &&
      bytes.find('\x1a') == std::string::npos) {
    // The next match would be appended to it.
    add(TitleLogFileName, "the last line has no line end", true);
    if (repair_) {
      keepCopy(*found);
      AppendToFile(*found, "");  // an append ends a torn last line first
    }
  }
}

void Checker::ladderAgainstLog() {
  const fs::path path = game_.file(LadderFileName);
  if (!FileExists(path)) return;
  // Under the ladder's lock, which a node holds for the whole of a result's
  // step: a node's step half made is never taken for a killed one.
  FileLock lock(path);
  const auto move = MissingBeltMove(game_.door(), false);
  if (!move) return;
  // A node killed between a result's log line and its ladder write: the
  // game makes the move on the next visit, as a repair does now.
  add(LadderFileName,
      "the log's last match (" + Named(move->winner) + " defeated " + Named(move->loser) +
          ") is not on the ladder: " + Named(move->loser) + " still holds the belt",
      true);
  if (!repair_) return;
  keepCopy(path);
  MissingBeltMove(game_.door(), true);
}

bool SameEntry(const TopTenEntry& a, const TopTenEntry& b) {
  return a.score == b.score && ToUpper(TrimRight(a.name)) == ToUpper(TrimRight(b.name));
}

std::string EntryText(const TopTenEntry& e) {
  return Named(e.name) + " (" + PlainNumber(static_cast<long>(e.score)) + ")";
}

void Checker::topTen() {
  const std::string name = TopTenListName();
  const fs::path path = game_.file(name);
  // The list's own lock, and none while it is missing: a missing file's lock
  // is the directory's creation guard, which a node that has just locked the
  // roster waits for, and the roster is read under this one.
  std::optional<FileLock> lock;
  if (FileExists(path)) lock.emplace(path);
  bool rebuild = false;
  bool renameBulletins = false;
  const auto bytes = ReadLocked(path);
  const auto roster = ReadLocked(game_.file(RosterFileName));
  const std::vector<PlayerRecord> wrestlers =
      DecodeRoster(SplitRecords(roster.value_or(""), PlayerRecordSize));
  if (!bytes) {
    // The first visit makes it; a roster without it is shown to nobody.
    if (wrestlers.empty()) return;
    add(name, "missing", true);
    rebuild = true;
  } else if (bytes->size() < 10) {
    add(name, "damaged (" + std::to_string(bytes->size()) + " bytes)", true);
    rebuild = true;
  } else {
    if (const auto line = TopTenNameLine(*bytes); line && !BulletinLineUsable(*line)) {
      // The door puts the bulletins under their usual names; the line says so.
      add(name, "line 1 is no bulletin name: " + PathText(*line), true);
      renameBulletins = true;
    }
    const std::vector<TopTenEntry> current = ReadTopTen(game_.door());
    // Without a roster there is nothing to hold the list against.
    const std::vector<TopTenEntry> expected =
        roster ? MergedTopTen(RosterScores(wrestlers, current)) : current;
    for (std::size_t i = 0; i < current.size() && i < expected.size(); ++i) {
      if (SameEntry(current[i], expected[i])) continue;
      add(name,
          "disagrees with the roster: entry " + std::to_string(i + 1) + " is " +
              EntryText(current[i]) + ", the roster makes it " + EntryText(expected[i]),
          true);
      rebuild = true;
      break;
    }
    const TopTenBulletins bulletins = BulletinPlace(game_);
    for (const fs::path& b : {bulletins.plain, bulletins.ansi}) {
      if (FileExists(b)) continue;
      add(name, "its bulletin " + PathText(b.string()) + " is missing", true);
      rebuild = true;
    }
  }
  if (!repair_ || !(rebuild || renameBulletins)) return;
  const TopTenBulletins bulletins = BulletinPlace(game_);
  for (const fs::path& p : {path, bulletins.plain, bulletins.ansi}) keepCopy(p);
  if (renameBulletins) {
    std::vector<std::string> lines = SplitLines(*bytes);
    lines.front() = std::string(ProgramId) + ".BLT";
    WriteWhole(path, JoinLines(lines));
  }
  RebuildTopTenFromRoster(game_);
}

void Checker::temporaryFiles() {
  for (const fs::path& p : StaleTemporaryFiles(game_.dir()))
    add(PathText(p.filename().string()), "left behind by a writer that was killed", true);
  if (repair_) RemoveStaleTemporaryFiles(game_.dir());
}

}  // namespace

int CheckFiles(GameDir& game, AdminIo& io, bool repair) {
  Checker checker(game, repair);
  try {
    if (!checker.unfinishedSeason()) {
      checker.temporaryFiles();
      checker.roster();  // first: the top ten is checked against it
      checker.ladder();
      checker.log();
      checker.ladderAgainstLog();
      checker.topTen();
    }
  } catch (const DoorFailure& f) {
    throw AdminError{FailureText(game.dir(), f.code)};
  }
  int left = 0;
  for (const Finding& f : checker.findings()) {
    io.out << f.file << ": " << f.what;
    if (repair) io.out << (f.mendable ? " (mended)" : " (left as it is)");
    io.out << "\n";
    if (!repair || !f.mendable) ++left;
  }
  if (checker.findings().empty()) io.out << "Every game file is in order.\n";
  return left == 0 ? 0 : 1;
}

}  // namespace ringmarch
