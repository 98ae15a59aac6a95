// ringmarch-admin on whatever the game's files hold: every command ends,
// what it prints is safe for the sysop's terminal (UTF-8, no control
// character but the line end, no escape sequence but the ANSI bulletin's
// colours and cursor moves), the JSON of list is valid, and check --repair
// settles in one run without losing a whole record.
//
// Input: one byte saying which of the six files exist (bit n for file n:
// Users.dat, Heavy.dat, Heavy.log, RGM31.BUL, RGM31.BLT, RGM31G.BLT), then
// each existing file as two bytes of length (little-endian) and its bytes.
// Path separators are taken out of the list's first line: it names where
// the bulletins go, and they must stay in the private directory.
#include <array>
#include <cstdio>
#include <sstream>

#include "admin/commands.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

constexpr std::array<const char*, 6> kFiles = {"Users.dat", "Heavy.dat", "Heavy.log",
                                               "RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"};

struct Ran {
  int status = 0;
  std::string out, err;
};

Ran Admin(FakeClock& clock, std::vector<std::string> args) {
  args.insert(args.begin(), {"--dir", WorkDir().string()});
  std::istringstream in;
  std::ostringstream out, err;
  AdminIo io{in, out, err};
  const int status = RunAdmin(args, clock, io);
  Check(status >= 0 && status <= 2, "an exit status out of range");
  return {status, out.str(), err.str()};
}

// One code point of UTF-8 at `at` (advanced past it), or -1 when the bytes
// there are no UTF-8.
long NextCodePoint(std::string_view s, std::size_t& at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const std::size_t n = b < 0x80                 ? 1
                        : b >= 0xc2 && b <= 0xdf ? 2
                        : b >= 0xe0 && b <= 0xef ? 3
                        : b >= 0xf0 && b <= 0xf4 ? 4
                                                 : 0;
  if (n == 0 || at + n > s.size()) return -1;
  long cp = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    if ((c & 0xc0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3f);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
      (cp >= 0xd800 && cp <= 0xdfff))
    return -1;
  at += n;
  return cp;
}

// Safe for a terminal: valid UTF-8, no control character but LF (and CR
// with `bulletin`), no escape but, with `bulletin`, ESC [ digits and
// semicolons m, and ESC [ digits C.
void CheckTerminalSafe(std::string_view s, bool bulletin, const char* what) {
  for (std::size_t at = 0; at < s.size();) {
    if (s[at] == '\x1b') {
      Check(bulletin, what);
      Check(at + 1 < s.size() && s[at + 1] == '[', what);
      std::size_t j = at + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
      Check(j < s.size() && (s[j] == 'm' || s[j] == 'C'), what);
      if (s[j] == 'C')
        Check(s.substr(at + 2, j - at - 2).find(';') == std::string_view::npos, what);
      at = j + 1;
      continue;
    }
    const long cp = NextCodePoint(s, at);
    Check(cp >= 0, what);
    if (cp == '\n' || (bulletin && cp == '\r')) continue;
    Check(cp >= 0x20 && cp != 0x7f && !(cp >= 0x80 && cp < 0xa0), what);
  }
}

// A JSON value of the kinds list prints: strings, whole numbers, booleans,
// arrays and objects. Advances `at` past it; false when it is no JSON.
bool JsonValue(std::string_view s, std::size_t& at);

void SkipBlanks(std::string_view s, std::size_t& at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\n')) ++at;
}

bool JsonString(std::string_view s, std::size_t& at) {
  if (at >= s.size() || s[at] != '"') return false;
  for (++at; at < s.size();) {
    if (s[at] == '"') return ++at, true;
    if (s[at] == '\\') {
      if (at + 1 >= s.size() ||
          std::string_view("\"\\/bfnrtu").find(s[at + 1]) == std::string_view::npos)
        return false;
      at += 2;
      continue;
    }
    if (static_cast<unsigned char>(s[at]) < 0x20 || NextCodePoint(s, at) < 0) return false;
  }
  return false;
}

