// Visits from a DOOR32.SYS, as Mystic or Synchronet start a native door: the
// caller's connection left open in the door's process, its descriptor number
// on the drop file's line 2, and no console.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The 11 lines for a caller on a telnet socket (comm type 2) with ANSI.
std::string Door32Sys(const std::string& commType, int handle) {
  std::string bytes;
  for (const std::string& line :
       {commType, std::to_string(handle), std::string("38400"), std::string("Mystic BBS 1.12 A47"),
        std::string("17"), std::string(kCallerName), std::string("Joey"), std::string("30"),
        std::string("60"), std::string("1"), std::string("1")})
    bytes += line + "\r\n";
  return bytes;
}

// The door started as the BBS starts it: `handle` stays open across the
// exec (the rig's own descriptors do not), no terminal anywhere.
struct Door32Visit {
  Visit visit;
  std::optional<Terminal> caller;
  std::unique_ptr<Process> door;
  int handle = -1;

  // `named` is the descriptor line 2 names: the inherited one when absent.
  void start(const std::string& commType, std::optional<int> named = std::nullopt) {
    int doorEnd = -1;
    caller.emplace(Terminal::Socket(doorEnd));
    handle = fcntl(doorEnd, F_DUPFD, 20);  // without close-on-exec: inherited
    ASSERT_GE(handle, 0);
    ::close(doorEnd);
    // Written in lower case, as Linux BBS software writes it; configured in
    // upper case.
    visit.writeFile(kConfigName, std::string("DOOR32.SYS\r\n") + kBbsName + "\r\nSam\r\nSysop\r\n");
    visit.writeFile("door32.sys", Door32Sys(commType, named.value_or(handle)));
    const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int err =
        ::open((visit.dir() / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Launch launch;
    launch.binary = RINGMARCH_BINARY;
    launch.args = {"--no-console", kConfigName};
    launch.workDir = visit.dir();
    launch.stdinFd = quiet;
    launch.stdoutFd = quiet;
    launch.stderrFd = err;
    launch.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    door = std::make_unique<Process>(launch);
    ::close(quiet);
    ::close(err);
    ::close(handle);  // the door's copy is the only one left
  }

  std::string dump() const {
    return caller->dump() + "door's stderr:\n" + visit.readFile("stderr.txt");
  }

  bool waitFor(const std::string& what, const std::function<bool()>& ready) {
    const auto end = Clock::now() + kScreenDeadline;
    for (;;) {
      Terminal::PumpAll({&*caller}, 0ms);
      if (ready()) return true;
      if (!door->running()) {
        Terminal::PumpAll({&*caller}, 0ms);
        if (ready()) return true;
        ADD_FAILURE() << "the door ended (status " << door->status().value_or(-1)
                      << ") before: " << what << "\n"
                      << dump();
        return false;
      }
      if (Clock::now() >= end) {
        ADD_FAILURE() << "no " << what << "\n" << dump();
        door->kill();
        return false;
      }
      Terminal::PumpAll({&*caller}, 20ms);
    }
  }

  bool waitForExit() {
    const auto end = Clock::now() + kScreenDeadline;
    while (door->running()) {
      if (Clock::now() >= end) {
        ADD_FAILURE() << "the door still runs\n" << dump();
        door->kill();
        return false;
      }
      if (!caller->closed())
        Terminal::PumpAll({&*caller}, 10ms);
      else
        ::poll(nullptr, 0, 10);
    }
    return true;
  }
};

TEST(Door32Visit, TheInheritedSocketIsTheLineAndItsCloseEndsTheVisitAtOnce) {
  Door32Visit v;
  ASSERT_NO_FATAL_FAILURE(v.start("2"));
  Terminal& caller = *v.caller;
  const std::string dropFile = v.visit.readFile("door32.sys");

  ASSERT_TRUE(v.waitFor("the title screen", [&] {
    return caller.rowContains(15, "VERSION 3.1") && caller.rowContains(23, "░░░░░░░░░░");
  }));
  ASSERT_TRUE(v.waitFor("the instructions question", [&] {
    return caller.textAt(10, 22, 35) == "Would you like instructions? (Y/N) " &&
           caller.cursorRow() == 10 && caller.cursorCol() == 57;
  }));
  EXPECT_EQ(caller.colours(10, 22).fg, 5) << "ANSI colour from the emulation line";

  caller.hangUp();
  const auto hungUp = Clock::now();
  ASSERT_TRUE(v.waitForExit());
  EXPECT_LT(std::chrono::duration<double>(v.door->endedAt() - hungUp).count(), 1.0);
  EXPECT_EQ(v.door->status(), 0);
  // Nobody reads DOOR32.SYS back: the visit leaves it as it was.
  EXPECT_EQ(v.visit.readFile("door32.sys"), dropFile);
}

TEST(Door32Visit, ADescriptorTheDoorDoesNotHoldEndsWithDeviceUnavailable) {
  Door32Visit v;
  ASSERT_NO_FATAL_FAILURE(v.start("2", 250));
  const std::string dropFile = v.visit.readFile("door32.sys");
  ASSERT_TRUE(v.waitForExit());
  EXPECT_EQ(v.door->status(), 1);
  const std::string log = v.visit.readFile("HWKLIB.ERR");
  EXPECT_NE(log.find("ERROR #  68  in Line"), std::string::npos) << log << v.dump();
  EXPECT_EQ(v.visit.readFile("door32.sys"), dropFile);
}

}  // namespace
