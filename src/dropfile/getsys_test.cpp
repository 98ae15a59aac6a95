/*
 * Checks how drop-file lines become DoorSession fields, first by calling the readers on lines in
 * memory and then by running ReadDropFile on files in a TestDoor's directory. The reader tests
 * take a fixture, replace a line by its number or cut the end off, read it into a new session and
 * compare the fields and the kept lines. The file-layer tests write a file, name it with
 * ConfigureDropFile and look at the ReadOutcome, which is a failure code for the error trap, an
 * exit code after a text on the sysop's screen, or neither when the read succeeded. Where stderr
 * is compared, capturing starts just before the read and ends just after it. PCBOARD.SYS and
 * USERS.SYS are tested by name alone.
 */
#include "dropfile/getsys.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "deadline.h"
#include "door/status.h"
#include "door_fixture.h"
#include "drop_files.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;

namespace {

std::vector<std::string> FixtureLines(const std::string& rel) {
  return SplitLines(DropFileFixture(rel));
}

// `lines` with line n (from 1) replaced.
std::vector<std::string> With(std::vector<std::string> lines, std::size_t n, std::string text) {
  lines.at(n - 1) = std::move(text);
  return lines;
}

std::vector<std::string> FirstLines(std::vector<std::string> lines, std::size_t count) {
  // A count above the fixture's size would add empty lines instead of cutting, and a test for a
  // short file would then pass the reader more lines than the fixture has. Keep the count at or
  // below the fixture's length.
  lines.resize(count);
  return lines;
}

// The default date is 20 December 1993, which the DOOR32.SYS test expects back as 12-20-93. The
// seconds since midnight are worked out from hour and minute so that the fields agree: At(9, 7)
// gives 32400 + 420 = 32820.
LocalTime At(int hour, int minute, int year = 1993, int month = 12, int day = 20) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.secondsSinceMidnight = hour * 3600.0 + minute * 60.0;
  return t;
}

// ---------------------------------------------------------------------------
// Recognition.

TEST(RecogniseDropFile, TheNameAloneDecidesInTheFixedOrder) {
  struct Case {
    const char* path;
    std::optional<DropFileKind> kind;
  };
  // The end of the path decides. The last 8 characters of /BBS/XDOOR.SYS are DOOR.SYS, so it
  // matches, while those of DOOR32.SYS are OR32.SYS, so the two formats can't be mistaken for each
  // other. With .BAK behind it the name no longer ends in a known one. DORINFO matches with a
  // digit, a letter or nothing before .DEF.
  const Case cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", DropFileKind::PcBoard},
      {"/BBS/NODE1/USERS.SYS", DropFileKind::UsersSys},
      {"/BBS/DOOR.SYS", DropFileKind::DoorSys},
      {"/BBS/XDOOR.SYS", DropFileKind::DoorSys},  // only the last 8 characters count
      {"/BBS/CALLINFO.BBS", DropFileKind::CallInfo},
      {"/WWIV/CHAIN.TXT", DropFileKind::ChainTxt},
      {"C:\\BBS\\DORINFO1.DEF", DropFileKind::Dorinfo},
      {"C:\\BBS\\DORINFO.DEF", DropFileKind::Dorinfo},
      {"/RBBS/DORINFOA.DEF", DropFileKind::Dorinfo},
      {"/SF/SFDOORS.DAT", DropFileKind::SfDoors},
      {"/GAP/USERINFO.DAT", DropFileKind::UserInfo},
      {"/MYSTIC/TEMP1/DOOR32.SYS", DropFileKind::Door32Sys},
      {"/BBS/XDOOR32.SYS", DropFileKind::Door32Sys},
      {"/BBS/DOOR.SYS.BAK", std::nullopt},
      {"/BBS/EXITINFO.BBS", std::nullopt},
      {"/BBS/door.sys", std::nullopt},  // start-up upper-cases the path first
      {"", std::nullopt},
  };
  // Optionals are compared as a whole, so the rows with nullopt check that nothing was recognised
  // by the same line that checks the kinds.
  for (const auto& c : cases) EXPECT_EQ(RecogniseDropFile(c.path), c.kind) << c.path;
}

// ---------------------------------------------------------------------------
// DOOR.SYS.

TEST(DoorSysReader, ReadsEveryLineTrimmedIntoItsField) {
  DoorSession s;
  ReadDoorSys(FixtureLines("door_sys/DOOR.SYS"), s, At(9, 7));
  EXPECT_EQ(s.Kind, DropFileKind::DoorSys);
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.BaudRate, "19200");
  EXPECT_EQ(Int16OfText(KeptLine(s.DropFileLines, 3)), 8);  // the data bits
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_FALSE(s.PrinterOn);
  EXPECT_EQ(s.UserName, "Joe Caller");
  EXPECT_EQ(s.FirstName, "");  // DOOR.SYS has no first name of its own
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.LastDateOn, "12-24-93");
  EXPECT_EQ(s.SecondsLeftText, "3600");
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_TRUE(s.ColourOn);
  EXPECT_EQ(s.Conference, "1");  // "  1 " trimmed
  EXPECT_EQ(s.UserRecord, 5);
  EXPECT_EQ(s.IsSysop, 0);
  EXPECT_DOUBLE_EQ(s.DownloadKToday, 150.5);
  EXPECT_EQ(s.Alias, "Joey");
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.CallTime, "14:05");
  EXPECT_EQ(s.CallStartMinute, 14 * 60 + 5);
  EXPECT_DOUBLE_EQ(s.DownloadK, 2048.25);
  EXPECT_EQ(s.DoorsOpened, 4);
  EXPECT_EQ(s.MessagesLeft, 1);
}

TEST(DoorSysReader, OnlyComOneToFourWithColonNameAPortElseTheVisitIsLocal) {
  struct Case {
    const char* port;
    const char* speed;
    int comPort;
    const char* baudRate;
  };
  const Case cases[] = {
      {"COM2:", "2400", 2, "2400"},  {"COM0:", "2400", 0, "LOCAL"},
      {"COM2", "2400", 0, "LOCAL"},  {"  COM4:  ", "19200", 4, "19200"},
      {"com1:", "2400", 0, "LOCAL"}, {"COM5:", "2400", 0, "LOCAL"},
  };
  const auto lines = FixtureLines("door_sys/DOOR.SYS");
  for (const auto& c : cases) {
    DoorSession s;
    ReadDoorSys(With(With(lines, 1, c.port), 2, c.speed), s, At(9, 7));
    EXPECT_EQ(s.ComPort, c.comPort) << c.port;
    EXPECT_EQ(s.BaudRate, c.baudRate) << c.port;
    EXPECT_EQ(KeptLine(s.DropFileLines, 2), c.speed) << "the speed line is kept for write-back";
  }
}

TEST(DoorSysReader, NumbersRoundHalfToEvenAndClampIntoTheirField) {
  struct Case {
    const char* text;
    std::int16_t uploads;        // a 16-bit field
    std::int32_t securityLevel;  // a 32-bit field
  };
  // The table below keeps a plain pointer into this string, so the string has to outlive the
  // table. 400 digits are more than a double can hold (its largest value is near 1.8e308), so this
  // row checks that the value is bounded before it is turned into an integer.
  static const std::string kManyNines(400, '9');
  // One text is read into a 16-bit and a 32-bit field. 2.5 and 3.5 show rounding half to even (2
  // and 4), 99999 fits the wide field but becomes 32767 in the narrow one, and text without a
  // leading number gives 0. The lowest 32-bit value is written as -2147483647 - 1 because
  // 2147483648 doesn't fit an int before the minus sign is applied.
  const Case cases[] = {
      {"2.5", 2, 2},
      {"3.5", 4, 4},
      {" -7 files", -7, -7},
      {"none", 0, 0},
      {"99999", 32767, 99999},
      {"-99999999999", -32768, -2147483647 - 1},
      {kManyNines.c_str(), 32767, 2147483647},
      // No exponent: what follows the digits is no part of the number.
      {"7E1", 7, 7},
      {"1e3", 1, 1},
      {"2D2", 2, 2},
  };
  const auto lines = FixtureLines("door_sys/DOOR.SYS");
  for (const auto& c : cases) {
    DoorSession s;
    ReadDoorSys(With(With(lines, 28, c.text), 15, c.text), s, At(9, 7));
    EXPECT_EQ(s.Uploads, c.uploads) << c.text;
    EXPECT_EQ(s.SecurityLevel, c.securityLevel) << c.text;
  }
}

