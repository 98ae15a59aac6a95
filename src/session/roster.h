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

struct PlayerRecord {
  std::string PlayerName, PlayerHeight, PlayerAge, PlayerAlias;  // as stored, padded
  std::int16_t PlayerWeight = 0;
  std::int16_t PlayerScore = 0;
};
constexpr std::size_t PlayerRecordSize = 66;

// A text as the game stores it for other callers and shows it from the
// shared files: control characters (0-31 and 127) as blanks, so no name or
// line typed on one node reaches another caller's terminal as a sequence.
// CP437's characters from 128 up are kept.
std::string Printable(std::string_view text);
// The caller's name as the game's files know him: UserName, Printable. The
// name goes back to the BBS in the drop file as it came.
std::string CallerName(const Door& door);

// Text fields are Printable, cut to their width or padded with blanks.
std::string EncodePlayerRecord(const PlayerRecord& r);
PlayerRecord DecodePlayerRecord(std::string_view bytes);  // 66 bytes

// Whether a stored 25-character name field belongs to a caller: both
// Printable, upper-cased, trailing blanks removed, the caller's name compared
// on its first 25 characters (that is all the field holds). Leading blanks
// count.
bool NameMatches(std::string_view storedName, std::string_view userName);

// Every whole record of Users.dat in the working directory (none when the
// file is absent), in record order.
std::vector<PlayerRecord> ReadRoster(Door& door);

// Finds the caller's wrestler by UserName, or enrols one with the four
// questions (the caller's sex goes to door.session.Sex); then reads the
// record again and returns it.
PlayerRecord FindOrEnrolPlayer(Door& door);

// After a won computer match: 500 more points for the caller's record
// (re-found by name; appended from `match` with 500 points when it is
// gone), then the top-ten list. Returns the new score.
std::int16_t AddWinPoints(Door& door, const MatchArgs& match);

// The match argument list of a record.
MatchArgs MatchArgsOf(const PlayerRecord& r, std::int16_t level);
