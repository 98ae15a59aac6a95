#include "session/topten.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "match/names.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/roster.h"

namespace ringmarch {

namespace {

constexpr int Entries = 10;
constexpr std::size_t DamagedBelow = 10;  // a list file shorter than this is rebuilt
const std::string kNoName = "NO NAME";
const std::string kSorry = "Sorry, couldn't find the Top Ten List!";
const std::string kAsk = "                Would you like to see the Top Ten List? [Y/n] > ";

// Colours of the plain bulletin's 14 lines on the caller's screen.
constexpr std::array<int, 14> kLineColours = {
    15,                                  // heading
    10,                                  // last updated
    14,                                  // rule
    12,                                  // entry 1
    11, 11, 11, 11, 11, 11, 11, 11, 11,  // entries 2 to 10
    14,                                  // rule
};

// ANSI colour sequences of the bulletin's lines.
const std::string kHeadingColour = "\x1b[1;37;40m";  // bright white
const std::string kUpdatedColour = "\x1b[1;32;40m";  // bright green
const std::string kRuleColour = "\x1b[1;33;40m";     // yellow
const std::string kLeaderColour = "\x1b[1;31;40m";   // bright red: entry 1
const std::string kEntryColour = "\x1b[1;36;40m";    // bright cyan: entries 2 to 10

using Entry = TopTenEntry;

struct TopTenList {
  std::string nameLine;  // line 1 as read: the plain bulletin's name
  std::array<Entry, Entries> entries;
};

std::string DefaultBulletinName() {
  return std::string(ProgramId) + ".BLT";
}
std::string ListFileName() {
  return std::string(ProgramId) + ".BUL";
}

fs::path InGameDir(const Door& door, const std::string& name) {
  return ResolvePath(door.workDir / name);
}

TopTenList FreshList() {
  TopTenList list;
  list.nameLine = DefaultBulletinName();
  for (auto& e : list.entries) e = Entry{0, kNoName};
  return list;
}

// A score as the list holds it, kept to the range of a wrestler's score: a
// number beyond it (or beyond a double, read as infinity) would otherwise be
// written back as "inf" and read the next time as 0.
double ListedScore(std::string_view text) {
  const double score = NumberOfText(text);
  if (std::isnan(score)) return 0;
  return std::clamp(score, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                    static_cast<double>(std::numeric_limits<std::int16_t>::max()));
}

// Reads a list file; lines missing at the end count as "NO NAME" entries.
TopTenList ParseList(std::string_view bytes) {
  if (bytes.size() < DamagedBelow) return FreshList();
  const auto lines = SplitLines(bytes);
  TopTenList list = FreshList();
  if (!lines.empty() && !Trim(lines[0]).empty()) list.nameLine = lines[0];
  for (int i = 0; i < Entries && i + 1 < static_cast<int>(lines.size()); ++i) {
    const std::string& line = lines[i + 1];
    const auto comma = line.find(',');
    if (comma == std::string::npos)
      list.entries[i] = Entry{0, ""};
    else
      list.entries[i] = Entry{ListedScore(line.substr(0, comma)), line.substr(comma + 1)};
  }
  return list;
}

// The files the door reads in its directory, by their usual names: its own
// and the lists of earlier versions it converts. A bulletin written over one
// of them would destroy it.
constexpr const char* kOwnFiles[] = {"Users.dat",  "Heavy.dat",  "Heavy.log",
                                     "PLAYER.HLP", "HWKLIB.ERR", "RGM.BUL",
                                     "RGM2.BUL",   "RGM21.BUL",  "RGM3.BUL"};

// Every file the door reads or hands back to the BBS, for any kind of drop
// file: its own files, the configuration, the drop file, the files read or
// written back beside it, and the PCBoard users file and caller log.
std::vector<fs::path> OwnFiles(const Door& door) {
  std::vector<fs::path> files;
  for (const char* name : kOwnFiles) files.push_back(InGameDir(door, name));
  files.push_back(InGameDir(door, ListFileName()));
  if (!door.ConfigFile.empty()) files.push_back(ResolvePath(door.ConfigFile));
  const DoorSession& s = door.session;
  const std::string drop = Trim(ConfiguredDropFile(s));
  if (!drop.empty()) {
    files.push_back(ResolvePath(drop));
    if (s.Kind == DropFileKind::UserInfo)
      files.push_back(ResolvePath(SiblingPath(drop, 12, "DOOR.SYS")));
    if (s.Kind == DropFileKind::PcBoard) files.push_back(ResolvePath(SiblingPath(drop, 3, "DAT")));
    if (s.Kind == DropFileKind::UsersSys) {
      const std::string pcboardSys = SiblingPath(drop, 9, "PCBOARD.SYS");
      files.push_back(ResolvePath(pcboardSys));
      files.push_back(ResolvePath(SiblingPath(pcboardSys, 3, "DAT")));
    }
  }
  if (IsPcBoardFamily(s.Kind)) {
    if (!Trim(s.UsersFilePath).empty()) files.push_back(DosPathToLinux(s.UsersFilePath));
    if (!Trim(s.CallerLogPath).empty()) files.push_back(DosPathToLinux(CallerLogName(s)));
  }
  return files;
}

// Whether a write to `a` would change the file `b`: the same device and
// inode when both are there (through links and other spellings of the
// path), else the same place and the same name but for its case.
bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ec;
  const fs::path ta = fs::weakly_canonical(fs::absolute(WriteTarget(a), ec), ec);
  const fs::path tb = fs::weakly_canonical(fs::absolute(WriteTarget(b), ec), ec);
  return ta.parent_path() == tb.parent_path() &&
         EqualIgnoringCase(ta.filename().string(), tb.filename().string());
}

bool IsFolder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why `path` is no folder to write in, as the system says it.
std::string NoFolder(const fs::path& path) {
  struct stat st {};
  return std::strerror(::stat(path.c_str(), &st) != 0 ? errno : ENOTDIR);
}

// A path as the sysop's stderr line names it: from the root, without "." or "..".
std::string Shown(const fs::path& path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal().string();
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += (all.empty() ? "" : "; ") + part;
  return all;
}

struct Bulletins {
  fs::path plain, ansi;
  bool safe = true;  // false: no place was left that is not a file the door reads
  std::string note;  // why they are not where line 1 puts them, for the sysop
};

Bulletins UsualBulletins(const Door& door) {
  const std::string plain = DefaultBulletinName();
  return {InGameDir(door, plain), InGameDir(door, AnsiBulletinName(plain))};
}

// Both bulletins in `folder` under the plain one's name `name`.
Bulletins BulletinsIn(const fs::path& folder, const std::string& name) {
  return {ResolvePath(folder / name), ResolvePath(folder / AnsiBulletinName(name))};
}

// Why the pair may not be written, as "path: reason": a file the door
// reads (through any link or spelling), both bulletins one file, or
// something that is not a file. Empty when it may.
struct Refused {
  fs::path path;
  std::string reason;
};
std::optional<Refused> Refusal(const Bulletins& b, const std::vector<fs::path>& own) {
  if (SameFile(b.plain, b.ansi))
    return Refused{b.plain, "the ANSI bulletin would be the same file"};
  for (const fs::path* bulletin : {&b.plain, &b.ansi}) {
    for (const fs::path& file : own) {
      if (!SameFile(*bulletin, file)) continue;
      std::string why = "a file the door reads";
      if (bulletin->lexically_normal() != file.lexically_normal()) why += " (" + Shown(file) + ")";
      return Refused{*bulletin, why};
    }
    struct stat st {};
    if (::stat(bulletin->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return Refused{*bulletin, "not a regular file"};
  }
  return std::nullopt;
}

// The two bulletins where the list's first line puts them. Sysops point it
// at their BBS's bulletin folder: a file name or path (the ANSI bulletin
// beside it), or a folder, which gets the usual names. A folder that is not
// there (a DOS path from the old machine) falls back to the game's
// directory, a name with a control character to the usual names there; a
// place that would write over a file the door reads falls back to the
// usual names, which are checked the same way. Where no place is left,
// `safe` is false. `note` says what was not taken, and why.
Bulletins BulletinPaths(const Door& door, const TopTenList& list) {
  const std::string line = Trim(list.nameLine);
  const std::string fromLine = " (line 1 of " + ListFileName() + ")";
  std::vector<std::string> notes;
  std::optional<Bulletins> named;  // the place line 1 gives
  bool fromLineOne = false;        // whether `named` is the place as the line gives it
  if (!BulletinLineUsable(line)) {
    // A NUL would cut the path short where the system reads it.
    notes.push_back("line 1 of " + ListFileName() + ": a control character in the bulletin's name");
  } else if (!line.empty()) {
    // Mapped as drop-file paths are; a relative one starts in the game's directory.
    const fs::path mapped = DosPathToLinux(line, door.workDir);
    const bool namesFolder = line.back() == '/' || line.back() == '\\';
    const std::string name = mapped.filename().string();
    if (IsFolder(mapped)) {
      named = BulletinsIn(mapped, DefaultBulletinName());
      fromLineOne = true;
    } else if (namesFolder || name.empty() || name == "." || name == "..") {
      notes.push_back(Shown(mapped) + fromLine + ": " + NoFolder(mapped));
    } else if (!IsFolder(mapped.parent_path())) {
      notes.push_back(Shown(mapped.parent_path()) + fromLine + ": " +
                      NoFolder(mapped.parent_path()));
      named = BulletinsIn(door.workDir, name);
    } else {
      named = BulletinsIn(mapped.parent_path(), name);
      fromLineOne = true;
    }
  }
  std::vector<Bulletins> places;
  if (named) places.push_back(*named);
  const Bulletins usual = UsualBulletins(door);
  if (!named || named->plain != usual.plain || named->ansi != usual.ansi) places.push_back(usual);

  const std::vector<fs::path> own = OwnFiles(door);
  for (std::size_t i = 0; i < places.size(); ++i) {
    Bulletins& place = places[i];
    const auto refused = Refusal(place, own);
    if (!refused) {
      if (!notes.empty())
        place.note = Joined(notes) + "; the bulletins go to " + Shown(place.plain) + " and " +
                     Shown(place.ansi);
      return place;
    }
    notes.push_back(Shown(refused->path) + (i == 0 && fromLineOne ? fromLine : "") + ": " +
                    refused->reason);
  }
  Bulletins none = usual;
  none.safe = false;
  none.note = Joined(notes) + "; the bulletins are not written";
  return none;
}

// `caller` is the name as the list stores it, Printable: control codes
// would break the list's lines or reach other callers' terminals through the
// ANSI bulletin.
void Merge(TopTenList& list, double score, const std::string& caller) {
  const std::string key = ToUpper(caller);
  int removal = Entries - 1;  // the caller's old entry, else the tenth
  for (int i = 0; i < Entries; ++i) {
    if (ToUpper(list.entries[i].name) != key) continue;
    if (list.entries[i].score >= score) return;
    removal = i;
    break;
  }
  for (int i = 0; i < Entries; ++i) {
    if (list.entries[i].score >= score) continue;  // equal scores keep their place above
    for (int j = removal; j > i; --j) list.entries[j] = list.entries[j - 1];
    list.entries[i] = Entry{score, caller};
    return;
  }
}

// A score in the list-file form: " 500 ", "-3 ", fractions kept.
std::string ListScore(double score) {
  if (score == 0) score = 0;  // no "-0"
  char digits[400];
  const auto end = std::to_chars(digits, digits + sizeof digits, score, std::chars_format::fixed);
  const std::string text(digits, end.ptr);
  return (score < 0 ? "" : " ") + text + " ";
}

std::string ListBytes(const TopTenList& list) {
  std::vector<std::string> lines{list.nameLine};
  for (const auto& e : list.entries) lines.push_back(ListScore(e.score) + "," + e.name);
  return JoinLines(lines);
}

// Blanks in front of a bulletin heading: the free half, truncated.
int CentringBlanks(std::string_view text) {
  return std::max(0, HalfFreeTruncated(static_cast<int>(text.size())));
}

// ESC[nC, or nothing when the cursor need not move.
std::string Forward(int columns) {
  return columns > 0 ? "\x1b[" + std::to_string(columns) + "C" : std::string();
}

// The name Printable whatever wrote the list (an old DOS list, a hand-edited
// one): every caller the BBS shows a bulletin gets these bytes.
std::string EntryText(int n, const Entry& e) {
  return SignedNumber(n) + ". " + Printable(e.name);
}

struct Headings {
  std::string heading, updated;
};

Headings HeadingsOf(const Door& door, const LocalTime& now) {
  return {door.session.DoorTitle + " Top Ten Scores",
          "Last updated on " + DateText(now) + " at " + ShortTimeText(now)};
}

std::string PlainBulletin(const TopTenList& list, const Headings& h) {
  std::vector<std::string> lines;
  lines.push_back(std::string(CentringBlanks(h.heading), ' ') + h.heading);
  lines.push_back(std::string(CentringBlanks(h.updated), ' ') + h.updated);
  lines.push_back(std::string(79, '='));
  for (int n = 1; n <= Entries; ++n) {
    const Entry& e = list.entries[n - 1];
    const int indent = n < 10 ? 10 : 9;  // the dots line up under each other
    const std::string text = EntryText(n, e);
    const int gap = std::max(0, 56 - indent - static_cast<int>(text.size()));
    lines.push_back(std::string(indent, ' ') + text + std::string(gap, ' ') +
                    MaskedNumber(e.score));
  }
  lines.push_back(std::string(79, '='));
  return JoinLines(lines);
}

std::string AnsiBulletin(const TopTenList& list, const Headings& h) {
  const std::string rule = kRuleColour + std::string(79, '\xcd');
  std::vector<std::string> lines;
  lines.push_back(kHeadingColour + Forward(CentringBlanks(h.heading)) + h.heading);
  lines.push_back(kUpdatedColour + Forward(CentringBlanks(h.updated)) + h.updated);
  lines.push_back(rule);
  for (int n = 1; n <= Entries; ++n) {
    const Entry& e = list.entries[n - 1];
    const std::string& colour = n == 1 ? kLeaderColour : kEntryColour;
    const int indent = n < 10 ? 11 : 10;
    const std::string text = EntryText(n, e);
    const int gap = 60 - (static_cast<int>(text.size()) + indent);
    lines.push_back(colour + Forward(indent) + text + colour + Forward(gap) +
                    MaskedNumber(e.score));
  }
  lines.push_back(rule);
  return JoinLines(lines);
}

// The list file's bytes, or nullopt when there is none.
std::optional<std::string> ReadListIfAny(const Door& door) {
  const auto path = FindFile(door.workDir, ListFileName());
  if (!path) return std::nullopt;
  try {
    return ReadFileBytes(*path, kTopTenListBound);
  } catch (const DoorFailure& f) {
    if (f.code == ErrorCode::FileNotFound) return std::nullopt;  // removed meanwhile
    throw;
  }
}

// Deletes a damaged list, unless another node has rebuilt it meanwhile.
void RemoveDamagedList(const Door& door) {
  const fs::path path = InGameDir(door, ListFileName());
  FileLock lock(path);
  if (ReadFileBytesIfAny(path, kTopTenListBound).size() < DamagedBelow) ::unlink(path.c_str());
}

void SayNoList(Door& door) {
  NewLine(door, 2);
  PutText(door, kSorry, Put{.fg = 12, .beep = true, .newline = true, .centre = true});
  PressEnter(door);
}

// Writes the bulletins, then the list; call with the list's lock held. With
// no place left for the bulletins that spares the door's files, the list is
// still written and the visit goes on.
void WriteTopTen(Door& door, const fs::path& listPath, const TopTenList& list) {
  const Headings h = HeadingsOf(door, door.clock.now());
  const Bulletins bulletins = BulletinPaths(door, list);
  if (!bulletins.note.empty()) TellSysop(bulletins.note);
  if (bulletins.safe) {
    ReplaceFileAtomically(bulletins.plain, PlainBulletin(list, h));
    ReplaceFileAtomically(bulletins.ansi, AnsiBulletin(list, h));
  }
  // The list goes last: replacing it ends what the lock guards, since a node
  // arriving now locks the new file.
  ReplaceFileAtomically(listPath, ListBytes(list));
}

}  // namespace

std::string AnsiBulletinName(std::string_view plainName) {
  const std::string name(plainName);
  const auto dot = name.find('.');
  if (dot != std::string::npos) {
    if (dot == 8) return name.substr(0, 7) + "G" + name.substr(dot);
    return name.substr(0, dot) + "G" + name.substr(dot);
  }
  if (name.size() < 8) return name + "G";
  return name.substr(0, 7) + "G";
}

bool BulletinLineUsable(std::string_view line) {
  return std::none_of(line.begin(), line.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

void UpdateTopTen(Door& door, double score) {
  const fs::path listPath = InGameDir(door, ListFileName());
  FileLock lock(listPath);
  TopTenList list = ParseList(ReadFileBytesIfAny(listPath, kTopTenListBound));
  // As the game stores names: so the caller is found under the name he is
  // stored by, and the list heals of what another writer left in it.
  for (Entry& e : list.entries) e.name = Printable(e.name);
  Merge(list, score, CallerName(door));
  WriteTopTen(door, listPath, list);
}

std::vector<TopTenEntry> ReadTopTen(Door& door) {
  const TopTenList list = ParseList(ReadListIfAny(door).value_or(""));
  return {list.entries.begin(), list.entries.end()};
}

TopTenBulletins TopTenBulletinPaths(Door& door) {
  const auto bytes = ReadListIfAny(door);
  const Bulletins b =
      BulletinPaths(door, bytes && bytes->size() >= DamagedBelow ? ParseList(*bytes) : FreshList());
  return {b.plain, b.ansi, b.safe, b.note};
}

std::vector<TopTenEntry> MergedTopTen(const std::vector<TopTenEntry>& scores) {
  TopTenList list = FreshList();
  for (const TopTenEntry& e : scores) Merge(list, e.score, Printable(e.name));
  return {list.entries.begin(), list.entries.end()};
}

void RebuildTopTen(
    Door& door,
    const std::function<std::vector<TopTenEntry>(const std::vector<TopTenEntry>&)>& scores) {
  const fs::path listPath = InGameDir(door, ListFileName());
  for (;;) {
    // `scores` may lock the roster. The lock of a list that is missing is
    // the directory's creation guard, which a node that has just locked the
    // roster waits for: so a missing list is made first, as a visit's start
    // makes it, and the lock is the list's own.
    if (!FileExists(listPath)) {
      FileLock guard(listPath);
      if (!FileExists(listPath)) WriteTopTen(door, listPath, FreshList());
    }
    FileLock lock(listPath);
    if (!FileExists(listPath)) continue;  // removed meanwhile
    const TopTenList current = ParseList(ReadFileBytesIfAny(listPath, kTopTenListBound));
    TopTenList list = current;
    const auto merged = MergedTopTen(scores({current.entries.begin(), current.entries.end()}));
    std::copy(merged.begin(), merged.end(), list.entries.begin());
    WriteTopTen(door, listPath, list);
    return;
  }
}

std::vector<TopTenEntry> RosterScores(const std::vector<PlayerRecord>& roster,
                                      const std::vector<TopTenEntry>& current,
                                      std::string_view caller) {
  // The game finds a wrestler by his first record: a later one of the same
  // name is never found, never wins, and has no place on the list.
  std::unordered_map<std::string, std::size_t> firstRecord;  // by the name's key
  std::vector<std::size_t> owners;
  for (std::size_t i = 0; i < roster.size(); ++i)
    if (firstRecord.emplace(NameKey(roster[i].PlayerName).key(), i).second) owners.push_back(i);
  constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
  const auto ownerOf = [&](std::string_view name) {
    const auto it = firstRecord.find(NameKey(name).key());
    return it == firstRecord.end() ? None : it->second;
  };
  const std::size_t callerAt = caller.empty() ? None : ownerOf(caller);
  std::vector<bool> taken(roster.size(), false);
  std::vector<TopTenEntry> scores;
  for (const TopTenEntry& e : current) {
    const std::size_t i = ownerOf(e.name);
    if (i == None || taken[i]) continue;
    taken[i] = true;
    scores.push_back(
        {static_cast<double>(roster[i].PlayerScore), i == callerAt ? std::string(caller) : e.name});
  }
  for (std::size_t i : owners) {
    if (taken[i]) continue;
    if (i == callerAt)
      scores.push_back({static_cast<double>(roster[i].PlayerScore), std::string(caller)});
    else if (roster[i].PlayerScore < TitleLevelScore)
      scores.push_back(
          {static_cast<double>(roster[i].PlayerScore), TrimRight(Printable(roster[i].PlayerName))});
  }
  return scores;
}

void UpdateTopTenAfterWin(Door& door, const std::function<void()>& storeWin) {
  const std::string caller = CallerName(door);
  // The list's lock, then the roster's, as everywhere: the score comes from
  // the roster as it is while the list is written.
  RebuildTopTen(door, [&](const std::vector<TopTenEntry>& current) {
    if (storeWin) storeWin();
    // Without a roster the list keeps what it holds: its scores may be all
    // that is left of the season.
    if (!FileExists(ResolvePath(door.workDir / "Users.dat"))) return current;
    return RosterScores(ReadRoster(door), current, caller);
  });
}

void ShowTopTen(Door& door, bool ask) {
  ClearScreen(door);
  if (ask) {
    PutText(door, kAsk, Put{.fg = 14, .row = 11, .col = 1});
    if (ToUpper(GetInput(door, 1, 0, 10, 0)) == "N") return;
  }

  const auto bytes = ReadListIfAny(door);
  if (bytes && bytes->size() < DamagedBelow) {
    RemoveDamagedList(door);
    SayNoList(door);
    return;
  }
  // Without a list, the usual bulletin.
  const Bulletins bulletins = BulletinPaths(door, bytes ? ParseList(*bytes) : FreshList());
  // No bulletin is read where none may be written: that file is the door's.
  if (!bulletins.safe) {
    SayNoList(door);
    return;
  }
  const fs::path bulletin = bulletins.plain;

  std::vector<std::string> lines;
  try {
    lines = SplitLines(ReadFileBytes(bulletin, kBulletinBound));
  } catch (const DoorFailure& f) {
    if (f.code != ErrorCode::FileNotFound && f.code != ErrorCode::PathNotFound) throw;
    SayNoList(door);
    return;
  }

  ClearScreen(door);
  const std::size_t shown = std::min(lines.size(), kLineColours.size());
  for (std::size_t i = 0; i < shown; ++i)
    PutText(door, Printable(lines[i]), Put{.fg = kLineColours[i], .newline = true});
  PressEnter(door);
}

std::string TopTenLeader(Door& door) {
  const auto bytes = ReadListIfAny(door);
  if (!bytes) return kNoName;
  return ParseList(*bytes).entries[0].name;
}

}  // namespace ringmarch