TEST(DoorSysReader, UserRecordOneIsTheSysop) {
  DoorSession s;
  ReadDoorSys(With(FixtureLines("door_sys/DOOR.SYS"), 26, "1"), s, At(9, 7));
  EXPECT_EQ(s.IsSysop, 1);
}

TEST(DoorSysReader, FiftyOneLinesIsInputPastEndBeforeAnyFieldIsSet) {
  DoorSession s;
  // A marker set before the read. If the reader filled fields as it went and then ran out of
  // lines, this name would have been overwritten; finding it unchanged shows that the line count
  // is checked first.
  s.UserName = "untouched";
  try {
    // 51 is neither of the two accepted lengths: more than the 31 lines of the first form, but one
    // short of the full 52. The reader must not treat it as the first form with lines to spare.
    ReadDoorSys(FirstLines(FixtureLines("door_sys/DOOR.SYS"), 51), s, At(9, 7));
    FAIL() << "a short DOOR.SYS was read";
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::InputPastEnd);
  }
  EXPECT_EQ(s.UserName, "untouched");
  EXPECT_FALSE(s.Kind);
}

// Maximus NG writes DOOR.SYS's first form: 31 lines, the password a
// binary hash. Every line the door needs is among them.
TEST(DoorSysReader, TheFirstFormOfThirtyOneLinesIsReadAndTheRestKeepTheirStartValues) {
  const std::string hash = "\x9f\x86\xd0\x81\x88\x4c\x0a\x65\x9a\x2f\xea\x1a\xc5\x5a\xd0\x15";
  DoorSession s;
  ReadDoorSys(DoorSysLines(DropFileFixture("door_sys/maximus-DOOR.SYS")), s, At(14, 20));
  EXPECT_EQ(s.Kind, DropFileKind::DoorSys);
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.BaudRate, "19200");
  EXPECT_EQ(s.UserName, "Joe Caller");
  EXPECT_EQ(s.SecurityLevel, 30);  // line 15, after the hash's line feed
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_TRUE(s.ColourOn);
  EXPECT_EQ(s.UserRecord, 5);
  EXPECT_DOUBLE_EQ(s.DownloadKLimit, 1024);
  ASSERT_EQ(s.DropFileLines.size(), 31u);
  EXPECT_EQ(KeptLine(s.DropFileLines, 14), hash);
  // Past line 31.
  EXPECT_EQ(s.Alias, "");
  EXPECT_FALSE(s.ErrorCorrecting);
  EXPECT_EQ(s.DoorsOpened, 0);
  EXPECT_EQ(s.CallTime, "14:20");
  EXPECT_EQ(s.CallStartMinute, 14 * 60 + 20);
}

// Lines 1-13 are found from the start, 15-31 from the end: whatever bytes
// the hash holds, they stay in line 14.
TEST(DoorSysLines, APasswordHashOfAnyBytesStaysOnLineFourteen) {
  struct Case {
    const char* what;
    std::string hash;
    const char* end;   // the file's line end
    std::string tail;  // after the last line
  };
  const Case cases[] = {
      {"no break", "\x9f\x86\xd0\x81", "\r\n", ""},
      {"a line feed", "\x9f\n\x65\xd0", "\r\n", ""},
      {"a carriage return", "\x9f\r\x65\xd0", "\r\n", ""},
      {"CR LF", "\x9f\r\n\x65\xd0", "\r\n", ""},
      {"three breaks", "\n\x01\r\x02\r\n\x03", "\r\n", ""},
      {"a line feed first", "\n\x9f\x86", "\r\n", ""},
      {"a carriage return last", "\x9f\x86\r", "\r\n", ""},
      {"an end mark", "\x9f\x1a\x65\xd0", "\r\n", ""},
      {"an end mark and a line feed", "\x1a\n\x9f", "\r\n", ""},
      {"an end mark at the file's end", "\x9f\n\x65", "\r\n", "\x1a"},
      {"line feeds only", "\x9f\r\x65\n\xd0", "\n", ""},
      {"eight line feeds", "\n\x9f\n\x9f\n\x9f\n\x9f\n\x9f\n\x9f\n\x9f\n\x9f", "\r\n", ""},
  };
  const auto first = FirstLines(FixtureLines("door_sys/DOOR.SYS"), 31);
  for (const auto& c : cases) {
    std::string bytes;
    for (std::size_t n = 1; n <= 31; ++n) bytes += (n == 14 ? c.hash : first[n - 1]) + c.end;
    bytes += c.tail;
    const auto lines = DoorSysLines(bytes);
    ASSERT_EQ(lines.size(), 31u) << c.what;
    EXPECT_EQ(lines[12], first[12]) << c.what;
    EXPECT_EQ(lines[13], c.hash) << c.what;
    EXPECT_EQ(lines[14], first[14]) << c.what;
    EXPECT_EQ(lines[30], first[30]) << c.what;
  }
}

// Only a short binary line 14 makes a 31-line file of more lines: a cut-off
// DOOR.SYS, a text password or an early end mark stays as short as it is.
TEST(DoorSysLines, AnythingElseIsSplitAsEver) {
  const auto full = FixtureLines("door_sys/DOOR.SYS");
  auto textBreak = FirstLines(full, 31);
  // A password in plain text with a line end in it: splitting gives 32 lines, and since the text
  // isn't binary it stays that way.
  textBreak[13] = "SEC\r\nRET";
  auto longHash = FirstLines(full, 31);
  // 70 bytes and a line feed, binary but longer than what is taken for a password hash, so the
  // lines aren't put back together.
  longHash[13] = std::string(70, '\x9f') + "\n";
  auto markAfter = FirstLines(full, 31);
  markAfter[20] =
      "2\x1a"
      "4";
  // Besides the three special files these are the full 52 lines, cut-off files of 51, 40 and 30
  // lines, and a file with an end mark after 300 bytes. The whole DOOR.SYS behind that mark must
  // not be picked up.
  const std::string cases[] = {
      JoinLines(full),
      JoinLines(FirstLines(full, 51)),
      JoinLines(FirstLines(full, 40)),
      JoinLines(FirstLines(full, 30)),
      JoinLines(textBreak),
      JoinLines(longHash),
      JoinLines(markAfter),
      JoinLines(full).substr(0, 300) + "\x1a" + JoinLines(full),
  };
  for (const auto& bytes : cases)
    EXPECT_EQ(DoorSysLines(bytes), SplitLines(bytes)) << SplitLines(bytes).size();
}

// One line fewer than the first form has, the lowest length the reader accepts. Kind stays empty,
// which shows that the failure came before the fields were set.
TEST(DoorSysReader, ThirtyLinesIsInputPastEnd) {
  DoorSession s;
  try {
    ReadDoorSys(FirstLines(FixtureLines("door_sys/DOOR.SYS"), 30), s, At(9, 7));
    FAIL() << "a DOOR.SYS of 30 lines was read";
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::InputPastEnd);
  }
  EXPECT_FALSE(s.Kind);
}

