#include "session/roster.h"

#include <fcntl.h>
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

// The caller's first record in the file open on `fd`, found by walking the
// file and decoding only that record; call with the file's lock held.
struct Found {
  std::size_t index = 0;
  PlayerRecord record;
};
std::optional<Found> FindCaller(int fd, const NameKey& key) {
  std::optional<Found> found;
  ScanRecords(fd, PlayerRecordSize, [&](std::size_t i, std::string_view bytes) {
    if (!key.matches(bytes.substr(NameAt, NameWidth))) return true;
    found = Found{i, DecodePlayerRecord(bytes)};
    return false;
  });
  return found;
}

// Where this visit last found or wrote its caller's record, and the file as
// it was then: a later step that finds the file unchanged (the same file, size
// and time of its last write) reads that one record instead of walking the
// roster again. A record found there is still checked against the name.
struct RosterPlace {
  fs::path path;
  std::string userName;
  FileStamp stamp;
  std::size_t index = 0;
};
thread_local std::optional<RosterPlace> lastPlace;

void RememberPlace(const fs::path& path, const Door& door, int fd, std::size_t index) {
  lastPlace = RosterPlace{path, CallerName(door), StampOf(fd), index};
}

// The caller's first record: at the remembered place when the file is as it
// was left there, else found by walking the file. Call with the lock held.
std::optional<Found> FindCallerAgain(const fs::path& path, const Door& door, int fd) {
  const std::string userName = CallerName(door);
  const NameKey key(userName);
  if (lastPlace && lastPlace->path == path && lastPlace->userName == userName &&
      lastPlace->stamp == StampOf(fd)) {
    std::string bytes(PlayerRecordSize, '\0');
    const auto at = static_cast<off_t>(lastPlace->index * PlayerRecordSize);
    if (ReadAt(fd, bytes.data(), bytes.size(), at) == bytes.size() &&
        key.matches(std::string_view(bytes).substr(NameAt, NameWidth)))
      return Found{lastPlace->index, DecodePlayerRecord(bytes)};
  }
  return FindCaller(fd, key);
}

bool IsBlank(std::string_view text) {
  return Trim(text).empty();
}

// A text question asked until the answer is not blank, beeping locally
// before each repeat.
std::string AskUntilGiven(Door& door, std::string_view question, int fg, int row, int maxLength) {
  for (;;) {
    const std::string answer = Ask(door, question, fg, row, maxLength);
    if (!IsBlank(answer)) return answer;
    door.screen.beep();
  }
}

// What a centred question leaves of its line for the answer: a field
// longer than that would run past the line's end.
int RoomAfterCentred(std::string_view question) {
  const int length = static_cast<int>(question.size());
  return 80 - ((80 - length) / 2 + length) + 1;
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
  r.PlayerHeight = AskUntilGiven(door, "What's your height (Example 5'11'')? ", 7, 12, 10);
  r.PlayerAge = AskUntilGiven(door, "What's your age? ", 7, 13, 2);
  const std::string_view aliasQuestion = AskSex(door);
  // A blank ring name is asked again, as a blank height or age is. The
  // name's field is what the question leaves of its line (a field that
  // ran on would wrap and hand the rest of the name to the next screen).
  const int aliasLength = std::min(static_cast<int>(AliasWidth), RoomAfterCentred(aliasQuestion));
  r.PlayerAlias = ToUpper(AskUntilGiven(door, aliasQuestion, 4, 15, aliasLength));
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
  const FileDescriptor fd = OpenFile(path, O_RDONLY | O_CLOEXEC);
  std::vector<PlayerRecord> records;
  ScanRecords(fd.get(), PlayerRecordSize, [&](std::size_t, std::string_view bytes) {
    records.push_back(DecodePlayerRecord(bytes));
    return true;
  });
  return records;
}

