/*
 * Checks the PCBoard readers in two ways: whole visits through ReadConfiguredDropFile in a
 * temporary directory, and direct calls to the parsers on edited record bytes. A visit test
 * installs a fixture, damages or replaces one file, configures the drop file and then looks at the
 * outcome: read, exit code or failure code. Many failure tests also compare the exact stderr line
 * and check that the door's session was left without a Kind. Files must be altered after
 * InstallPcBoard, since it writes them itself.
 */
#include "dropfile/pcboard.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "deadline.h"
#include "door_fixture.h"
#include "drop_files.h"
#include "dropfile/getsys.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;

namespace {

namespace fs = std::filesystem;

// Copies a PCBoard fixture into the test's directory, with PCBOARD.DAT
// pointing at the users file and caller log there.
void InstallPcBoard(TestDoor& t, const std::string& fixture, int datLines = 90) {
  // A directory is visited before its contents, so it exists by the time its files are copied. The
  // "expected-" files are left out of the test's directory.
  for (const auto& entry : fs::recursive_directory_iterator(DropFixturePath(fixture))) {
    const fs::path rel = fs::relative(entry.path(), DropFixturePath(fixture));
    if (entry.is_directory())
      fs::create_directories(t.dir / rel);
    else if (!rel.filename().string().starts_with("expected-"))
      fs::copy_file(entry.path(), t.dir / rel);
  }
  auto dat = SplitLines(DropFileFixture(fixture + "/PCBOARD.DAT"));
  // The DOS path says MAIN while the directory on disk is "main", so the visits also depend on a
  // lookup that ignores case.
  dat[28] = DosFormOf(t.dir) + "\\MAIN\\USERS";
  dat[29] = DosFormOf(t.dir) + "\\MAIN\\CALLER";
  dat.resize(datLines);
  t.writeFile("PCBOARD.DAT", JoinLines(dat));
}

// Overwrites as many bytes as it is given, so the later fields keep their offsets. A text shorter
// than its field leaves the old tail in place.
std::string PcBoardSysWith(std::size_t offset, std::string_view bytes) {
  std::string r = DropFileFixture("pcboard/PCBOARD.SYS");
  r.replace(offset, bytes.size(), bytes);
  return r;
}

// ---------------------------------------------------------------------------

TEST(PcBoardReader, ReadsTheDropFileTheConfigurationAndTheCallersRecord) {
  TestDoor t;
  InstallPcBoard(t, "pcboard");
  ConfigureDropFile(t, "PCBOARD.SYS");
  // An ASSERT, because the field checks below mean nothing if the visit failed.
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  const DoorSession& s = t.door.session;
  EXPECT_EQ(s.Kind, DropFileKind::PcBoard);
  // PCBOARD.SYS.
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_FALSE(s.PageBell);
  EXPECT_TRUE(s.CallerAlarm);
  // The flag byte is a blank in the fixture, which trims to empty.
  EXPECT_EQ(s.SysopFlag, "");
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.GraphicsText, "Y");
  EXPECT_TRUE(s.ColourOn);
  EXPECT_EQ(s.NodeChat, "U");
  EXPECT_EQ(s.DteRate, "38400");
  EXPECT_EQ(s.BaudRate, "14400");
  EXPECT_EQ(s.UserRecord, 5);
  // The caller is record 5; only record 1 is the sysop.
  EXPECT_EQ(s.IsSysop, 0);
  EXPECT_EQ(s.FirstName, "JOE");
  EXPECT_EQ(s.Password, "SECRET");
  // 845 is 14 * 60 + 5, the same moment as the "14:05" of CallTime.
  EXPECT_EQ(s.CallStartMinute, 845);
  EXPECT_EQ(s.MinutesUsed, 5);
  EXPECT_EQ(s.CallTime, "14:05");
  EXPECT_EQ(s.TimeLimit, 60);
  // The record stores 1024 kilobytes; the session holds bytes.
  EXPECT_DOUBLE_EQ(s.DownloadBytesAllowed, 1024.0 * 1024);
  EXPECT_EQ(s.Conference, "0");
  EXPECT_EQ(s.UserName, "JOE CALLER");
  EXPECT_EQ(s.MinutesAllowed, 50);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.ComPort, 2);
  // The raw record is kept whole, including bytes that no field covers.
  EXPECT_EQ(s.PcBoardRecord, DropFileFixture("pcboard/PCBOARD.SYS"));
  // PCBOARD.DAT.
  EXPECT_EQ(s.CallerLogPath, DosFormOf(t.dir) + "\\MAIN\\CALLER");
  EXPECT_EQ(s.UsersFilePath, DosFormOf(t.dir) + "\\MAIN\\USERS");
  // The users file, record 5.
  EXPECT_EQ(s.City, "SPRINGFIELD, IL");
  EXPECT_EQ(s.DataPhone, "217-555-0199");
  EXPECT_EQ(s.HomePhone, "217-555-0100");
  // Stored as 931225 and rearranged, while the other two dates below stay in their stored order.
  EXPECT_EQ(s.LastDateOn, "12-25-93");
  EXPECT_EQ(s.ExpertMode, "N");
  EXPECT_EQ(s.Protocol, "Z");
  EXPECT_EQ(s.LastNewFilesScan, "931220");
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.ScreenLength, 24);
  EXPECT_EQ(s.Uploads, 3);
  EXPECT_EQ(s.Downloads, 17);
  // Nine letters and blanks up to the field's 30 characters; this text is not trimmed.
  EXPECT_EQ(s.Comment, "A regular                     ");
  EXPECT_EQ(s.ElapsedToday, 20);
  EXPECT_EQ(s.ExpirationDate, "991231");
}

