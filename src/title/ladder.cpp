#include "title/ladder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "door/input.h"
#include "door/output.h"
#include "match/common.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

constexpr const char* kLadderFile = "Heavy.dat";
constexpr const char* kLogFile = "Heavy.log";

constexpr std::size_t kNameOffset = 0;
constexpr std::size_t kFlagOffset = 25;
constexpr std::size_t kCommentOffset = 27;

// Fixed texts of a log line.
constexpr std::string_view kDefeated = "defeated";
constexpr std::string_view kLostTo = "lost to";
constexpr std::string_view kScoreText = "      by as score of ";
constexpr std::string_view kJoiningText = " to ";

// Log display.
constexpr int kFirstEntryRow = 4;
constexpr int kPageEndRow = 14;  // an entry starting here goes to the next page

fs::path LadderPath(Door& door) {
  return ResolvePath(door.workDir / kLadderFile);
}
fs::path LogPath(Door& door) {
  return ResolvePath(door.workDir / kLogFile);
}

// Heavy.dat open for one locked step (an absent ladder is created empty).
// The step's changes are gathered and made together at its end, so that a
// node killed at any moment leaves the ladder as before the step or as
// after it: records are written in place, only where their bytes change.
class LadderFile {
 public:
  explicit LadderFile(Door& door)
      : path_(Made(LadderPath(door))), lock_(path_), fd_(OpenFile(path_, O_RDWR | O_CLOEXEC)) {}
  LadderFile(const LadderFile&) = delete;
  LadderFile& operator=(const LadderFile&) = delete;

  const fs::path& path() const { return path_; }
  static fs::path Made(fs::path path) {
    CreateIfAbsent(path);
    return path;
  }
  int fd() const { return fd_.get(); }
  std::size_t count() const { return WholeRecords(fd_.get(), TitleRecordSize); }
  // Record `index` + 1 as the step has it: with its changes so far.
  std::string readBytes(std::size_t index) const {
    for (const Patch& p : pending_)
      if (p.offset == index * TitleRecordSize) return p.bytes;
    return ReadExactlyAt(fd_.get(), static_cast<off_t>(index * TitleRecordSize), TitleRecordSize);
  }
  // Changes record `index` + 1 unless `stored` (its bytes now) already says it.
  void write(std::size_t index, const TitleRecord& record, std::string_view stored = {}) {
    std::string bytes = EncodeTitleRecord(record);
    if (bytes == stored) return;
    for (Patch& p : pending_)
      if (p.offset == index * TitleRecordSize) {
        p.bytes = std::move(bytes);
        return;
      }
    pending_.push_back({index * TitleRecordSize, std::move(bytes)});
  }
  // Makes the step's changes, as its last act on the file. Where the bytes
  // they change all lie within one page of the file they go in one write,
  // which the kernel never stops half-way (a SIGKILL can stop a write at a
  // page boundary); otherwise the ladder is replaced by a copy with them
  // made. An append is made in place: cut short, it is a shorter tail,
  // which is no record.
  void commit() {
    std::vector<Patch> changes = std::exchange(pending_, {});
    if (changes.empty()) return;
    const std::size_t size = FileSize();
    std::size_t from = SIZE_MAX, to = 0;
    for (const Patch& p : changes) {
      std::size_t first = 0, last = p.bytes.size();
      if (p.offset + p.bytes.size() <= size) {
        const std::string old = ReadExactlyAt(fd_.get(), static_cast<off_t>(p.offset), last);
        while (first < last && old[first] == p.bytes[first]) ++first;
        while (last > first && old[last - 1] == p.bytes[last - 1]) --last;
        if (first == last) continue;
      }
      from = std::min(from, p.offset + first);
      to = std::max(to, p.offset + last);
    }
    if (from >= to) return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const bool append = changes.size() == 1 && changes[0].offset >= size - size % TitleRecordSize;
    if (from / page != (to - 1) / page && !append) {
      ReplaceFilePatched(path_, fd_.get(), changes);
      return;
    }
    // One write of the span between the first and the last byte changed.
    const std::size_t start = from - from % TitleRecordSize;
    std::size_t end = to + (TitleRecordSize - to % TitleRecordSize) % TitleRecordSize;
    std::string span = ReadExactlyAt(fd_.get(), static_cast<off_t>(start),
                                     std::min(end, std::max(size, start)) - start);
    span.resize(end - start, ' ');
    for (const Patch& p : changes)
      if (p.offset >= start && p.offset < end)
        span.replace(p.offset - start, p.bytes.size(), p.bytes);
    WriteSpanAt(fd_.get(), static_cast<off_t>(start), span);
  }

