#include "dropfile/putsys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <system_error>
#include <vector>

#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

std::string N(long v) {
  return PlainNumber(v);
}
std::string SignedN(long v) {
  return SignedNumber(v);
}
std::string YesNo(bool on) {
  return on ? "Y" : "N";
}
// CHAIN.TXT's reals carry a blank in front like its integers.
std::string SignedReal(double v) {
  return (v >= 0 ? " " : "") + RealText(v);
}

// A one-byte field: the text's first character, a blank for an empty text.
char FirstChar(std::string_view text) {
  return text.empty() ? ' ' : text[0];
}

const char* FlagText(bool on) {
  return on ? "-1" : " 0";
}

void PutByte(std::string& record, std::size_t offset, long value) {
  record[offset] = static_cast<char>(static_cast<std::uint8_t>(std::clamp(value, 0L, 255L)));
}

std::int16_t Int16Of(long value) {
  return ClampToInt16(static_cast<double>(value));
}

// The file a write goes to: found case-insensitively, and through a
// symbolic link to its target, so a linked drop file stays linked.
fs::path TargetOf(const std::string& path) {
  return WriteTarget(ResolvePath(path));
}

void ReplaceTextFile(const std::string& path, const std::string& bytes) {
  ReplaceFileAtomically(TargetOf(path), bytes);
}

// A record file: the first record replaced, every byte after it kept.
void ReplaceFirstRecord(const std::string& path, const std::string& record) {
  const fs::path file = TargetOf(path);
  std::string bytes = record;
  if (FileExists(file)) {
    const std::string old = ReadFileBytes(file, kDropRecordBound);
    if (old.size() > record.size()) bytes += old.substr(record.size());
  }
  ReplaceFileAtomically(file, bytes);
}

// Appends the caller-log records under a lock. A torn last record (a length
// that is no multiple of 64) is first padded out with blanks, so the new
// records start on a record boundary and nothing already there is lost.
void AppendCallerLog(const fs::path& file, const std::string& records) {
  // Made before it is locked: the lock never makes the file it guards.
  FileDescriptor fd = OpenFile(file, O_WRONLY | O_CREAT | O_CLOEXEC);
  {
    FileLock lock(file);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) FailWithErrno(errno);
    const auto length = static_cast<std::size_t>(st.st_size);
    const std::size_t torn = length % CallerLogRecordSize;
    std::string bytes = torn ? std::string(CallerLogRecordSize - torn, ' ') : std::string();
    bytes += records;
    if (const int err = WriteAllAt(fd.get(), bytes, static_cast<off_t>(length))) {
      // Leave the log as it was rather than with half a record; the write's
      // error is the one to report.
      [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), static_cast<off_t>(length));
      FailWithErrno(err);
    }
    if (const int err = SyncData(fd.get())) FailWithErrno(err);
  }
  if (const int err = fd.close()) FailWithErrno(err);
}

std::string CallerLogRecord(const std::string& text) {
  std::string r = text.substr(0, CallerLogRecordSize - 2);
  r.resize(CallerLogRecordSize - 2, ' ');
  return r + "\r\n";
}

void WritePcBoard(Door& door, const std::string& pcboardSys, bool callerLog) {
  const DoorSession& s = door.session;
  ReplaceFirstRecord(pcboardSys, PcBoardSysRecord(s));
  if (s.HangUpRequested && callerLog)
    AppendCallerLog(DosPathToLinux(CallerLogName(s)), CallerLogRecords(s, door.clock.now()));
}

}  // namespace

std::string RealText(double value) {
  constexpr double kMax = std::numeric_limits<double>::max();
  if (std::isnan(value)) value = 0;
  value = std::clamp(value, -kMax, kMax);
  // Plain digits however large or small: the drop files' numbers have no
  // exponent, so a value written as "1E+20" would be read back as 1.
  char buf[512];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string text(buf, result.ptr);
  if (text == "-0") return "0";
  if (text.starts_with("0.")) text.erase(0, 1);
  if (text.starts_with("-0.")) text.erase(1, 1);
  return text;
}

