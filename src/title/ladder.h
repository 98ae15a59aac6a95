// The title ladder Heavy.dat (one 92-byte TitleRecord per contestant of the
// heavyweight division, one of them the champion) and the title-match log
// Heavy.log (one line of nine comma-separated fields per match).
//
// Heavy.dat: records numbered from 1, no header; the count is the file length
// divided by 92 (a shorter tail is no record and is kept as it is):
//   0  25  Name          text, blank-padded: the contestant's UserName, upper case
//  25   2  ChampionFlag  16-bit little-endian: 1 holds the title, any other value challenger
//  27  65  Comment       CP437 text, blank-padded: a line for his next opponent; blanks = none
//
// Heavy.log: one line per match, CR LF; texts in double quotes, numbers bare:
//   "CALLER","defeated","OPPONENT","mm-dd-yyyy","hh:mm:ss","      by as score of ",2010," to ",340
// ("lost to" when the caller lost or gave up; both names and scores from the caller's side).
//
// Both files are shared by every node of the BBS: each change to Heavy.dat
// and each append to Heavy.log is one operation under the file's lock. The
// ladder is never loaded: each step walks it in large reads, and a change
// writes the records it changes in place, each with one write of the whole
// record, an appended one over any shorter tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "match/names.h"
#include "platform/files.h"

namespace ringmarch {

struct TitleRecord {
  std::string Name;               // 25 characters as stored
  std::int16_t ChampionFlag = 0;  // 1 = holds the title
  std::string Comment;            // 65 characters as stored
};
constexpr std::size_t TitleRecordSize = 92;
constexpr std::size_t TitleNameWidth = NameFieldWidth;
constexpr std::size_t TitleCommentWidth = 65;

// Field by field; texts are Printable (match/names.h), cut or
// blank-padded to their widths.
std::string EncodeTitleRecord(const TitleRecord& record);
TitleRecord DecodeTitleRecord(std::string_view bytes);  // 92 bytes

inline bool HoldsTitle(const TitleRecord& record) {
  return record.ChampionFlag == 1;
}

// Whether a record's name field belongs to a caller's name: both upper-cased
// without trailing blanks, the caller's name compared on its first 25
// characters (all the field can hold).
bool BelongsTo(const TitleRecord& record, std::string_view userName);

// The champion's name, trailing blanks removed, or empty when the ladder
// has none (Heavy.dat is created empty when absent).
std::string HeavyweightChampion(Door& door);

// The records of Heavy.dat as enrolment left them, read from the file one at
// a time when asked for (under its lock), never held.
class LadderRecords {
 public:
  LadderRecords() = default;
  LadderRecords(fs::path path, std::size_t count) : path_(std::move(path)), count_(count) {}
  std::size_t size() const { return count_; }
  // Record `index` + 1 as the file holds it now; a record the file no longer
  // has is input past the end (DoorFailure).
  TitleRecord operator[](std::size_t index) const;

 private:
  fs::path path_;
  std::size_t count_ = 0;
};

// The caller on the ladder, after enrolment.
struct Enrolment {
  // The caller is the only contestant: he holds the title (comment cleared)
  // and there is nobody to fight.
  bool onlyPlayer = false;
  int callerRecord = 0;    // 1-based: the first record belonging to the caller
  int championRecord = 0;  // 1-based: the first record holding the title
  TitleRecord caller;      // record callerRecord as enrolment left it
  TitleRecord champion;    // record championRecord as enrolment left it
  LadderRecords records;   // the ladder as left in the file
};

// Finds the caller's record by UserName or appends one (flag 0, no comment);
// a ladder holding nobody but the caller makes him champion with a blank
// comment (the single-entry rule); a ladder of two or more without a
// champion gives the title to its first record. One locked operation.
Enrolment EnrolInLadder(Door& door);

// What became of a decided match's result.
enum class TitleResult {
  Applied,     // the winner is the only champion
  BeltMoved,   // another node's match took the belt meanwhile: nothing changed
  WinnerGone,  // the winner is no longer on the ladder: the champion keeps it
};

// Stores a decided match, begun while `championName` (a name field) held the
// title: every record belonging to the caller gets flag 1 when he won, else
// 0; every record of the opponent (his name field as chosen) likewise; the
// winner is then the only champion. When that champion no longer holds the
// title (another node's match took it meanwhile), or no record of the winner
// is left (the sysop removed him while the match ran), nothing changes: the
// ladder is never left without a champion. `logLine` (TitleLogLineNow's) goes
// into Heavy.log whatever becomes of the result, before the ladder changes;
// the whole step is one operation under the ladder's lock, the append under
// the log's too. A failed append changes nothing, a failed ladder write
// takes the line back out of the log: either way the failure (DoorFailure)
// is one the caller is shown (callerSees), his match being decided.
TitleResult RecordTitleResult(Door& door, std::string_view userName, std::string_view opponentName,
                              bool callerWon, bool opponentWon, std::string_view championName,
                              std::string_view logLine);

// A belt move the last line of Heavy.log records and Heavy.dat does not
// show: a node killed between a result's log line and its ladder write. The
// names are as logged.
struct LoggedBeltMove {
  std::string winner, loser;
};
// The move missing from the ladder, if any: the last line of Heavy.log (a
// whole line of nine fields, the log written after the ladder's last
// change) says W "defeated" L or L "lost to" W, and L still holds the belt
// while W, on the ladder, does not. With `mend` the
// move is made as the result would have made it (every record of W holds
// the title, every other champion's flag is cleared). Under the ladder's
// lock; the opening screen's and the title match's reads of the ladder
// (HeavyweightChampion, EnrolInLadder) mend it first.
std::optional<LoggedBeltMove> MissingBeltMove(Door& door, bool mend);

// The caller's line for his next opponent (cut to 65 characters; an empty
// line clears it), stored in every record belonging to him.
void RecordTitleComment(Door& door, std::string_view userName, std::string_view comment);

// One line in Heavy.log with the current date and time. The names are name
// fields (trailing blanks removed); a double quote in a name is written as
// an apostrophe and a control character as a blank, so every line still
// reads back as nine fields and sends nothing to a terminal.
void AppendTitleLog(Door& door, std::string_view callerName, bool callerWon,
                    std::string_view opponentName, int callerScore, int opponentScore);
// That line's text with the current date and time, CR LF included.
std::string TitleLogLineNow(Door& door, std::string_view callerName, bool callerWon,
                            std::string_view opponentName, int callerScore, int opponentScore);
// The text of that line, CR LF included.
// Splits a Heavy.log line into its fields. A quoted field keeps its blanks
// and ends at a quote followed by a comma or the line's end, so the stray
// quotes in names of old logs stay part of the name; a bare field runs to
// the next comma. Missing fields are empty. `quoted`, if given, gets for
// each field whether it was quoted.
std::vector<std::string> TitleLogFields(std::string_view line, std::vector<bool>* quoted = nullptr);
std::string TitleLogLine(std::string_view callerName, bool callerWon, std::string_view opponentName,
                         std::string_view date, std::string_view time, int callerScore,
                         int opponentScore);

// Asks for the entire log or today's entries, then shows them four to a
// page under the headings, with a pause after each full page and at the end;
// control characters of lines written earlier are shown as blanks.
void ShowTitleLog(Door& door);

}  // namespace ringmarch
