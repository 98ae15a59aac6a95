#include "dropfile/putsys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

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

std::string TrimLeft(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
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
    const std::string old = ReadFileBytes(file);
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
    if (::fsync(fd.get()) != 0) FailWithErrno(errno);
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
  // Beyond 16 digits the value has no exact decimal form worth writing out.
  const auto format =
      std::fabs(value) < 1e16 ? std::chars_format::fixed : std::chars_format::scientific;
  char buf[512];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, format);
  std::string text(buf, result.ptr);
  if (text == "-0") return "0";
  if (text.starts_with("0.")) text.erase(0, 1);
  if (text.starts_with("-0.")) text.erase(1, 1);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

std::string DoorSysText(const DoorSession& s) {
  // A USERINFO.DAT visit hands its own speed back on the speed line.
  const std::string& speed = s.Kind == DropFileKind::UserInfo ? s.BaudRate : s.BaudText;
  return JoinLines({
      s.ComPortText,               // 1
      speed,                       // 2
      N(s.DataBits),               // 3
      N(s.NodeNumber),             // 4
      s.DteRate,                   // 5
      YesNo(s.LocalDisplay),       // 6
      YesNo(s.PrinterOn),          // 7
      YesNo(s.PageBell),           // 8
      YesNo(s.CallerAlarm),        // 9
      s.UserName,                  // 10
      s.City,                      // 11
      s.HomePhone,                 // 12
      s.DataPhone,                 // 13
      s.Password,                  // 14
      N(s.SecurityLevel),          // 15
      N(s.TimesOn),                // 16
      s.LastDateOn,                // 17
      s.SecondsLeftText,           // 18: as read; line 19 has the new time
      N(s.MinutesLeft),            // 19
      s.GraphicsText,              // 20
      N(s.ScreenLength),           // 21
      s.ExpertMode,                // 22
      s.Conferences,               // 23
      TrimLeft(s.Conference),      // 24
      s.ExpirationDate,            // 25
      N(s.UserRecord),             // 26
      s.Protocol,                  // 27
      N(s.Uploads),                // 28
      N(s.Downloads),              // 29
      RealText(s.DownloadKToday),  // 30
      RealText(s.DownloadKLimit),  // 31
      s.Birthday,                  // 32
      s.MainPath,                  // 33
      s.GenPath,                   // 34
      s.SysopName,                 // 35
      s.Alias,                     // 36
      s.EventTime,                 // 37
      YesNo(s.ErrorCorrecting),    // 38
      s.AnsiNgText,                // 39
      s.RecordLockingText,         // 40
      N(s.DefaultColour),          // 41
      N(s.TimeCredits),            // 42
      s.LastNewFilesScan,          // 43
      s.CallTime,                  // 44
      s.LastCallTime,              // 45
      N(s.MaxDailyFiles),          // 46
      N(s.FilesToday),             // 47
      RealText(s.UploadK),         // 48
      RealText(s.DownloadK),       // 49
      s.Comment,                   // 50
      N(s.DoorsOpened),            // 51
      N(s.MessagesLeft),           // 52
  });
}

std::string CallInfoText(const DoorSession& s) {
  return JoinLines({
      s.UserName,                       // 1
      CallInfoCodeOfSpeed(s.BaudRate),  // 2
      s.City,                           // 3
      N(s.SecurityLevel),               // 4
      N(s.MinutesLeft),                 // 5
      s.GraphicsText,                   // 6
      s.Password,                       // 7
      N(s.UserRecord),                  // 8
      N(s.MinutesUsed),                 // 9
      s.CallInfoLine10,                 // 10
      s.CallTimeRaw,                    // 11
      s.Conferences,                    // 12
      N(s.FilesToday),                  // 13
      RealText(s.DownloadKLimit),       // 14
      RealText(s.DownloadKToday),       // 15
      RealText(s.CallInfoLine16),       // 16
      s.HomePhone,                      // 17
      s.LastDateRaw,                    // 18
      s.ExpertMode,                     // 19
      s.Protocol,                       // 20
      s.LastNewFilesScan,               // 21
      N(s.TimesOn),                     // 22
      N(s.ScreenLength),                // 23
      s.CallInfoLine24,                 // 24
      N(s.Uploads),                     // 25
      N(s.Downloads),                   // 26
      s.CallInfoLine27,                 // 27
      s.LineTypeText,                   // 28
      s.ComPortText,                    // 29
      s.Birthday,                       // 30
      s.DteRate,                        // 31
      s.CallInfoLine32,                 // 32
      s.ConnectText,                    // 33
      s.CallInfoLine34,                 // 34
      N(s.NodeNumber),                  // 35
      s.CallInfoLine36,                 // 36
  });
}

