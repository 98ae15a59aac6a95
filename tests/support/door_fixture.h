// A Door over test doubles: a fake line, a fake console, a virtual clock and
// scripted random draws, with the session set up as a remote ANSI colour
// caller unless a test says otherwise. Nothing here touches a terminal, a
// tty or real time.
#pragma once

#include <cerrno>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "door/door.h"
#include "fake_clock.h"
#include "fake_console.h"
#include "fake_line.h"
#include "scripted_random.h"

namespace ringmarch {

enum class Caller { AnsiColour, AnsiNoColour, Plain, Local };

struct TestDoor {
  explicit TestDoor(Caller caller = Caller::AnsiColour, FakeClock clock = FakeClock());
  ~TestDoor();

  Screen screen;
  FakeConsole console;
  FakeLine line;
  FakeClock clock;
  ScriptedRandom random;
  std::filesystem::path dir;  // a fresh temporary working directory
  Door door;

  // Everything the caller has received so far, taken.
  std::string sent() { return line.takeSent(); }
  // The sysop's screen row as text, trailing blanks removed.
  std::string row(int r) const;
  // Checks rows 1.. against `expected` (trailing blanks ignored).
  void expectRows(std::initializer_list<std::string> expected, int firstRow = 1) const;
  // Writes a file into the working directory.
  void writeFile(const std::string& name, const std::string& bytes) const;
};

// How a line the sysop is told on stderr begins: the running program's name
// (the test binary's, here).
inline std::string Told() {
  return std::string(program_invocation_short_name) + ": ";
}

}  // namespace ringmarch
