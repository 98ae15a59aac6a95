/*
 * Gives the admin commands their access to the game's files through a Door that has no caller, and
 * turns the file layer's DoorFailure into an AdminError whose message names the path. Data files
 * are read whole under a lock, cut by SplitRecords into fixed-size records plus a tail, then
 * decoded; JoinRecords puts the raw pieces back together. The top ten rebuild runs the same
 * reading steps inside the door's own rebuild. Title log lines are parsed field by field and
 * judged against the form the game writes.
 */
#include "admin/gamedir.h"

#include <algorithm>

#include "door/errors.h"
#include "match/names.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/text.h"

namespace ringmarch {

std::string TopTenListName() {
  return std::string(ProgramId) + ".BUL";
}

// Members are initialised in the order the class declares them, so door_ must stay declared last:
// it is handed the screen, console, line and random source, and *line_ needs line_ filled first.
GameDir::GameDir(std::filesystem::path dir, Clock& clock)
    : line_(MakeUnavailableLine()),
      door_(screen_, console_, *line_, clock, random_, std::move(dir)) {
  // What RunVisit names the door: the bulletins' heading carries it.
  door_.session.DoorTitle = "Ringmarch";
}

fs::path GameDir::file(std::string_view name) const {
  return ResolvePath(dir() / name);
}

std::string FailureText(const fs::path& path, int code) {
  std::string why = ErrorText(code);
  // The error text follows a colon, so its first letter goes lower case. The unsigned char cast
  // matters because tolower is undefined for negative char values.
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return PathText(path.string()) + ": " + why;
}

std::string PathText(std::string_view bytes) {
  std::string out;
  const auto escape = [&](unsigned char b) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7f)
        escape(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    // One UTF-8 sequence, shortest form, no surrogate, up to U+10FFFF.
    const std::size_t n = b >= 0xc2 && b <= 0xdf   ? 2
                          : b >= 0xe0 && b <= 0xef ? 3
                          : b >= 0xf0 && b <= 0xf4 ? 4
                                                   : 0;
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool whole = n != 0 && i + n <= bytes.size();
    // The lead byte's payload bits, then six from each following byte: e2 82 ac gives 2, 0x82,
    // 0x20ac.
    char32_t cp = n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; whole && k < n; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      whole = (c & 0xc0) == 0x80;
      cp = (cp << 6) | (c & 0x3f);
    }
    // Refuses long forms such as e0 80 80, which would decode to 0. Two-byte long forms never get
    // this far, as leads c0 and c1 give n = 0.
    whole = whole && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10ffff)) &&
            !(cp >= 0xd800 && cp <= 0xdfff);
    // Only the lead byte is escaped and passed over, so a valid character right after a broken
    // sequence is still found.
    if (!whole) {
      escape(b);
      ++i;
    } else if (cp < 0xa0) {  // a C1 control
      for (std::size_t k = 0; k < n; ++k) escape(static_cast<unsigned char>(bytes[i + k]));
      i += n;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::optional<std::string> TopTenNameLine(const std::string& listBytes) {
  if (listBytes.size() < 10) return std::nullopt;
  const std::vector<std::string> lines = SplitLines(listBytes);
  return lines.empty() ? std::string() : lines.front();
}

// The bulletins' place: the door's own rule, so the tool reads and writes
// them where the door does.
TopTenBulletins BulletinPlace(GameDir& game) {
  return TopTenBulletinPaths(game.door());
}

// The lock is held until the bytes are in the returned string, and released on every way out,
// exceptions included.
std::optional<std::string> ReadLocked(const fs::path& path) {
  try {
    if (!FileExists(path)) return std::nullopt;
    FileLock lock(path);
    return ReadFileBytes(path);
  } catch (const DoorFailure& f) {
    if (f.code == ErrorCode::FileNotFound) return std::nullopt;  // removed meanwhile
    throw AdminError{FailureText(path, f.code)};
  }
}

std::string ReadExisting(const fs::path& path) {
  if (auto bytes = ReadLocked(path)) return *bytes;
  throw AdminError{FailureText(path, ErrorCode::FileNotFound)};
}

void WriteWhole(const fs::path& path, std::string_view bytes) {
  try {
    ReplaceFileAtomically(path, bytes);
  } catch (const DoorFailure& f) {
    throw AdminError{FailureText(path, f.code)};
  }
}

// With size 10, 25 bytes give two records and a tail of 5. The size must not be zero, or the loop
// would never advance.
RecordFile SplitRecords(std::string_view bytes, std::size_t size) {
  RecordFile file;
  std::size_t at = 0;
  for (; at + size <= bytes.size(); at += size) file.records.emplace_back(bytes.substr(at, size));
  file.tail = std::string(bytes.substr(at));
  return file;
}

// The inverse of SplitRecords: untouched pieces give back the same bytes, the torn tail included.
std::string JoinRecords(const RecordFile& file) {
  std::string bytes;
  for (const std::string& r : file.records) bytes += r;
  return bytes + file.tail;
}

// Record i of the result comes from file.records[i], duplicates included; the tail is not decoded.
std::vector<PlayerRecord> DecodeRoster(const RecordFile& file) {
  std::vector<PlayerRecord> records;
  for (const std::string& r : file.records) records.push_back(DecodePlayerRecord(r));
  return records;
}

std::vector<TitleRecord> DecodeLadder(const RecordFile& file) {
  std::vector<TitleRecord> records;
  for (const std::string& r : file.records) records.push_back(DecodeTitleRecord(r));
  return records;
}

void RebuildTopTenFromRoster(GameDir& game) {
  const fs::path list = game.file(TopTenListName());
  try {
    RebuildTopTen(game.door(), [&](const std::vector<TopTenEntry>& current) {
      // Without a roster the list keeps what it holds: its scores may be all
      // that is left of the season.
      const auto bytes = ReadLocked(game.file(RosterFileName));
      if (!bytes) return current;
      return RosterScores(DecodeRoster(SplitRecords(*bytes, PlayerRecordSize)), current);
    });
  } catch (const DoorFailure& f) {
    throw AdminError{FailureText(list, f.code)};
  }
}

namespace {

// Digits and separators at fixed places: "mm-dd-yyyy", "hh:mm:ss".
bool Shaped(std::string_view text, std::string_view shape) {
  // A 9 in the shape stands for one digit, any other character for itself. Places are checked, not
  // calendar values.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

bool WholeNumber(std::string_view text) {
  // One leading minus is allowed, but "-" alone and empty text are not numbers.
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What the game's display would blank (DEL included).
bool HasControl(std::string_view text) {
  return Printable(text) != text;
}

}  // namespace

TitleLogEntry ParseTitleLogLine(std::string_view line) {
  std::vector<bool> quoted;
  std::vector<std::string> f = TitleLogFields(line, &quoted);
  const bool nine = f.size() == 9;
  // The count is taken before this padding, which makes f[0] to f[8] and their quoted flags exist
  // for a short line. Longer lines keep their extra fields, which go unused.
  f.resize(std::max<std::size_t>(f.size(), 9));
  quoted.resize(f.size(), false);
  TitleLogEntry e{f[0], f[1], f[2], f[3], f[4], f[5], Int32OfText(f[6]), f[7], Int32OfText(f[8])};
  const bool texts = quoted[0] && quoted[1] && quoted[2] && quoted[3] && quoted[4] && quoted[5] &&
                     quoted[7] && !quoted[6] && !quoted[8];
  e.wellFormed = nine && texts && (e.result == "defeated" || e.result == "lost to") &&
                 Shaped(e.date, "99-99-9999") && Shaped(e.time, "99:99:99") && WholeNumber(f[6]) &&
                 WholeNumber(f[8]) && !HasControl(line);
  return e;
}

std::string TitleLogText(const TitleLogEntry& e) {
  return Printable(e.caller + " " + e.result + " " + e.opponent + " on " + e.date + " at " +
                   e.time + ", " + Trim(e.scoreText) + " " + PlainNumber(e.callerScore) + " " +
                   Trim(e.joiningText) + " " + PlainNumber(e.opponentScore));
}

std::string ForTerminal(std::string_view cp437) {
  // Blanking comes before trimming, so trailing control characters are dropped too, and conversion
  // comes last because Printable is given CP437 bytes.
  return Cp437ToUtf8(TrimRight(Printable(cp437)));
}

}  // namespace ringmarch
