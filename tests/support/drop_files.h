// Helpers shared by the drop-file tests: a session configured for a drop
// file in the test's directory, how a read ended, the sample files, and the
// DOS form of a directory as PCBoard writes it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "door_fixture.h"

namespace ringmarch {

// A fresh session whose configuration names `name` in the test's directory,
// the way door start-up leaves it.
void ConfigureDropFile(TestDoor& t, const std::string& name);

// How a ReadDropFile ended.
struct ReadOutcome {
  std::optional<int> failure;  // DoorFailure code, for the error trap
  std::optional<int> exit;     // VisitEnd exit code
  bool read() const { return !failure && !exit; }
};
ReadOutcome ReadConfiguredDropFile(TestDoor& t);

// A sample file under tests/fixtures/dropfiles: its path, its bytes.
std::string DropFixturePath(const std::string& rel);
std::string DropFileFixture(const std::string& rel);
// Runs `work` in a child process that may write only where others may (as
// "nobody" when the tests run as root), as a door a BBS lets write its drop
// file but not its directory; the result is the child's exit status: 0, or
// the code of the DoorFailure it met.
int Unprivileged(const std::function<void()>& work);

// "C:\TMP\..." for a directory, as a DOS BBS would name it.
std::string DosFormOf(const std::filesystem::path& dir);

}  // namespace ringmarch