// A call time with an AM/PM mark is a 12-hour time, wherever a drop file
// holds the time the call began (DOOR.SYS line 44, CALLINFO.BBS line 11,
// USERINFO.DAT line 6); without one it is read as it always was.
TEST(CallTime, ATimeWithAnAmPmMarkIsTheTwelveHourTime) {
  struct Case {
    const char* text;
    const char* callTime;  // DOOR.SYS's
    int startMinute;
  };
  // Hours below 12 gain 12 with PM, so 02:15 PM is 14:15 or minute 855. 12 AM is hour 0 and 12 PM
  // stays 12. An hour already past 12 is left alone, so "14:15 PM" is still 14:15. "25:15 PM" is
  // no valid time: DOOR.SYS keeps the text as it is, and the start minute comes out as 25 * 60 + 0
  // = 1500.
  const Case cases[] = {
      {"14:15", "14:15", 14 * 60 + 15},
      {"02:15 PM", "14:15", 14 * 60 + 15},
      {"2:15 PM", "14:15", 14 * 60 + 15},
      {"02:15PM", "14:15", 14 * 60 + 15},
      {"2:15pm", "14:15", 14 * 60 + 15},
      {"02:15 p.m.", "14:15", 14 * 60 + 15},
      {"02:15 AM", "02:15", 2 * 60 + 15},
      {"12:00 AM", "00:00", 0},
      {"12:05 AM", "00:05", 5},
      {"12:30 PM", "12:30", 12 * 60 + 30},
      {"11:59 PM", "23:59", 23 * 60 + 59},
      {"02:15:30 PM", "14:15", 14 * 60 + 15},
      {"14:15 PM", "14:15", 14 * 60 + 15},
      {" 02:15 PM ", "14:15", 14 * 60 + 15},
      {"25:15 PM", "25:15 PM", 25 * 60 + 0},  // no time: read as ever
  };
  for (const auto& c : cases) {
    DoorSession doorSys;
    ReadDoorSys(With(FixtureLines("door_sys/DOOR.SYS"), 44, c.text), doorSys, At(9, 7));
    EXPECT_EQ(doorSys.CallTime, c.callTime) << "DOOR.SYS " << c.text;
    EXPECT_EQ(doorSys.CallStartMinute, c.startMinute) << "DOOR.SYS " << c.text;

    DoorSession callInfo;
    ReadCallInfo(With(FixtureLines("callinfo/CALLINFO.BBS"), 11, c.text), callInfo);
    DoorSession userInfo;
    ReadUserInfo(With(FixtureLines("userinfo/USERINFO.DAT"), 6, c.text), userInfo);
    // Loops over addresses so that the failure message can tell from the pointer which of the two
    // readers gave the wrong value.
    for (const DoorSession* s : {&callInfo, &userInfo}) {
      // Skips "14:15" and "25:15 PM", where DOOR.SYS gives back the text itself. The CALLINFO.BBS
      // and USERINFO.DAT readers shorten such a time to its first characters (09:15:30 becomes
      // 09:15), so they are compared just for the texts that the AM/PM rule changes.
      if (std::string(c.callTime) == c.text) continue;  // the 5-character form of these two
      EXPECT_EQ(s->CallTime, c.callTime)
          << (s == &callInfo ? "CALLINFO.BBS " : "USERINFO.DAT ") << c.text;
      EXPECT_EQ(s->CallStartMinute, c.startMinute) << c.text;
    }
  }
}

// ---------------------------------------------------------------------------
// CALLINFO.BBS.

TEST(CallInfoReader, SpeedCodesBecomeSpeedsAndOtherTextsStay) {
  struct Case {
    const char* code;
    const char* speed;
  };
  // The codes aren't in order of speed: 0 is 2400 and 1 is 300, and 5 stands for a local visit. A
  // text that is no code, such as 6 or 14400, is taken as the speed itself.
  const Case cases[] = {{"0", "2400"},  {"1", "300"},   {"2", "1200"}, {"3", "9600"},
                        {"4", "19200"}, {"5", "LOCAL"}, {"6", "6"},    {"14400", "14400"}};
  const auto lines = FixtureLines("callinfo/CALLINFO.BBS");
  for (const auto& c : cases) {
    DoorSession s;
    ReadCallInfo(With(lines, 2, c.code), s);
    EXPECT_EQ(s.BaudRate, c.speed) << c.code;
  }
}

TEST(CallInfoReader, ThirtyLinesGiveNodeOneAndNoConnectDetails) {
  DoorSession s;
  // Without the six optional lines the node number falls back to 1, the DTE rate stays empty and
  // the connection doesn't count as error-correcting.
  ReadCallInfo(FixtureLines("callinfo/CALLINFO.BBS"), s);
  EXPECT_EQ(s.Kind, DropFileKind::CallInfo);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.DteRate, "");
  EXPECT_FALSE(s.ErrorCorrecting);
  EXPECT_EQ(s.BaudRate, "9600");
  EXPECT_EQ(s.ComPort, 1);
  EXPECT_TRUE(s.ColourOn);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_EQ(s.MinutesUsed, 12);
  EXPECT_EQ(s.CallTime, "14:05");
  EXPECT_EQ(s.CallStartMinute, 845);
  EXPECT_EQ(s.LastDateOn, "12-19-93");
  EXPECT_EQ(KeptLine(s.DropFileLines, 18), "12/19/93");
}

TEST(CallInfoReader, MnpMeansErrorCorrectingOnlyWithALineAfterIt) {
  const auto base = FixtureLines("callinfo/CALLINFO.BBS");
  auto upTo33 = base;
  upTo33.insert(upTo33.end(), {"38400", "x", "14400/ARQ/MNP"});
  DoorSession last;
  ReadCallInfo(upTo33, last);
  EXPECT_EQ(KeptLine(last.DropFileLines, 33), "14400/ARQ/MNP");
  EXPECT_FALSE(last.ErrorCorrecting);

  auto full = upTo33;
  full.insert(full.end(), {"", "3", "end"});
  DoorSession s;
  ReadCallInfo(full, s);
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.DteRate, "38400");
  EXPECT_EQ(s.NodeNumber, 3);
  EXPECT_EQ(KeptLine(s.DropFileLines, 36), "end");
}

TEST(CallInfoReader, LocalLineTypeOrAnUnknownPortMakesTheVisitLocal) {
  struct Case {
    int line;
    const char* text;
    int comPort;
    const char* baudRate;
  };
  const Case cases[] = {
      {28, " local ", 1, "LOCAL"}, {29, "COM4:", 4, "9600"},  {29, "COM3", 3, "9600"},
      {29, "com1", 0, "LOCAL"},    {29, "COM1 ", 0, "LOCAL"}, {29, "LOCAL", 0, "LOCAL"},
  };
  const auto lines = FixtureLines("callinfo/CALLINFO.BBS");
  for (const auto& c : cases) {
    DoorSession s;
    ReadCallInfo(With(lines, c.line, c.text), s);
    EXPECT_EQ(s.ComPort, c.comPort) << c.text;
    EXPECT_EQ(s.BaudRate, c.baudRate) << c.text;
  }
}

TEST(CallInfoReader, TwentyNineLinesIsInputPastEnd) {
  DoorSession s;
  try {
    // 29 lines is one below the required 30; the six lines after those are optional and play no
    // part in this check.
    ReadCallInfo(FirstLines(FixtureLines("callinfo/CALLINFO.BBS"), 29), s);
    FAIL();
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::InputPastEnd);
  }
}

// ---------------------------------------------------------------------------
// CHAIN.TXT.

TEST(ChainTxtReader, SecondsLeftBecomeWholeMinutesRoundedDown) {
  struct Case {
    const char* seconds;
    int minutes;
  };
  // The seconds are rounded to a whole number first and then divided by 60, rounding down. 3599.5
  // becomes 3600 and gives 60, where 3599 gives 59. Rounding down also holds below zero, so -30
  // gives -1 and not 0. 99999999 seconds are 1666666 minutes, which is clamped to 32767.
  const Case cases[] = {{"3599", 59},   {"3599.0", 59}, {"3600", 60},       {"59", 0},
                        {"3599.5", 60}, {"-30", -1},    {"99999999", 32767}};
  const auto lines = FixtureLines("chain/CHAIN.TXT");
  for (const auto& c : cases) {
    DoorSession s;
    ReadChainTxt(With(lines, 16, c.seconds), s, At(8, 0));
    EXPECT_EQ(s.MinutesAllowed, c.minutes) << c.seconds;
  }
}

TEST(ChainTxtReader, ThirtyLinesFillTheSystemBlock) {
  DoorSession s;
  // The file's logon second is 50400, which is 14 * 3600 or 14:00, and it wins over the clock's
  // 08:00. The last date keeps its slashes here, unlike the one from CALLINFO.BBS.
  ReadChainTxt(FixtureLines("chain/CHAIN.TXT"), s, At(8, 0));
  EXPECT_EQ(s.Kind, DropFileKind::ChainTxt);
  EXPECT_EQ(s.UserName, "Joe Caller");
  EXPECT_EQ(s.FirstName, "Joe");
  EXPECT_EQ(s.LastDateOn, "12/19/93");
  EXPECT_EQ(s.BaudRate, "2400");
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_TRUE(s.ColourOn);
  EXPECT_EQ(s.SystemName, "Ringmarch Test BBS");
  EXPECT_EQ(s.LogonSeconds, 50400);
  EXPECT_EQ(s.MinutesUsed, 15);
  EXPECT_DOUBLE_EQ(s.DownloadK, 2048.5);
  EXPECT_EQ(KeptLine(s.DropFileLines, 30), "8N1");
}

