/*
 * Checks the hand-back from both ends: whole visits on copied fixture files, compared byte for
 * byte with what the door leaves on disk, and single writers called on a session that a reader or
 * the test has filled. A visit installs the fixture, configures and reads the drop file, sets the
 * minutes the visit leaves, runs an optional hook and only then writes back. The expected files
 * hold results of those fixed minutes, so changing them means changing the fixtures too. Later
 * tests cover clamping, padding of the caller log, file modes, links, syncing and failed writes.
 */
#include "dropfile/putsys.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "drop_files.h"
#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "file_syncs.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;

namespace {

namespace fs = std::filesystem;

// Copies a fixture's input files into the test's directory; a PCBOARD.DAT
// is pointed at the users file and caller log there.
void Install(TestDoor& t, const std::string& fixture) {
  const fs::path from = DropFixturePath(fixture);
  // The iterator yields a directory before its contents, so each target directory exists by the
  // time a file is copied into it. The expected- files stay behind, so they can't be mistaken for
  // something the door wrote.
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path rel = fs::relative(entry.path(), from);
    if (entry.is_directory())
      fs::create_directories(t.dir / rel);
    else if (!rel.filename().string().starts_with("expected-"))
      fs::copy_file(entry.path(), t.dir / rel);
  }
  if (fs::exists(t.dir / "PCBOARD.DAT")) {
    auto dat = SplitLines(ReadFileBytes(t.dir / "PCBOARD.DAT"));
    dat[28] = DosFormOf(t.dir) + "\\MAIN\\USERS";
    dat[29] = DosFormOf(t.dir) + "\\MAIN\\CALLER";
    t.writeFile("PCBOARD.DAT", JoinLines(dat));
  }
}

std::vector<std::string> With44(std::vector<std::string> lines, const std::string& text) {
  lines.at(43) = text;
  return lines;
}

// What start-up and the visit leave in the session before the exit: the
// caller had 45 minutes left, used 15 (10 of them in the door) and the sysop
// took 5.
void AfterTheVisit(DoorSession& s) {
  // Has to run after the read, because LocalMode is derived from the speed the reader stored. The
  // minutes show up in several forms: 45 left becomes " 2700" seconds in CHAIN.TXT, and 10 in the
  // door plus 5 taken adds 15 to the use today in USERS.SYS.
  s.LocalMode = s.BaudRate == "LOCAL";
  s.DoorTitle = "Ringmarch";
  s.MinutesLeft = 45;
  s.MinutesUsed = 15;
  s.MinutesInDoor = 10;
  s.TimeAdjust = 5;
}

// A visit from start to exit on the files of `fixture`.
void RunVisit(TestDoor& t, const std::string& fixture, const std::string& dropFile,
              const std::function<void(DoorSession&)>& during = {}) {
  Install(t, fixture);
  ConfigureDropFile(t, dropFile);
  ReadDropFile(t.door);
  AfterTheVisit(t.door.session);
  // The hook comes after AfterTheVisit so that it can override any of those values, LocalMode
  // included, and before the write-back so that the writers see the change.
  if (during) during(t.door.session);
  WriteBackDropFile(t.door);
}

// ---------------------------------------------------------------------------

TEST(RealText, WritesTheShortestDecimalForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Covers both signs on each side of the zero that is dropped before the point, negative zero,
  // which must lose its sign, and 1e20, which must not turn into exponent form.
  const Case cases[] = {{1024, "1024"},
                        {0.5, ".5"},
                        {-0.5, "-.5"},
                        {150.5, "150.5"},
                        {0, "0"},
                        {-0.0, "0"},
                        {-3, "-3"},
                        {2048.25, "2048.25"},
                        {0.1, ".1"},
                        {1234567.125, "1234567.125"},
                        {1e20, "100000000000000000000"}};
  for (const auto& c : cases) EXPECT_EQ(RealText(c.value), c.text) << c.value;
  // However large, digits only, which the readers (reading no exponent)
  // take back as the same value.
  const std::string largest = RealText(std::numeric_limits<double>::infinity());
  // Infinity is clamped to the largest double, about 1.8 times 10 to the 308th, which takes 309
  // digits before the point and none after it.
  EXPECT_EQ(largest.size(), 309u);
  EXPECT_EQ(largest.find_first_not_of("0123456789"), std::string::npos) << largest;
  EXPECT_EQ(RealOfText(largest), std::numeric_limits<double>::max());
}

