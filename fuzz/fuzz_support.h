// What the fuzz targets share: a private working directory for each
// process, a door over the test doubles in it, the way an invariant that
// does not hold is reported, and the splitting of one input into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "fake_clock.h"
#include "fake_console.h"
#include "fake_line.h"
#include "platform/random.h"

namespace ringmarch::fuzz {

namespace fs = std::filesystem;

// The process's own directory, made on first use and removed at exit.
const fs::path& WorkDir();
// Empties it, so every input starts from the same files.
void ClearWorkDir();
void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);

// A remote ANSI caller's door over the doubles, working in WorkDir(): the
// clock is virtual and always starts at the same moment, the draws follow a
// fixed seed, and the exit hook ends the visit without writing anything.
struct FuzzDoor {
  FuzzDoor();
  Screen screen;
  FakeConsole console;
  FakeLine line;
  FakeClock clock;
  LcgRandom random;
  Door door;
};

// Reports a broken invariant and stops the process the way libFuzzer (and
// the corpus replay) notices.
[[noreturn]] void Fail(const char* what);
inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// The input as text, and cut at the first `count - 1` NUL bytes into
// `count` parts (the last takes the rest; missing parts are empty).
std::string_view AsText(const std::uint8_t* data, std::size_t size);
std::vector<std::string> SplitAtNul(std::string_view input, std::size_t count);

}  // namespace ringmarch::fuzz