 private:
  std::size_t FileSize() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) FailWithErrno(errno);
    return static_cast<std::size_t>(st.st_size);
  }

  fs::path path_;
  FileLock lock_;
  FileDescriptor fd_;
  std::vector<Patch> pending_;
};

// The flag and the name of a record where it lies.
bool FlagHoldsTitle(std::string_view bytes) {
  return GetInt16(bytes, kFlagOffset) == 1;
}
std::string_view NameOf(std::string_view bytes) {
  return bytes.substr(kNameOffset, TitleNameWidth);
}

std::string NameField(std::string_view userName) {
  return ToUpper(userName.substr(0, std::min(userName.size(), TitleNameWidth)));
}

// What a name may not hold in a log line: the quote that ends its field and
// the control characters, which end a line or the whole text file or reach
// the terminals of the callers shown the log.
std::string LogSafe(std::string_view name) {
  std::string s = Printable(name);
  for (char& c : s)
    if (c == '"') c = '\'';
  return TrimRight(s);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// One entry of Heavy.log as read back.
struct LogEntry {
  std::string caller, result, opponent, date, time, scoreText;
  long callerScore = 0;
  std::string joiningText;
  long opponentScore = 0;
};

LogEntry ParseLogLine(std::string_view line) {
  std::vector<std::string> f = TitleLogFields(line);
  f.resize(std::max<std::size_t>(f.size(), 9));
  return LogEntry{f[0], f[1], f[2], f[3], f[4], f[5], Int32OfText(f[6]), f[7], Int32OfText(f[8])};
}

// Texts from the files are shown as they are: no highlight pairs.
void ShowCentred(Door& door, std::string_view text, int row, int fg) {
  door.RawText = true;
  PutText(door, text, Put{.fg = fg, .row = row, .newline = true, .centre = true});
}

// The log's lines, walked rather than loaded: it grows by a line with every
// title match and has no bound but the disk. Its length is taken under its
// lock, so no half-appended line of another node is read, and what nodes
// append meanwhile waits for the next showing.
void WalkLogLines(Door& door, const std::function<void(const std::string& line)>& visit) {
  const auto found = FindFile(door.workDir, kLogFile);
  if (!found) return;
  FileDescriptor fd;
  off_t size = 0;
  {
    FileLock lock(*found);
    fd = OpenFile(*found, O_RDONLY);
    size = StampOf(fd.get()).size;
  }
  ScanTextLines(fd.get(), size, *found, ReadBound{.kind = "a title log"}, visit);
}

// A failed write of a title result: the caller, whose match is decided,
// is shown the trap's message rather than a line gone dead.
DoorFailure TitleResultFailure(const DoorFailure& f) {
  DoorFailure shown = f;
  shown.callerSees = true;
  return shown;
}

// The last line of Heavy.log, when it is whole (ends with its line end),
// short enough to be a match's, and written after the ladder's last change
// (`ladder`'s stamp); read under the log's lock.
std::optional<std::string> LastLogLineSince(Door& door, const FileStamp& ladder) {
  const auto found = FindFile(door.workDir, kLogFile);
  if (!found) return std::nullopt;
  constexpr off_t kWindow = 1024;  // a match's line is under 200 bytes
  FileLock lock(*found);
  const FileDescriptor fd = OpenFile(*found, O_RDONLY | O_CLOEXEC);
  const FileStamp stamp = StampOf(fd.get());
  if (std::pair(stamp.modifiedSeconds, stamp.modifiedNanoseconds) <=
      std::pair(ladder.modifiedSeconds, ladder.modifiedNanoseconds))
    return std::nullopt;
  const off_t size = stamp.size;
  const off_t from = std::max<off_t>(0, size - kWindow);
  std::string tail = ReadExactlyAt(fd.get(), from, static_cast<std::size_t>(size - from));
  if (tail.empty() || tail.back() != '\n') return std::nullopt;
  tail.pop_back();
  if (!tail.empty() && tail.back() == '\r') tail.pop_back();
  const std::size_t start = tail.rfind('\n');
  if (start == std::string::npos && from > 0) return std::nullopt;
  return start == std::string::npos ? tail : tail.substr(start + 1);
}

// The rule that keeps the ladder and the log in agreement, on the ladder
// held open (under its lock, so no node's step is half made): the log's
// line goes in before the ladder changes, so a node killed between them
// leaves a last line, newer than the ladder, whose loser still holds the
// belt while its winner, on the ladder, does not. Every other last line
// agrees with the ladder: a defence won names the holder as the winner, a
// stale result was logged while another already held the belt, a winner
// taken off the ladder has no record; and a ladder written since the line
// (the winner taken off and enrolled again, the sysop's change) has the
// last word. Names compare as the log writes them.
std::optional<LoggedBeltMove> MendFromLog(Door& door, LadderFile& ladder, bool mend) {
  if (ladder.count() == 0) return std::nullopt;
  const std::optional<std::string> line = LastLogLineSince(door, StampOf(ladder.fd()));
  if (!line) return std::nullopt;
  const std::vector<std::string> f = TitleLogFields(*line);
  if (f.size() != 9 || (f[1] != kDefeated && f[1] != kLostTo)) return std::nullopt;
  LoggedBeltMove move = f[1] == kDefeated ? LoggedBeltMove{f[0], f[2]} : LoggedBeltMove{f[2], f[0]};
  const NameKey winner(move.winner), loser(move.loser);
  if (winner.matches(move.loser)) return std::nullopt;
  bool loserHolds = false, winnerOn = false, winnerHolds = false;
  ScanRecords(ladder.fd(), TitleRecordSize, [&](std::size_t, std::string_view bytes) {
    const std::string name = LogSafe(NameOf(bytes));
    const bool holds = FlagHoldsTitle(bytes);
    if (winner.matches(name)) {
      winnerOn = true;
      winnerHolds = winnerHolds || holds;
    } else if (loser.matches(name)) {
      loserHolds = loserHolds || holds;
    }
    return true;
  });
  if (!loserHolds || !winnerOn || winnerHolds) return std::nullopt;
  if (mend) {
    ScanRecords(ladder.fd(), TitleRecordSize, [&](std::size_t i, std::string_view bytes) {
      const bool won = winner.matches(LogSafe(NameOf(bytes)));
      if (!won && !FlagHoldsTitle(bytes)) return true;
      TitleRecord r = DecodeTitleRecord(bytes);
      r.ChampionFlag = won ? 1 : 0;
      ladder.write(i, r, bytes);
      return true;
    });
    ladder.commit();
  }
  return move;
}

}  // namespace