namespace {

// A line the door owns: its number (from 1) and the text written there.
// Every line a table does not list goes back as it was read.
struct OwnedLine {
  std::size_t line;
  std::string (*text)(const DoorSession&);
};

// What every row reads its value from.
using In = const DoorSession&;

// Line n of the drop file as read.
std::string Read(In s, std::size_t n) {
  return KeptLine(s.DropFileLines, n);
}

// `count` lines: those read, with every line of `owned` replaced.
std::vector<std::string> WithOwnedLines(std::vector<std::string> lines, std::size_t count,
                                        std::span<const OwnedLine> owned, In s) {
  lines.resize(count);
  for (const OwnedLine& o : owned)
    if (o.line <= count) lines.at(o.line - 1) = o.text(s);
  return lines;
}

// DOOR.SYS (52 lines). Kept as read: 2 speed, 39 ANSI answer, 40 record locking.
constexpr OwnedLine kDoorSysLines[] = {
    {1, [](In s) { return s.ComPortText; }},
    {3, [](In s) { return N(DropFileInt16(Read(s, 3))); }},  // data bits, the line's number
    {4, [](In s) { return N(s.NodeNumber); }},
    {5, [](In s) { return s.DteRate; }},
    {6, [](In s) { return YesNo(s.LocalDisplay); }},
    {7, [](In s) { return YesNo(s.PrinterOn); }},
    {8, [](In s) { return YesNo(s.PageBell); }},
    {9, [](In s) { return YesNo(s.CallerAlarm); }},
    {10, [](In s) { return s.UserName; }},
    {11, [](In s) { return s.City; }},
    {12, [](In s) { return s.HomePhone; }},
    {13, [](In s) { return s.DataPhone; }},
    {14, [](In s) { return s.Password; }},
    {15, [](In s) { return N(s.SecurityLevel); }},
    {16, [](In s) { return N(s.TimesOn); }},
    {17, [](In s) { return s.LastDateOn; }},
    {18, [](In s) { return s.SecondsLeftText; }},  // as read; line 19 has the new time
    {19, [](In s) { return N(s.MinutesLeft); }},
    {20, [](In s) { return s.GraphicsText; }},
    {21, [](In s) { return N(s.ScreenLength); }},
    {22, [](In s) { return s.ExpertMode; }},
    {23, [](In s) { return s.Conferences; }},
    {24, [](In s) { return TrimLeft(s.Conference); }},
    {25, [](In s) { return s.ExpirationDate; }},
    {26, [](In s) { return N(s.UserRecord); }},
    {27, [](In s) { return s.Protocol; }},
    {28, [](In s) { return N(s.Uploads); }},
    {29, [](In s) { return N(s.Downloads); }},
    {30, [](In s) { return RealText(s.DownloadKToday); }},
    {31, [](In s) { return RealText(s.DownloadKLimit); }},
    {32, [](In s) { return s.Birthday; }},
    {33, [](In s) { return s.MainPath; }},
    {34, [](In s) { return s.GenPath; }},
    {35, [](In s) { return s.SysopName; }},
    {36, [](In s) { return s.Alias; }},
    {37, [](In s) { return s.EventTime; }},
    {38, [](In s) { return YesNo(s.ErrorCorrecting); }},
    {41, [](In s) { return N(s.DefaultColour); }},
    {42, [](In s) { return N(s.TimeCredits); }},
    {43, [](In s) { return s.LastNewFilesScan; }},
    {44, [](In s) { return Read(s, 44); }},  // as the BBS wrote it, 12-hour or not
    {45, [](In s) { return s.LastCallTime; }},
    {46, [](In s) { return N(s.MaxDailyFiles); }},
    {47, [](In s) { return N(s.FilesToday); }},
    {48, [](In s) { return RealText(s.UploadK); }},
    {49, [](In s) { return RealText(s.DownloadK); }},
    {50, [](In s) { return s.Comment; }},
    {51, [](In s) { return N(s.DoorsOpened); }},
    {52, [](In s) { return N(s.MessagesLeft); }},
};

// A USERINFO.DAT visit's DOOR.SYS, over the DOOR.SYS table: its own speed,
// ANSI answer and call time.
constexpr OwnedLine kUserInfoLines[] = {
    {2, [](In s) { return s.BaudRate; }},
    {39, [](In s) { return KeptLine(s.UserInfoLines, 4); }},
    {44, [](In s) { return s.CallTime; }},
};

// CALLINFO.BBS (always 36 lines). Kept as read: 10, 11 call time, 18 last
// date, 24, 27, 28 line type, 32, 33 connect text, 34, 36.
constexpr OwnedLine kCallInfoLines[] = {
    {1, [](In s) { return s.UserName; }},
    {2, [](In s) { return CallInfoCodeOfSpeed(s.BaudRate); }},
    {3, [](In s) { return s.City; }},
    {4, [](In s) { return N(s.SecurityLevel); }},
    {5, [](In s) { return N(s.MinutesLeft); }},
    {6, [](In s) { return s.GraphicsText; }},
    {7, [](In s) { return s.Password; }},
    {8, [](In s) { return N(s.UserRecord); }},
    {9, [](In s) { return N(s.MinutesUsed); }},
    {12, [](In s) { return s.Conferences; }},
    {13, [](In s) { return N(s.FilesToday); }},
    {14, [](In s) { return RealText(s.DownloadKLimit); }},
    {15, [](In s) { return RealText(s.DownloadKToday); }},
    {16, [](In s) { return RealText(RealOfText(Read(s, 16))); }},  // the line's number
    {17, [](In s) { return s.HomePhone; }},
    {19, [](In s) { return s.ExpertMode; }},
    {20, [](In s) { return s.Protocol; }},
    {21, [](In s) { return s.LastNewFilesScan; }},
    {22, [](In s) { return N(s.TimesOn); }},
    {23, [](In s) { return N(s.ScreenLength); }},
    {25, [](In s) { return N(s.Uploads); }},
    {26, [](In s) { return N(s.Downloads); }},
    {29, [](In s) { return s.ComPortText; }},
    {30, [](In s) { return s.Birthday; }},
    {31, [](In s) { return s.DteRate; }},
    {35, [](In s) { return N(s.NodeNumber); }},
};

// CHAIN.TXT (30 lines). Kept as read: 4 callsign, 5 age, 7 gold, 9 screen
// width, 17-19 paths and log, 23, 30 parity.
constexpr OwnedLine kChainTxtLines[] = {
    {1, [](In s) { return SignedN(s.UserRecord); }},
    {2, [](In s) { return s.Alias; }},
    {3, [](In s) { return s.UserName; }},
    {6, [](In s) { return s.Sex; }},
    {8, [](In s) { return s.LastDateOn; }},
    {10, [](In s) { return SignedN(s.ScreenLength); }},
    {11, [](In s) { return SignedN(s.SecurityLevel); }},
    {12, [](In) -> std::string { return " 0"; }},
    {13, [](In s) { return SignedN(s.IsSysop); }},
    {14, [](In s) -> std::string { return s.ColourOn ? "1" : "0"; }},
    {15, [](In s) -> std::string { return s.LocalMode ? "0" : "1"; }},
    // Seconds in 32 bits: 16-bit minutes times 60 would overflow 16 bits.
    {16, [](In s) { return SignedN(std::int32_t{s.MinutesLeft} * 60); }},
    {20, [](In s) { return s.BaudRate; }},
    {21, [](In s) { return SignedN(s.ComPort); }},
    {22, [](In s) { return s.SystemName; }},
    {24, [](In s) { return SignedN(s.LogonSeconds); }},
    {25, [](In s) { return SignedN(std::int32_t{s.MinutesUsed} * 60); }},
    {26, [](In s) { return SignedReal(s.UploadK); }},
    {27, [](In s) { return SignedN(s.Uploads); }},
    {28, [](In s) { return SignedReal(s.DownloadK); }},
    {29, [](In s) { return SignedN(s.Downloads); }},
};

// DORINFOx.DEF (12 lines, and the 13th when it was read and not empty).
// Kept as read: 5 speed line, 6 record locking, 13.
constexpr OwnedLine kDorinfoLines[] = {
    {1, [](In s) { return Trim(s.SystemName); }},
    {2, [](In s) { return s.SysopFirstName; }},
    {3, [](In s) { return s.SysopLastName; }},
    {4, [](In s) { return s.LocalMode ? std::string("COM0") : s.ComPortText; }},
    {7, [](In s) { return s.FirstName; }},
    {8, [](In s) { return s.LastName; }},
    {9, [](In s) { return s.City; }},
    {10, [](In s) { return s.GraphicsText; }},
    {11, [](In s) { return SignedN(s.SecurityLevel); }},
    {12, [](In s) { return SignedN(s.MinutesLeft); }},
};

// SFDOORS.DAT (32 lines). Kept as read: 9, 10 ANSI answer, 17-20, 22, 23.
constexpr OwnedLine kSfDoorsLines[] = {
    {1, [](In s) { return N(s.UserRecord); }},
    {2, [](In s) { return s.UserName; }},
    {3, [](In s) { return s.Password; }},
    {4, [](In s) { return s.FirstName; }},
    {5, [](In s) { return s.BaudRate == "LOCAL" ? std::string("0") : s.BaudRate; }},
    {6, [](In s) { return s.ComPortText; }},
    {7, [](In s) { return N(s.MinutesLeft); }},
    {8, [](In s) { return N(DropFileInt32(Read(s, 8))); }},  // the line's number
    {11, [](In s) { return N(s.SecurityLevel); }},
    {12, [](In s) { return N(s.Uploads); }},
    {13, [](In s) { return N(s.Downloads); }},
    {14, [](In s) { return N(s.TimeLimit); }},
    {15, [](In s) { return N(s.LogonSeconds); }},
    {16, [](In s) { return N(DropFileInt32(Read(s, 16))); }},  // the line's number
    {21, [](In s) -> std::string { return s.ErrorCorrecting ? "TRUE" : "FALSE"; }},
    {24, [](In s) { return N(s.NodeNumber); }},
    {25, [](In s) { return N(DropFileInt16(Read(s, 25))); }},  // the line's number
    {26, [](In s) { return N(DropFileInt16(Read(s, 26))); }},  // the line's number
    {27, [](In) -> std::string { return "0"; }},
    {28, [](In s) { return RealText(s.DownloadKToday); }},
    {29, [](In s) { return RealText(s.UploadK); }},
    {30, [](In s) { return RealText(s.DownloadK); }},
    {31, [](In s) { return s.HomePhone; }},
    {32, [](In s) { return s.City; }},
};

}  // namespace