// Every kind, read from what a BBS writes and written back after the same
// visit, byte for byte.
TEST(WriteBackDropFile, EveryKindHandsBackExactlyTheExpectedBytes) {
  struct Written {
    const char* file;      // in the test's directory
    const char* expected;  // in the fixture's directory
  };
  struct Case {
    const char* fixture;
    const char* dropFile;
    std::vector<Written> files;
  };
  // The userinfo visit checks two files: DOOR.SYS, found under its lower-case name, gets the
  // session, and USERINFO.DAT must equal its own input. A USERS.SYS visit likewise rewrites the
  // PCBOARD.SYS beside it.
  const Case cases[] = {
      {"door_sys", "DOOR.SYS", {{"DOOR.SYS", "expected-DOOR.SYS"}}},
      // The first form of 31 lines goes back with 31, its binary hash as it came.
      {"door_sys", "maximus-DOOR.SYS", {{"maximus-DOOR.SYS", "expected-maximus-DOOR.SYS"}}},
      {"userinfo",
       "USERINFO.DAT",
       {{"door.sys", "expected-door.sys"}, {"USERINFO.DAT", "USERINFO.DAT"}}},
      {"callinfo", "CALLINFO.BBS", {{"CALLINFO.BBS", "expected-CALLINFO.BBS"}}},
      {"chain", "CHAIN.TXT", {{"CHAIN.TXT", "expected-CHAIN.TXT"}}},
      {"dorinfo", "DORINFO1.DEF", {{"DORINFO1.DEF", "expected-DORINFO1.DEF"}}},
      {"sfdoors", "SFDOORS.DAT", {{"SFDOORS.DAT", "expected-SFDOORS.DAT"}}},
      {"pcboard", "PCBOARD.SYS", {{"PCBOARD.SYS", "expected-PCBOARD.SYS"}}},
      {"users_sys",
       "USERS.SYS",
       {{"PCBOARD.SYS", "expected-PCBOARD.SYS"}, {"USERS.SYS", "expected-USERS.SYS"}}},
      // No BBS reads DOOR32.SYS back: it stays byte for byte as it was.
      {"door32", "door32.sys", {{"door32.sys", "door32.sys"}}},
  };
  for (const auto& c : cases) {
    // A new door for each case keeps one kind's files and session values out of the next.
    TestDoor t;
    RunVisit(t, c.fixture, c.dropFile);
    for (const auto& w : c.files)
      EXPECT_EQ(ReadFileBytes(t.dir / w.file),
                DropFileFixture(std::string(c.fixture) + "/" + w.expected))
          << c.fixture << ": " << w.file;
    // A normal exit writes no caller log.
    EXPECT_FALSE(fs::exists(t.dir / "main" / "CALLER1")) << c.fixture;
  }
}

TEST(WriteBackDropFile, PcBoardHangUpWritesFlagsOnlyAndLogsTheCall) {
  // The clock is fixed because the third log record carries the date and time, here 12-20-26
  // (14:20).
  TestDoor t(Caller::AnsiColour, FakeClock(14, 20, 0, 2026, 12, 20));
  RunVisit(t, "pcboard", "PCBOARD.SYS", [](DoorSession& s) { s.HangUpRequested = true; });
  EXPECT_EQ(ReadFileBytes(t.dir / "PCBOARD.SYS"),
            DropFileFixture("pcboard/expected-hangup-PCBOARD.SYS"));
  EXPECT_EQ(ReadFileBytes(t.dir / "main" / "CALLER1"), DropFileFixture("pcboard/expected-CALLER1"));
}