std::string EncodeTitleRecord(const TitleRecord& record) {
  std::string bytes(TitleRecordSize, ' ');
  PutField(bytes, kNameOffset, TitleNameWidth, Printable(record.Name));
  PutInt16(bytes, kFlagOffset, record.ChampionFlag);
  PutField(bytes, kCommentOffset, TitleCommentWidth, Printable(record.Comment));
  return bytes;
}

TitleRecord DecodeTitleRecord(std::string_view bytes) {
  return TitleRecord{GetField(bytes, kNameOffset, TitleNameWidth), GetInt16(bytes, kFlagOffset),
                     GetField(bytes, kCommentOffset, TitleCommentWidth)};
}

bool BelongsTo(const TitleRecord& record, std::string_view userName) {
  return NameMatches(record.Name, userName);
}

std::string HeavyweightChampion(Door& door) {
  MissingBeltMove(door, true);
  const LadderFile ladder(door);
  std::string champion;
  ScanRecords(ladder.fd(), TitleRecordSize, [&](std::size_t, std::string_view bytes) {
    if (!FlagHoldsTitle(bytes)) return true;
    champion = TrimRight(DecodeTitleRecord(bytes).Name);
    return false;
  });
  return champion;
}

TitleRecord LadderRecords::operator[](std::size_t index) const {
  FileLock lock(path_);
  const FileDescriptor fd = OpenFile(path_, O_RDONLY | O_CLOEXEC);
  return DecodeTitleRecord(
      ReadExactlyAt(fd.get(), static_cast<off_t>(index * TitleRecordSize), TitleRecordSize));
}