TEST(ChainTxtReader, TwentyOneLinesLeaveTheSystemBlockAtItsStart) {
  DoorSession s;
  ReadChainTxt(FirstLines(FixtureLines("chain/CHAIN.TXT"), 21), s, At(8, 0));
  EXPECT_EQ(s.UserName, "Joe Caller");
  EXPECT_EQ(s.SystemName, "");
  EXPECT_EQ(s.LogonSeconds, 0);
  EXPECT_EQ(s.MinutesUsed, 0);
  EXPECT_EQ(s.Uploads, 0);
  EXPECT_DOUBLE_EQ(s.UploadK, 0);
}

TEST(ChainTxtReader, APartSystemBlockIsInputPastEnd) {
  for (std::size_t count : {20, 22, 29}) {
    DoorSession s;
    try {
      ReadChainTxt(FirstLines(FixtureLines("chain/CHAIN.TXT"), count), s, At(8, 0));
      FAIL() << count << " lines were read";
    } catch (const DoorFailure& f) {
      EXPECT_EQ(f.code, ErrorCode::InputPastEnd) << count;
    }
  }
}

TEST(ChainTxtReader, KbOnTheSpeedLineMakesTheVisitLocal) {
  DoorSession s;
  ReadChainTxt(With(FixtureLines("chain/CHAIN.TXT"), 20, "KB"), s, At(8, 0));
  EXPECT_EQ(s.BaudRate, "LOCAL");
}

TEST(ChainTxtReader, SysopLineKeepsAnyNumberAndColourOnlyEverTurnsOn) {
  DoorSession s;
  s.ColourOn = true;
  ReadChainTxt(With(With(FixtureLines("chain/CHAIN.TXT"), 13, "2"), 14, "0"), s, At(8, 0));
  EXPECT_EQ(s.IsSysop, 2);
  EXPECT_TRUE(s.ColourOn);
}

TEST(ChainTxtReader, ANameWithoutBlankLeavesTheFirstNameEmpty) {
  DoorSession s;
  // The name is trimmed before it is searched for a blank, so the blanks around "Cher" don't count
  // as a separator. The DOOR32.SYS reader differs: there a single word becomes the first name as
  // well.
  ReadChainTxt(With(FixtureLines("chain/CHAIN.TXT"), 3, "  Cher "), s, At(8, 0));
  EXPECT_EQ(s.UserName, "Cher");
  EXPECT_EQ(s.FirstName, "");
}

// ---------------------------------------------------------------------------
// DORINFOx.DEF.

TEST(DorinfoReader, ReadsTheCallerAndTakesTheRestFromTheClock) {
  DoorSession s;
  ReadDorinfo(FixtureLines("dorinfo/DORINFO1.DEF"), s, "C:\\BBS\\DORINFO1.DEF", At(9, 7));
  EXPECT_EQ(s.Kind, DropFileKind::Dorinfo);
  EXPECT_EQ(s.SystemName, "RINGMARCH TEST BBS ");
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.BaudRate, "19200");
  EXPECT_EQ(s.DteRate, "19200");
  EXPECT_EQ(s.UserName, "JOE CALLER");
  EXPECT_EQ(s.FirstName, "JOE");
  EXPECT_TRUE(s.ColourOn);
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.MinutesAllowed, 60);
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.CallTime, "09:07");
  EXPECT_EQ(s.CallStartMinute, 9 * 60 + 7);
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.LastDateOn, "01-01-80");
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_EQ(KeptLine(s.DropFileLines, 13), "");
}

TEST(DorinfoReader, TheNodeIsTheDigitAfterDorinfoOrOne) {
  struct Case {
    const char* path;
    int node;
  };
  // A digit directly behind DORINFO is the node number. A letter or nothing in that place gives
  // node 1. The last row has no directory in front, so the name is found when it is the whole path
  // too.
  const Case cases[] = {{"C:\\BBS\\DORINFO1.DEF", 1},
                        {"C:\\BBS\\DORINFO.DEF", 1},
                        {"/BBS/DORINFO7.DEF", 7},
                        {"/BBS/DORINFOA.DEF", 1},
                        {"DORINFO.DEF", 1}};
  const auto lines = FixtureLines("dorinfo/DORINFO1.DEF");
  for (const auto& c : cases) {
    DoorSession s;
    ReadDorinfo(lines, s, c.path, At(12, 0));
    EXPECT_EQ(s.NodeNumber, c.node) << c.path;
  }
}

TEST(DorinfoReader, PortLineComZeroIsTheLocalSysopAndOthersDefaultToOne) {
  struct Case {
    const char* port;
    int comPort;
    const char* baudRate;
    int isSysop;
  };
  // COM0 means the sysop at the local console: the port becomes 1, the speed LOCAL and IsSysop 1.
  // Any other text that isn't a known port, such as COM5, COM2: with a colon or a bare 2, also
  // gives port 1 but keeps the speed. An unknown port is thus not a local visit here, unlike in
  // DOOR.SYS.
  const Case cases[] = {{"COM0", 1, "LOCAL", 1},
                        {"COM3", 3, "19200", 0},
                        {"COM5", 1, "19200", 0},
                        {"COM2:", 1, "19200", 0},
                        {"2", 1, "19200", 0}};
  const auto lines = FixtureLines("dorinfo/DORINFO1.DEF");
  for (const auto& c : cases) {
    DoorSession s;
    ReadDorinfo(With(lines, 4, c.port), s, "DORINFO1.DEF", At(12, 0));
    EXPECT_EQ(s.ComPort, c.comPort) << c.port;
    EXPECT_EQ(s.BaudRate, c.baudRate) << c.port;
    EXPECT_EQ(s.DteRate, c.baudRate) << c.port;
    EXPECT_EQ(s.IsSysop, c.isSysop) << c.port;
  }
}

TEST(DorinfoReader, ASpeedWithoutABlankLeavesTheSpeedEmpty) {
  DoorSession s;
  ReadDorinfo(With(FixtureLines("dorinfo/DORINFO1.DEF"), 5, "2400"), s, "DORINFO1.DEF", At(12, 0));
  EXPECT_EQ(s.BaudRate, "");
  EXPECT_EQ(KeptLine(s.DropFileLines, 5), "2400");
}

TEST(DorinfoReader, GraphicsZeroMeansNoColourAndALineThirteenIsKept) {
  auto lines = With(FixtureLines("dorinfo/DORINFO1.DEF"), 10, "  0");
  lines.push_back("-1");
  DoorSession s;
  ReadDorinfo(lines, s, "DORINFO1.DEF", At(12, 0));
  EXPECT_FALSE(s.ColourOn);
  EXPECT_EQ(KeptLine(s.DropFileLines, 13), "-1");
}

// ---------------------------------------------------------------------------
// SFDOORS.DAT.

TEST(SfDoorsReader, ReadsTheCallerWithTodayAsTheLastCall) {
  DoorSession s;
  // The format holds no date of the last call, so today's is used: 4 March 2026 gives 03-04-26.
  // The call time does come from the file: 50400 seconds are 14 hours and 0 minutes, written
  // "14:0", although the clock says 14:20.
  ReadSfDoors(FixtureLines("sfdoors/SFDOORS.DAT"), s, At(14, 20, 2026, 3, 4));
  EXPECT_EQ(s.Kind, DropFileKind::SfDoors);
  EXPECT_EQ(s.UserName, "JOE CALLER");
  EXPECT_EQ(s.FirstName, "JOE");
  EXPECT_EQ(s.BaudRate, "19200");
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_TRUE(s.AnsiDetected);
  EXPECT_TRUE(s.ColourOn);
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(s.LastDateOn, "03-04-26");
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.LogonSeconds, 50400);
  EXPECT_EQ(s.CallTime, "14:0");
  EXPECT_EQ(s.CallStartMinute, 14 * 60);  // the file's, not the clock's
  EXPECT_EQ(s.NodeNumber, 1);
  EXPECT_EQ(s.City, "SPRINGFIELD, IL");
}

TEST(SfDoorsReader, LogonSecondsWriteTheCallTimeWithoutLeadingZeros) {
  struct Case {
    const char* seconds;
    const char* callTime;
  };
  // Hours and minutes are whole divisions and the rest is dropped. 45296 is 12 * 3600 + 34 * 60 +
  // 56 and gives 12:34. Neither part is padded, so 32400 gives 9:0; code that expects five
  // characters can't rely on this text.
  const Case cases[] = {{"32400", "9:0"}, {"0", "0:0"}, {"45296", "12:34"}, {"86399", "23:59"}};
  const auto lines = FixtureLines("sfdoors/SFDOORS.DAT");
  for (const auto& c : cases) {
    DoorSession s;
    ReadSfDoors(With(lines, 15, c.seconds), s, At(8, 0));
    EXPECT_EQ(s.CallTime, c.callTime) << c.seconds;
  }
}