std::string DoorSysText(const DoorSession& s) {
  // The first form goes back with its 31 lines, its password's hash byte for
  // byte (line ends and all).
  const bool shortForm = s.DropFileLines.size() == 31;
  const std::size_t count = shortForm ? 31 : 52;
  auto lines = WithOwnedLines(s.DropFileLines, count, kDoorSysLines, s);
  if (s.Kind == DropFileKind::UserInfo) lines = WithOwnedLines(lines, count, kUserInfoLines, s);
  if (shortForm) lines.at(13) = Read(s, 14);
  return JoinLines(lines);
}

std::string CallInfoText(const DoorSession& s) {
  return JoinLines(WithOwnedLines(s.DropFileLines, 36, kCallInfoLines, s));
}

std::string ChainTxtText(const DoorSession& s) {
  return JoinLines(WithOwnedLines(s.DropFileLines, 30, kChainTxtLines, s));
}

std::string DorinfoText(const DoorSession& s) {
  const std::size_t count = Read(s, 13).empty() ? 12 : 13;
  return JoinLines(WithOwnedLines(s.DropFileLines, count, kDorinfoLines, s));
}

std::string SfDoorsText(const DoorSession& s) {
  return JoinLines(WithOwnedLines(s.DropFileLines, 32, kSfDoorsLines, s));
}