TEST(WriteBackDropFile, UsersSysLogsAHangUpOnlyForARemoteCaller) {
  // Only the log depends on LocalMode here. PCBOARD.SYS is reduced to its flags for both callers,
  // and USERS.SYS equals the result of a normal exit because its writer doesn't look at
  // HangUpRequested.
  for (bool local : {false, true}) {
    TestDoor t;
    RunVisit(t, "users_sys", "USERS.SYS", [local](DoorSession& s) {
      s.HangUpRequested = true;
      s.LocalMode = local;
    });
    EXPECT_EQ(fs::exists(t.dir / "main" / "CALLER1"), !local) << local;
    EXPECT_EQ(ReadFileBytes(t.dir / "PCBOARD.SYS"),
              DropFileFixture("pcboard/expected-hangup-PCBOARD.SYS"));
    EXPECT_EQ(ReadFileBytes(t.dir / "USERS.SYS"), DropFileFixture("users_sys/expected-USERS.SYS"));
  }
}

TEST(WriteBackDropFile, CallerLogRecordsFollowThoseAlreadyThere) {
  TestDoor t(Caller::AnsiColour, FakeClock(14, 20, 0, 2026, 12, 20));
  // Two whole records, 128 bytes, so the length is a multiple of 64 and the new records must
  // follow with no padding between.
  const std::string earlier = std::string(62, '-') + "\r\n" + std::string(62, '=') + "\r\n";
  RunVisit(t, "pcboard", "PCBOARD.SYS", [&](DoorSession& s) {
    s.HangUpRequested = true;
    t.writeFile("main/CALLER1", earlier);
  });
  EXPECT_EQ(ReadFileBytes(t.dir / "main" / "CALLER1"),
            earlier + DropFileFixture("pcboard/expected-CALLER1"));
}

TEST(WriteBackDropFile, ATornCallerLogRecordIsPaddedNotOverwritten) {
  TestDoor t(Caller::AnsiColour, FakeClock(14, 20, 0, 2026, 12, 20));
  // 68 bytes leave 4 in the last record, so 60 blanks fill it up and the new records start at byte
  // 128.
  const std::string earlier = std::string(64, '-') + "torn";
  RunVisit(t, "pcboard", "PCBOARD.SYS", [&](DoorSession& s) {
    s.HangUpRequested = true;
    t.writeFile("main/CALLER1", earlier);
  });
  EXPECT_EQ(ReadFileBytes(t.dir / "main" / "CALLER1"),
            earlier + std::string(60, ' ') + DropFileFixture("pcboard/expected-CALLER1"));
}

// Every file handed back is on the disk before the door ends: a BBS that
// loses power just after finds each drop file old or new, never empty, and
// the caller log with the call's records.
TEST(WriteBackDropFile, EveryFileHandedBackIsSyncedBeforeTheDoorEnds) {
  struct Case {
    const char* fixture;
    const char* dropFile;
    bool hangUp;
    std::vector<std::string> replaced;
    std::optional<std::string> callerLog;
  };
  const Case cases[] = {
      {"door_sys", "DOOR.SYS", false, {"DOOR.SYS"}, std::nullopt},
      {"chain", "CHAIN.TXT", false, {"CHAIN.TXT"}, std::nullopt},
      {"pcboard", "PCBOARD.SYS", true, {"PCBOARD.SYS"}, "main/CALLER1"},
      {"users_sys", "USERS.SYS", true, {"PCBOARD.SYS", "USERS.SYS"}, "main/CALLER1"},
  };
  for (const auto& c : cases) {
    TestDoor t;
    // Made before the visit, so that the syncs of the write-back happen during its lifetime.
    const FileSyncs syncs;
    RunVisit(t, c.fixture, c.dropFile, [&](DoorSession& s) { s.HangUpRequested = c.hangUp; });
    for (const std::string& file : c.replaced)
      EXPECT_TRUE(syncs.replacedDurably(t.dir / file, ReadFileBytes(t.dir / file))) << c.fixture;
    // Only the hang-up cases name a log. Its records are appended in place instead of replacing
    // the file, so it gets a check of its own.
    if (c.callerLog) {
      EXPECT_TRUE(syncs.syncedHolding(t.dir / *c.callerLog, ReadFileBytes(t.dir / *c.callerLog)))
          << c.fixture;
    }
  }
}