TEST(SfDoorsReader, SpeedZeroMakesTheVisitLocal) {
  DoorSession s;
  ReadSfDoors(With(FixtureLines("sfdoors/SFDOORS.DAT"), 5, "0"), s, At(8, 0));
  EXPECT_EQ(s.BaudRate, "LOCAL");
}

TEST(SfDoorsReader, FlagLinesOnlyEverTurnOn) {
  DoorSession s;
  // ErrorCorrecting is set beforehand and must survive a FALSE in the file. AnsiDetected and
  // ColourOn start out off in a new session and stay off, so FALSE neither clears a flag nor sets
  // one.
  s.ErrorCorrecting = true;
  ReadSfDoors(With(With(FixtureLines("sfdoors/SFDOORS.DAT"), 10, "FALSE"), 21, "FALSE"), s,
              At(8, 0));
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_FALSE(s.AnsiDetected);
  EXPECT_FALSE(s.ColourOn);
}

// ---------------------------------------------------------------------------
// USERINFO.DAT.

TEST(UserInfoReader, ChangesOnlyItsFieldsOverDoorSys) {
  DoorSession s;
  // The order matters: ReadUserInfo changes the fields USERINFO.DAT holds and relies on DOOR.SYS
  // for the others, such as port, security level and city. Run the other way round, DOOR.SYS would
  // overwrite the name and the speed.
  ReadDoorSys(FixtureLines("userinfo/door.sys"), s, At(9, 7));
  ReadUserInfo(FixtureLines("userinfo/USERINFO.DAT"), s);
  EXPECT_EQ(s.Kind, DropFileKind::UserInfo);
  EXPECT_EQ(s.UserName, "Jane Player");
  EXPECT_EQ(s.BaudRate, "2400");
  // This file's lines are kept apart from those of DOOR.SYS, in UserInfoLines and not in
  // DropFileLines, so both sets are still there for the write-back.
  EXPECT_EQ(KeptLine(s.UserInfoLines, 4), "Y");
  EXPECT_TRUE(s.ErrorCorrecting);
  EXPECT_EQ(KeptLine(s.UserInfoLines, 6), "09:15:30");
  EXPECT_EQ(s.CallTime, "09:15");
  EXPECT_EQ(s.CallStartMinute, 9 * 60 + 15);
  EXPECT_EQ(s.MinutesAllowed, 75);
  EXPECT_EQ(s.Alias, "JANIE");
  // DOOR.SYS's values stay.
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.City, "Springfield, IL");
}

// ---------------------------------------------------------------------------
// DOOR32.SYS.

TEST(Door32SysReader, ReadsTheCallerAndTakesTheCallTimeAndDateFromTheClock) {
  DoorSession s;
  ReadDoor32Sys(FixtureLines("door32/door32.sys"), s, At(9, 7));
  EXPECT_EQ(s.Kind, DropFileKind::Door32Sys);
  EXPECT_EQ(s.CommType, 2);
  EXPECT_EQ(s.CommHandle, 5);
  EXPECT_EQ(s.BaudRate, "38400");
  EXPECT_EQ(s.DteRate, "38400");
  EXPECT_EQ(s.SystemName, "Mystic BBS 1.12 A47");
  EXPECT_EQ(s.UserRecord, 17);
  EXPECT_EQ(s.IsSysop, 0);
  EXPECT_EQ(s.UserName, "Joe Caller");
  EXPECT_EQ(s.FirstName, "Joe");
  EXPECT_EQ(s.Alias, "Joey");
  EXPECT_EQ(s.SecurityLevel, 30);
  EXPECT_EQ(s.MinutesAllowed, 45);
  EXPECT_EQ(s.GraphicsText, "1");
  EXPECT_TRUE(s.ColourOn);
  EXPECT_EQ(s.NodeNumber, 3);
  EXPECT_EQ(s.CallTime, "09:07");
  EXPECT_EQ(s.CallStartMinute, 9 * 60 + 7);
  EXPECT_EQ(s.TimesOn, 1);
  EXPECT_EQ(s.LastDateOn, "12-20-93");
  EXPECT_TRUE(s.LocalDisplay);
  EXPECT_EQ(s.DropFileLines.size(), 11u);
}

// The emulation as BBS software writes it: a number, or its name in any
// case (Maximus NG writes "ANSI").
TEST(Door32SysReader, EmulationOneAndUpOrItsNameMeansAnsiColour) {
  struct Case {
    const char* emulation;
    bool colour;
  };
  // A number counts as colour from 1 up. A word has to match a known name as a whole, in any case:
  // ANSI-BBS begins with one but isn't one, so it gives no colour. An empty line counts as 0.
  const Case cases[] = {
      {"0", false},  // ASCII
      {"1", true},   // ANSI
      {"2", true},   // Avatar
      {"3", true},   // RIP
      {"4", true},   // max graphics
      {"", false},      {"ASCII", false},    {"ANSI", true}, {"ansi", true}, {"Ansi", true},
      {"AVATAR", true}, {"avatar", true},    {"RIP", true},  {"rip", true},  {"MAXGFX", true},
      {"MaxGfx", true}, {"ANSI-BBS", false},  // a word none of them names is ASCII
      {"VT100", false}, {"TTY", false},
  };
  const auto lines = FixtureLines("door32/door32.sys");
  for (const auto& c : cases) {
    DoorSession s;
    ReadDoor32Sys(With(lines, 10, c.emulation), s, At(9, 7));
    EXPECT_EQ(s.ColourOn, c.colour) << c.emulation;
    // The text is kept exactly as the file wrote it, whichever way it was judged, so "Ansi" isn't
    // turned into capitals or a number.
    EXPECT_EQ(s.GraphicsText, c.emulation);
  }
}

TEST(Door32SysReader, MaximusNgsAnsiIsColour) {
  DoorSession s;
  ReadDoor32Sys(FixtureLines("door32/maximus-door32.sys"), s, At(9, 7));
  EXPECT_EQ(s.GraphicsText, "ANSI");
  EXPECT_TRUE(s.ColourOn);
}

TEST(Door32SysReader, CommTypeZeroOrBaudZeroIsALocalVisitAndOnlyDigitsNameADescriptor) {
  struct Case {
    const char* type;
    const char* handle;
    const char* baud;
    std::int16_t commType;
    std::int32_t commHandle;
    const char* baudRate;
  };
  // The visit is local when the type is 0 or the speed is 0, and the type and handle are still
  // recorded. The handle isn't read like other numbers: "5x" gives -1 and not 5, and 99999999999,
  // which is too large for 32 bits, gives -1 and not the clamped maximum. A wrong descriptor
  // number could belong to some other open file, so anything but a plain number that fits means
  // none.
  const Case cases[] = {
      {"2", "5", "38400", 2, 5, "38400"},      // telnet
      {"1", "0", "19200", 1, 0, "19200"},      // serial
      {"0", "0", "38400", 0, 0, "LOCAL"},      // local, whatever the speed says
      {"2", "7", "0", 2, 7, "LOCAL"},          // no speed: local too
      {"2", "-1", "38400", 2, -1, "38400"},    // no descriptor
      {"2", "5x", "38400", 2, -1, "38400"},    // not a number
      {"2", " 12 ", "38400", 2, 12, "38400"},  // blanks around it are trimmed
      {"2", "99999999999", "38400", 2, -1, "38400"},
  };
  const auto lines = FixtureLines("door32/door32.sys");
  for (const auto& c : cases) {
    DoorSession s;
    ReadDoor32Sys(With(With(With(lines, 1, c.type), 2, c.handle), 3, c.baud), s, At(9, 7));
    EXPECT_EQ(s.CommType, c.commType) << c.type << "/" << c.handle;
    EXPECT_EQ(s.CommHandle, c.commHandle) << c.handle;
    EXPECT_EQ(s.BaudRate, c.baudRate) << c.type << "/" << c.baud;
  }
}

