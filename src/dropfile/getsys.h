// Reading the BBS drop file at start-up: which of the nine formats the
// configured name selects, the seven line-oriented readers (pure: lines in,
// DoorSession fields out) and the thin file layer around them.
//
// The text formats, one value per line (CR LF, LF or CR; a 0x1A ends it):
//   DOOR.SYS      52 lines, every one trimmed, or the first form's 31 (its
//                 password, a binary hash, kept as read); 12 bytes or more
//   CALLINFO.BBS  30 lines, 6 more optional; needs 12 bytes or more
//   CHAIN.TXT     21 lines, or 30 when anything follows line 21
//   DORINFOx.DEF  12 lines, a 13th optional; needs 12 bytes or more
//   SFDOORS.DAT   32 lines
//   USERINFO.DAT  18 lines, read over the DOOR.SYS beside it
//   DOOR32.SYS    11 lines: comm type, handle, baud, BBS, record, real name,
//                 alias, security, minutes left, emulation, node
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/notices.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace ringmarch {

// The format a drop-file path names, judged by its upper-cased name alone;
// nullopt when it names none of them.
std::optional<DropFileKind> RecogniseDropFile(std::string_view upperPath);

// The readers. Each sets `Kind` and the fields its format holds, leaving
// every other field as it was, and keeps the lines it read for the
// write-back; a required line that is missing throws DoorFailure 62 before
// any field is set.
// DOOR.SYS has 52 lines, or the first form's 31 (Maximus NG), whose fields
// of lines 32-52 keep their start values and whose call starts at `now`.
void ReadDoorSys(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now);
void ReadCallInfo(const std::vector<std::string>& lines, DoorSession& s);
// The call starts at line 24's seconds; without lines 22-30, with the door.
void ReadChainTxt(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now);
// The node number comes from the file's name ("DORINFO3.DEF" is node 3).
void ReadDorinfo(const std::vector<std::string>& lines, DoorSession& s, std::string_view upperPath,
                 const LocalTime& now);
// The call starts at line 15's seconds; `now` gives today's date.
void ReadSfDoors(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now);
// The call starts with the door; `now` gives today's date. The descriptor
// on line 2 is only recorded here: DoorInit checks it.
void ReadDoor32Sys(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now);
// A DOOR.SYS file's lines. A file of 31 lines whose line 14, a binary hash
// of the password, holds bytes that read as line ends or an end mark still
// gives 31 lines: 1-13 from its start, 15-31 from its end, and line 14 all
// the bytes between them as they were. Any other file gives SplitLines'.
std::vector<std::string> DoorSysLines(std::string_view bytes);
// Runs over what ReadDoorSys left: only the fields USERINFO.DAT holds change.
void ReadUserInfo(const std::vector<std::string>& lines, DoorSession& s);

// Fills door.session from the configured drop file (DropFileName, found
// case-insensitively; DropFilePath decides the format). The session changes
// only when the whole read succeeded. An unknown name or a file too short to
// be a drop file shows its text on the sysop's screen and throws VisitEnd{1};
// a missing file or line throws DoorFailure (53, 62, 63 ...) for the error
// trap. Either way one stderr line names the file, the configuration's line
// it came from (door.ConfigFile, when set) and why.
void ReadDropFile(Door& door);

// Helpers the PCBoard readers and the writers share.

// Line n (from 1) of the lines a reader kept; empty past their end.
std::string KeptLine(const std::vector<std::string>& lines, std::size_t n);
// Numbers as the drop files mean them: the decimal number a line starts
// with and nothing after it, so "7E1" (seven data bits, even parity, one
// stop bit) is 7 and "1e3" is 1. The integer forms round half to even and
// clamp into their field; RealOfText keeps the real finite however long
// its digits run.
double DropFileNumber(std::string_view s);
std::int16_t DropFileInt16(std::string_view s);
std::int32_t DropFileInt32(std::string_view s);
double RealOfText(std::string_view s);
// CALLINFO.BBS line 2 holds a code for the speed; other texts pass unchanged.
std::string CallInfoSpeedOfCode(std::string_view code);
std::string CallInfoCodeOfSpeed(std::string_view speed);
// Today as mm-dd-yy.
std::string ShortDateText(const LocalTime& t);
// The path the session's drop file is opened by: the configured spelling.
std::string ConfiguredDropFile(const DoorSession& s);
// `path` with its last `n` characters replaced by `name` (a sibling file).
std::string SiblingPath(std::string_view path, std::size_t n, std::string_view name);
// What a drop file read whole may hold (PCBOARD.SYS and USERS.SYS are
// records, not lines); the PCBoard users file is a record file, read by
// its record only.
inline constexpr ReadBound kDropFileBound{.kind = "a drop file"};
inline constexpr ReadBound kDropRecordBound{.kind = "a drop file", .line = 0};

// The start-up failures that end the program with a text on the sysop's
// screen (the caller's line is not open): a beep, the text in `colour`
// (nullopt: the current one), `trouble` on stderr, a wait of `seconds` that
// a key ends (none without a console: nobody would read the screen), exit 1.
[[noreturn]] void EndWithReadError(Door& door, const std::string& text, std::optional<int> colour,
                                   int seconds, const FileTrouble& trouble);

// Where a file read beside the configured one got its name: "beside
// USERINFO.DAT, line 1 of node1.cfg".
std::string Beside(const std::string& name, const std::string& from);

}  // namespace ringmarch
