// Signals a BBS or the system sends the door in the middle of a visit: each
// ends the visit as a hang-up does, with the drop file written back and the
// sysop's console (and a remote caller's line) as they were found.
#include <signal.h>
#include <termios.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

// The settings a pseudo-terminal starts with, which the door must leave.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

struct SignalCase {
  int signal;
  const char* name;
  bool local = false;  // the caller at the sysop's keyboard
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

// One visit per signal, so that the rows run side by side.
class Signals : public testing::TestWithParam<SignalCase> {};

TEST_P(Signals, EndTheVisitWithTheDropFileBackAndBothTerminalsRestored) {
  termios fresh{};
  {
    Terminal reference = Terminal::Pty(Terminal::Flavour::Sysop);
    ASSERT_EQ(tcgetattr(reference.slaveFd(), &fresh), 0);
  }
  const bool local = GetParam().local;
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(local ? DoorSysLines("COM0:", "0") : DoorSysLines("COM1:", "38400"));
  local ? visit.startLocal() : visit.startRemote();
  Terminal& sysop = visit.sysop();
  if (!local) {
    ASSERT_TRUE(visit.waitForPrompt(visit.caller(), 10, 22, "Would you like instructions? (Y/N) "));
  }
  ASSERT_TRUE(visit.waitForPrompt(sysop, 10, 22, "Would you like instructions? (Y/N) "));

  ASSERT_EQ(::kill(visit.process().pid(), GetParam().signal), 0);
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  // Written back: the date comes back in the door's own form.
  const auto back = CrLfLines(visit.readFile("DOOR.SYS"));
  ASSERT_EQ(back.size(), 52u);
  EXPECT_EQ(back[16].substr(2, 1) + back[16].substr(5, 1), "--");
  termios after{};
  ASSERT_EQ(tcgetattr(sysop.slaveFd(), &after), 0);
  EXPECT_TRUE(SameSettings(after, fresh)) << "the sysop's terminal";
  if (local) return;
  ASSERT_EQ(tcgetattr(visit.caller().slaveFd(), &after), 0);
  EXPECT_TRUE(SameSettings(after, fresh)) << "the caller's line";
}

INSTANTIATE_TEST_SUITE_P(Each, Signals,
                         testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                         SignalCase{SIGHUP, "SIGHUP"}, SignalCase{SIGINT, "SIGINT"},
                                         SignalCase{SIGQUIT, "SIGQUIT"},
                                         SignalCase{SIGINT, "LocalSIGINT", true},
                                         SignalCase{SIGQUIT, "LocalSIGQUIT", true}),
                         [](const testing::TestParamInfo<SignalCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
