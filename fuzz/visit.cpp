// A whole visit, from the command tail to the drop file's write-back, over
// the doubles and the virtual clock: whatever the drop file's name and
// bytes, the game's files and what the caller sends (through telnet and
// UTF-8 or not), the visit ends; no escape sequence reaches the caller but
// the door's own; the bulletins hold only the bulletins' own sequences; and
// no record of Users.dat or Heavy.dat is lost (one more at most).
//
// Input: a byte of choices (1 telnet, 2 UTF-8, 4 the caller hangs up after
// his last byte, else he goes quiet; bits 3-6 the drop file's kind when no
// name is given), then parts, each a 16-bit little-endian length and its
// bytes (the files hold NULs): the drop file's name, the drop file,
// Users.dat, Heavy.dat, Heavy.log, RGM31.BUL; the rest is what the caller
// sends. An empty part leaves its file out. The caller's bytes
// are pieces, each a length byte and that many bytes: one piece arrives
// each time the door waits for him with nothing left to read, the way a
// person answers what he is asked (so the first piece answers the ANSI
// probe); an empty piece lets that wait pass.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "door/guards.h"
#include "fake_clock.h"
#include "fake_console.h"
#include "fake_line.h"
#include "fuzz_support.h"
#include "match/names.h"
#include "platform/failure.h"
#include "platform/line.h"
#include "platform/text.h"
#include "session/driver.h"
#include "session/roster.h"
#include "title/ladder.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

// A visit makes a few hundred clock calls for each thing the caller sends
// and some thousands besides; a door that asks the clock more than this
// never ends (under the virtual clock a busy wait spins for ever).
constexpr long kClockCallsPerPiece = 2000;
constexpr long kClockCallsBesides = 200000;

constexpr const char* kDropFileNames[] = {
    "DOOR.SYS",    "CALLINFO.BBS", "CHAIN.TXT",    "DORINFO1.DEF", "SFDOORS.DAT", "USERINFO.DAT",
    "PCBOARD.SYS", "USERS.SYS",    "DOOR32.SYS",   "dorinfo3.def", "door.sys",    "DORINFO.DEF",
    "door32.sys",  "chain.txt",    "DOOR.SYS.BAK", "RGM31.BUL"};

// The first `count` parts of the input, taken from it (the last ones cut
// short, or empty, where it ends).
std::vector<std::string> Parts(std::string_view& input, std::size_t count) {
  std::vector<std::string> parts;
  while (parts.size() < count) {
    std::size_t n = 0;
    if (input.size() >= 2)
      n = static_cast<std::uint8_t>(input[0]) | static_cast<std::uint8_t>(input[1]) << 8;
    input.remove_prefix(std::min<std::size_t>(2, input.size()));
    n = std::min(n, input.size());
    parts.emplace_back(input.substr(0, n));
    input.remove_prefix(n);
  }
  return parts;
}

// The caller's pieces, in order.
std::vector<std::string> Pieces(std::string_view bytes) {
  std::vector<std::string> pieces;
  while (!bytes.empty()) {
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), bytes.size() - 1);
    pieces.emplace_back(bytes.substr(1, n));
    bytes.remove_prefix(1 + n);
  }
  return pieces;
}

// The virtual clock, handing the caller's next piece to the line whenever
// the door waits with nothing left to read, and counting what is asked of
// it.
class CallerClock final : public Clock {
 public:
  CallerClock(FakeLine& device, std::vector<std::string> pieces, bool hangUp, long bound)
      : device_(device), pieces_(std::move(pieces)), hangUp_(hangUp), bound_(bound) {}

  LocalTime now() override {
    count();
    return inner_.now();
  }
  double monotonic() override {
    count();
    return inner_.monotonic();
  }
  bool waitForInput(const std::vector<int>& fds, const std::vector<int>& hangupFds,
                    double seconds) override {
    count();
    if (!device_.inputWaiting() && device_.carrier()) {
      if (next_ < pieces_.size()) {
        // An empty piece: he lets this wait pass.
        const std::string& piece = pieces_[next_++];
        if (piece.empty()) return inner_.waitForInput(fds, hangupFds, seconds);
        // Else he takes a moment, as long as the wait allows.
        inner_.advance(std::clamp(seconds, 0.0, 0.25));
        device_.receive(piece);
        return true;
      }
      if (hangUp_) {
        device_.hangUp();
        return true;
      }
    }
    return inner_.waitForInput(fds, hangupFds, seconds);
  }
  bool waitForRoom(int fd, int wakeFd, double seconds) override {
    count();
    return inner_.waitForRoom(fd, wakeFd, seconds);
  }