TEST(PcBoardReader, ConnectSpeedIsTrimmedAndUpperCased) {
  struct Case {
    const char* field;
    const char* baudRate;
  };
  // Each text is five characters long, so it replaces the whole field of the fixture.
  const Case cases[] = {
      {"Local", "LOCAL"}, {"local", "LOCAL"}, {" 2400", "2400"}, {"LOCAL", "LOCAL"}};
  for (const auto& c : cases) {
    DoorSession s;
    ParsePcBoardSys(PcBoardSysWith(PcbSysAt::ConnectSpeed, c.field), s, false);
    EXPECT_EQ(s.BaudRate, c.baudRate) << c.field;
  }
}

TEST(PcBoardReader, GraphicsAndSysopFlagCharacters) {
  struct Case {
    char graphics, sysop;
    const char* graphicsText;
    bool colour;
    const char* sysopFlag;
  };
  // Graphics needs a capital Y, so 'y' and NUL both give "N". The sysop flag is kept as a
  // character, not read as yes or no: 'N' stays "N" and only a blank becomes empty.
  const Case cases[] = {{'Y', 'X', "Y", true, "X"},
                        {'N', ' ', "N", false, ""},
                        {'y', 'N', "N", false, "N"},
                        {'\0', ' ', "N", false, ""}};
  for (const auto& c : cases) {
    std::string r = DropFileFixture("pcboard/PCBOARD.SYS");
    r[PcbSysAt::Graphics] = c.graphics;
    r[PcbSysAt::SysopFlag] = c.sysop;
    DoorSession s;
    ParsePcBoardSys(r, s, false);
    EXPECT_EQ(s.GraphicsText, c.graphicsText) << c.graphics;
    EXPECT_EQ(s.ColourOn, c.colour) << c.graphics;
    EXPECT_EQ(s.SysopFlag, c.sysopFlag) << c.sysop;
  }
}

TEST(PcBoardReader, UsersFileDatesAreYymmdd) {
  struct Case {
    const char* stored;
    const char* date;
  };
  // The last two show that short input is cut up by position and not refused: "9312" has no day,
  // and an empty text leaves just the dashes.
  const Case cases[] = {
      {"931225", "12-25-93"}, {" 000101", "01-01-00"}, {"9312", "12--93"}, {"", "--"}};
  for (const auto& c : cases) EXPECT_EQ(DateOfYymmdd(c.stored), c.date) << c.stored;
}