bool JsonValue(std::string_view s, std::size_t& at) {
  SkipBlanks(s, at);
  if (at >= s.size()) return false;
  if (s[at] == '"') return JsonString(s, at);
  if (s.substr(at).starts_with("true")) return at += 4, true;
  if (s.substr(at).starts_with("false")) return at += 5, true;
  if (s[at] == '-' || (s[at] >= '0' && s[at] <= '9')) {
    if (s[at] == '-') ++at;
    const std::size_t digits = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    return at > digits && (s[digits] != '0' || at == digits + 1);
  }
  const bool object = s[at] == '{';
  if (!object && s[at] != '[') return false;
  const char close = object ? '}' : ']';
  ++at;
  SkipBlanks(s, at);
  if (at < s.size() && s[at] == close) return ++at, true;
  for (;;) {
    if (object) {
      SkipBlanks(s, at);
      if (!JsonString(s, at)) return false;
      SkipBlanks(s, at);
      if (at >= s.size() || s[at++] != ':') return false;
    }
    if (!JsonValue(s, at)) return false;
    SkipBlanks(s, at);
    if (at >= s.size()) return false;
    if (s[at] == close) return ++at, true;
    if (s[at++] != ',') return false;
  }
}

void CheckJson(const std::string& s) {
  std::size_t at = 0;
  Check(JsonValue(s, at), "list --json printed no JSON");
  SkipBlanks(s, at);
  Check(at == s.size(), "list --json printed more than one JSON value");
}

std::size_t WholeRecords(const std::string& name, std::size_t size) {
  return ReadFile(name).size() / size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16384) return 0;
  ClearWorkDir();
  const std::string_view input = AsText(data, size);
  std::size_t at = 1;
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    if (!(data[0] & (1u << i))) continue;
    std::size_t length = 0;
    if (at + 2 <= input.size()) length = data[at] | data[at + 1] << 8;
    at = std::min(at + 2, input.size());
    std::string bytes(input.substr(at, length));
    at += bytes.size();
    if (i == 3) {
      // The first line only: the entries may hold anything.
      const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
      std::string line = bytes.substr(0, end);
      std::erase_if(line, [](char c) { return c == '/' || c == '\\' || c == ':'; });
      bytes = line + bytes.substr(end);
    }
    WriteFile(kFiles[i], bytes);
  }

  FakeClock clock(21, 7, 30, 2026, 3, 4);
  const std::vector<std::vector<std::string>> reports = {{"list"}, {"list", "--ladder"}, {"top"},
                                                         {"log"},  {"log", "--today"},   {"check"}};
  for (const auto& args : reports) {
    const Ran r = Admin(clock, args);
    CheckTerminalSafe(r.out, false, "a command printed what a terminal would act on");
    CheckTerminalSafe(r.err, false, "a command's error holds what a terminal would act on");
  }
  const Ran ansi = Admin(clock, {"top", "--ansi"});
  CheckTerminalSafe(ansi.out, true, "top --ansi printed a sequence not the bulletin's own");
  CheckTerminalSafe(ansi.err, false, "top --ansi's error holds what a terminal would act on");
  for (const bool ladder : {false, true}) {
    const Ran json = Admin(clock, ladder ? std::vector<std::string>{"list", "--ladder", "--json"}
                                         : std::vector<std::string>{"list", "--json"});
    if (json.status == 0) CheckJson(json.out);
  }

  const std::size_t roster = WholeRecords("Users.dat", PlayerRecordSize);
  const std::size_t ladder = WholeRecords("Heavy.dat", TitleRecordSize);
  const Ran first = Admin(clock, {"check", "--repair"});
  CheckTerminalSafe(first.out + first.err, false, "check --repair printed unsafe text");
  Check(WholeRecords("Users.dat", PlayerRecordSize) == roster, "a repair lost a roster record");
  Check(WholeRecords("Heavy.dat", TitleRecordSize) == ladder, "a repair lost a ladder record");
  const Ran second = Admin(clock, {"check", "--repair"});
  if (second.out.find(" (mended)\n") != std::string::npos || second.status != first.status)
    std::fprintf(stderr, "first run:\n%s%s\nsecond run:\n%s%s\n", first.out.c_str(),
                 first.err.c_str(), second.out.c_str(), second.err.c_str());
  Check(second.out.find(" (mended)\n") == std::string::npos,
        "check --repair left something to mend for a second run");
  // A repair makes nothing new to report.
  if (first.err.empty() && second.err.empty())
    Check(second.status == first.status, "a settled check changed its status");
  return 0;
}
