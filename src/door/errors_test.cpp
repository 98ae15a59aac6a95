#include "door/errors.h"

#include <gtest/gtest.h>

#include "door_fixture.h"
#include "platform/files.h"

using namespace ringmarch;

namespace {

TEST(ErrorText, KnownCodesAndTheRest) {
  EXPECT_EQ(ErrorText(53), "File not found");
  EXPECT_EQ(ErrorText(62), "Input Past End");
  EXPECT_EQ(ErrorText(75), "Path/File access error");
  EXPECT_EQ(ErrorText(99), "Undefined error");
  EXPECT_EQ(ErrorText(0), "Undefined error");
}

TEST(ErrorLogLine, NumbersStandBetweenBlanks) {
  LocalTime when;
  when.year = 2026;
  when.month = 12;
  when.day = 20;
  when.hour = 9;
  when.minute = 5;
  when.second = 7;
  EXPECT_EQ(ErrorLogLine(53, 0, when),
            "Hatchwork: ERROR #  53  in Line 0  ON 12-20-2026 AT 09:05:07");
  EXPECT_EQ(ErrorLogLine(6, -2, when),
            "Hatchwork: ERROR #  6  in Line-2  ON 12-20-2026 AT 09:05:07");
}

TEST(ReportFatalError, ShowsTheTextLogsALineAndEnds) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 30, 15));
  t.door.consolePresent = true;
  t.door.CursorRow = 3;
  t.door.screen.moveTo(3, 1);
  try {
    ReportFatalError(t.door, 62);
    FAIL();
  } catch (const VisitEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
  }
  EXPECT_EQ(t.row(4), "Input Past End  Aborting.......");
  EXPECT_TRUE(t.screen.cell(4, 1).blink);
  EXPECT_EQ(t.screen.cell(4, 1).fg, 12);
  EXPECT_EQ(t.screen.cell(4, 16).fg, 15);
  EXPECT_EQ(ReadFileBytes(t.dir / "HWKLIB.ERR"),
            "Hatchwork: ERROR #  62  in Line 0  ON 12-20-2026 AT 21:30:16\r\n");
  EXPECT_EQ(t.line.writes().size(), 0u);  // nothing more to the caller
  EXPECT_NEAR(t.clock.monotonic(), 2 * DoorSecond, 1e-6);
}

TEST(ReportFatalError, AKeyEndsTheWaitAndTwoFailuresAppendTwoLines) {
  TestDoor t;
  t.door.consolePresent = true;
  t.writeFile("hwklib.err", "old line\r\n");
  t.console.type("x");
  EXPECT_THROW(ReportFatalError(t.door, 99), VisitEnd);
  EXPECT_LT(t.clock.monotonic(), 0.1);
  EXPECT_NE(t.screen.rowText(2).find("Undefined error"), std::string::npos);
  EXPECT_THROW(ReportFatalError(t.door, 53), VisitEnd);
  const auto lines = SplitLines(ReadFileBytes(t.dir / "hwklib.err"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "old line");
  EXPECT_NE(lines[1].find("#  99  in"), std::string::npos);
  EXPECT_NE(lines[2].find("#  53  in"), std::string::npos);
}

TEST(ReportFatalError, AnUnwritableLogStillEndsTheProgram) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 30, 15));
  std::filesystem::create_directory(t.dir / "HWKLIB.ERR");  // can't be opened as a file
  testing::internal::CaptureStderr();
  try {
    ReportFatalError(t.door, 61);
  } catch (const VisitEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
  }
  // Without a console the message is still told, on stderr, and why the
  // log has not got it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Hatchwork: ERROR #  61  in Line 0  ON 12-20-2026 AT 21:30:15\n"
            "framework_tests: " +
                (t.dir / "HWKLIB.ERR").string() + ": not a regular file\n");
  EXPECT_NE(t.screen.rowText(2).find("Disk Full  Aborting......."), std::string::npos);
}

// Where nobody watches a console the trap's message goes to stderr as the
// log's line, and the trap does not wait to show what nobody sees.
TEST(ErrorTrap, WithoutAConsoleTheLogLineGoesToStderrAtOnce) {
  struct Case {
    const char* name;
    bool console;
    bool handler;  // through the framework's handler, else the trap itself
    double seconds;
  } cases[] = {
      {"trap, console", true, false, 2},
      {"trap, no console", false, false, 0},
      {"handler, console", true, true, 7},
      {"handler, no console", false, true, 0},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::AnsiColour, FakeClock(21, 30, 15));
    t.door.consolePresent = c.console;
    testing::internal::CaptureStderr();
    EXPECT_THROW(c.handler ? HandleRunTimeError(t.door, 53) : ReportFatalError(t.door, 53),
                 VisitEnd)
        << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = ReadFileBytes(t.dir / "HWKLIB.ERR");
    ASSERT_GE(log.size(), 2u) << c.name;
    EXPECT_EQ(err, c.console ? "" : log.substr(0, log.size() - 2) + "\n") << c.name;
    EXPECT_NEAR(t.clock.monotonic(), c.seconds * DoorSecond, 1e-6) << c.name;
    EXPECT_EQ(t.line.writes().size(), 0u) << c.name;
  }
}

// A failure of the game directory's filesystem itself (one without locks)
// fails every visit, often before the caller has seen anything: he is shown
// the trap's message in plain text. Any other failure sends him nothing, and
// a local visit has no line to send it on.
TEST(ErrorTrap, AFailureTheCallerSeesReachesHisLine) {
  struct Case {
    const char* what;
    bool callerSees;
    Caller caller;
    std::string sent;
  } cases[] = {
      {"a filesystem without locks", true, Caller::AnsiColour,
       "\r\nPath/File access error  Aborting.......\r\n"},
      {"the same, before ANSI is known", true, Caller::Plain,
       "\r\nPath/File access error  Aborting.......\r\n"},
      {"any other failure", false, Caller::AnsiColour, ""},
      {"a local visit", true, Caller::Local, ""},
  };
  for (const auto& c : cases) {
    for (const bool handler : {false, true}) {
      TestDoor t(c.caller);
      DoorFailure failure;
      failure.code = ErrorCode::PathFileAccess;
      failure.callerSees = c.callerSees;
      testing::internal::CaptureStderr();
      EXPECT_THROW(
          handler ? HandleRunTimeError(t.door, failure) : ReportFatalError(t.door, failure),
          VisitEnd)
          << c.what;
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(t.sent(), c.sent) << c.what << (handler ? " (handler)" : "");
      EXPECT_NE(ReadFileBytes(t.dir / "HWKLIB.ERR").find("#  75  in"), std::string::npos) << c.what;
    }
  }
}

TEST(HandleRunTimeError, ErrorScreenForFiveSecondsThenTheTrap) {
  TestDoor t;
  t.door.consolePresent = true;
  EXPECT_THROW(HandleRunTimeError(t.door, 76), VisitEnd);
  EXPECT_EQ(t.row(8).substr(14), "ERROR!");
  EXPECT_EQ(t.screen.cell(8, 15).fg, 12);
  EXPECT_NEAR(t.clock.monotonic(), 7 * DoorSecond, 1e-6);
  EXPECT_NE(ReadFileBytes(t.dir / "HWKLIB.ERR").find("#  76  in"), std::string::npos);
}

}  // namespace
