// A caller on a real pseudo-terminal hangs up at a prompt: the door notices
// at once, writes the drop file back and ends the visit.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "door/door.h"
#include "door/guards.h"
#include "door/input.h"
#include "door/lifecycle.h"
#include "door/output.h"
#include "platform/files.h"

using namespace ringmarch;

namespace {

// Plays both ends of a call over a pseudo-terminal pair: the test thread runs the door on the
// slave side, while a second thread holds the master, reads until the prompt arrives and closes
// it. That close is the hang-up, and it has to bring GetInput out through a VisitEnd. The drop
// file is then compared with its state before the visit by inode and by content.
ino_t InodeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(CallerHangsUp, AtAPromptTheDropFileIsWrittenBackWithinASecond) {
  // O_NOCTTY keeps the terminal from becoming the test process's controlling one, whose hang-up
  // could raise SIGHUP here.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);

  const auto dir =
      std::filesystem::temp_directory_path() / ("ringmarch-hangup-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> doorSys(52, "0");
  doorSys[0] = "COM1:";
  doorSys[1] = "19200";
  doorSys[5] = "N";  // no local display
  doorSys[9] = "JOHN SMITH";
  doorSys[18] = "45";
  doorSys[19] = "GR";
  doorSys[25] = "5";
  doorSys[43] = "12:00";
  ReplaceFileAtomically(dir / "DOOR.SYS", JoinLines(doorSys));
  // Taken after the test's own write and before DoorInit, so a different inode later means the
  // file was replaced during the visit.
  const ino_t inodeBefore = InodeOf(dir / "DOOR.SYS");
  ReplaceFileAtomically(dir / "ring.cfg",
                        (dir / "DOOR.SYS").string() + "\r\nTest BBS\r\nSally\r\nSysop\r\n");

  auto clock = MakeSystemClock();
  auto line = MakeSerialLine(slave, *clock);
  Screen screen;
  NullConsole console;
  LcgRandom random;
  Door door(screen, console, *line, *clock, random, dir);
  door.session.DoorTitle = "Ringmarch";
  door.IdleLimit = 240;
  InstallGuards(door);
  DoorInit(door, (dir / "ring.cfg").string());

  // The caller's end: reads until the prompt has arrived, then hangs up.
  std::chrono::steady_clock::time_point hungUpAt;
  std::thread caller([&] {
    std::string seen;
    // The prompt may be split over several reads, so the search runs over all text so far; two
    // silent seconds end the loop too.
    while (seen.find("Your move? ") == std::string::npos) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    hungUpAt = std::chrono::steady_clock::now();
    ::close(master);
  });

  // Stays -1 if GetInput returns normally, which fails the check for 0 below.
  int exitCode = -1;
  try {
    PutText(door, "Your move? ", Put{.row = 10, .col = 1});
    GetInput(door, 2, 0, 14, 0);
  } catch (const VisitEnd& end) {
    exitCode = end.exitCode;
  }
  const auto ended = std::chrono::steady_clock::now();
  // Joining first makes the other thread's write to hungUpAt visible before it is read.
  caller.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_LT(std::chrono::duration<double>(ended - hungUpAt).count(), 1.0);
  // Written back: replaced by a new file holding the caller's time left.
  EXPECT_NE(InodeOf(dir / "DOOR.SYS"), inodeBefore);
  const auto lines = SplitLines(ReadFileBytes(dir / "DOOR.SYS"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "45");
  std::filesystem::remove_all(dir);
}

}  // namespace
