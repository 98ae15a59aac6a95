// A game directory for the sysop's commands: a temporary directory, the
// virtual clock, the game's own door over doubles to play wins into it, and
// the tool's streams.
#pragma once

#include <sstream>
#include <string>

#include "admin/commands.h"
#include "door_fixture.h"
#include "platform/files.h"

namespace ringmarch {

struct AdminDir {
  AdminDir() { t.door.session.DoorTitle = "Ringmarch"; }

  TestDoor t{Caller::AnsiColour, FakeClock(21, 7, 30, 2026, 3, 4)};
  GameDir game{t.dir, t.clock};
  std::istringstream in;
  std::ostringstream out, err;
  AdminIo io{in, out, err};

  // A win of `score` points stored as the game stores it: the roster record
  // (appended or changed) and the top ten merged under the caller's name.
  void win(const std::string& userName, std::int16_t score) {
    t.door.session.UserName = userName;
    const fs::path roster = t.dir / RosterFileName;
    RecordFile file = SplitRecords(ReadFileBytesIfAny(roster), PlayerRecordSize);
    PlayerRecord r{ToUpperName(userName), "6'", "30", "THE " + ToUpperName(userName), 225, score};
    bool found = false;
    for (std::string& bytes : file.records)
      if (DecodePlayerRecord(bytes).PlayerName.starts_with(r.PlayerName + " "))
        bytes = EncodePlayerRecord(r), found = true;
    if (!found) file.records.push_back(EncodePlayerRecord(r));
    t.writeFile(RosterFileName, JoinRecords(file));
    UpdateTopTen(t.door, score);
  }
  static std::string ToUpperName(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::string file(const std::string& name) const { return ReadFileBytes(t.dir / name); }
  bool has(const std::string& name) const { return FileExists(t.dir / name); }
};

inline std::string Title(const std::string& name, int flag, const std::string& comment) {
  return EncodeTitleRecord(TitleRecord{name, static_cast<std::int16_t>(flag), comment});
}

}  // namespace ringmarch
