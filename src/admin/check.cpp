// check and check --repair: every game file read as the game reads it, what
// is wrong with it said, and what can be mended without losing a record
// mended after a copy of the file is kept.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "admin/commands.h"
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

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

std::string Named(std::string_view cp437) {
  return Cp437ToUtf8(TrimRight(Printable(cp437)));
}

// A torn record made whole: its texts blank-padded, the bytes of numbers it
// lacks zero (`numbers` are the offsets and widths of its 16-bit fields).
std::string Padded(std::string tail, std::size_t size,
                   std::initializer_list<std::size_t> numberOffsets) {
  const std::size_t had = tail.size();
  tail.resize(size, ' ');
  for (std::size_t at : numberOffsets)
    for (std::size_t i = at; i < at + 2; ++i)
      if (i >= had) tail[i] = '\0';
  return tail;
}

class Checker {
 public:
  Checker(GameDir& game, bool repair) : game_(game), repair_(repair) {}

  void roster();
  void ladder();
  void log();
  void topTen();
  void temporaryFiles();

  const std::vector<Finding>& findings() const { return findings_; }

 private:
  void add(const std::string& file, const std::string& what, bool mendable) {
    findings_.push_back({file, what, mendable});
  }
  // Keeps a copy of a file about to change: NAME.bak-YYYY-MM-DD beside it
  // (-2, -3 ... when that is taken).
  void keepCopy(const fs::path& path);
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
  const std::string base = target.filename().string() + ".bak-" + date;
  for (int n = 1;; ++n) {
    const fs::path copy = target.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    if (FileExists(copy)) continue;
    WriteWhole(copy, ReadFileBytes(target));
    return;
  }
}

void Checker::mendRecords(const fs::path& path, const RecordFile& file, const RecordFile& mended) {
  if (!repair_ || JoinRecords(mended) == JoinRecords(file)) return;
  keepCopy(path);
  WriteWhole(path, JoinRecords(mended));
}

void Checker::roster() {
  const fs::path path = game_.file(RosterFileName);
  if (!FileExists(path)) {
    // The next visit makes it empty; a copy may be worth restoring first.
    add(RosterFileName, "missing", false);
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
    // Weight and score, as roster.h lays the record out.
    mended.records.push_back(
        EncodePlayerRecord(DecodePlayerRecord(Padded(file.tail, PlayerRecordSize, {62, 64}))));
    mended.tail.clear();
  }
  mendRecords(path, file, mended);
}

void Checker::ladder() {
  const fs::path path = game_.file(LadderFileName);
  if (!FileExists(path)) {
    // The next visit makes it empty; a copy may be worth restoring first.
    add(LadderFileName, "missing", false);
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
    // The champion flag, as ladder.h lays the record out.
    mended.records.push_back(
        EncodeTitleRecord(DecodeTitleRecord(Padded(file.tail, TitleRecordSize, {25}))));
    mended.tail.clear();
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
      AppendToFile(*found, CrLf);
    }
  }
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
  FileLock lock(path);
  bool rebuild = false;
  const auto bytes = ReadLocked(path);
  if (!bytes) {
    add(name, "missing", true);
    rebuild = true;
  } else if (bytes->size() < 10) {
    add(name, "damaged (" + std::to_string(bytes->size()) + " bytes)", true);
    rebuild = true;
  } else {
    const std::vector<TopTenEntry> current = ReadTopTen(game_.door());
    // Without a roster there is nothing to hold the list against.
    const auto roster = ReadLocked(game_.file(RosterFileName));
    const std::vector<TopTenEntry> expected =
        roster ? MergedTopTen(
                     RosterScores(DecodeRoster(SplitRecords(*roster, PlayerRecordSize)), current))
               : current;
    for (std::size_t i = 0; i < current.size() && i < expected.size(); ++i) {
      if (SameEntry(current[i], expected[i])) continue;
      add(name,
          "disagrees with the roster: entry " + std::to_string(i + 1) + " is " +
              EntryText(current[i]) + ", the roster makes it " + EntryText(expected[i]),
          true);
      rebuild = true;
      break;
    }
    const TopTenBulletins bulletins = TopTenBulletinPaths(game_.door());
    for (const fs::path& b : {bulletins.plain, bulletins.ansi}) {
      if (FileExists(b)) continue;
      add(name, "its bulletin " + b.string() + " is missing", true);
      rebuild = true;
    }
  }
  if (!repair_ || !rebuild) return;
  const TopTenBulletins bulletins = TopTenBulletinPaths(game_.door());
  for (const fs::path& p : {path, bulletins.plain, bulletins.ansi}) keepCopy(p);
  RebuildTopTenFromRoster(game_);
}

void Checker::temporaryFiles() {
  for (const fs::path& p : StaleTemporaryFiles(game_.dir()))
    add(p.filename().string(), "left behind by a writer that was killed", true);
  if (repair_) RemoveStaleTemporaryFiles(game_.dir());
}

}  // namespace

int CheckFiles(GameDir& game, AdminIo& io, bool repair) {
  Checker checker(game, repair);
  try {
    checker.temporaryFiles();
    checker.roster();  // first: the top ten is checked against it
    checker.ladder();
    checker.log();
    checker.topTen();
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
