#include "session/roster.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "door/input.h"
#include "door/output.h"
#include "match/common.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/topten.h"

namespace ringmarch {

namespace {

constexpr const char* kRosterFile = "Users.dat";

// Field offsets and widths of a PlayerRecord.
constexpr std::size_t NameAt = 0, NameWidth = NameFieldWidth;
constexpr std::size_t HeightAt = 25, HeightWidth = 10;
constexpr std::size_t AgeAt = 35, AgeWidth = 2;
constexpr std::size_t AliasAt = 37, AliasWidth = 25;
constexpr std::size_t WeightAt = 62;
constexpr std::size_t ScoreAt = 64;

constexpr std::int16_t NewWrestlerWeight = 225;
constexpr int WinPoints = 500;

fs::path RosterPath(const Door& door) {
  return ResolvePath(door.workDir / kRosterFile);
}

// The whole records of the file; call with the file's lock held.
std::vector<PlayerRecord> ReadRecords(const fs::path& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<PlayerRecord> records;
  for (std::size_t at = 0; at + PlayerRecordSize <= bytes.size(); at += PlayerRecordSize)
    records.push_back(DecodePlayerRecord(std::string_view(bytes).substr(at, PlayerRecordSize)));
  return records;
}

// Writes record number index + 1 in place (index == count appends, over any
// partial tail a crash may have left); call with the file's lock held. A
// write that fails half-way (a full disk) puts the old bytes back, so the
// roster is left as it was rather than with half a record.
void WriteRecord(const fs::path& path, std::size_t index, const PlayerRecord& r) {
  const std::string bytes = EncodePlayerRecord(r);
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) FailWithErrno(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailWithErrno(errno);
  const auto base = static_cast<off_t>(index * PlayerRecordSize);
  const std::string old =
      st.st_size > base
          ? ReadExactlyAt(fd.get(), base,
                          std::min(PlayerRecordSize, static_cast<std::size_t>(st.st_size - base)))
          : std::string();
  if (const int err = WriteAllAt(fd.get(), bytes, base)) {
    [[maybe_unused]] const int restored = WriteAllAt(fd.get(), old, base);
    [[maybe_unused]] const int truncated = ::ftruncate(fd.get(), st.st_size);
    FailWithErrno(err);
  }
  if (const int err = fd.close()) FailWithErrno(err);
}

std::optional<std::size_t> FindCaller(const std::vector<PlayerRecord>& records,
                                      std::string_view userName) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (NameMatches(records[i].PlayerName, userName)) return i;
  return std::nullopt;
}

// The caller's record as the file holds it now.
std::optional<PlayerRecord> LookUp(const Door& door) {
  const fs::path path = RosterPath(door);
  CreateIfAbsent(path);  // the first visit makes the roster, empty
  FileLock lock(path);
  const auto records = ReadRecords(path);
  if (auto i = FindCaller(records, CallerName(door))) return records[*i];
  return std::nullopt;
}

bool IsBlank(std::string_view text) {
  return Trim(text).empty();
}

// A text question asked until the answer is not blank, beeping locally
// before each repeat.
std::string AskUntilGiven(Door& door, std::string_view question, int row, int maxLength) {
  for (;;) {
    const std::string answer = Ask(door, question, 7, row, maxLength);
    if (!IsBlank(answer)) return answer;
    door.screen.beep();
  }
}

// The sex question; returns the alias question that goes with the answer.
std::string_view AskSex(Door& door) {
  for (;;) {
    const std::string answer = Ask(door, "What's your sex? (M/F) ", 7, 14, 1);
    if (answer.empty()) {
      door.screen.beep();
      continue;
    }
    if (answer == "M" || answer == "m") {
      door.session.Sex = answer;
      return "What do you call yourself, Tough Guy? ";
    }
    if (answer == "F" || answer == "f") {
      door.session.Sex = answer;
      return "What do you call yourself, Tough Girl? ";
    }
  }
}

// The four questions of a new player; the record they make.
PlayerRecord AskNewWrestler(Door& door) {
  PutText(door, "You are a new player.  Please answer the following questions.",
          Put{.fg = 4, .row = 9, .newline = true, .centre = true});
  PlayerRecord r;
  r.PlayerName = ToUpper(CallerName(door));
  r.PlayerHeight = AskUntilGiven(door, "What's your height (Example 5'11'')? ", 12, 10);
  r.PlayerAge = AskUntilGiven(door, "What's your age? ", 13, 2);
  const std::string_view aliasQuestion = AskSex(door);
  r.PlayerAlias = ToUpper(Ask(door, aliasQuestion, 4, 15, 0));  // an empty alias is accepted
  r.PlayerWeight = NewWrestlerWeight;
  r.PlayerScore = 0;
  return DecodePlayerRecord(EncodePlayerRecord(r));
}

}  // namespace