std::string ChainTxtText(const DoorSession& s) {
  // Seconds in 32 bits: 16-bit minutes times 60 would overflow 16 bits.
  const std::int32_t secondsLeft = std::int32_t{s.MinutesLeft} * 60;
  const std::int32_t secondsUsed = std::int32_t{s.MinutesUsed} * 60;
  return JoinLines({
      SignedN(s.UserRecord),     // 1
      s.Alias,                   // 2
      s.UserName,                // 3
      s.Callsign,                // 4
      s.Age,                     // 5
      s.Sex,                     // 6
      s.Gold,                    // 7
      s.LastDateOn,              // 8
      s.ScreenWidth,             // 9
      SignedN(s.ScreenLength),   // 10
      SignedN(s.SecurityLevel),  // 11
      " 0",                      // 12
      SignedN(s.IsSysop),        // 13
      s.ColourOn ? "1" : "0",    // 14
      s.LocalMode ? "0" : "1",   // 15
      SignedN(secondsLeft),      // 16
      s.GfilesPath,              // 17
      s.DataPath,                // 18
      s.LogFileName,             // 19
      s.BaudRate,                // 20
      SignedN(s.ComPort),        // 21
      s.SystemName,              // 22
      s.ChainLine23,             // 23
      SignedN(s.LogonSeconds),   // 24
      SignedN(secondsUsed),      // 25
      SignedReal(s.UploadK),     // 26
      SignedN(s.Uploads),        // 27
      SignedReal(s.DownloadK),   // 28
      SignedN(s.Downloads),      // 29
      s.ParityText,              // 30
  });
}

std::string DorinfoText(const DoorSession& s) {
  std::vector<std::string> lines = {
      Trim(s.SystemName),                    // 1
      s.SysopFirstName,                      // 2
      s.SysopLastName,                       // 3
      s.LocalMode ? "COM0" : s.ComPortText,  // 4
      s.BaudLine,                            // 5
      s.RecordLockingText,                   // 6
      s.FirstName,                           // 7
      s.LastName,                            // 8
      s.City,                                // 9
      s.GraphicsText,                        // 10
      SignedN(s.SecurityLevel),              // 11
      SignedN(s.MinutesLeft),                // 12
  };
  if (!s.DorinfoLine13.empty()) lines.push_back(s.DorinfoLine13);  // 13
  return JoinLines(lines);
}

std::string SfDoorsText(const DoorSession& s) {
  return JoinLines({
      N(s.UserRecord),                           // 1
      s.UserName,                                // 2
      s.Password,                                // 3
      s.FirstName,                               // 4
      s.BaudRate == "LOCAL" ? "0" : s.BaudRate,  // 5
      s.ComPortText,                             // 6
      N(s.MinutesLeft),                          // 7
      N(s.SfLine8),                              // 8
      s.SfLine9,                                 // 9
      s.AnsiText,                                // 10
      N(s.SecurityLevel),                        // 11
      N(s.Uploads),                              // 12
      N(s.Downloads),                            // 13
      N(s.TimeLimit),                            // 14
      N(s.LogonSeconds),                         // 15
      N(s.SfLine16),                             // 16
      s.SfLine17,                                // 17
      s.SfLine18,                                // 18
      s.SfLine19,                                // 19
      s.SfLine20,                                // 20
      s.ErrorCorrecting ? "TRUE" : "FALSE",      // 21
      s.SfLine22,                                // 22
      s.SfLine23,                                // 23
      N(s.NodeNumber),                           // 24
      N(s.SfLine25),                             // 25
      N(s.SfLine26),                             // 26
      "0",                                       // 27
      RealText(s.DownloadKToday),                // 28
      RealText(s.UploadK),                       // 29
      RealText(s.DownloadK),                     // 30
      s.HomePhone,                               // 31
      s.City,                                    // 32
  });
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
  }
}
