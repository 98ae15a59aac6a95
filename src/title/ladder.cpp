#include "title/ladder.h"

#include <algorithm>

#include "door/input.h"
#include "door/output.h"
#include "match/common.h"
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

// Heavy.dat as read: its whole records and whatever shorter tail follows
// them. The tail is written back untouched unless a record is appended,
// which takes its place as it would in a random-access file.
struct Ladder {
  std::vector<TitleRecord> records;
  std::string tail;
};

Ladder DecodeLadder(std::string_view bytes) {
  Ladder ladder;
  const std::size_t count = bytes.size() / TitleRecordSize;
  for (std::size_t i = 0; i < count; ++i)
    ladder.records.push_back(DecodeTitleRecord(bytes.substr(i * TitleRecordSize, TitleRecordSize)));
  ladder.tail = std::string(bytes.substr(count * TitleRecordSize));
  return ladder;
}

std::string EncodeLadder(const Ladder& ladder) {
  std::string bytes;
  for (const auto& r : ladder.records) bytes += EncodeTitleRecord(r);
  return bytes + ladder.tail;
}

// Heavy.dat read under its lock (an absent ladder is created empty).
Ladder ReadLadder(Door& door) {
  const fs::path path = LadderPath(door);
  CreateIfAbsent(path);
  FileLock lock(path);
  return DecodeLadder(ReadFileBytes(path));
}

// One read-modify-write of Heavy.dat under its lock: `change` edits the
// ladder in memory; the file is replaced only when its bytes differ.
template <typename Change>
Ladder UpdateLadder(Door& door, Change change) {
  const fs::path path = LadderPath(door);
  CreateIfAbsent(path);
  FileLock lock(path);
  const std::string before = ReadFileBytes(path);
  Ladder ladder = DecodeLadder(before);
  change(ladder);
  const std::string after = EncodeLadder(ladder);
  if (after != before) ReplaceFileAtomically(path, after);
  return ladder;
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

// Splits a log line into its fields. A quoted field keeps its blanks and
// ends at a quote followed by a comma or the line's end, so the stray quotes
// in names of old logs stay part of the name; a bare field runs to the next
// comma. Missing fields are empty.
std::vector<std::string> LogFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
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
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the comma
    if (i == line.size()) {
      fields.emplace_back();
      break;
    }
  }
  return fields;
}

LogEntry ParseLogLine(std::string_view line) {
  std::vector<std::string> f = LogFields(line);
  f.resize(std::max<std::size_t>(f.size(), 9));
  return LogEntry{f[0], f[1], f[2], f[3], f[4], f[5], Int32OfText(f[6]), f[7], Int32OfText(f[8])};
}

// Texts from the files are shown as they are: no highlight pairs.
void ShowCentred(Door& door, std::string_view text, int row, int fg) {
  door.RawText = true;
  PutText(door, text, Put{.fg = fg, .row = row, .newline = true, .centre = true});
}

std::vector<std::string> ReadLogLines(Door& door) {
  const auto found = FindFile(door.workDir, kLogFile);
  if (!found) return {};
  std::string bytes;
  {
    FileLock lock(*found);  // no half-appended line from another node
    bytes = ReadFileBytes(*found);
  }
  return SplitLines(bytes);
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
  const Ladder ladder = ReadLadder(door);
  for (const auto& r : ladder.records)
    if (HoldsTitle(r)) return TrimRight(r.Name);
  return {};
}

Enrolment EnrolInLadder(Door& door) {
  const std::string userName = CallerName(door);
  Enrolment result;
  const Ladder ladder = UpdateLadder(door, [&](Ladder& l) {
    auto& records = l.records;
    const auto belongs = [&](const TitleRecord& r) { return BelongsTo(r, userName); };
    auto mine = std::find_if(records.begin(), records.end(), belongs);
    if (mine == records.end()) {
      records.push_back(TitleRecord{NameField(userName), 0, ""});
      l.tail.clear();
      mine = records.end() - 1;
    }
    result.callerRecord = static_cast<int>(mine - records.begin()) + 1;
    if (std::all_of(records.begin(), records.end(), belongs)) {
      // The single-entry rule: the lone contestant holds the title, and
      // each of his calls starts him afresh without a comment.
      *mine = TitleRecord{NameField(userName), 1, ""};
      result.onlyPlayer = true;
    } else if (std::none_of(records.begin(), records.end(), HoldsTitle)) {
      // Only an edited or damaged ladder lacks a champion; without one a
      // challenger would have nobody to meet.
      records.front().ChampionFlag = 1;
    }
  });
  result.records = ladder.records;
  return result;
}

bool RecordTitleResult(Door& door, std::string_view userName, std::string_view opponentName,
                       bool callerWon, bool opponentWon, std::string_view championName) {
  const std::string opponent = TrimRight(opponentName);
  const std::string champion = TrimRight(championName);
  bool moved = false;
  UpdateLadder(door, [&](Ladder& l) {
    // Another node's title match may have ended while this one ran and taken
    // the belt from the champion this match began with; this result then
    // decides nothing, or a stale match would hand the belt back.
    const bool stillHeld = std::any_of(l.records.begin(), l.records.end(), [&](const auto& r) {
      return BelongsTo(r, champion) && HoldsTitle(r);
    });
    if (!stillHeld) return;
    moved = true;
    std::vector<bool> contestant(l.records.size(), false);
    bool winnerFound = false;
    for (std::size_t i = 0; i < l.records.size(); ++i) {
      TitleRecord& r = l.records[i];
      bool won;
      if (BelongsTo(r, userName))
        won = callerWon;
      else if (BelongsTo(r, opponent))
        won = opponentWon;
      else
        continue;
      r.ChampionFlag = won ? 1 : 0;
      contestant[i] = true;
      winnerFound = winnerFound || won;
    }
    // A ladder edited to hold more than one champion keeps only the winner.
    if (winnerFound)
      for (std::size_t i = 0; i < l.records.size(); ++i)
        if (!contestant[i] && HoldsTitle(l.records[i])) l.records[i].ChampionFlag = 0;
  });
  return moved;
}

void RecordTitleComment(Door& door, std::string_view userName, std::string_view comment) {
  UpdateLadder(door, [&](Ladder& l) {
    for (auto& r : l.records)
      if (BelongsTo(r, userName)) r.Comment = std::string(comment);
  });
}

std::string TitleLogLine(std::string_view callerName, bool callerWon, std::string_view opponentName,
                         std::string_view date, std::string_view time, int callerScore,
                         int opponentScore) {
  return Quoted(LogSafe(callerName)) + "," + Quoted(callerWon ? kDefeated : kLostTo) + "," +
         Quoted(LogSafe(opponentName)) + "," + Quoted(date) + "," + Quoted(time) + "," +
         Quoted(kScoreText) + "," + PlainNumber(callerScore) + "," + Quoted(kJoiningText) + "," +
         PlainNumber(opponentScore) + CrLf;
}

void AppendTitleLog(Door& door, std::string_view callerName, bool callerWon,
                    std::string_view opponentName, int callerScore, int opponentScore) {
  const LocalTime now = door.clock.now();
  AppendToFile(LogPath(door), TitleLogLine(callerName, callerWon, opponentName, DateText(now),
                                           TimeText(now), callerScore, opponentScore));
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
  for (const std::string& line : ReadLogLines(door)) {
    if (Trim(line).empty()) continue;  // a blank line an editor left is no entry
    const LogEntry e = ParseLogLine(line);
    if (todayOnly && e.date != today) continue;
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
  }
  PressEnter(door);
}

}  // namespace ringmarch