TEST(PcBoardReader, ExactlyOneRecordIsAcceptedAndOneByteLessIsRejected) {
  TestDoor accepted;
  InstallPcBoard(accepted, "pcboard");
  ConfigureDropFile(accepted, "PCBOARD.SYS");
  EXPECT_TRUE(ReadConfiguredDropFile(accepted).read());

  // The pause is for a sysop at the console; the stderr line is for all.
  for (const bool console : {true, false}) {
    TestDoor t;
    // Set before the visit, as it decides whether the error message is held for a pause.
    t.door.consolePresent = console;
    InstallPcBoard(t, "pcboard");
    // One byte under the 128 of a full record.
    t.writeFile("PCBOARD.SYS", DropFileFixture("pcboard/PCBOARD.SYS").substr(0, 127));
    ConfigureDropFile(t, "PCBOARD.SYS");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadConfiguredDropFile(t).exit, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Told() + (t.dir / "PCBOARD.SYS").string() + ": too short: 127 bytes, needs 128\n");
    EXPECT_EQ(t.row(1), "Error reading " + (t.dir / "PCBOARD.SYS").string());
    EXPECT_EQ(t.console.bells(), 1);
    // Compares the test's own clock, so the pause is measured without real waiting: two door
    // seconds with a console, none without.
    EXPECT_NEAR(t.clock.monotonic(), console ? 2 * DoorSecond : 0, 1e-9) << console;
    EXPECT_FALSE(t.door.session.Kind);
  }
}

TEST(UsersSysReader, AShortPcBoardSysIsNamedPlainly) {
  for (const bool console : {true, false}) {
    TestDoor t;
    t.door.consolePresent = console;
    InstallPcBoard(t, "users_sys");
    // Six bytes: enough for the first flags, far short of a record.
    t.writeFile("PCBOARD.SYS", "-1 0 0");
    ConfigureDropFile(t, "USERS.SYS");
    t.door.ConfigFile = "node1.cfg";
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadConfiguredDropFile(t).exit, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Told() + (t.dir / "PCBOARD.SYS").string() +
                  " (beside USERS.SYS, line 1 of node1.cfg): too short: 6 bytes, needs 128\n");
    // The screen shows the bare name here, where a PCBOARD.SYS visit shows the full path; the
    // pause is four door seconds instead of two.
    EXPECT_EQ(t.row(1), "Error reading PCBOARD.SYS");
    EXPECT_EQ(t.console.bells(), 1);
    EXPECT_NEAR(t.clock.monotonic(), console ? 4 * DoorSecond : 0, 1e-9) << console;
  }
}

TEST(PcBoardReader, AnEmptyConnectSpeedEndsWithNothingOnTheScreen) {
  // Both readers have their own check for the blank speed, so both are run.
  for (const char* dropFile : {"PCBOARD.SYS", "USERS.SYS"}) {
    TestDoor t;
    InstallPcBoard(t, std::string(dropFile) == "USERS.SYS" ? "users_sys" : "pcboard");
    t.writeFile("PCBOARD.SYS", PcBoardSysWith(PcbSysAt::ConnectSpeed, "     "));
    ConfigureDropFile(t, dropFile);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadConfiguredDropFile(t).exit, 1) << dropFile;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.row(1), "") << dropFile;
    EXPECT_EQ(t.console.bells(), 0) << dropFile;
    // By this point the parser has already set Kind on the session being filled, so an unset Kind
    // shows that the partly filled session never reached the door.
    EXPECT_FALSE(t.door.session.Kind) << dropFile;
    // Only the sysop's stderr is told.
    const std::string from = std::string(dropFile) == "USERS.SYS" ? " (beside USERS.SYS)" : "";
    EXPECT_EQ(err, Told() + (t.dir / "PCBOARD.SYS").string() + from +
                       ": no connect speed (offset 18 is blank)\n");
  }
}

