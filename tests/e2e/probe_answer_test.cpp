// The caller's terminal answers the ANSI probe too late (a slow link, a
// telnet bridge): its cursor report comes in pieces while the first
// question waits, and must not answer it, nor any question after it.
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "visit_rig.h"

namespace {

// Bytes the caller sent that the door has not read yet.
int Unread(const Terminal& caller) {
  int waiting = 0;
  return ioctl(caller.slaveFd(), FIONREAD, &waiting) == 0 ? waiting : -1;
}

TEST(ProbeAnswer, ALateCursorReportInPiecesNeverReachesAQuestion) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM1:", "38400"));
  visit.startRemote();
  Terminal& sysop = visit.sysop();
  Terminal& caller = visit.caller();
  caller.setAnswering(false);

  ASSERT_TRUE(visit.waitFor("the ANSI probe on the line",
                            [&] { return caller.raw().find("\x1b[6n") != std::string::npos; }));
  ASSERT_TRUE(visit.waitForPrompt(sysop, 10, 22, "Would you like instructions? (Y/N) "));
  // Nothing came within two seconds: a plain terminal, as ever.
  EXPECT_EQ(sysop.textAt(25, 1, 1), "A") << sysop.dump();

  // Each piece is read by the door before the next is sent.
  for (const char* piece : {"\x1b[2", "4;8", "0R"}) {
    caller.send(piece);
    ASSERT_TRUE(visit.waitFor("the door reading a piece", [&] { return Unread(caller) == 0; }));
  }
  caller.send("N");
  // The enrolment's prompts come with nothing typed after them: the report
  // answered neither the instructions question nor the height.
  ASSERT_TRUE(Enrol(visit, caller, sysop));
  ASSERT_TRUE(visit.waitFor("the match card", [&] {
    return sysop.findRow("vs.") != 0 && sysop.findRow("Press <ENTER> to Continue") != 0;
  }));
  caller.hangUp();
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 0));
}

}  // namespace