TEST(CallerLog, NodeNumberIsAppendedUnlessZeroAndTextsAreCutTo62) {
  DoorSession s;
  s.CallerLogPath = "C:\\PCB\\CALLER";
  s.NodeNumber = 12;
  EXPECT_EQ(CallerLogName(s), "C:\\PCB\\CALLER12");
  s.NodeNumber = 0;
  EXPECT_EQ(CallerLogName(s), "C:\\PCB\\CALLER");

  // The text before the title takes 23 of the 62 characters, which leaves room for 39 of the 70
  // letters; the closing bracket is cut off with the rest.
  s.DoorTitle = std::string(70, 'T');
  s.UserName = "  JOE CALLER  ";
  s.MinutesUsed = -3;
  LocalTime now;
  now.year = 1994, now.month = 1, now.day = 2, now.hour = 3, now.minute = 4;
  const std::string log = CallerLogRecords(s, now);
  ASSERT_EQ(log.size(), 4 * CallerLogRecordSize);
  EXPECT_EQ(log.substr(0, 64), "      Logged off from (" + std::string(39, 'T') + "\r\n");
  // A negative number has its sign where a positive one has a blank. The text is 21 characters
  // long, so 41 blanks fill the record.
  EXPECT_EQ(log.substr(64, 64), "      Minutes Used:-3" + std::string(41, ' ') + "\r\n");
  // Node 0 is left out of the log's name but still shown in the record, and the user name loses
  // the blanks on both sides.
  EXPECT_EQ(log.substr(128, 64),
            "01-02-94 (03:04) (0) JOE CALLER Off Normally" + std::string(18, ' ') + "\r\n");
  EXPECT_EQ(log.substr(192, 64), std::string(62, '*') + "\r\n");
}

TEST(CallInfoWriter, SpeedCodesGoBackAsTheyCame) {
  // Each code passes through BaudRate and back, so the reader's and the writer's conversions must
  // be inverses. 14400 stands for a speed given in full, which must come through as well.
  for (const char* code : {"0", "1", "2", "3", "4", "5", "6", "14400"}) {
    DoorSession s;
    auto lines = SplitLines(DropFileFixture("callinfo/CALLINFO.BBS"));
    lines[1] = code;
    ReadCallInfo(lines, s);
    EXPECT_EQ(SplitLines(CallInfoText(s)).at(1), code) << code;
  }
}

TEST(DorinfoWriter, ALocalVisitIsComZeroAndLineThirteenGoesBackWhenRead) {
  DoorSession s;
  auto lines = SplitLines(DropFileFixture("dorinfo/DORINFO1.DEF"));
  lines.push_back("1");
  ReadDorinfo(lines, s, "DORINFO1.DEF", LocalTime{});
  // Set after the read, since the writer picks COM0 from LocalMode alone and otherwise returns the
  // port text that was read.
  s.LocalMode = true;
  const auto written = SplitLines(DorinfoText(s));
  ASSERT_EQ(written.size(), 13u);
  EXPECT_EQ(written[3], "COM0");
  EXPECT_EQ(written[12], "1");
}

TEST(SfDoorsWriter, ALocalVisitWritesSpeedZero) {
  DoorSession s;
  auto lines = SplitLines(DropFileFixture("sfdoors/SFDOORS.DAT"));
  // The writer turns a BaudRate of "LOCAL" into "0" and passes other speeds through, so the word
  // must not reach the file.
  lines[4] = "0";
  ReadSfDoors(lines, s, LocalTime{});
  EXPECT_EQ(SplitLines(SfDoorsText(s)).at(4), "0");
}

