// The player roster Users.dat: one 66-byte PlayerRecord per wrestler, kept
// across visits, found by the caller's name, enrolled with four questions,
// and given 500 points for each win against the computer.
//
// PlayerRecord (66 bytes, records numbered from 1, no header; the number of
// records is the file length divided by 66, a shorter tail is no record):
//   0  25  PlayerName    text, blank-padded, upper case: the lookup key
//  25  10  PlayerHeight  text as typed
//  35   2  PlayerAge     text as typed
//  37  25  PlayerAlias   text, upper case
//  62   2  PlayerWeight  16-bit little-endian (225 for a new wrestler)
//  64   2  PlayerScore   16-bit little-endian
//
// Every BBS node shares the file: each read-modify-write holds its lock, and
// no lock is held while the caller types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "match/match.h"
#include "match/names.h"

namespace ringmarch {

struct PlayerRecord {
  std::string PlayerName, PlayerHeight, PlayerAge, PlayerAlias;  // as stored, padded
  std::int16_t PlayerWeight = 0;
  std::int16_t PlayerScore = 0;
};
constexpr std::size_t PlayerRecordSize = 66;
// The score from which a wrestler fights for the title instead of the
// computer's opponents; the top ten holds no score of it or more that an old
// list brought along.
constexpr int TitleLevelScore = 2500;

// Text fields are Printable, cut to their width or padded with blanks.
std::string EncodePlayerRecord(const PlayerRecord& r);
PlayerRecord DecodePlayerRecord(std::string_view bytes);  // 66 bytes

// Every whole record of Users.dat in the working directory (none when the
// file is absent), in record order, read under the file's lock. A lookup
// never loads the roster (it walks the file and keeps only what it looks
// for); the top ten rebuilt after a win is made from all of it.
std::vector<PlayerRecord> ReadRoster(Door& door);

// Finds the caller's wrestler by UserName (his first record), or enrols one
// with the four questions (the caller's sex goes to door.session.Sex) and
// appends it; returns the record as the file holds it. The roster is walked
// once for a known caller, and once more after a new one's answers.
PlayerRecord FindOrEnrolPlayer(Door& door);

// After a won computer match: 500 more points for the caller's record
// (re-found by name, at the place the lookup found it when the file is
// unchanged since; appended from `match` with 500 points when it is gone),
// written in place, all inside the top-ten list's lock, under which the
// list is then rebuilt from the roster (UpdateTopTenAfterWin). Returns the
// new score.
std::int16_t AddWinPoints(Door& door, const MatchArgs& match);

// The wrestlers of `names` (name fields, compared as NameMatches does) as a
// title card shows them, from the last record of each, in record order; a
// name without a record is left out. One walk of the roster (a ReadWrestlers).
std::vector<RosterWrestler> RosterWrestlers(Door& door, const std::vector<std::string>& names);

// The match argument list of a record.
MatchArgs MatchArgsOf(const PlayerRecord& r, std::int16_t level);

}  // namespace ringmarch
