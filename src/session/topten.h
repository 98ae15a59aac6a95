// The top-ten list RGM31.BUL and the two bulletins made from it for the BBS
// to show, RGM31.BLT (plain) and RGM31G.BLT (ANSI). Every update rewrites
// all three, each replaced atomically, under the list's lock.
//
// RGM31.BUL, CR LF lines: line 1 the plain bulletin's name (a file name or
// a Linux or DOS path, relative ones from the game's directory; the ANSI
// bulletin goes beside it; a folder gets both under their usual names; a
// folder that is not there, or a name with a control character, falls back
// to the game's directory; a file the door reads is never written over: the
// usual RGM31.BLT is taken, or, when that is one too, none), then ten
// entries "score,name" highest first, the score written " 500 " (a blank or
// a minus sign, the digits, a blank) and read as the number before the first
// comma, kept to -32768..32767; the name is everything after it, Printable
// in the bulletins and in the list once the door writes it.
//
// The bulletins, 14 lines each (b = (80 - length) / 2, n = 1..10, entry
// text = " n. name", score = the "##########" mask):
//   plain: b blanks + "<DoorTitle> Top Ten Scores" | b blanks + "Last updated
//          on mm-dd-yyyy at hh:mm" | 79 "=" | entries: text from column 11
//          (10 for n = 10), score in columns 57-66 | 79 "="
//   ANSI:  ESC[1;37;40m ESC[bC heading | ESC[1;32;40m ESC[bC updated |
//          ESC[1;33;40m 79 x 0xCD | entries: colour ESC[11C (ESC[10C for
//          n = 10) text colour ESC[gC score, so the score fills columns 61-70,
//          colour ESC[1;31;40m for n = 1 else ESC[1;36;40m | as line 3
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "platform/files.h"
#include "session/roster.h"

namespace ringmarch {

// The files' base name: RGM31.BUL, RGM31.BLT, RGM31G.BLT.
inline constexpr const char* ProgramId = "RGM31";
// What the list (and an older one converted) or a bulletin read back may
// hold: eleven short lines, a path the longest of them.
inline constexpr ReadBound kTopTenListBound{.kind = "a top-ten list"};
inline constexpr ReadBound kBulletinBound{.kind = "a bulletin"};

// Merges the caller's score under UserName and rewrites all three files,
// under the list's lock, each replaced atomically. A list under 10 bytes is
// rebuilt as ten "NO NAME" entries; missing entries count as 0 and "NO NAME".
void UpdateTopTen(Door& door, double score);
// After a won match: under the list's lock, `storeWin` puts the win into
// the roster, and the list is rebuilt from the roster's best ten
// (RosterScores, the caller under his name as the BBS gives it), reading
// the roster under its own lock inside the list's. So no reader of both
// (a node, the sysop's check) ever sees the one changed without the other,
// the score is the one the roster holds, a wrestler taken off the roster
// stays off, and an update a crash missed is mended by the next win of
// anyone. Without a roster the list is kept.
void UpdateTopTenAfterWin(Door& door, const std::function<void()>& storeWin = {});
// Shows the plain bulletin; with `ask` (the "Y" of the list's callers) the
// caller is first asked whether to see it.
void ShowTopTen(Door& door, bool ask);
// The first entry's name, for the opening screen ("NO NAME" on an empty or
// damaged list).
std::string TopTenLeader(Door& door);

// One entry of the list: the score and the name as stored.
struct TopTenEntry {
  double score = 0;
  std::string name;
};

// The ten entries as the game reads the list (ten "NO NAME" entries for a
// list that is missing or under 10 bytes).
std::vector<TopTenEntry> ReadTopTen(Door& door);

// Whether RGM31.BUL's first line may name the bulletins' place: a name
// holding a NUL or another control byte is no path (a NUL would cut it
// short), and the bulletins go under their usual names in the game's
// directory.
bool BulletinLineUsable(std::string_view line);

// Where the list's first line puts the two bulletins, as every update does.
// Without a `safe` place (every one would write over a file the door reads)
// they are the usual names and no update writes them; `note` says why they
// are not where line 1 puts them (empty when they are).
struct TopTenBulletins {
  std::filesystem::path plain, ansi;
  bool safe = true;
  std::string note;
};
TopTenBulletins TopTenBulletinPaths(Door& door);

// The ten entries of a fresh list after merging `scores` into it in their
// order, each as a win merges the caller's score.
std::vector<TopTenEntry> MergedTopTen(const std::vector<TopTenEntry>& scores);

// The entries a rebuilt top ten merges, given the list as it stands: the
// wrestlers it names that are still on the roster first, in its order and
// under its spelling (so equal scores keep their places and names the case
// the BBS gave them), then the rest of the roster in record order; each with
// his roster score. A later record of a name the roster has already is never
// found by the game and is left out, and so is a name the roster does not
// hold. A wrestler of the title level the list does not name is left out:
// the game puts a score on the list only at a win against the computer, and
// drops those of the title level when it converts an old list. `caller`,
// when given, is the one who has just won: he is named as the BBS gives it,
// as a win merges him, and kept whatever his score.
std::vector<TopTenEntry> RosterScores(const std::vector<PlayerRecord>& roster,
                                      const std::vector<TopTenEntry>& current,
                                      std::string_view caller = {});

// Rewrites all three files from a fresh list (the first line kept) into
// which `scores` merges what it returns, given the entries as the list
// holds them now; all under the list's lock, each file replaced atomically.
void RebuildTopTen(
    Door& door,
    const std::function<std::vector<TopTenEntry>(const std::vector<TopTenEntry>&)>& scores);

// The ANSI bulletin's file name for a plain one: "G" added to the base name,
// in place of its 8th character when the base has eight.
std::string AnsiBulletinName(std::string_view plainName);

}  // namespace ringmarch