Enrolment EnrolInLadder(Door& door) {
  const std::string userName = CallerName(door);
  const NameKey key(userName);
  // A mend may replace the ladder: the enrolment opens it afresh.
  MissingBeltMove(door, true);
  LadderFile ladder(door);
  // One walk finds the caller's first record, whether anyone else is on the
  // ladder, and the first title holder.
  std::optional<std::size_t> mine, holder;
  bool someoneElse = false;
  ScanRecords(ladder.fd(), TitleRecordSize, [&](std::size_t i, std::string_view bytes) {
    if (key.matches(NameOf(bytes))) {
      if (!mine) mine = i;
    } else {
      someoneElse = true;
    }
    if (!holder && FlagHoldsTitle(bytes)) holder = i;
    return !(mine && holder && someoneElse);
  });
  std::size_t count = ladder.count();
  const bool appended = !mine;
  if (appended) mine = count++;
  Enrolment result;
  result.callerRecord = static_cast<int>(*mine) + 1;
  if (!someoneElse) {
    // The single-entry rule: the lone contestant holds the title, and
    // each of his calls starts him afresh without a comment.
    const std::string stored = appended ? "" : ladder.readBytes(*mine);
    ladder.write(*mine, TitleRecord{NameField(userName), 1, ""}, stored);
    result.onlyPlayer = true;
    holder = mine;
  } else if (appended) {
    ladder.write(*mine, TitleRecord{NameField(userName), 0, ""});
  }
  if (!holder) {
    // Only an edited or damaged ladder lacks a champion; without one a
    // challenger would have nobody to meet.
    TitleRecord first = DecodeTitleRecord(ladder.readBytes(0));
    first.ChampionFlag = 1;
    ladder.write(0, first);
    holder = 0;
  }
  result.championRecord = static_cast<int>(*holder) + 1;
  result.caller = DecodeTitleRecord(ladder.readBytes(*mine));
  result.champion = DecodeTitleRecord(ladder.readBytes(*holder));
  ladder.commit();
  result.records = LadderRecords(ladder.path(), count);
  return result;
}

TitleResult RecordTitleResult(Door& door, std::string_view userName, std::string_view opponentName,
                              bool callerWon, bool opponentWon, std::string_view championName,
                              std::string_view logLine) {
  const NameKey caller(userName), opponent(TrimRight(opponentName)),
      champion(TrimRight(championName));
  LadderFile ladder(door);
  // Another node's title match may have ended while this one ran and taken
  // the belt from the champion this match began with; this result then
  // decides nothing, or a stale match would hand the belt back. One walk
  // learns that and whether a contestant wins; then the records change.
  bool stillHeld = false, winnerFound = false;
  const auto wonBy = [&](std::string_view name) -> std::optional<bool> {
    if (caller.matches(name)) return callerWon;
    if (opponent.matches(name)) return opponentWon;
    return std::nullopt;
  };
  // The records the result may change, by number: a walk that finds more
  // (only an edited ladder can hold so many) writes them in a second one.
  constexpr std::size_t kMaxTouched = 4096;
  std::vector<std::size_t> touched;
  bool tooMany = false;
  ScanRecords(ladder.fd(), TitleRecordSize, [&](std::size_t i, std::string_view bytes) {
    const bool holds = FlagHoldsTitle(bytes);
    const std::optional<bool> won = wonBy(NameOf(bytes));
    stillHeld = stillHeld || (holds && champion.matches(NameOf(bytes)));
    winnerFound = winnerFound || won.value_or(false);
    if (won || holds) {
      if (touched.size() < kMaxTouched)
        touched.push_back(i);
      else
        tooMany = true;
    }
    return true;
  });
  // The log's line goes first, under both locks, and the ladder changes
  // after it: a failed append has changed nothing, a failed ladder write
  // takes the line back, and a node killed between them leaves a line the
  // next reader of the ladder finds unapplied (MendFromLog).
  const fs::path logPath = LogPath(door);
  FileLock logLock(logPath);
  struct stat st {};
  const bool logExisted = ::stat(logPath.c_str(), &st) == 0;
  try {
    AppendToFile(logPath, logLine);
  } catch (const DoorFailure& f) {
    throw TitleResultFailure(f);
  }
  const auto takeLineBack = [&] {
    if (logExisted) {
      [[maybe_unused]] const int cut = ::truncate(logPath.c_str(), st.st_size);
    } else {
      ::unlink(WriteTarget(logPath).c_str());
    }
  };
  if (!stillHeld) return TitleResult::BeltMoved;
  // A winner the sysop took off the ladder while the match ran has no
  // record to take the belt: the loser keeps it rather than the ladder
  // being left without a champion.
  if (!winnerFound) return TitleResult::WinnerGone;
  const auto apply = [&](std::size_t i, std::string_view bytes) {
    const std::optional<bool> won = wonBy(NameOf(bytes));
    // A ladder edited to hold more than one champion keeps only the winner.
    if (!won && !FlagHoldsTitle(bytes)) return true;
    TitleRecord r = DecodeTitleRecord(bytes);
    r.ChampionFlag = won.value_or(false) ? 1 : 0;
    ladder.write(i, r, bytes);
    return true;
  };
  try {
    if (tooMany)
      ScanRecords(ladder.fd(), TitleRecordSize, apply);
    else
      for (const std::size_t i : touched) apply(i, ladder.readBytes(i));
    ladder.commit();
  } catch (const DoorFailure& f) {
    takeLineBack();
    throw TitleResultFailure(f);
  }
  return TitleResult::Applied;
}

