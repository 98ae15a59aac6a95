// The game's directory as the sysop's tool sees it: a door over doubles (no
// caller, no console, no line) so that the game's own readers and writers
// find the files, take the locks and write the bulletins exactly as a node
// does; and the files read whole under their locks.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "platform/console.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "session/roster.h"
#include "session/topten.h"
#include "title/ladder.h"

namespace ringmarch {

inline constexpr const char* RosterFileName = "Users.dat";
inline constexpr const char* LadderFileName = "Heavy.dat";
inline constexpr const char* TitleLogFileName = "Heavy.log";
std::string TopTenListName();  // RGM31.BUL

// A failure the tool reports in one line on stderr (status 1).
struct AdminError {
  std::string message;
};

// What a command reads and writes besides the files.
struct AdminIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

class GameDir {
 public:
  GameDir(std::filesystem::path dir, Clock& clock);
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  Door& door() { return door_; }
  Clock& clock() { return door_.clock; }
  const std::filesystem::path& dir() const { return door_.workDir; }
  // A file of the directory, found whatever the case of its name.
  std::filesystem::path file(std::string_view name) const;

 private:
  Screen screen_;
  NullConsole console_;
  std::unique_ptr<Line> line_;
  LcgRandom random_;
  Door door_;
};

// "DIR/NAME: why" for a failure of the door's file layer.
std::string FailureText(const std::filesystem::path& path, int code);

// A path (or any other text of bytes the tool did not make) as the sysop's
// terminal may be sent it: UTF-8 as it is, but for control characters
// (C0, DEL and the C1 range) and bytes that are no UTF-8, written \xNN.
std::string PathText(std::string_view bytes);

// The bulletins' place as the tool uses it everywhere (top, check, reset,
// export): the door's rule (TopTenBulletinPaths). Without a safe place the
// door writes none, and the tool reads none.
TopTenBulletins BulletinPlace(GameDir& game);
// RGM31.BUL's first line as the game reads it, or nullopt when the list is
// missing or damaged (under 10 bytes: the game rebuilds it).
std::optional<std::string> TopTenNameLine(const std::string& listBytes);

// The whole file, read under its lock (as a node reads it), or nullopt when
// it does not exist. Other failures throw AdminError.
std::optional<std::string> ReadLocked(const std::filesystem::path& path);
// The same, a missing file an AdminError too.
std::string ReadExisting(const std::filesystem::path& path);
// ReplaceFileAtomically with an AdminError for a failure.
void WriteWhole(const std::filesystem::path& path, std::string_view bytes);

// A file of fixed records as read: each whole record's bytes and the shorter
// tail after them (a record torn by a crash, or nothing).
struct RecordFile {
  std::vector<std::string> records;
  std::string tail;
};
RecordFile SplitRecords(std::string_view bytes, std::size_t size);
std::string JoinRecords(const RecordFile& file);

std::vector<PlayerRecord> DecodeRoster(const RecordFile& file);
std::vector<TitleRecord> DecodeLadder(const RecordFile& file);

// Rebuilds the list and the bulletins from Users.dat (from the list itself
// when there is no Users.dat).
void RebuildTopTenFromRoster(GameDir& game);

// One line of Heavy.log in its nine fields, read as the game reads them
// (missing fields empty). `wellFormed` says whether the line is one the game
// writes: nine fields, "defeated" or "lost to", a mm-dd-yyyy date, an
// hh:mm:ss time and two whole numbers.
struct TitleLogEntry {
  std::string caller, result, opponent, date, time, scoreText;
  long callerScore = 0;
  std::string joiningText;
  long opponentScore = 0;
  bool wellFormed = false;
};
TitleLogEntry ParseTitleLogLine(std::string_view line);
// An entry as one line of text (CP437, Printable).
std::string TitleLogText(const TitleLogEntry& e);

// Text of the files (CP437) for the sysop's UTF-8 terminal: control
// characters as blanks, trailing blanks dropped.
std::string ForTerminal(std::string_view cp437);

}  // namespace ringmarch
