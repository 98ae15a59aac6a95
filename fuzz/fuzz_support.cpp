/*
 * Gives a fuzz target its scratch directory, a door ready to run and a way to report a broken
 * invariant. WorkDir makes the directory on its first call, and the file helpers and FuzzDoor go
 * through it, so they meet on the same files. ClearWorkDir has to come before an input's files are
 * written, since it deletes them too.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/files.h"

namespace ringmarch::fuzz {

namespace {

// Named by the process's number alone: the drop files' DOS paths are found
// whatever their case, so no other directory may differ from it by case.
fs::path MakeWorkDir() {
  const fs::path base = fs::temp_directory_path();
  for (int n = 0; n < 100; ++n) {
    fs::path dir =
        base / ("ringmarch-fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    std::error_code ec;
    // False without an error when the name exists, as after a crashed process with the same
    // number; the next n is tried.
    if (fs::create_directory(dir, ec)) {
      fs::permissions(dir, fs::perms::owner_all, ec);
      return dir;
    }
  }
  Fail("no temporary directory");
}

void RemoveWorkDir() {
  std::error_code ec;
  fs::remove_all(WorkDir(), ec);
}

}  // namespace

// Never destroyed: the removal at exit runs after the statics are gone.
const fs::path& WorkDir() {
  static const fs::path* const dir = [] {
    const fs::path* d = new fs::path(MakeWorkDir());
    std::atexit(RemoveWorkDir);
    return d;
  }();
  return *dir;
}

void ClearWorkDir() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(WorkDir(), ec)) fs::remove_all(entry.path(), ec);
}

void WriteFile(const std::string& name, std::string_view bytes) {
  // The temporary stream closes at the end of the statement, so a read that follows sees the
  // bytes; binary mode keeps CR LF as given.
  std::ofstream(WorkDir() / name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& name) {
  return ReadFileBytesIfAny(WorkDir() / name);
}

// The door is declared last in FuzzDoor, so the doubles it is given are constructed before it.
FuzzDoor::FuzzDoor() : random(0x50000), door(screen, console, line, clock, random, WorkDir()) {
  DoorSession& s = door.session;
  s.AnsiDetected = true;
  s.ColourOn = true;
  s.LocalDisplay = true;
  s.BaudRate = "19200";
  door.IdleLimit = 240;
  door.LastKeyTime = clock.now().secondsSinceMidnight;
  screen.setScrollArea(1, 23);
}

void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::fflush(stderr);
  // A trap skips the atexit handlers, so the working directory stays behind.
  __builtin_trap();
}

std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::vector<std::string> SplitAtNul(std::string_view input, std::size_t count) {
  std::vector<std::string> parts;
  // With count 3, "a\0b\0c\0d" gives "a", "b" and "c\0d"; "a" alone gives "a" and two empty parts.
  while (parts.size() + 1 < count) {
    const std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  parts.emplace_back(input);
  parts.resize(count);
  return parts;
}

}  // namespace ringmarch::fuzz