 private:
  void count() {
    if (++calls_ > bound_) Fail("the visit does not end");
  }
  FakeLine& device_;
  FakeClock inner_;
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  bool hangUp_;
  long bound_;
  long calls_ = 0;
};

// What the caller's terminal gets: the telnet commands taken out (a doubled
// 255 is one byte of data).
std::string WithoutTelnet(std::string_view sent) {
  std::string data;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (static_cast<std::uint8_t>(sent[i]) != 255) {
      data += sent[i];
      continue;
    }
    if (++i >= sent.size()) break;
    const auto command = static_cast<std::uint8_t>(sent[i]);
    if (command == 255) {
      data += sent[i];
    } else if (command >= 251) {
      ++i;                        // WILL, WONT, DO, DONT and the option
    } else if (command == 250) {  // a subnegotiation, to IAC SE
      while (i + 1 < sent.size() && !(static_cast<std::uint8_t>(sent[i]) == 255 &&
                                      static_cast<std::uint8_t>(sent[i + 1]) == 240))
        ++i;
      ++i;
    }
  }
  return data;
}

// The number at `at` (no leading zero), moving `at` past it.
std::optional<int> Number(std::string_view s, std::size_t& at) {
  const std::size_t start = at;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && at - start < 4) ++at;
  if (at == start || (s[start] == '0' && at - start > 1)) return std::nullopt;
  return std::stoi(std::string(s.substr(start, at - start)));
}

bool Take(std::string_view s, std::size_t& at, char c) {
  if (at >= s.size() || s[at] != c) return false;
  ++at;
  return true;
}

std::string Hex(char c) {
  static const char digits[] = "0123456789abcdef";
  const auto b = static_cast<std::uint8_t>(c);
  return {digits[b >> 4], digits[b & 15]};
}

// The length of the sequence at `at` (an ESC) when it is one the door
// makes for its caller: a cursor position ESC[r;cf, a colour ESC[a;3f;4bm
// (a 0, 1 or 5: normal, bright, blinking), ESC[0m, the screen clear
// ESC[2J, the probe ESC[6n, and the bulletin's move ESC[nC; else 0.
std::size_t DoorSequence(std::string_view s, std::size_t at, bool forCaller) {
  std::size_t i = at + 1;
  if (!Take(s, i, '[')) return 0;
  const auto a = Number(s, i);
  if (!a) return 0;
  if (Take(s, i, 'C')) return *a <= 80 ? i - at : 0;
  if (Take(s, i, 'm')) return *a == 0 && forCaller ? i - at : 0;
  if (Take(s, i, 'J')) return *a == 2 && forCaller ? i - at : 0;
  if (Take(s, i, 'n')) return *a == 6 && forCaller ? i - at : 0;
  if (!Take(s, i, ';')) return 0;
  const auto b = Number(s, i);
  if (!b) return 0;
  if (Take(s, i, 'f')) return forCaller && *a <= 25 && *b <= 80 ? i - at : 0;
  if (!Take(s, i, ';')) return 0;
  const auto c = Number(s, i);
  if (!c || !Take(s, i, 'm')) return 0;
  const bool colour =
      (*a == 0 || *a == 1 || *a == 5) && *b >= 30 && *b <= 37 && *c >= 40 && *c <= 47;
  // The bulletins colour their lines bright, on black.
  if (!forCaller) return *a == 1 && *c == 40 && colour ? i - at : 0;
  return colour ? i - at : 0;
}

// Whether every ESC in `s` begins one of the door's sequences; else the
// first that does not is told on stderr, with what `where` names.
bool OnlyDoorSequences(std::string_view s, bool forCaller, const std::string& where) {
  for (std::size_t at = s.find('\x1b'); at != std::string_view::npos; at = s.find('\x1b', at)) {
    const std::size_t n = DoorSequence(s, at, forCaller);
    if (n == 0) {
      std::string seen;
      for (const char c : s.substr(at, 12))
        seen += std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\x" + Hex(c);
      std::fprintf(stderr, "%s, at byte %zu: %s\n", where.c_str(), at, seen.c_str());
      return false;
    }
    at += n;
  }
  return true;
}

// Under UTF-8 no text becomes a C1 control, which some terminals act on.
bool NoC1Controls(std::string_view utf8) {
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i)
    if (static_cast<std::uint8_t>(utf8[i]) == 0xC2 &&
        static_cast<std::uint8_t>(utf8[i + 1]) >= 0x80 &&
        static_cast<std::uint8_t>(utf8[i + 1]) <= 0x9F)
      return false;
  return true;
}

std::vector<std::string> RecordsOf(const std::string& bytes, std::size_t size) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size)
    records.push_back(bytes.substr(at, size));
  return records;
}

