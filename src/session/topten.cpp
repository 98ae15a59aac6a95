#include "session/topten.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "door/input.h"
#include "door/output.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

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

struct Entry {
  double score = 0;
  std::string name;
};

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

TopTenList FreshList() {
  TopTenList list;
  list.nameLine = DefaultBulletinName();
  for (auto& e : list.entries) e = Entry{0, kNoName};
  return list;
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
      list.entries[i] = Entry{NumberOfText(line.substr(0, comma)), line.substr(comma + 1)};
  }
  return list;
}

// The bulletin's file name in the game's directory: a directory part in the
// list's first line is not followed, so the list can't make the game write
// or show a file elsewhere.
std::string BulletinName(const TopTenList& list) {
  std::string name = Trim(list.nameLine);
  const auto cut = name.find_last_of("/\\:");
  if (cut != std::string::npos) name.erase(0, cut + 1);
  if (name.empty() || name == "." || name == "..") return DefaultBulletinName();
  return name;
}

// A caller's name as the list stores it: control codes would break the
// list's lines or reach other callers' terminals through the ANSI bulletin.
std::string ListName(std::string_view userName) {
  std::string name(userName);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return name;
}

void Merge(TopTenList& list, double score, std::string_view userName) {
  const std::string caller = ListName(userName);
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

int CentringBlanks(std::string_view text) {
  return std::max(0, (80 - static_cast<int>(text.size())) / 2);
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

fs::path InGameDir(const Door& door, const std::string& name) {
  return ResolvePath(door.workDir / name);
}

// The list file's bytes, or nullopt when there is none.
std::optional<std::string> ReadListIfAny(const Door& door) {
  const auto path = FindFile(door.workDir, ListFileName());
  if (!path) return std::nullopt;
  try {
    return ReadFileBytes(*path);
  } catch (const DoorFailure& f) {
    if (f.code == ErrorCode::FileNotFound) return std::nullopt;  // removed meanwhile
    throw;
  }
}

// Deletes a damaged list, unless another node has rebuilt it meanwhile.
void RemoveDamagedList(const Door& door) {
  const fs::path path = InGameDir(door, ListFileName());
  FileLock lock(path);
  if (ReadFileBytesIfAny(path).size() < DamagedBelow) ::unlink(path.c_str());
}

void SayNoList(Door& door) {
  NewLine(door, 2);
  PutText(door, kSorry, Put{.fg = 12, .beep = true, .newline = true, .centre = true});
  PressEnter(door);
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
  TopTenList list = ParseList(ReadFileBytesIfAny(listPath));
  Merge(list, score, door.session.UserName);

  const Headings h = HeadingsOf(door, door.clock.now());
  const std::string plainName = BulletinName(list);
  ReplaceFileAtomically(InGameDir(door, plainName), PlainBulletin(list, h));
  ReplaceFileAtomically(InGameDir(door, AnsiBulletinName(plainName)), AnsiBulletin(list, h));
  // The list goes last: replacing it ends what the lock guards, since a node
  // arriving now locks the new file.
  ReplaceFileAtomically(listPath, ListBytes(list));
}

void ShowTopTen(Door& door, bool ask) {
  ClearScreen(door);
  if (ask) {
    PutText(door, kAsk, Put{.fg = 14, .row = 11, .col = 1});
    if (ToUpper(GetInput(door, 1, 0, 10, 0)) == "N") return;
  }

  std::string bulletin = DefaultBulletinName();
  if (auto bytes = ReadListIfAny(door)) {
    if (bytes->size() < DamagedBelow) {
      RemoveDamagedList(door);
      SayNoList(door);
      return;
    }
    bulletin = BulletinName(ParseList(*bytes));
  }

  std::vector<std::string> lines;
  try {
    const auto path = FindFile(door.workDir, bulletin);
    if (!path) throw DoorFailure{ErrorCode::FileNotFound, 0};
    lines = SplitLines(ReadFileBytes(*path));
  } catch (const DoorFailure& f) {
    if (f.code != ErrorCode::FileNotFound) throw;
    SayNoList(door);
    return;
  }

  ClearScreen(door);
  const std::size_t shown = std::min(lines.size(), kLineColours.size());
  for (std::size_t i = 0; i < shown; ++i)
    PutText(door, lines[i], Put{.fg = kLineColours[i], .newline = true});
  PressEnter(door);
}

std::string TopTenLeader(Door& door) {
  const auto bytes = ReadListIfAny(door);
  if (!bytes) return kNoName;
  return ParseList(*bytes).entries[0].name;
}