TEST(ChainTxtWriter, SecondsAreComputedInThirtyTwoBits) {
  DoorSession s;
  ReadChainTxt(SplitLines(DropFileFixture("chain/CHAIN.TXT")), s, LocalTime{});
  // 32767 minutes are 1966020 seconds, far beyond 16 bits. The negative minutes check that -300
  // comes out without the leading blank.
  s.MinutesLeft = 32767;
  s.MinutesUsed = -5;
  s.LocalMode = true;
  s.IsSysop = 2;
  const auto lines = SplitLines(ChainTxtText(s));
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[12], " 2");
  EXPECT_EQ(lines[14], "0");
  EXPECT_EQ(lines[15], " 1966020");
  EXPECT_EQ(lines[24], "-300");
}

TEST(ChainTxtWriter, TwentyOneLinesReadAreThirtyWritten) {
  DoorSession s;
  auto lines = SplitLines(DropFileFixture("chain/CHAIN.TXT"));
  lines.resize(21);
  ReadChainTxt(lines, s, LocalTime{});
  const auto written = SplitLines(ChainTxtText(s));
  ASSERT_EQ(written.size(), 30u);
  EXPECT_EQ(written[21], "");
  EXPECT_EQ(written[23], " 0");
  EXPECT_EQ(written[25], " 0");
}

// The call time goes back as the BBS wrote it: a 12-hour time stays one.
TEST(DoorSysWriter, TheCallTimeGoesBackAsItWasRead) {
  DoorSession s;
  ReadDoorSys(With44(SplitLines(DropFileFixture("door_sys/DOOR.SYS")), "02:15 PM"), s, LocalTime{});
  EXPECT_EQ(s.CallTime, "14:15");
  EXPECT_EQ(SplitLines(DoorSysText(s)).at(43), "02:15 PM");
}

TEST(DoorSysWriter, ConferenceLosesItsLeadingBlanks) {
  DoorSession s;
  ReadDoorSys(SplitLines(DropFileFixture("door_sys/DOOR.SYS")), s, LocalTime{});
  s.Conference = "  3 ";
  // Only the left side is trimmed; the blank after the 3 has to survive.
  EXPECT_EQ(SplitLines(DoorSysText(s)).at(23), "3 ");
}

// The numbers DOOR.SYS holds go back as the BBS meant them: the digits a
// line starts with, nothing after them.
TEST(DoorSysWriter, NumbersGoBackAsTheDropFileMeantThem) {
  struct Case {
    std::size_t line;
    const char* read;
    const char* written;
  };
  const Case cases[] = {
      {3, "7E1", "7"},  // 7 data bits, even parity, 1 stop bit
      {3, "8N1", "8"},
      {30, "1e3", "1"},
      {31, "2.5E2", "2.5"},
      {48, "100000000000000000000", "100000000000000000000"},
      {49, "-12345678901234567890", "-12345678901234567168"},  // as a real holds it
  };
  for (const auto& c : cases) {
    auto lines = SplitLines(DropFileFixture("door_sys/DOOR.SYS"));
    lines.at(c.line - 1) = c.read;
    DoorSession s;
    ReadDoorSys(lines, s, LocalTime{});
    EXPECT_EQ(SplitLines(DoorSysText(s)).at(c.line - 1), c.written) << c.read;
  }
}

TEST(PcBoardSysWriter, FieldsAreClampedIntoTheirBytes) {
  DoorSession s;
  ParsePcBoardSys(DropFileFixture("pcboard/PCBOARD.SYS"), s, false);
  // The writer starts from this raw record and lays the session's fields over it, so bytes it
  // doesn't own come from here.
  s.PcBoardRecord = DropFileFixture("pcboard/PCBOARD.SYS");
  // 40000 K is more than the signed 16-bit field can hold, so it must stop at 32767 and not wrap
  // to a negative number.
  s.DownloadBytesAllowed = 40000.0 * 1024;
  s.SysopFlag = "XY";
  s.GraphicsText = "";
  const std::string r = PcBoardSysRecord(s);
  ASSERT_EQ(r.size(), PcBoardSysSize);
  EXPECT_EQ(GetInt16(r, PcbSysAt::DownloadK), 32767);
  EXPECT_EQ(r[PcbSysAt::SysopFlag], 'X');
  EXPECT_EQ(r[PcbSysAt::Graphics], ' ');
}