TEST(Door32SysReader, ARealNameOfOneWordIsTheFirstNameAndRecordOneIsTheSysop) {
  DoorSession s;
  ReadDoor32Sys(With(With(FixtureLines("door32/door32.sys"), 6, "Joe"), 5, "1"), s, At(9, 7));
  EXPECT_EQ(s.FirstName, "Joe");
  EXPECT_EQ(s.IsSysop, 1);
}

TEST(Door32SysReader, TenLinesIsInputPastEndBeforeAnyFieldIsSet) {
  DoorSession s;
  try {
    ReadDoor32Sys(FirstLines(FixtureLines("door32/door32.sys"), 10), s, At(9, 7));
    FAIL() << "no failure";
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::InputPastEnd);
  }
  EXPECT_FALSE(s.Kind);
  EXPECT_EQ(s.UserName, "");
}

// ---------------------------------------------------------------------------
// The file layer.

TEST(ReadDropFile, FindsTheConfiguredFileWhateverItsCase) {
  TestDoor t;
  // The file is written as Door.Sys and configured as DOOR.SYS, so on a file system that tells
  // upper from lower case it can be opened only if the directory is searched without regard to
  // case.
  t.writeFile("Door.Sys", DropFileFixture("door_sys/DOOR.SYS"));
  ConfigureDropFile(t, "DOOR.SYS");
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  EXPECT_EQ(t.door.session.Kind, DropFileKind::DoorSys);
  EXPECT_EQ(t.door.session.UserName, "Joe Caller");
}

TEST(ReadDropFile, FindsALowerCaseDoor32SysByItsUpperCaseName) {
  TestDoor t;
  t.writeFile("door32.sys", DropFileFixture("door32/door32.sys"));
  ConfigureDropFile(t, "DOOR32.SYS");
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  EXPECT_EQ(t.door.session.Kind, DropFileKind::Door32Sys);
  EXPECT_EQ(t.door.session.UserName, "Joe Caller");
}

TEST(ReadDropFile, UserInfoReadsTheDoorSysBesideItFirst) {
  TestDoor t;
  t.writeFile("door.sys", DropFileFixture("userinfo/door.sys"));
  t.writeFile("userinfo.dat", DropFileFixture("userinfo/USERINFO.DAT"));
  ConfigureDropFile(t, "userinfo.dat");
  // SecondsLeftText can come only from the door.sys beside the configured file, while the name
  // Jane Player comes from USERINFO.DAT read over it. DropFileName must still be the configured
  // file and not its sibling.
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  const DoorSession& s = t.door.session;
  EXPECT_EQ(s.Kind, DropFileKind::UserInfo);
  EXPECT_EQ(s.UserName, "Jane Player");
  EXPECT_EQ(s.SecondsLeftText, "3600");
  EXPECT_EQ(s.DropFileName, (t.dir / "userinfo.dat").string());
}

TEST(ReadDropFile, UserInfoWithoutDoorSysGoesToTheErrorTrap) {
  TestDoor t;
  t.writeFile("USERINFO.DAT", DropFileFixture("userinfo/USERINFO.DAT"));
  ConfigureDropFile(t, "USERINFO.DAT");
  // The configured file exists and is whole; the one not found is the DOOR.SYS that has to be read
  // before it. No part of USERINFO.DAT may reach the session on its own.
  EXPECT_EQ(ReadConfiguredDropFile(t).failure, ErrorCode::FileNotFound);
  EXPECT_FALSE(t.door.session.Kind);
}

// The nine kinds, as the stderr line of a name that is none of them has them.
constexpr const char* kNotADropFile =
    ": not a drop file this door knows (DOOR.SYS, DOOR32.SYS, CALLINFO.BBS, CHAIN.TXT, "
    "DORINFOx.DEF, SFDOORS.DAT, USERINFO.DAT, PCBOARD.SYS or USERS.SYS)\n";

// The screen's text stays; the stderr line says which file and why, and the
// pause is only for a sysop at the console.
TEST(ReadDropFile, AnUnknownNameShowsTheConfigurationErrorAndEnds) {
  struct Case {
    const char* name;
    bool directory;
    bool console;
    double seconds;
  };
  // The pause is 2 seconds and happens only with a console present. The last row configures a
  // directory, for which stderr gives the system's reason instead of the list of known formats.
  const Case cases[] = {
      {"EXITINFO.BBS", false, true, 2},
      {"EXITINFO.BBS", false, false, 0},
      {"node9", true, false, 0},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.door.consolePresent = c.console;
    if (c.directory) fs::create_directory(t.dir / c.name);
    ConfigureDropFile(t, c.name);
    testing::internal::CaptureStderr();
    const ReadOutcome o = ReadConfiguredDropFile(t);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.exit, 1);
    EXPECT_EQ(t.console.bells(), 1);
    t.expectRows({"", "Configuration error!  You must specify the path to one of the following:",
                  "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                  "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT or DOOR32.SYS."});
    // ConfigFile isn't set in this test, so the line has no part saying which configuration line
    // the name came from.
    EXPECT_EQ(err, Told() + (t.dir / c.name).string() +
                       (c.directory ? ": Is a directory\n" : kNotADropFile))
        << c.name;
    // The clock is a fake one that starts at 0 and moves on when the door waits, so its reading is
    // the length of the pause. The test itself doesn't take that long.
    EXPECT_NEAR(t.clock.monotonic(), c.seconds * DoorSecond, 1e-9) << c.console;
    // The caller's line isn't open yet at this point, so the text may appear on the sysop's screen
    // but not one byte may go to the caller.
    EXPECT_TRUE(t.line.takeSent().empty());
    EXPECT_FALSE(t.door.session.Kind);
  }
}

TEST(ReadDropFile, TooShortFilesShowErrorReadingAndEnd) {
  struct Case {
    const char* name;
    int fg;  // the text's colour on the sysop's screen
    bool console;
  };
  // These three formats have a minimum size. The text for DOOR.SYS is written in the current
  // colour, which the test sets to 10, while the other two switch to 12.
  const Case cases[] = {{"DOOR.SYS", 10, true},      {"CALLINFO.BBS", 12, true},
                        {"DORINFO1.DEF", 12, true},  {"DOOR.SYS", 10, false},
                        {"CALLINFO.BBS", 12, false}, {"DORINFO1.DEF", 12, false}};
  for (const auto& c : cases) {
    TestDoor t;
    t.door.consolePresent = c.console;
    t.screen.setColour(10, 0);              // DOOR.SYS's text keeps whatever colour is current
    // 8 digits, CR LF and one more CR make 11 bytes, one below the minimum of 12, so this checks
    // the exact limit.
    t.writeFile(c.name, "12345678\r\n\r");  // 11 bytes
    ConfigureDropFile(t, c.name);
    t.door.ConfigFile = "node1.cfg";
    testing::internal::CaptureStderr();
    const ReadOutcome o = ReadConfiguredDropFile(t);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.exit, 1) << c.name;
    const std::string text = "Error reading " + (t.dir / c.name).string();
    EXPECT_EQ(t.row(1), text) << c.name;
    EXPECT_EQ(t.screen.cell(1, 1).fg, c.fg) << c.name;
    EXPECT_EQ(t.console.bells(), 1) << c.name;
    EXPECT_EQ(err, Told() + (t.dir / c.name).string() +
                       " (line 1 of node1.cfg): too short: 11 bytes, needs 12\n")
        << c.name;
    // Without a console nobody reads the screen: the door ends at once.
    EXPECT_NEAR(t.clock.monotonic(), c.console ? 3 * DoorSecond : 0, 1e-9) << c.name;
    EXPECT_FALSE(t.door.session.Kind) << c.name;
  }
}

TEST(ReadDropFile, AKeyEndsTheErrorReadingWaitEarly) {
  TestDoor t;
  t.door.consolePresent = true;
  t.writeFile("DOOR.SYS", "short");
  ConfigureDropFile(t, "DOOR.SYS");
  // The key is already waiting when the read starts. The pause would last 3 seconds, so a clock
  // still below one second shows that the key ended it.
  t.console.typeText("x");
  EXPECT_EQ(ReadConfiguredDropFile(t).exit, 1);
  EXPECT_LT(t.clock.monotonic(), DoorSecond);
}

TEST(ReadDropFile, TwelveBytesPassTheSizeCheckAndThenLackLines) {
  TestDoor t;
  // The size check passes, so it is the reader that fails, because 2 lines are fewer than the 31
  // it needs. That goes to the error trap as a DoorFailure, and the screen stays empty because
  // nothing here prints "Error reading".
  t.writeFile("DOOR.SYS", "COM1:\r\n2400\r\n");  // 13 bytes, 2 lines
  ConfigureDropFile(t, "DOOR.SYS");
  EXPECT_EQ(ReadConfiguredDropFile(t).failure, ErrorCode::InputPastEnd);
  EXPECT_EQ(t.row(1), "");
}