void RecordTitleComment(Door& door, std::string_view userName, std::string_view comment) {
  const NameKey key(userName);
  LadderFile ladder(door);
  ScanRecords(ladder.fd(), TitleRecordSize, [&](std::size_t i, std::string_view bytes) {
    if (!key.matches(NameOf(bytes))) return true;
    TitleRecord r = DecodeTitleRecord(bytes);
    r.Comment = std::string(comment);
    ladder.write(i, r, bytes);
    return true;
  });
  ladder.commit();
}

std::vector<std::string> TitleLogFields(std::string_view line, std::vector<bool>* quoted) {
  std::vector<std::string> fields;
  const auto add = [&](std::string field, bool wasQuoted) {
    fields.push_back(std::move(field));
    if (quoted) quoted->push_back(wasQuoted);
  };
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string field;
    const bool isQuoted = i < line.size() && line[i] == '"';
    if (isQuoted) {
      std::size_t j = i + 1;
      for (;;) {
        const std::size_t q = line.find('"', j);
        if (q == std::string_view::npos) {
          field = std::string(line.substr(i + 1));
          i = line.size();
          break;
        }
        if (q + 1 == line.size() || line[q + 1] == ',') {
          field = std::string(line.substr(i + 1, q - i - 1));
          i = q + 1;
          break;
        }
        j = q + 1;
      }
    } else {
      const std::size_t comma = std::min(line.find(',', i), line.size());
      field = TrimRight(line.substr(i, comma - i));
      i = comma;
    }
    add(std::move(field), isQuoted);
    if (i >= line.size()) break;
    ++i;  // the comma
    if (i == line.size()) {
      add({}, false);
      break;
    }
  }
  return fields;
}

std::string TitleLogLine(std::string_view callerName, bool callerWon, std::string_view opponentName,
                         std::string_view date, std::string_view time, int callerScore,
                         int opponentScore) {
  return Quoted(LogSafe(callerName)) + "," + Quoted(callerWon ? kDefeated : kLostTo) + "," +
         Quoted(LogSafe(opponentName)) + "," + Quoted(date) + "," + Quoted(time) + "," +
         Quoted(kScoreText) + "," + PlainNumber(callerScore) + "," + Quoted(kJoiningText) + "," +
         PlainNumber(opponentScore) + CrLf;
}

std::string TitleLogLineNow(Door& door, std::string_view callerName, bool callerWon,
                            std::string_view opponentName, int callerScore, int opponentScore) {
  const LocalTime now = door.clock.now();
  return TitleLogLine(callerName, callerWon, opponentName, DateText(now), TimeText(now),
                      callerScore, opponentScore);
}

void AppendTitleLog(Door& door, std::string_view callerName, bool callerWon,
                    std::string_view opponentName, int callerScore, int opponentScore) {
  AppendToFile(LogPath(door), TitleLogLineNow(door, callerName, callerWon, opponentName,
                                              callerScore, opponentScore));
}

std::optional<LoggedBeltMove> MissingBeltMove(Door& door, bool mend) {
  LadderFile ladder(door);
  return MendFromLog(door, ladder, mend);
}

void ShowTitleLog(Door& door) {
  ClearScreen(door);
  const bool todayOnly =
      ToUpper(Ask(door, "Do you wish to see the (E)ntire log or just (T)oday's activity? ", 15,
                  8)) == "T";

  ClearScreen(door);
  PutText(door, "Ringmarch", Put{.fg = 5, .row = 1, .centre = true});
  PutText(door,
          std::string(5, '\x10') + "  Heavyweight Championship Scores  " + std::string(5, '\x11'),
          Put{.fg = 14, .row = 2, .centre = true});

  const std::string today = DateText(door.clock.now());
  int row = kFirstEntryRow;
  WalkLogLines(door, [&](const std::string& line) {
    if (Trim(line).empty()) return;  // a blank line an editor left is no entry
    const LogEntry e = ParseLogLine(line);
    if (todayOnly && e.date != today) return;
    if (row >= kPageEndRow) {
      PressEnter(door);
      ClearScreen(door);
      row = kFirstEntryRow;
    }
    // Lines of earlier versions may hold control characters.
    ShowCentred(door,
                Printable(e.caller + " " + e.result + " " + e.opponent + " " + "on " + e.date +
                          " at " + e.time),
                row, 15);
    ShowCentred(door,
                Printable(e.scoreText + SignedNumber(e.callerScore) + e.joiningText +
                          SignedNumber(e.opponentScore)),
                row + 1, 15);
    ShowCentred(door, " ", row + 2, 0);
    row += 3;
  });
  PressEnter(door);
}

}  // namespace ringmarch