TEST(UsersSysWriter, FieldsAreClampedIntoTheirBytes) {
  DoorSession s;
  // Only record 1 belongs in the session; whatever follows it in the file is kept by the
  // write-back, not by this writer.
  s.UsersSysRecord = DropFileFixture("users_sys/USERS.SYS").substr(0, UsersSysSize);
  ParseUsersSys(s.UsersSysRecord, s);
  // One value past each kind of limit: 70000 stops at 32767, 300 at 255 and -1 at 0. The 32000 and
  // 1000 minutes add up to 33000, which also stops at 32767.
  s.SecurityLevel = 70000;
  s.ScreenLength = 300;
  s.DeleteFlag = -1;
  s.ElapsedToday = 32000;
  s.MinutesInDoor = 1000;
  s.Protocol = "";
  const std::string r = UsersSysRecord(s);
  ASSERT_EQ(r.size(), UsersSysSize);
  EXPECT_EQ(GetInt16(r, UsersSysAt::Security), 32767);
  EXPECT_EQ(static_cast<unsigned char>(r[UsersSysAt::PageLength]), 255);
  EXPECT_EQ(static_cast<unsigned char>(r[UsersSysAt::DeleteFlag]), 0);
  EXPECT_EQ(GetInt16(r, UsersSysAt::ElapsedToday), 32767);
  EXPECT_EQ(r[UsersSysAt::Protocol], ' ');
}

TEST(UsersSysWriter, MinutesUsedTodayStayWithinZeroAndTheFieldsLimit) {
  struct Case {
    int earlier, inDoor, adjust, written;
  };
  // The sum is made in a wider type and limited afterwards: 3 - 10 gives -7, written as 0, and
  // 33000 is written as 32767 instead of wrapping.
  const Case cases[] = {
      {3, 5, 2, 10},   // time taken counts as used
      {3, 0, -10, 0},  // time given never makes it negative
      {32000, 1000, 0, 32767},
  };
  for (const auto& c : cases) {
    DoorSession s;
    s.UsersSysRecord = DropFileFixture("users_sys/USERS.SYS").substr(0, UsersSysSize);
    ParseUsersSys(s.UsersSysRecord, s);
    s.ElapsedToday = static_cast<std::int16_t>(c.earlier);
    s.MinutesInDoor = static_cast<std::int16_t>(c.inDoor);
    s.TimeAdjust = static_cast<std::int16_t>(c.adjust);
    EXPECT_EQ(GetInt16(UsersSysRecord(s), UsersSysAt::ElapsedToday), c.written)
        << c.earlier << " + " << c.inDoor << " + " << c.adjust;
  }
}

TEST(WriteBackDropFile, WithoutAKindNothingIsWrittenAndTheSysopIsTold) {
  TestDoor t;
  ConfigureDropFile(t, "DOOR.SYS");
  // ReadDropFile was not called, so the session has no kind and the write-back only reports the
  // path.
  WriteBackDropFile(t.door);
  EXPECT_EQ(t.row(1), "Error writing " + (t.dir / "DOOR.SYS").string());
  EXPECT_EQ(t.console.bells(), 1);
  EXPECT_FALSE(fs::exists(t.dir / "DOOR.SYS"));
  // The message is for the sysop's screen alone; nothing may go out on the caller's line.
  EXPECT_TRUE(t.line.takeSent().empty());
}

TEST(WriteBackDropFile, AFailedWriteGoesToTheErrorTrapAndLeavesNoTemporaryFile) {
  TestDoor t;
  Install(t, "door_sys");
  ConfigureDropFile(t, "DOOR.SYS");
  ReadDropFile(t.door);
  // Removed after the read, so the visit has a valid session and the failure can only come from
  // the write.
  fs::remove_all(t.dir);
  try {
    WriteBackDropFile(t.door);
    ADD_FAILURE() << "written into a vanished directory";
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::PathNotFound);
  }
  // The write must not bring the directory back, which also rules out a temporary file left inside
  // it.
  EXPECT_FALSE(fs::exists(t.dir));
}