PlayerRecord FindOrEnrolPlayer(Door& door) {
  const fs::path path = RosterPath(door);
  const NameKey key(CallerName(door));
  CreateIfAbsent(path);  // the first visit makes the roster, empty
  FileStamp looked;
  {
    FileLock lock(path);
    const FileDescriptor fd = OpenFile(path, O_RDONLY | O_CLOEXEC);
    if (auto found = FindCaller(fd.get(), key)) {
      RememberPlace(path, door, fd.get(), found->index);
      return found->record;
    }
    looked = StampOf(fd.get());
  }
  const PlayerRecord fresh = AskNewWrestler(door);
  FileLock lock(path);
  const FileDescriptor fd = OpenFile(path, O_RDWR | O_CLOEXEC);
  // Another node may have enrolled the same caller while he answered; a
  // roster nobody wrote since the lookup need not be walked again.
  if (StampOf(fd.get()) != looked) {
    if (auto found = FindCaller(fd.get(), key)) {
      RememberPlace(path, door, fd.get(), found->index);
      return found->record;
    }
  }
  // Appended over any partial record a crash left at the end; the record
  // written is the one the file now holds, so it is not read back.
  const std::size_t index = WholeRecords(fd.get(), PlayerRecordSize);
  WriteRecordAt(fd.get(), index, EncodePlayerRecord(fresh));
  RememberPlace(path, door, fd.get(), index);
  return fresh;
}

namespace {

// The win's 500 points on the caller's record, under the roster's lock; the
// score it makes.
std::int16_t StoreWinPoints(Door& door, const MatchArgs& match) {
  std::int16_t score = 0;
  {
    const fs::path path = RosterPath(door);
    FileLock lock(path);
    const FileDescriptor fd = OpenFile(path, O_RDWR | O_CLOEXEC);
    PlayerRecord r;
    std::size_t index = 0;
    if (auto found = FindCallerAgain(path, door, fd.get())) {
      r = found->record;
      index = found->index;
      r.PlayerName = ToUpper(r.PlayerName);
      r.PlayerAlias = ToUpper(r.PlayerAlias);
      r.PlayerScore = ClampToInt16(static_cast<double>(r.PlayerScore) + WinPoints);
    } else {
      // The record is gone (edited away, or a name the field can't hold):
      // keep the win rather than lose it.
      r.PlayerName = ToUpper(CallerName(door));
      r.PlayerHeight = match.height;
      r.PlayerAge = match.age;
      r.PlayerAlias = ToUpper(match.alias);
      r.PlayerWeight = Int16OfText(match.weight);
      r.PlayerScore = WinPoints;
      index = WholeRecords(fd.get(), PlayerRecordSize);
    }
    WriteRecordAt(fd.get(), index, EncodePlayerRecord(r));
    RememberPlace(path, door, fd.get(), index);
    score = r.PlayerScore;
  }
  return score;
}

}  // namespace

std::int16_t AddWinPoints(Door& door, const MatchArgs& match) {
  std::int16_t score = 0;
  // Inside the list's lock, which every node and the sysop's tool take
  // before the roster's: the roster and the list change in one step.
  UpdateTopTenAfterWin(door, [&] { score = StoreWinPoints(door, match); });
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

std::vector<RosterWrestler> RosterWrestlers(Door& door, const std::vector<std::string>& names) {
  const fs::path path = RosterPath(door);
  if (!FileExists(path)) return {};
  std::vector<NameKey> keys;
  for (const std::string& name : names) keys.emplace_back(name);
  // The last record of each name, with its number.
  std::vector<std::optional<Found>> last(names.size());
  {
    FileLock lock(path);
    const FileDescriptor fd = OpenFile(path, O_RDONLY | O_CLOEXEC);
    ScanRecords(fd.get(), PlayerRecordSize, [&](std::size_t i, std::string_view bytes) {
      for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k].matches(bytes.substr(NameAt, NameWidth)))
          last[k] = Found{i, DecodePlayerRecord(bytes)};
      return true;
    });
  }
  std::vector<Found> found;
  for (auto& f : last)
    if (f) found.push_back(std::move(*f));
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.index < b.index; });
  std::vector<RosterWrestler> wrestlers;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (k > 0 && found[k].index == found[k - 1].index) continue;  // the last of two names
    const PlayerRecord& p = found[k].record;
    wrestlers.push_back(
        RosterWrestler{p.PlayerName, p.PlayerAlias, p.PlayerHeight, p.PlayerAge, p.PlayerWeight});
  }
  return wrestlers;
}

}  // namespace ringmarch