std::string EncodePlayerRecord(const PlayerRecord& r) {
  std::string bytes(PlayerRecordSize, ' ');
  PutField(bytes, NameAt, NameWidth, Printable(r.PlayerName));
  PutField(bytes, HeightAt, HeightWidth, Printable(r.PlayerHeight));
  PutField(bytes, AgeAt, AgeWidth, Printable(r.PlayerAge));
  PutField(bytes, AliasAt, AliasWidth, Printable(r.PlayerAlias));
  PutInt16(bytes, WeightAt, r.PlayerWeight);
  PutInt16(bytes, ScoreAt, r.PlayerScore);
  return bytes;
}

PlayerRecord DecodePlayerRecord(std::string_view bytes) {
  PlayerRecord r;
  r.PlayerName = GetField(bytes, NameAt, NameWidth);
  r.PlayerHeight = GetField(bytes, HeightAt, HeightWidth);
  r.PlayerAge = GetField(bytes, AgeAt, AgeWidth);
  r.PlayerAlias = GetField(bytes, AliasAt, AliasWidth);
  r.PlayerWeight = GetInt16(bytes, WeightAt);
  r.PlayerScore = GetInt16(bytes, ScoreAt);
  return r;
}

std::vector<PlayerRecord> ReadRoster(Door& door) {
  const fs::path path = RosterPath(door);
  if (!FileExists(path)) return {};
  FileLock lock(path);
  return ReadRecords(path);
}

PlayerRecord FindOrEnrolPlayer(Door& door) {
  std::optional<PlayerRecord> known = LookUp(door);
  if (!known) {
    const PlayerRecord fresh = AskNewWrestler(door);
    const fs::path path = RosterPath(door);
    FileLock lock(path);
    // Another node may have enrolled the same caller while he answered.
    const auto records = ReadRecords(path);
    if (auto i = FindCaller(records, CallerName(door))) {
      known = records[*i];
    } else {
      WriteRecord(path, records.size(), fresh);
      known = fresh;
    }
  }
  return LookUp(door).value_or(*known);
}

std::int16_t AddWinPoints(Door& door, const MatchArgs& match) {
  std::int16_t score = 0;
  {
    const fs::path path = RosterPath(door);
    FileLock lock(path);
    const auto records = ReadRecords(path);
    if (auto i = FindCaller(records, CallerName(door))) {
      PlayerRecord r = records[*i];
      r.PlayerName = ToUpper(r.PlayerName);
      r.PlayerAlias = ToUpper(r.PlayerAlias);
      r.PlayerScore = ClampToInt16(static_cast<double>(r.PlayerScore) + WinPoints);
      WriteRecord(path, *i, r);
      score = r.PlayerScore;
    } else {
      // The record is gone (edited away, or a name the field can't hold):
      // keep the win rather than lose it.
      PlayerRecord r;
      r.PlayerName = ToUpper(CallerName(door));
      r.PlayerHeight = match.height;
      r.PlayerAge = match.age;
      r.PlayerAlias = ToUpper(match.alias);
      r.PlayerWeight = Int16OfText(match.weight);
      r.PlayerScore = WinPoints;
      WriteRecord(path, records.size(), r);
      score = r.PlayerScore;
    }
  }
  UpdateTopTen(door, score);
  return score;
}

MatchArgs MatchArgsOf(const PlayerRecord& r, std::int16_t level) {
  const PlayerRecord stored = DecodePlayerRecord(EncodePlayerRecord(r));
  MatchArgs m;
  m.alias = stored.PlayerAlias;
  m.weight = SignedNumber(stored.PlayerWeight);
  m.height = stored.PlayerHeight;
  m.age = stored.PlayerAge;
  m.zero = 0;
  m.level = level;
  return m;
}

std::vector<RosterWrestler> RosterWrestlers(Door& door) {
  std::vector<RosterWrestler> wrestlers;
  for (const PlayerRecord& p : ReadRoster(door))
    wrestlers.push_back(
        RosterWrestler{p.PlayerName, p.PlayerAlias, p.PlayerHeight, p.PlayerAge, p.PlayerWeight});
  return wrestlers;
}

}  // namespace ringmarch