// A BBS that lets the door write its drop files but not create files in
// the node directory still gets them back, each keeping its mode.
TEST(WriteBackDropFile, ANodeDirectoryTheDoorMayNotWriteStillGetsTheFilesBack) {
  struct Case {
    const char* fixture;
    const char* dropFile;
    std::vector<std::pair<const char*, const char*>> files;  // written, expected
  };
  const Case cases[] = {
      {"door_sys", "DOOR.SYS", {{"DOOR.SYS", "expected-DOOR.SYS"}}},
      {"chain", "CHAIN.TXT", {{"CHAIN.TXT", "expected-CHAIN.TXT"}}},
      {"users_sys",
       "USERS.SYS",
       {{"PCBOARD.SYS", "expected-PCBOARD.SYS"}, {"USERS.SYS", "expected-USERS.SYS"}}},
      // No BBS reads DOOR32.SYS back: it stays byte for byte as it was.
      {"door32", "door32.sys", {{"door32.sys", "door32.sys"}}},
  };
  for (const auto& c : cases) {
    TestDoor t;
    Install(t, c.fixture);
    ConfigureDropFile(t, c.dropFile);
    ReadDropFile(t.door);
    AfterTheVisit(t.door.session);
    // The last 6 lets other users write the files, while mode 0555 on the directory stops them
    // from creating a new one there. That rules out replacing a file by renaming a temporary one
    // over it.
    for (const auto& [written, expected] : c.files) ::chmod((t.dir / written).c_str(), 0646);
    ::chmod(t.dir.c_str(), 0555);
    // Root isn't held back by permission bits, so the write-back runs through Unprivileged;
    // without it the case could pass without testing anything. The directory's mode is restored
    // straight afterwards.
    EXPECT_EQ(Unprivileged([&] { WriteBackDropFile(t.door); }), 0) << c.fixture;
    ::chmod(t.dir.c_str(), 0755);
    for (const auto& [written, expected] : c.files) {
      EXPECT_EQ(ReadFileBytes(t.dir / written),
                DropFileFixture(std::string(c.fixture) + "/" + expected))
          << c.fixture << ": " << written;
      struct stat st {};
      ASSERT_EQ(::stat((t.dir / written).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0646u) << c.fixture << ": " << written;
    }
  }
}

TEST(WriteBackDropFile, TheDropFileKeepsItsModeItsLinkAndItsSpelling) {
  TestDoor t;
  Install(t, "door_sys");
  fs::create_directory(t.dir / "node1");
  fs::rename(t.dir / "DOOR.SYS", t.dir / "node1" / "door.sys");
  ::chmod((t.dir / "node1" / "door.sys").c_str(), 0640);
  // The configured DOOR.SYS matches this link only when case is ignored, and the link leads to a
  // file with yet another spelling. The write must follow both steps and replace the file in
  // node1.
  fs::create_symlink(t.dir / "node1" / "door.sys", t.dir / "Door.Sys");
  ConfigureDropFile(t, "DOOR.SYS");
  ReadDropFile(t.door);
  AfterTheVisit(t.door.session);
  WriteBackDropFile(t.door);
  EXPECT_TRUE(fs::is_symlink(t.dir / "Door.Sys"));
  // On a file system that ignores case, DOOR.SYS names the link itself, so only a regular file of
  // that name counts as a failure.
  EXPECT_FALSE(fs::exists(t.dir / "DOOR.SYS") && !fs::is_symlink(t.dir / "DOOR.SYS"));
  EXPECT_EQ(ReadFileBytes(t.dir / "node1" / "door.sys"),
            DropFileFixture("door_sys/expected-DOOR.SYS"));
  struct stat st {};
  ASSERT_EQ(::stat((t.dir / "node1" / "door.sys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // One entry means the replacement left no temporary file beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir / "node1"), fs::directory_iterator()), 1);
}

}  // namespace
