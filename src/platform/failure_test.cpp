#include "platform/failure.h"

#include <gtest/gtest.h>

#include <string>

using namespace ringmarch;

namespace {

// What the sysop is told names the file as it is, but nothing in it reaches
// his terminal as a control: C0 and C1 controls (raw or as UTF-8) and bytes
// that are no whole UTF-8 character show as "?".
TEST(TellSysop, OneLineWithTheProgramsNameAndNoControlOfTheName) {
  struct Case {
    std::string what, shown;
  } cases[] = {
      {"/srv/bbs/node1/DOOR.SYS", "/srv/bbs/node1/DOOR.SYS"},
      {"/srv/bbs/Spiel\xC3\xBC/\xE2\x95\x90.BLT", "/srv/bbs/Spiel\xC3\xBC/\xE2\x95\x90.BLT"},
      {"a\x1b]0;PWNED\x07z\x7f", "a?]0;PWNED?z?"},
      {"csi\x9b"
       "2J",
       "csi?2J"},
      {"utf8 csi\xC2\x9B"
       "2J",
       "utf8 csi??2J"},
      {"cut \xE2\x95", "cut ??"},
      {"overlong \xC0\xAF", "overlong ??"},
      {"line\r\nend", "line??end"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    TellSysop(c.what, "not a regular file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "platform_tests: " + c.shown + ": not a regular file\n")
        << c.shown;
  }
}

// While the console holds the sysop's terminal the lines wait, in order,
// and come out once it has let go.
TEST(TellSysop, WhileTheConsoleHoldsTheTerminalTheLinesWait) {
  testing::internal::CaptureStderr();
  HoldSysopLines();
  TellSysop("Users.dat", "not a regular file");
  TellSysop("DOOR.SYS", "larger than 1 MB, not a drop file");
  const std::string whileHeld = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  ReleaseSysopLines();
  TellSysop("Heavy.dat", "not a regular file");
  EXPECT_EQ(whileHeld, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform_tests: Users.dat: not a regular file\n"
            "platform_tests: DOOR.SYS: larger than 1 MB, not a drop file\n"
            "platform_tests: Heavy.dat: not a regular file\n");
}

// Where stderr is the caller's own connection nothing the sysop is told
// goes there, held lines neither.
TEST(TellSysop, MutedNothingIsWrittenNotEvenWhatWasHeld) {
  testing::internal::CaptureStderr();
  HoldSysopLines();
  TellSysop("Users.dat", "not a regular file");
  MuteSysopLines(true);
  SysopLine("Hatchwork: ERROR #  53  in Line 0");
  TellSysop("caller on /dev/ttyS0 (COM1 from DOOR.SYS)");
  ReleaseSysopLines();
  TellSysop("DOOR.SYS", "No such file or directory");
  MuteSysopLines(false);
  SysopLine("Hatchwork: ERROR #  62  in Line 0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Hatchwork: ERROR #  62  in Line 0\n");
}

}  // namespace