// Every record is still there, at its place, under its name (as it was or
// written again), and at most one is new.
void CheckNoRecordLost(const std::string& before, const std::string& after, std::size_t size,
                       const char* what) {
  const auto was = RecordsOf(before, size), is = RecordsOf(after, size);
  Check(is.size() == was.size() || is.size() == was.size() + 1, what);
  for (std::size_t i = 0; i < was.size(); ++i) {
    const std::string name = was[i].substr(0, NameFieldWidth);
    const std::string kept = is[i].substr(0, NameFieldWidth);
    Check(kept == name || kept == Printable(name), what);
  }
}

// A name the game's directory can hold: no path, no way out of it, and no
// control byte (a line end would split the configuration's line).
std::string InDirectory(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<std::uint8_t>(c) < 32 || c == 127) c = '_';
  if (name.find_first_not_of(". ") == std::string::npos) name = "";
  return name.substr(0, 64);
}

// RGM31.BUL with a first line that names a file in the game's directory.
std::string ListInDirectory(const std::string& list) {
  const std::size_t end = list.find_first_of("\r\n");
  std::string first = InDirectory(list.substr(0, end));
  return first + (end == std::string::npos ? "" : list.substr(end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 32768) return 0;
  const std::uint8_t choice = data[0];
  std::string_view input = AsText(data + 1, size - 1);
  const auto parts = Parts(input, 6);
  if (input.size() > 8192) return 0;
  ClearWorkDir();

  std::string dropName = InDirectory(parts[0]);
  if (dropName.empty()) dropName = kDropFileNames[(choice >> 3) % std::size(kDropFileNames)];
  const char* const gameFiles[] = {"Users.dat", "Heavy.dat", "Heavy.log", "RGM31.BUL"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (parts[2 + i].empty()) continue;
    WriteFile(gameFiles[i], i == 3 ? ListInDirectory(parts[5]) : parts[2 + i]);
  }
  if (!parts[1].empty()) WriteFile(dropName, parts[1]);
  WriteFile("ring.cfg", (WorkDir() / dropName).string() + "\r\nTest BBS\r\nSally\r\nSysop\r\n");
  const std::string rosterBefore = ReadFile("Users.dat"), ladderBefore = ReadFile("Heavy.dat");
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(WorkDir()))
    before[entry.path().filename()] = ReadFile(entry.path().filename());

  const std::vector<std::string> pieces = Pieces(input);
  auto fake = std::make_unique<FakeLine>();
  FakeLine& device = *fake;
  std::unique_ptr<Line> line = std::move(fake);
  if (choice & 1) line = WithTelnet(std::move(line));
  if (choice & 2) line = WithUtf8(std::move(line));
  CallerClock clock(device, pieces, choice & 4,
                    kClockCallsBesides + kClockCallsPerPiece * static_cast<long>(pieces.size()));
  Screen screen;
  FakeConsole console;
  LcgRandom random(0x50000);
  Door door(screen, console, *line, clock, random, WorkDir());
  door.consolePresent = true;  // the failures' screens, not stderr
  screen.setScrollArea(1, 23);
  InstallGuards(door);

  try {
    RunVisit(door, (WorkDir() / "ring.cfg").string());
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
    // The error trap's ending: a file the door cannot use.
  }

  const std::string shown = (choice & 1) ? WithoutTelnet(device.sent()) : device.sent();
  Check(OnlyDoorSequences(shown, true, "to the caller"),
        "an escape sequence the door never makes reached the caller");
  if (choice & 2) Check(NoC1Controls(shown), "a C1 control reached a UTF-8 caller");
  CheckNoRecordLost(rosterBefore, ReadFile("Users.dat"), PlayerRecordSize,
                    "a record of Users.dat was lost");
  CheckNoRecordLost(ladderBefore, ReadFile("Heavy.dat"), TitleRecordSize,
                    "a record of Heavy.dat was lost");
  // Whatever the visit made or changed besides the game's own files and the
  // drop files it writes back is a bulletin.
  const std::set<std::string> own = {"users.dat",  "heavy.dat", "heavy.log", "rgm31.bul",
                                     "hwklib.err", "ring.cfg",  "door.sys",  ToLower(dropName)};
  for (const auto& entry : fs::directory_iterator(WorkDir())) {
    const std::string name = entry.path().filename();
    if (!entry.is_regular_file() || own.count(ToLower(name))) continue;
    if (const auto was = before.find(name); was != before.end() && was->second == ReadFile(name))
      continue;
    Check(OnlyDoorSequences(ReadFile(name), false, name),
          "a bulletin holds a sequence of its entries");
  }
  return 0;
}