TEST(PcBoardReader, BrokenConfigurationOrUsersFileGoToTheErrorTrap) {
  struct Case {
    const char* what;
    int datLines;
    // A std::string built with an explicit length of 2, because a plain literal would end at the
    // NUL and leave one byte of the number unchanged.
    std::string record;  // PCBOARD.SYS user record number, little-endian
    bool removeUsers;
    int code;
    const char* named;  // the stderr line: which file (in the test's directory), from where, why
    const char* from;
    const char* why;
  };
  // Every case but the first has a full PCBOARD.DAT. The bytes ff ff read as -1 since the number
  // is signed. Record 6 would need bytes 2000 to 2399, which the fixture's users file does not
  // have.
  const Case cases[] = {
      {"PCBOARD.DAT of 89 lines", 89, std::string("\x05\x00", 2), false, ErrorCode::InputPastEnd,
       "PCBOARD.DAT", "beside PCBOARD.SYS", "too short: 89 lines, needs 90"},
      {"user record 0", 90, std::string("\x00\x00", 2), false, ErrorCode::BadRecordNumber,
       "PCBOARD.SYS", "", "user record 0 (offset 23): records count from 1"},
      {"user record -1", 90, "\xff\xff", false, ErrorCode::BadRecordNumber, "PCBOARD.SYS", "",
       "user record -1 (offset 23): records count from 1"},
      {"record past the users file", 90, std::string("\x06\x00", 2), false, ErrorCode::InputPastEnd,
       "main/USERS", "line 29 of PCBOARD.DAT", "too short for user record 6 of PCBOARD.SYS"},
      {"no users file", 90, std::string("\x05\x00", 2), true, ErrorCode::FileNotFound, "main/USERS",
       "line 29 of PCBOARD.DAT", "No such file or directory"},
  };
  for (const auto& c : cases) {
    TestDoor t;
    InstallPcBoard(t, "pcboard", c.datLines);
    t.writeFile("PCBOARD.SYS", PcBoardSysWith(PcbSysAt::UserRecord, c.record));
    if (c.removeUsers) fs::remove(t.dir / "main" / "USERS");
    ConfigureDropFile(t, "PCBOARD.SYS");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadConfiguredDropFile(t).failure, c.code) << c.what;
    const std::string err = testing::internal::GetCapturedStderr();
    std::string from = c.from;
    if (from.ends_with("PCBOARD.DAT")) from.replace(11, 11, (t.dir / "PCBOARD.DAT").string());
    EXPECT_EQ(err, Told() + (t.dir / c.named).string() + (from.empty() ? "" : " (" + from + ")") +
                       ": " + c.why + "\n")
        << c.what;
    EXPECT_FALSE(t.door.session.Kind) << c.what;
  }
}

// Each of PCBoard's files that is no regular file is refused at once with
// error 75 and told on stderr by its path, the users file too, though only
// one record of it is read.
TEST(PcBoardReader, AFileThatIsNoRegularFileIsRefusedAtOnceAndTold) {
  struct Case {
    const char* fixture;
    const char* configured;
    const char* name;
    // Two ways to hang a careless reader: opening a FIFO for reading blocks until a writer comes,
    // and /dev/zero never reaches an end.
    bool fifo;  // else a link to /dev/zero
  };
  const Case cases[] = {
      {"pcboard", "PCBOARD.SYS", "PCBOARD.SYS", true},
      {"pcboard", "PCBOARD.SYS", "PCBOARD.DAT", false},
      {"pcboard", "PCBOARD.SYS", "main/USERS", true},
      {"users_sys", "USERS.SYS", "USERS.SYS", true},
      {"users_sys", "USERS.SYS", "PCBOARD.SYS", false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.configured) + ": " + c.name;
    TestDoor t;
    InstallPcBoard(t, c.fixture);
    const fs::path file = t.dir / c.name;
    // The installed file has to go first, as neither mkfifo nor create_symlink replaces an
    // existing one.
    fs::remove(file);
    if (c.fifo)
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", file);
    ConfigureDropFile(t, c.configured);
    testing::internal::CaptureStderr();
    // Run under a five-second limit so that a blocked read fails this test instead of stopping the
    // whole run. Two levels are told apart: no result at all means the limit passed, and 0 means
    // the visit ended without a failure code.
    const auto failure = RunInChildWithin(
        std::chrono::seconds(5), [&] { return ReadConfiguredDropFile(t).failure.value_or(0); });
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failure) << what << ": not ended at once";
    EXPECT_EQ(*failure, ErrorCode::PathFileAccess) << what;
    // No origin in parentheses follows the path, even for the users file.
    EXPECT_EQ(told, "framework_tests: " + file.string() + ": not a regular file\n") << what;
  }
}

TEST(PcBoardReader, NoPcBoardDatGoesToTheErrorTrap) {
  TestDoor t;
  InstallPcBoard(t, "pcboard");
  // Removed after the install, which writes this file itself. A missing file gives a different
  // code from one with too few lines.
  fs::remove(t.dir / "PCBOARD.DAT");
  ConfigureDropFile(t, "PCBOARD.SYS");
  EXPECT_EQ(ReadConfiguredDropFile(t).failure, ErrorCode::FileNotFound);
}

