#include "session/topten.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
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

// The game's own files in its directory, by their usual names. A bulletin
// written over one of them would destroy it.
constexpr const char* kOwnFiles[] = {"Users.dat", "Heavy.dat", "Heavy.log", "PLAYER.HLP",
                                     "HWKLIB.ERR"};

// Every file the game keeps or hands back to the BBS: its own files, the
// configuration, the drop file and the files written back beside it.
std::vector<fs::path> OwnFiles(const Door& door) {
  std::vector<fs::path> files;
  for (const char* name : kOwnFiles) files.push_back(InGameDir(door, name));
  files.push_back(InGameDir(door, ListFileName()));
  if (!door.ConfigFile.empty()) files.push_back(ResolvePath(door.ConfigFile));
  const DoorSession& s = door.session;
  const std::string drop = ConfiguredDropFile(s);
  if (!drop.empty()) {
    files.push_back(ResolvePath(drop));
    if (s.Kind == DropFileKind::UserInfo)
      files.push_back(ResolvePath(SiblingPath(drop, 12, "DOOR.SYS")));
    if (s.Kind == DropFileKind::UsersSys)
      files.push_back(ResolvePath(SiblingPath(drop, 9, "PCBOARD.SYS")));
  }
  if (IsPcBoardFamily(s.Kind) && !Trim(s.CallerLogPath).empty())
    files.push_back(DosPathToLinux(CallerLogName(s)));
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

struct Bulletins {
  fs::path plain, ansi;
};

Bulletins UsualBulletins(const Door& door) {
  const std::string plain = DefaultBulletinName();
  return {InGameDir(door, plain), InGameDir(door, AnsiBulletinName(plain))};
}

// The two bulletins where the list's first line puts them, the ANSI one
// beside the plain one. Sysops point it at their BBS's bulletin folder; a
// name that is one of the game's own files (or makes both bulletins one
// file) would have the bulletins overwrite it, so the usual ones are taken.
Bulletins BulletinPaths(const Door& door, const TopTenList& list) {
  // Mapped as drop-file paths are; a relative one starts in the game's directory.
  const std::string line = Trim(list.nameLine);
  const fs::path plain = DosPathToLinux(line, door.workDir);
  const std::string name = plain.filename().string();
  if (line.empty() || name.empty() || name == "." || name == "..") return UsualBulletins(door);
  const Bulletins b{plain, ResolvePath(plain.parent_path() / AnsiBulletinName(name))};
  if (SameFile(b.plain, b.ansi)) return UsualBulletins(door);
  for (const fs::path& own : OwnFiles(door))
    if (SameFile(b.plain, own) || SameFile(b.ansi, own)) return UsualBulletins(door);
  return b;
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

std::string EntryText(int n, const Entry& e) {
  return SignedNumber(n) + ". " + e.name;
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

// Writes the bulletins, then the list; call with the list's lock held.
void WriteTopTen(Door& door, const fs::path& listPath, const TopTenList& list) {
  const Headings h = HeadingsOf(door, door.clock.now());
  const Bulletins bulletins = BulletinPaths(door, list);
  ReplaceFileAtomically(bulletins.plain, PlainBulletin(list, h));
  ReplaceFileAtomically(bulletins.ansi, AnsiBulletin(list, h));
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

void UpdateTopTen(Door& door, double score) {
  const fs::path listPath = InGameDir(door, ListFileName());
  FileLock lock(listPath);
  TopTenList list = ParseList(ReadFileBytesIfAny(listPath, kTopTenListBound));
  Merge(list, score, CallerName(door));
  WriteTopTen(door, listPath, list);
}

std::vector<TopTenEntry> ReadTopTen(Door& door) {
  const TopTenList list = ParseList(ReadListIfAny(door).value_or(""));
  return {list.entries.begin(), list.entries.end()};
}

TopTenBulletins TopTenBulletinPaths(Door& door) {
  const auto bytes = ReadListIfAny(door);
  const Bulletins b = bytes && bytes->size() >= DamagedBelow
                          ? BulletinPaths(door, ParseList(*bytes))
                          : UsualBulletins(door);
  return {b.plain, b.ansi};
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
  FileLock lock(listPath);
  const TopTenList current = ParseList(ReadFileBytesIfAny(listPath, kTopTenListBound));
  TopTenList list = current;
  const auto merged = MergedTopTen(scores({current.entries.begin(), current.entries.end()}));
  std::copy(merged.begin(), merged.end(), list.entries.begin());
  WriteTopTen(door, listPath, list);
}

void ShowTopTen(Door& door, bool ask) {
  ClearScreen(door);
  if (ask) {
    PutText(door, kAsk, Put{.fg = 14, .row = 11, .col = 1});
    if (ToUpper(GetInput(door, 1, 0, 10, 0)) == "N") return;
  }

  fs::path bulletin = UsualBulletins(door).plain;
  if (auto bytes = ReadListIfAny(door)) {
    if (bytes->size() < DamagedBelow) {
      RemoveDamagedList(door);
      SayNoList(door);
      return;
    }
    bulletin = BulletinPaths(door, ParseList(*bytes)).plain;
  }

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
