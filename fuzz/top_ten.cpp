// The top-ten list RGM31.BUL and the lists of earlier versions: whatever
// they hold, the list is brought up to date, a score is merged and the
// bulletins are written; the list then has its eleven lines and scores
// within a wrestler's range, and merging the same score again changes
// nothing.
//
// Input: one byte choosing the file (the list or an old one, with or without
// a current list beside it), two bytes of score, the caller's name, a NUL,
// then the file. Path separators are taken out of the file, and a first line
// ".." (the folder above) becomes ".": its first line names where the
// bulletins go, a file or a folder, and they must stay in the private
// directory.
#include <algorithm>
#include <cctype>
#include <utility>

#include "fuzz_support.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/driver.h"
#include "session/topten.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

const char* const kListNames[] = {"RGM31.BUL", "RGM.BUL", "RGM2.BUL", "RGM21.BUL", "rgm3.bul"};

std::string Contained(std::string_view text) {
  std::string s(text);
  std::erase_if(s, [](char c) { return c == '/' || c == '\\' || c == ':'; });
  const std::size_t end = std::min(s.find_first_of("\r\n\x1a"), s.size());
  if (Trim(s.substr(0, end)) == "..") s.replace(0, end, ".");
  return s;
}

void CheckList(const std::string& bytes) {
  const auto lines = SplitLines(bytes);
  Check(lines.size() == 11, "the list has not eleven lines");
  Check(bytes.ends_with("\r\n"), "the list does not end with CR LF");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto comma = lines[i].find(',');
    Check(comma != std::string::npos, "an entry without its comma");
    const double score = NumberOfText(lines[i].substr(0, comma));
    Check(score >= -32768 && score <= 32767, "a score beyond a wrestler's range");
  }
}

// The bulletins hold no control character but their line ends and, in the
// ANSI one, the door's own colours and cursor moves (ESC [ digits ; m or C):
// whatever the list held, nothing else reaches the BBS's callers.
void CheckBulletins(Door& door) {
  const TopTenBulletins b = TopTenBulletinPaths(door);
  if (!b.safe) return;
  for (const auto& [path, ansi] : {std::pair{b.plain, false}, std::pair{b.ansi, true}}) {
    const std::string bytes = ReadFileBytes(path);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (c >= 0x20 && c != 0x7f) continue;
      if (c == '\r' || c == '\n') continue;
      Check(ansi && c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[',
            "a control character in a bulletin");
      std::size_t j = i + 2;
      while (j < bytes.size() &&
             (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
        ++j;
      Check(j < bytes.size() && (bytes[j] == 'm' || bytes[j] == 'C'),
            "a sequence in the ANSI bulletin that is not the door's");
      i = j;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > 8192) return 0;
  const std::uint8_t choice = data[0];
  const auto score = static_cast<std::int16_t>(data[1] | data[2] << 8);
  const auto parts = SplitAtNul(AsText(data + 3, size - 3), 2);
  if (parts[0].size() > 40) return 0;
  ClearWorkDir();
  const char* name = kListNames[choice % std::size(kListNames)];
  WriteFile(name, Contained(parts[1]));
  if (choice & 0x80 && choice % std::size(kListNames) != 0)
    WriteFile("RGM31.BUL", " 7 ,ALREADY HERE\r\n");

  FuzzDoor d;
  d.door.session.UserName = parts[0];
  d.door.session.DoorTitle = "Ringmarch";
  try {
    UpgradeTopTenList(d.door);
    TopTenLeader(d.door);
    UpdateTopTen(d.door, score);
    const std::string once = ReadFile("RGM31.BUL");
    CheckList(once);
    CheckBulletins(d.door);
    UpdateTopTen(d.door, score);
    Check(ReadFile("RGM31.BUL") == once, "merging the same score again changed the list");
    d.line.receive(std::string(64, '\r'));
    ShowTopTen(d.door, choice & 0x40);
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
    // A bulletin the door cannot write fails for the error trap.
  }
  return 0;
}