// The trap shows only the error's text: the stderr line names the file,
// the configuration line it came from, and why.
TEST(ReadDropFile, AMissingFileOrDirectoryGoesToTheErrorTrapNamedOnStderr) {
  struct Case {
    const char* name;
    int failure;
    const char* from;  // where the stderr line says the name came from
    const char* why;
  };
  // A missing file and a missing directory give different error codes although the system's text
  // is the same. In the USERINFO.DAT row the file not found is its DOOR.SYS, so the origin says
  // "beside USERINFO.DAT". CALLINFO.BBS has 15 bytes, enough for the size check, and fails on its
  // line count.
  const Case cases[] = {
      {"DOOR.SYS", ErrorCode::FileNotFound, "line 1 of node1.cfg", "No such file or directory"},
      {"nowhere/CHAIN.TXT", ErrorCode::PathNotFound, "line 1 of node1.cfg",
       "No such file or directory"},
      {"USERINFO.DAT", ErrorCode::FileNotFound, "beside USERINFO.DAT, line 1 of node1.cfg",
       "No such file or directory"},
      // Refused where it is opened, and told there, once.
      {"sub/DOOR.SYS", ErrorCode::PathFileAccess, "", "not a regular file"},
      {"CALLINFO.BBS", ErrorCode::InputPastEnd, "line 1 of node1.cfg",
       "too short: 2 lines, needs 30"},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.writeFile("USERINFO.DAT", DropFileFixture("userinfo/USERINFO.DAT"));
    t.writeFile("CALLINFO.BBS", "JOE CALLER\r\n3\r\n");
    // Makes sub/DOOR.SYS a directory, so the name is a known one and exists but can't be read as a
    // file.
    fs::create_directories(t.dir / "sub" / "DOOR.SYS");
    ConfigureDropFile(t, c.name);
    t.door.ConfigFile = "node1.cfg";
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadConfiguredDropFile(t).failure, c.failure) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    // The file named on stderr is the one that couldn't be read, and for USERINFO.DAT that is the
    // DOOR.SYS beside it, not the configured name.
    const std::string named = std::string(c.name) == "USERINFO.DAT" ? "DOOR.SYS" : c.name;
    const std::string from = *c.from ? " (" + std::string(c.from) + ")" : "";
    EXPECT_EQ(err, Told() + (t.dir / named).string() + from + ": " + c.why + "\n") << c.name;
    EXPECT_FALSE(t.door.session.Kind) << c.name;
  }
}

TEST(ReadDropFile, MaximusNgsDoorSysOfThirtyOneLinesIsRead) {
  // The fake clock's 14:20 has to come back as the call time, since a file of 31 lines holds none.
  // The right security level shows that the file layer splits DOOR.SYS with the hash in mind.
  TestDoor t(Caller::AnsiColour, FakeClock(14, 20));
  t.writeFile("door.sys", DropFileFixture("door_sys/maximus-DOOR.SYS"));
  ConfigureDropFile(t, "door.sys");
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  EXPECT_EQ(t.door.session.UserName, "Joe Caller");
  EXPECT_EQ(t.door.session.SecurityLevel, 30);
  EXPECT_EQ(t.door.session.CallTime, "14:20");
}

TEST(ReadDropFile, AFailedReadLeavesTheSessionAsItWas) {
  TestDoor t;
  auto lines = FixtureLines("door_sys/DOOR.SYS");
  lines.resize(51);
  t.writeFile("DOOR.SYS", JoinLines(lines));
  ConfigureDropFile(t, "DOOR.SYS");
  // Set before the read to stand for what the session already held. After a failed read it must
  // still be there, and no field of the 51 lines may have been copied in.
  t.door.session.BbsName = "Test BBS";
  EXPECT_EQ(ReadConfiguredDropFile(t).failure, ErrorCode::InputPastEnd);
  EXPECT_FALSE(t.door.session.Kind);
  EXPECT_EQ(t.door.session.UserName, "");
  EXPECT_EQ(t.door.session.BbsName, "Test BBS");
}

TEST(ReadDropFile, DorinfoTakesItsNodeFromTheNameAndTheTimeFromTheClock) {
  TestDoor t(Caller::AnsiColour, FakeClock(21, 45));
  t.writeFile("dorinfo4.def", DropFileFixture("dorinfo/DORINFO1.DEF"));
  ConfigureDropFile(t, "dorinfo4.def");
  // The fixture was made for node 1 but is stored as dorinfo4.def, so node 4 can only come from
  // the name. The configured name is in lower case, so it also has to be upper-cased before the
  // digit is looked for.
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  EXPECT_EQ(t.door.session.NodeNumber, 4);
  EXPECT_EQ(t.door.session.CallTime, "21:45");
}

// At 23:04, twenty minutes into the call where the file says when it began;
// otherwise the call began with the door.
TEST(ReadDropFile, MinutesUsedCountFromTheStartOfTheCall) {
  auto chain = FixtureLines("chain/CHAIN.TXT");
  auto sfdoors = FixtureLines("sfdoors/SFDOORS.DAT");
  auto doorSys = FixtureLines("door_sys/DOOR.SYS");
  const std::string logon = "81850";  // 22:44:10
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* callTime;
    int startMinute, used;
  };
  // 81850 seconds are 22 hours, 44 minutes and 10 seconds, and 23:04 less 22:44 is 20 minutes. For
  // SFDOORS.DAT with 59 seconds the call began at minute 0, so 23 * 60 + 4 = 1384 minutes are
  // used. The shorter forms of CHAIN.TXT and DOOR.SYS and all of DORINFOx.DEF hold no start, so
  // the call begins at 23:04 with 0 minutes used.
  const Case cases[] = {
      {"CHAIN.TXT", With(chain, 24, logon), "22:44", 22 * 60 + 44, 20},
      {"CHAIN.TXT", FirstLines(chain, 21), "23:04", 23 * 60 + 4, 0},
      {"SFDOORS.DAT", With(sfdoors, 15, logon), "22:44", 22 * 60 + 44, 20},
      {"SFDOORS.DAT", With(sfdoors, 15, "59"), "0:0", 0, 23 * 60 + 4},
      {"DOOR.SYS", With(doorSys, 44, "22:44"), "22:44", 22 * 60 + 44, 20},
      {"DOOR.SYS", With(doorSys, 44, "10:44 PM"), "22:44", 22 * 60 + 44, 20},
      {"DOOR.SYS", FirstLines(doorSys, 31), "23:04", 23 * 60 + 4, 0},
      {"CALLINFO.BBS", With(FixtureLines("callinfo/CALLINFO.BBS"), 11, "10:44 PM"), "22:44",
       22 * 60 + 44, 20},
      {"DORINFO1.DEF", FixtureLines("dorinfo/DORINFO1.DEF"), "23:04", 23 * 60 + 4, 0},
  };
  for (const auto& c : cases) {
    TestDoor t(Caller::AnsiColour, FakeClock(23, 4));
    t.writeFile(c.name, JoinLines(c.lines));
    ConfigureDropFile(t, c.name);
    // The door's own start is set by hand to the same 23:04 as the fake clock, so no time has
    // passed in the door and the minutes used come from the call before it.
    t.door.session.DoorStartMinute = 23 * 60 + 4;
    ASSERT_TRUE(ReadConfiguredDropFile(t).read()) << c.name;
    // Has to follow the read, because it counts from the CallStartMinute the reader left. For
    // CHAIN.TXT the result is 20 and not the 15 minutes the file itself gives.
    UpdateTimeAccounts(t.door);
    const DoorSession& s = t.door.session;
    EXPECT_EQ(s.CallTime, c.callTime) << c.name << " " << c.lines.size();
    EXPECT_EQ(s.CallStartMinute, c.startMinute) << c.name << " " << c.lines.size();
    EXPECT_EQ(s.MinutesUsed, c.used) << c.name << " " << c.lines.size();
  }
}