std::string PcBoardSysRecord(const DoorSession& s) {
  using namespace PcbSysAt;
  // After a hang-up the BBS gets a fresh record: the switches and the sysop
  // flag, everything else blank.
  std::string r = s.HangUpRequested ? std::string() : s.PcBoardRecord;
  r.resize(PcBoardSysSize, ' ');
  if (s.HangUpRequested) std::fill(r.begin(), r.end(), ' ');
  PutField(r, DisplayFlag, 2, FlagText(s.LocalDisplay));
  PutField(r, PrinterFlag, 2, FlagText(s.PrinterOn));
  PutField(r, PageBellFlag, 2, FlagText(s.PageBell));
  PutField(r, AlarmFlag, 2, FlagText(s.CallerAlarm));
  r[SysopFlag] = FirstChar(s.SysopFlag);
  if (s.HangUpRequested) return r;
  r[Graphics] = FirstChar(s.GraphicsText);
  r[NodeChat] = FirstChar(s.NodeChat);
  PutInt16(r, MinutesUsed, s.MinutesUsed);
  const double bytesAllowed = RoundHalfEven(s.DownloadBytesAllowed);
  PutInt16(r, DownloadK, ClampToInt16(std::trunc(bytesAllowed / 1024)));
  PutInt16(r, MinutesLeft, s.MinutesLeft);
  return r;
}

