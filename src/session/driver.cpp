#include "session/driver.h"

#include <cstdio>

#include "door/draw.h"
#include "door/events.h"
#include "door/input.h"
#include "door/lifecycle.h"
#include "door/output.h"
#include "match/common.h"
#include "match/engine.h"
#include "match/opponents.h"
#include "match/screens.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/roster.h"
#include "session/topten.h"
#include "title/heavy.h"
#include "title/ladder.h"

namespace ringmarch {

namespace {

// Names of the list in earlier versions, in the order they are looked for.
constexpr const char* kOldListNames[] = {"RGM.BUL", "RGM2.BUL", "RGM21.BUL", "RGM3.BUL"};

// Reads one item the way the old list was written: up to a comma or the
// end of the line, leading blanks skipped.
class ItemReader {
 public:
  explicit ItemReader(std::string text) : text_(std::move(text)) {}
  bool atEnd() {
    skipSeparators();
    return pos_ >= text_.size();
  }
  std::string next() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != ',' && text_[end] != '\r' && text_[end] != '\n')
      ++end;
    std::string item = TrimRight(text_.substr(pos_, end - pos_));
    pos_ = end;
    if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    return item;
  }

 private:
  void skipSeparators() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  std::string text_;
  std::size_t pos_ = 0;
};

// The old list converted: its first item, then every entry under 2500
// points, then fillers up to ten entries.
std::string ConvertedList(const std::string& old) {
  std::string text = old;
  if (auto eof = text.find('\x1a'); eof != std::string::npos) text.resize(eof);
  ItemReader in(text);
  std::string out = in.next() + "\r\n";
  int entries = 0;
  while (!in.atEnd()) {
    const double score = NumberOfText(in.next());
    const std::string name = in.atEnd() ? std::string() : in.next();
    if (score >= TitleLevelScore) continue;
    out += ListNumber(ClampToInt16(score)) + " ," + name + "\r\n";
    ++entries;
  }
  for (; entries < 10; ++entries) out += " 0 ,NO NAME\r\n";
  return out;
}

void ShowChampions(Door& door) {
  // Names from the shared files, written by other nodes or earlier versions.
  const std::string leader = Printable(TopTenLeader(door));
  const std::string champion = Printable(HeavyweightChampion(door));
  PutText(door, leader, Put{.fg = 9, .row = 4, .newline = true, .centre = true});
  PutText(door, "is the RGM INTERCONTINENTAL CHAMPION!",
          Put{.fg = 7, .row = 5, .newline = true, .centre = true});
  PutText(door, champion, Put{.fg = 9, .row = 6, .newline = true, .centre = true});
  PutText(door, "is the RGM HEAVYWEIGHT CHAMPION!",
          Put{.fg = 7, .row = 7, .newline = true, .centre = true});
}

}  // namespace

void UpgradeTopTenList(Door& door) {
  const std::string listName = std::string(ProgramId) + ".BUL";
  std::optional<fs::path> old;
  for (const char* name : kOldListNames)
    if ((old = FindFile(door.workDir, name))) break;
  const auto current = FindFile(door.workDir, listName);
  if (!old) {
    if (!current) UpdateTopTen(door, 0);
    return;
  }
  // Renaming the old list over a current one would lose the current list.
  if (current) return;
  const fs::path list = door.workDir / listName;
  FileLock lock(list);
  if (!ReadFileBytesIfAny(list, kTopTenListBound).empty())
    return;  // another node converted it meanwhile
  ReplaceFileAtomically(list, ConvertedList(ReadFileBytes(*old, kTopTenListBound)));
  std::remove(old->c_str());
}

void RunVisit(Door& door, const std::string& commandTail) {
  door.session.DoorTitle = "Ringmarch";
  door.session.DoorVersion = " v3.1";
  door.IdleLimit = 240;
  DoorInit(door, commandTail);
  UpgradeTopTenList(door);

  DetectAnsi(door);
  ClearScreen(door);
  TitleScreen(door);
  ClearScreen(door);
  ShowChampions(door);

  if (ToUpper(Ask(door, "Would you like instructions? (Y/N) ", 5, 10)) == "Y") {
    std::string help = "PLAYER.HLP";
    ShowFile(door, help, {.pauseAtEnd = true, .clearFirst = true});
  }
  ClearScreen(door);

  const PlayerRecord wrestler = FindOrEnrolPlayer(door);
  std::int16_t level = 0;
  if (wrestler.PlayerScore >= TitleLevelScore)
    level = 2;
  else if (wrestler.PlayerScore >= 0)
    level = 1;
  MatchArgs match = MatchArgsOf(wrestler, level);
  if (level == 2) {
    TitleMatch(door, match, RosterWrestlers);
  } else {
    ComputerMatch(door, OpponentByNumber(SeededDraw(door, OpponentCount)), match, AddWinPoints);
  }
  if (level == 1) ShowTopTen(door, false);
  ClearScreen(door);

  if (ToUpper(Ask(door, "Would you like to log off (y/n)? ", 15, 12)) == "Y")
    DoorExit(door, ExitMode::Goodbye);
  DoorExit(door, ExitMode::ThankYou);
}

}  // namespace ringmarch
