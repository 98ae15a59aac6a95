// A caller who sends without pause: bytes from the first moment on (during
// the ANSI probe), a telnet negotiation storm, a long paste at a question.
// Each is a fixed amount sent as fast as the door takes it; the door reads
// it all, takes the caller's answer after it, and its peak memory stays
// small, whatever the amount.
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

// The door's own peak with room for the loader, the C++ runtime and the
// terminal library; a door that kept what it was sent would pass it many
// times over.
constexpr long kPeakLimitKb = 16 * 1024;

// Under AddressSanitizer the door's memory is mostly the sanitizer's own
// (shadow, quarantine) and it runs several times slower: the floods are
// smaller there and its peak says nothing about the door.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The process's peak resident memory (VmHWM) in kB, or -1.
long PeakKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Sends `total` bytes of `pattern` over and over, as fast as the door takes
// them, while taking what it writes meanwhile. False (with a failure) when
// the door stops taking them before the end (takes none for a while).
bool Flood(Visit& visit, Terminal& caller, const std::string& pattern, std::size_t total) {
  // Whole patterns only: the caller's answer after the flood is no part of it.
  total -= total % pattern.size();
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += pattern;
  auto deadline = std::chrono::steady_clock::now() + kScreenDeadline;
  std::size_t sent = 0, at = 0;
  while (sent < total) {
    if (caller.closed() || !visit.process().running() ||
        std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the door stopped taking the flood after " << sent << " bytes\n"
                    << visit.dump();
      return false;
    }
    pollfd p{caller.fd(), POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    if (p.revents & POLLIN) caller.pump();
    if (!(p.revents & POLLOUT) || caller.closed()) continue;
    const std::size_t n = std::min(chunk.size() - at, total - sent);
    const ssize_t done = ::send(caller.fd(), chunk.data() + at, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (done <= 0) continue;
    sent += static_cast<std::size_t>(done);
    deadline = std::chrono::steady_clock::now() + kScreenDeadline;
    // The chunk is whole patterns: going on where the send stopped keeps
    // the pattern whole across sends.
    at = (at + static_cast<std::size_t>(done)) % chunk.size();
  }
  return true;
}

// STRESS=1: floods of about a minute each (a question takes a megabyte of
// keys a second or so, the telnet layer drops a storm far faster), and the
// paste of 10 MB.
const std::size_t kFloodBytes = kSanitized ? 4u << 20 : StressRun() ? 64u << 20 : 32u << 20;
const std::size_t kStormBytes = kSanitized ? 4u << 20 : StressRun() ? 1536u << 20 : 32u << 20;
// A question takes keys one by one, each checked for the carrier: the paste
// is shorter than the floods the probe and the telnet layer drop wholesale.
const std::size_t kPasteBytes = kSanitized ? 256u << 10 : StressRun() ? 10u << 20 : 2u << 20;
// Keys no question takes: they pass every layer of the caller's line and
// are dropped by the input itself, without an echo.
const std::string kIgnoredKeys = "\x01\x02\t\n";

// After the flood the first question takes its answer, and the door's peak
// memory is measured while the visit still runs. A caller whose terminal
// did not answer the probe gets plain text: the texts are looked for
// anywhere on the screen.
void AnswerAndMeasure(Visit& visit, Terminal& caller) {
  ASSERT_TRUE(visit.waitFor("the instructions question", [&] {
    return caller.findRow("Would you like instructions? (Y/N) ") != 0;
  }));
  caller.send("N");
  ASSERT_TRUE(visit.waitFor("the new player's greeting", [&] {
    return caller.findRow("You are a new player.  Please answer the following questions.") != 0;
  }));
  const long peak = PeakKb(visit.process().pid());
  EXPECT_GT(peak, 0);
  ::testing::Test::RecordProperty("peak_kb", static_cast<int>(peak));
  if (!kSanitized) {
    EXPECT_LT(peak, kPeakLimitKb) << "peak resident memory in kB";
  }
  caller.hangUp();
  ASSERT_TRUE(visit.waitForExit());
}

TEST(Flood, FromTheFirstMomentTheProbeEndsAndKeepsNothing) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startStdioSocket();
  Terminal& caller = visit.caller();
  // No cursor report: the probe lasts its two seconds, all of them flooded.
  caller.setAnswering(false);
  ASSERT_TRUE(Flood(visit, caller, kIgnoredKeys, kFloodBytes));
  AnswerAndMeasure(visit, caller);
}

TEST(Flood, ATelnetStormIsAnsweredAFewTimesAndKeepsNothing) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startStdioSocket({"--telnet"});
  Terminal& caller = visit.caller();
  caller.setAnswering(false);
  ASSERT_TRUE(Flood(visit, caller, "\xff\xfe\x01\xff\xfd\x01", kStormBytes));  // DONT ECHO, DO ECHO
  AnswerAndMeasure(visit, caller);
  // The door's WILL ECHO of its opening, then a few answers to the flips.
  std::size_t answers = 0;
  for (std::size_t at = 0; (at = caller.raw().find("\xff\xfc\x01", at)) != std::string::npos; ++at)
    ++answers;
  EXPECT_GE(answers, 1u);
  EXPECT_LE(answers, 8u);
}

TEST(Flood, ALongPasteAtAQuestionIsReadAndKeepsNothing) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startStdioSocket();
  Terminal& caller = visit.caller();
  ASSERT_TRUE(visit.waitForPrompt(caller, 10, 22, "Would you like instructions? (Y/N) "));
  ASSERT_TRUE(Flood(visit, caller, kIgnoredKeys, kPasteBytes));
  AnswerAndMeasure(visit, caller);
}

}  // namespace
