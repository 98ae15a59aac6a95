// The title-match log Heavy.log: a line appended keeps what was there and
// reads as nine fields whatever the names; the log shows, page by page,
// whatever an older version or an editor left in it.
//
// Input: one byte of choices, two names separated by a NUL, a NUL, then
// Heavy.log.
#include <algorithm>

#include "fuzz_support.h"
#include "platform/failure.h"
#include "title/ladder.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  const std::uint8_t choice = data[0];
  const auto parts = SplitAtNul(AsText(data + 1, size - 1), 3);
  if (parts[0].size() > 40 || parts[1].size() > 40) return 0;
  ClearWorkDir();
  if (!parts[2].empty() || choice & 1) WriteFile(choice & 2 ? "HEAVY.LOG" : "Heavy.log", parts[2]);

  FuzzDoor d;
  try {
    const std::string line =
        TitleLogLine(parts[0], choice & 4, parts[1], "12-20-2026", "12:00:00", 2010, -340);
    Check(line.ends_with("\r\n"), "a log line without its CR LF");
    Check(std::count(line.begin(), line.end(), '"') == 14, "a log line with stray quotes");
    Check(std::none_of(line.begin(), line.end() - 2,
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
          "a control character in a log line");
    if (!(choice & 2)) {
      AppendTitleLog(d.door, parts[0], choice & 4, parts[1], 2010, -340);
      // A torn last line (no line end, no end-of-file mark) is ended first.
      const char last = parts[2].empty() ? '\n' : parts[2].back();
      const bool torn = last != '\n' && last != '\r' && last != '\x1a';
      Check(ReadFile("Heavy.log") == parts[2] + (torn ? "\r\n" : "") + line,
            "the append changed what was there");
    }
    d.line.receive(choice & 8 ? "T\r" : "E\r");
    d.line.receive(std::string(choice >> 4, '\r'));
    ShowTitleLog(d.door);
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
    Fail("Heavy.log failed to read or write");
  }
  return 0;
}