// Damaged files never crash or hang the reader: each gives its error path
// or values clamped into their fields.
TEST(ReadDropFile, DamagedFilesEndCleanly) {
  const std::string nuls(200, '\0');
  const std::string hugeLine(1 << 20, 'A');
  // High bytes and control codes, with and without line ends among them.
  std::string garbage, garbageLines;
  // Gives the same bytes on every run. 7919 is odd, so any 128 steps in a row go through all the
  // values from 0x80 to 0xFF. The second string has CR LF in place of each fiftieth byte, which
  // makes 81 line ends, more than the 12 lines DORINFOx.DEF needs.
  for (int i = 0; i < 4096; ++i) {
    const char c = static_cast<char>(0x80 + (i * 7919 + 13) % 0x80);
    garbage += c;
    garbageLines += (i % 50 == 49) ? std::string("\r\n") : std::string(1, c);
  }
  garbage += "\x01\x02\x7f\x1b[2J";
  const std::string doorSys = JoinLines(FixtureLines("door_sys/DOOR.SYS"));

  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    std::optional<int> failure;
    std::optional<int> exit;
  };
  // A row with neither a failure nor an exit code expects the file to be read: binary text in
  // enough lines is still a DORINFO1.DEF. An empty DOOR.SYS ends at the size check with exit 1,
  // while CHAIN.TXT and SFDOORS.DAT have no such check and fail for want of lines. The end mark
  // row has a whole DOOR.SYS behind the mark, which mustn't be read.
  const Case cases[] = {
      {"empty DOOR.SYS", "DOOR.SYS", "", std::nullopt, 1},
      {"empty CHAIN.TXT", "CHAIN.TXT", "", ErrorCode::InputPastEnd, std::nullopt},
      {"empty SFDOORS.DAT", "SFDOORS.DAT", "", ErrorCode::InputPastEnd, std::nullopt},
      {"NUL bytes", "CALLINFO.BBS", nuls, ErrorCode::InputPastEnd, std::nullopt},
      {"binary lines", "DORINFO1.DEF", garbageLines, std::nullopt, std::nullopt},
      {"binary garbage", "CALLINFO.BBS", garbage, ErrorCode::InputPastEnd, std::nullopt},
      {"a 1 MB line", "CHAIN.TXT", hugeLine + "\r\n", ErrorCode::PathFileAccess, std::nullopt},
      {"an end mark early", "DOOR.SYS", doorSys.substr(0, 300) + "\x1a" + doorSys,
       ErrorCode::InputPastEnd, std::nullopt},
      {"truncated", "SFDOORS.DAT", DropFileFixture("sfdoors/SFDOORS.DAT").substr(0, 150),
       ErrorCode::InputPastEnd, std::nullopt},
  };
  for (const auto& c : cases) {
    TestDoor t;
    t.writeFile(c.name, c.bytes);
    ConfigureDropFile(t, c.name);
    const ReadOutcome o = ReadConfiguredDropFile(t);
    EXPECT_EQ(o.failure, c.failure) << c.what;
    EXPECT_EQ(o.exit, c.exit) << c.what;
    // Ties the session to the outcome: Kind is set exactly when the read succeeded, so a damaged
    // file can't leave a half-filled session.
    EXPECT_EQ(t.door.session.Kind.has_value(), o.read()) << c.what;
  }
}

// What is no drop file is refused at once with error 75 and told on stderr
// by its path: read, a FIFO would wait for a writer for ever, /dev/zero or
// a file of 4 GB would be read until memory ran out.
TEST(ReadDropFile, WhatIsNoDropFileIsRefusedAtOnceAndTold) {
  enum class Made { Fifo, LinkToDevZero, Directory, FourGigabytes, LongLine };
  struct Case {
    const char* what;
    const char* configured;
    const char* name;  // the file made so
    Made made;
    const char* told;
  };
  const Case cases[] = {
      {"a FIFO", "DOOR.SYS", "DOOR.SYS", Made::Fifo, "not a regular file"},
      {"a link to /dev/zero", "CHAIN.TXT", "CHAIN.TXT", Made::LinkToDevZero, "not a regular file"},
      {"a directory", "DORINFO1.DEF", "DORINFO1.DEF", Made::Directory, "not a regular file"},
      {"4 GB", "CALLINFO.BBS", "CALLINFO.BBS", Made::FourGigabytes,
       "larger than 1 MB, not a drop file"},
      {"a line of 100 KB", "SFDOORS.DAT", "SFDOORS.DAT", Made::LongLine,
       "a line longer than 8 KB, not a drop file"},
      {"DOOR32.SYS a FIFO", "DOOR32.SYS", "DOOR32.SYS", Made::Fifo, "not a regular file"},
      {"the DOOR.SYS beside USERINFO.DAT a FIFO", "USERINFO.DAT", "DOOR.SYS", Made::Fifo,
       "not a regular file"},
  };
  for (const Case& c : cases) {
    TestDoor t;
    const fs::path file = t.dir / c.name;
    // In the last row the file that can't be read is the sibling. A proper USERINFO.DAT is needed
    // so that the read gets as far as the DOOR.SYS beside it. The names are compared as strings
    // because two char pointers would compare addresses.
    if (std::string(c.configured) != c.name)
      t.writeFile(c.configured, DropFileFixture("userinfo/USERINFO.DAT"));
    switch (c.made) {
      case Made::Fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        break;
      case Made::LinkToDevZero:
        // The link itself looks harmless; it is the device behind it that must be recognised as no
        // regular file.
        fs::create_symlink("/dev/zero", file);
        break;
      case Made::Directory:
        fs::create_directory(file);
        break;
      case Made::FourGigabytes:
        // Begins as a whole CALLINFO.BBS and is then stretched, so its size is the one thing that
        // can get it refused.
        t.writeFile(c.name, DropFileFixture("callinfo/CALLINFO.BBS"));
        fs::resize_file(file, std::uintmax_t{4} << 30);  // sparse: no disk taken
        break;
      case Made::LongLine:
        // 102400 bytes without a line end stay below the 1 MB limit for the file, so the 8 KB
        // limit for a line has to refuse it. The fixture behind the long line would be readable on
        // its own.
        t.writeFile(c.name,
                    std::string(100 << 10, 'A') + "\r\n" + DropFileFixture("sfdoors/SFDOORS.DAT"));
        break;
    }
    ConfigureDropFile(t, c.configured);
    testing::internal::CaptureStderr();
    // Runs the read under a limit of 5 seconds, so a reader that waits on the FIFO or never stops
    // reading fails this one row and doesn't hang the whole test run. A read without a failure
    // returns 0, which can't be mistaken for error 75.
    const auto failure = RunInChildWithin(
        std::chrono::seconds(5), [&] { return ReadConfiguredDropFile(t).failure.value_or(0); });
    const std::string told = testing::internal::GetCapturedStderr();
    // An empty result means the time ran out, and the next line would then dereference an empty
    // optional, so the test stops here.
    ASSERT_TRUE(failure) << c.what << ": not ended at once";
    EXPECT_EQ(*failure, ErrorCode::PathFileAccess) << c.what;
    EXPECT_EQ(told, "framework_tests: " + file.string() + ": " + c.told + "\n") << c.what;
  }
}

TEST(ReadDropFile, NumbersFarOutOfRangeAreClamped) {
  TestDoor t;
  auto lines = FixtureLines("door_sys/DOOR.SYS");
  // 5000 digits stay below the 8 KB allowed for a line, so the file is accepted and it is the
  // number conversion that has to cope. The four lines are the node, the security level, the
  // minutes allowed and the call time.
  for (int n : {4, 15, 19, 44}) lines[n - 1] = std::string(5000, '9');
  lines[47] = "-" + std::string(5000, '9');
  t.writeFile("DOOR.SYS", JoinLines(lines));
  ConfigureDropFile(t, "DOOR.SYS");
  ASSERT_TRUE(ReadConfiguredDropFile(t).read());
  const DoorSession& s = t.door.session;
  EXPECT_EQ(s.NodeNumber, 32767);
  EXPECT_EQ(s.SecurityLevel, 2147483647);
  EXPECT_EQ(s.MinutesAllowed, 32767);
  // A row of nines is no valid time, so hours and minutes both come out as 99: 99 * 60 + 99 =
  // 6039. The start minute can thus be above 1439, the last minute of a day, and code that uses it
  // has to allow for that.
  EXPECT_EQ(s.CallStartMinute, 99 * 60 + 99);
  EXPECT_TRUE(std::isfinite(s.UploadK));
  EXPECT_LT(s.UploadK, 0);
}

}  // namespace