std::string UsersSysRecord(const DoorSession& s) {
  using namespace UsersSysAt;
  std::string r = s.UsersSysRecord;
  r.resize(UsersSysSize, '\0');
  r[HeaderByte] = 1;
  r[Protocol] = FirstChar(s.Protocol);
  PutInt16(r, Security, Int16Of(s.SecurityLevel));
  PutByte(r, PageLength, s.ScreenLength);
  PutInt16(r, Uploads, s.Uploads);
  PutInt16(r, Downloads, s.Downloads);
  PutInt32(r, DailyDownloadBytes, s.DailyDownloadBytes);
  // Time the sysop gave (a negative adjustment) can't make today's use negative.
  const long usedToday = long{s.ElapsedToday} + s.MinutesInDoor + s.TimeAdjust;
  PutInt16(r, ElapsedToday, Int16Of(std::max(usedToday, 0L)));
  PutInt16(r, LastConference, s.LastConference);
  PutInt32(r, TotalDownloadBytes, s.TotalDownloadBytes);
  PutInt32(r, TotalUploadBytes, s.TotalUploadBytes);
  PutByte(r, DeleteFlag, s.DeleteFlag);
  PutInt16(r, MessagesRead, s.MessagesRead);
  PutInt16(r, MessagesLeft, s.MessagesLeft);
  return r;
}

std::string CallerLogName(const DoorSession& s) {
  const std::string base = Trim(s.CallerLogPath);
  return s.NodeNumber > 0 ? base + N(s.NodeNumber) : base;
}

std::string CallerLogRecords(const DoorSession& s, const LocalTime& now) {
  return CallerLogRecord("      Logged off from (" + s.DoorTitle + ")") +
         CallerLogRecord("      Minutes Used:" + SignedN(s.MinutesUsed)) +
         CallerLogRecord(ShortDateText(now) + " (" + ShortTimeText(now) + ") (" + N(s.NodeNumber) +
                         ")" + " " + Trim(s.UserName) + " Off Normally") +
         CallerLogRecord(std::string(62, '*'));
}

void WriteBackDropFile(Door& door) {
  const DoorSession& s = door.session;
  const std::string path = ConfiguredDropFile(s);
  if (!s.Kind) {
    door.screen.beep();
    door.screen.print("Error writing " + path);
    door.screen.newLine();
    door.console.draw(door.screen);
    return;
  }
  switch (*s.Kind) {
    case DropFileKind::UsersSys:
      WritePcBoard(door, SiblingPath(path, 9, "PCBOARD.SYS"), !s.LocalMode);
      ReplaceFirstRecord(path, UsersSysRecord(s));
      break;
    case DropFileKind::PcBoard:
      WritePcBoard(door, path, true);
      break;
    case DropFileKind::CallInfo:
      ReplaceTextFile(path, CallInfoText(s));
      break;
    case DropFileKind::Dorinfo:
      ReplaceTextFile(path, DorinfoText(s));
      break;
    case DropFileKind::DoorSys:
      ReplaceTextFile(path, DoorSysText(s));
      break;
    case DropFileKind::SfDoors:
      ReplaceTextFile(path, SfDoorsText(s));
      break;
    case DropFileKind::UserInfo:
      // USERINFO.DAT itself goes back untouched.
      ReplaceTextFile(SiblingPath(path, 12, "DOOR.SYS"), DoorSysText(s));
      break;
    case DropFileKind::ChainTxt:
      ReplaceTextFile(path, ChainTxtText(s));
      break;
    case DropFileKind::Door32Sys:
      // No BBS reads DOOR32.SYS back: it stays as it was.
      break;
  }
}

}  // namespace ringmarch