TEST(UsersSysReader, TakesTheCallerFromUsersSysAndOnlyDatesFromTheUsersFile) {
  TestDoor t;
  InstallPcBoard(t, "users_sys");
  // Different texts in the other files show which one a field came from.
  std::string pcb = PcBoardSysWith(PcbSysAt::FullName, "SOMEONE ELSE             ");
  pcb.replace(PcbSysAt::Password, 12, "OTHERPASS   ");
  t.writeFile("PCBOARD.SYS", pcb);
  // Configured in lower case although the file is USERS.SYS, so both the choice of reader and the
  // file lookup must ignore case.
  ConfigureDropFile(t, "users.sys");
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  const DoorSession& s = t.door.session;
  EXPECT_EQ(s.Kind, DropFileKind::UsersSys);
  EXPECT_EQ(s.UserName, "JOE CALLER");  // NUL padding gone
  EXPECT_EQ(s.City, "SPRINGFIELD, IL");
  EXPECT_EQ(s.Password, "SECRET");
  // The PCBOARD.SYS here still holds 5 minutes used, so 0 proves that the field was skipped.
  EXPECT_EQ(s.MinutesUsed, 0);  // not taken from PCBOARD.SYS for this kind
  EXPECT_EQ(s.FirstName, "JOE");
  EXPECT_EQ(s.BaudRate, "14400");
  EXPECT_EQ(s.LastDateOn, "12-25-93");
  EXPECT_EQ(s.LastNewFilesScan, "931220");
  EXPECT_EQ(s.ExpirationDate, "991231");
  EXPECT_EQ(s.ExpertMode, "Y");
  EXPECT_EQ(s.Protocol, "Z");
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.TimesOn, 42);
  EXPECT_EQ(s.ScreenLength, 24);
  EXPECT_EQ(s.Uploads, 3);
  EXPECT_EQ(s.Downloads, 17);
  EXPECT_EQ(s.DailyDownloadBytes, 100000);
  // Trimmed for this kind, unlike the 30-character text from the users file.
  EXPECT_EQ(s.Comment, "A regular");
  EXPECT_EQ(s.ElapsedToday, 20);
  EXPECT_EQ(s.LastConference, 2);
  EXPECT_EQ(s.TotalDownloadBytes, 5000000);
  EXPECT_EQ(s.TotalUploadBytes, 300000);
  EXPECT_EQ(s.DeleteFlag, 0);
  EXPECT_EQ(s.MessagesRead, 500);
  EXPECT_EQ(s.MessagesLeft, 12);
  // Only the first record is kept, whatever follows it in the file.
  EXPECT_EQ(s.UsersSysRecord, DropFileFixture("users_sys/USERS.SYS").substr(0, UsersSysSize));
}

TEST(UsersSysReader, ATruncatedRecordIsInputPastEnd) {
  TestDoor t;
  InstallPcBoard(t, "users_sys");
  // One byte under the 258 of a full record. PCBOARD.SYS, PCBOARD.DAT and the users file have all
  // been read by the time this is noticed, yet the door's session must stay without a Kind.
  t.writeFile("USERS.SYS", DropFileFixture("users_sys/USERS.SYS").substr(0, 257));
  ConfigureDropFile(t, "USERS.SYS");
  EXPECT_EQ(ReadConfiguredDropFile(t).failure, ErrorCode::InputPastEnd);
  EXPECT_FALSE(t.door.session.Kind);
}

TEST(UsersSysReader, NulPaddedTextsAreCleaned) {
  std::string r = DropFileFixture("users_sys/USERS.SYS");
  // The length of 12 keeps the NULs inside the literal, and 14 more fill the 26-byte field
  // exactly. Leading and trailing NULs must vanish, while the one between the words becomes a
  // blank.
  r.replace(UsersSysAt::Name, 26, std::string("\0\0JOE\0CALLER", 12) + std::string(14, '\0'));
  DoorSession s;
  ParseUsersSys(r, s);
  EXPECT_EQ(s.UserName, "JOE CALLER");
}

}  // namespace
