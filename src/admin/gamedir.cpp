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
  if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
  return path.string() + ": " + why;
}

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

RecordFile SplitRecords(std::string_view bytes, std::size_t size) {
  RecordFile file;
  std::size_t at = 0;
  for (; at + size <= bytes.size(); at += size) file.records.emplace_back(bytes.substr(at, size));
  file.tail = std::string(bytes.substr(at));
  return file;
}

std::string JoinRecords(const RecordFile& file) {
  std::string bytes;
  for (const std::string& r : file.records) bytes += r;
  return bytes + file.tail;
}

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

std::vector<TopTenEntry> RosterScores(const std::vector<PlayerRecord>& roster,
                                      const std::vector<TopTenEntry>& current) {
  std::vector<bool> taken(roster.size(), false);
  std::vector<TopTenEntry> scores;
  for (const TopTenEntry& e : current) {
    // The game finds a wrestler by his first record.
    for (std::size_t i = 0; i < roster.size(); ++i) {
      if (!NameMatches(roster[i].PlayerName, e.name)) continue;
      if (!taken[i]) scores.push_back({static_cast<double>(roster[i].PlayerScore), e.name});
      taken[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < roster.size(); ++i)
    if (!taken[i])
      scores.push_back(
          {static_cast<double>(roster[i].PlayerScore), TrimRight(Printable(roster[i].PlayerName))});
  return scores;
}

void RebuildTopTenFromRoster(GameDir& game) {
  const fs::path list = game.file(TopTenListName());
  try {
    RebuildTopTen(game.door(), [&](const std::vector<TopTenEntry>& current) {
      const std::string bytes = ReadLocked(game.file(RosterFileName)).value_or("");
      return RosterScores(DecodeRoster(SplitRecords(bytes, PlayerRecordSize)), current);
    });
  } catch (const DoorFailure& f) {
    throw AdminError{FailureText(list, f.code)};
  }
}

namespace {

// Digits and separators at fixed places: "mm-dd-yyyy", "hh:mm:ss".
bool Shaped(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

bool WholeNumber(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

}  // namespace

TitleLogEntry ParseTitleLogLine(std::string_view line) {
  std::vector<bool> quoted;
  std::vector<std::string> f = TitleLogFields(line, &quoted);
  const bool nine = f.size() == 9;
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
  return Cp437ToUtf8(TrimRight(Printable(cp437)));
}

}  // namespace ringmarch
