/*
 * Fills a DoorSession from fixed-offset PCBoard records, with file reading kept apart from the
 * parsers, which only see bytes or lines. Both readers take PCBOARD.SYS first, then the
 * PCBOARD.DAT beside it, then one record of the users file that PCBOARD.DAT names. The order is
 * forced: the user number parsed from PCBOARD.SYS selects that record. A USERS.SYS visit adds that
 * file last and takes just the dates from the users file. Failures leave by exception, with the
 * session partly filled.
 */
#include "dropfile/pcboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "door/notices.h"
#include "dropfile/getsys.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// Goes through an unsigned type so that a byte of 0xC8 gives 200 and not -56; an offset past the
// end gives 0.
std::uint8_t ByteAt(std::string_view record, std::size_t offset) {
  return offset < record.size() ? static_cast<std::uint8_t>(record[offset]) : 0;
}

// Only the exact text "-1" counts as on; " 0", blanks or "1 " are off.
bool FlagAt(std::string_view record, std::size_t offset) {
  return GetField(record, offset, 2) == "-1";
}

std::string TrimmedField(std::string_view record, std::size_t offset, std::size_t width) {
  return Trim(GetField(record, offset, width));
}

// USERS.SYS texts may be padded with NULs instead of blanks.
std::string NulCleanedField(std::string_view record, std::size_t offset, std::size_t width) {
  std::string text = GetField(record, offset, width);
  // NULs become blanks across the whole field and before Trim, so padding goes at both ends while
  // a NUL between two words still separates them.
  for (char& c : text)
    if (c == '\0') c = ' ';
  return Trim(text);
}

// Exactly `size` bytes at `offset` of a record file, read without holding
// the whole file; a record that is not wholly there is input past the end.
std::string ReadRecord(const fs::path& path, std::size_t offset, std::size_t size) {
  // The temporary from OpenFile lives until the whole return expression is done, so the descriptor
  // is still held during the read.
  return ReadExactlyAt(OpenFile(path, O_RDONLY | O_CLOEXEC).get(), static_cast<off_t>(offset),
                       size);
}

// PCBOARD.SYS: the first record, with its text when it is too short.
std::string ReadPcBoardSysRecord(Door& door, const fs::path& file, const std::string& from,
                                 const std::string& errorText, int waitSeconds) {
  const std::string bytes =
      ReadNaming(file, from, [&] { return ReadFileBytes(file, kDropRecordBound); });
  if (bytes.size() < PcBoardSysSize)
    EndWithReadError(door, errorText, std::nullopt, waitSeconds,
                     {file.string(), from, TooShort(bytes.size(), PcBoardSysSize, "byte")});
  // A longer file is accepted, but just its first 128 bytes are kept.
  return bytes.substr(0, PcBoardSysSize);
}

// Without a connect speed there is no caller to serve: the visit ends with
// nothing on the screen, and only the sysop's stderr is told.
[[noreturn]] void EndWithoutASpeed(const fs::path& file, const std::string& from) {
  Tell({file.string(), from, "no connect speed (offset 18 is blank)"});
  throw VisitEnd{1};
}

// PCBOARD.DAT beside the PCBOARD.SYS (`from`: where that one's name came from).
PcBoardDat ReadPcBoardDat(const std::string& pcboardSysPath, const std::string& from,
                          fs::path& datFile) {
  // Swaps the last three characters, SYS, for DAT, so the path must end in a three-letter
  // extension. The result also goes to the caller, who needs it to say which PCBOARD.DAT named the
  // users file.
  datFile = ResolvePath(SiblingPath(Trim(pcboardSysPath), 3, "DAT"));
  return ReadNaming(datFile, Beside(fs::path(Trim(pcboardSysPath)).filename().string(), from), [&] {
    return ParsePcBoardDat(ReadTextLines(datFile, ReadBound{.kind = "a PCBoard configuration"}));
  });
}

// The caller's record of the users file that line 29 of PCBOARD.DAT names;
// `pcboardSys` holds the record number.
std::string ReadUsersFileRecord(const PcBoardDat& dat, const fs::path& datFile,
                                std::int16_t userRecord, const fs::path& pcboardSys,
                                const std::string& pcboardSysFrom) {
  const std::string record = std::to_string(userRecord);
  // Checked before the offset is computed: 0 or a negative number would turn into a huge unsigned
  // offset below.
  if (userRecord < 1) {
    Tell({pcboardSys.string(), pcboardSysFrom,
          "user record " + record + " (offset 23): records count from 1"});
    throw DoorFailure{ErrorCode::BadRecordNumber};
  }
  const fs::path users = DosPathToLinux(dat.usersFile);
  return ReadNaming(users, "line 29 of " + datFile.string(), [&] {
    try {
      // Record 5 starts at 4 * 400 = byte 1600.
      return ReadRecord(users, static_cast<std::size_t>(userRecord - 1) * UsersFileRecordSize,
                        UsersFileRecordSize);
    } catch (const DoorFailure& f) {
      // Only a short file gets the reworded reason with the record number; other failures pass
      // through unchanged.
      if (f.code != ErrorCode::InputPastEnd) throw;
      FailBecause(f.code, "too short for user record " + record + " of PCBOARD.SYS");
    }
  });
}

}  // namespace

void ParsePcBoardSys(std::string_view r, DoorSession& s, bool forUsersSys) {
  using namespace PcbSysAt;
  s.Kind = forUsersSys ? DropFileKind::UsersSys : DropFileKind::PcBoard;
  // Upper-cased so that "Local" and "LOCAL" read alike. An all-blank field becomes empty, which
  // both readers take as the signal to end the visit.
  s.BaudRate = ToUpper(TrimmedField(r, ConnectSpeed, 5));
  s.DteRate = TrimmedField(r, DteSpeed, 5);
  s.LocalDisplay = FlagAt(r, DisplayFlag);
  s.PrinterOn = FlagAt(r, PrinterFlag);
  s.PageBell = FlagAt(r, PageBellFlag);
  s.CallerAlarm = FlagAt(r, AlarmFlag);
  s.SysopFlag = TrimmedField(r, SysopFlag, 1);
  s.ErrorCorrecting = FlagAt(r, ErrorCorrecting);
  // Only a capital Y turns graphics on; "y" or NUL means no.
  const bool graphics = GetField(r, Graphics, 1) == "Y";
  s.GraphicsText = graphics ? "Y" : "N";
  s.ColourOn = graphics;
  s.NodeChat = GetField(r, NodeChat, 1);
  s.UserRecord = GetInt16(r, UserRecord);
  // Decided by record number 1 alone; SysopFlag plays no part.
  s.IsSysop = s.UserRecord == 1 ? 1 : 0;
  s.FirstName = TrimmedField(r, FirstName, 15);
  // When skipped, the session keeps the value it already had.
  if (!forUsersSys) s.Password = TrimmedField(r, Password, 12);
  s.CallStartMinute = GetInt16(r, LogonMinute);
  if (!forUsersSys) s.MinutesUsed = GetInt16(r, MinutesUsed);
  s.CallTime = GetField(r, LogonTime, 5);
  s.TimeLimit = GetInt16(r, TimeAllowed);
  s.DownloadBytesAllowed = GetInt16(r, DownloadK) * 1024.0;
  s.Conference = GetField(r, Conference, 1);
  if (!forUsersSys) s.UserName = TrimmedField(r, FullName, 25);
  s.MinutesAllowed = GetInt16(r, MinutesLeft);
  s.NodeNumber = ByteAt(r, Node);
  // Stored as a digit character, unlike the binary node byte above.
  s.ComPort = DropFileInt16(GetField(r, ComPort, 1));
}

PcBoardDat ParsePcBoardDat(const std::vector<std::string>& lines) {
  if (lines.size() < PcBoardDatLines)
    FailBecause(ErrorCode::InputPastEnd, TooShort(lines.size(), PcBoardDatLines, "line"));
  return PcBoardDat{lines[28], lines[29]};
}

// MidText counts from 1: "931225" gives "12", "25" and "93", hence "12-25-93". Nothing is
// validated; missing digits leave empty parts, so "9312" gives "12--93".
std::string DateOfYymmdd(std::string_view yymmdd) {
  const std::string d = Trim(yymmdd);
  return MidText(d, 3, 2) + "-" + MidText(d, 5, 2) + "-" + MidText(d, 1, 2);
}

void ParseUsersFileRecord(std::string_view r, DoorSession& s, bool datesOnly) {
  using namespace UsersFileAt;
  s.LastDateOn = DateOfYymmdd(GetField(r, LastDate, 6));
  // This date and the expiration date stay as raw yymmdd; only the last call is rearranged.
  s.LastNewFilesScan = GetField(r, NewFilesScan, 6);
  s.ExpirationDate = GetField(r, ExpirationDate, 6);
  // Stopping here keeps city, phones, counters and the rest for USERS.SYS to supply.
  if (datesOnly) return;
  s.City = TrimmedField(r, City, 24);
  s.DataPhone = TrimmedField(r, DataPhone, 13);
  s.HomePhone = TrimmedField(r, HomePhone, 13);
  s.ExpertMode = GetField(r, ExpertMode, 1);
  s.Protocol = GetField(r, Protocol, 1);
  s.SecurityLevel = ByteAt(r, Security);
  s.TimesOn = GetInt16(r, TimesOn);
  s.ScreenLength = ByteAt(r, PageLength);
  s.Uploads = GetInt16(r, Uploads);
  s.Downloads = GetInt16(r, Downloads);
  // Left untrimmed at its full 30 characters, whereas the USERS.SYS comment is trimmed.
  s.Comment = GetField(r, Comment, 30);
  s.ElapsedToday = GetInt16(r, ElapsedToday);
}

void ParseUsersSys(std::string_view r, DoorSession& s) {
  using namespace UsersSysAt;
  s.UserName = NulCleanedField(r, Name, 26);
  s.City = NulCleanedField(r, City, 25);
  s.Password = NulCleanedField(r, Password, 13);
  s.DataPhone = TrimmedField(r, DataPhone, 14);
  s.HomePhone = TrimmedField(r, HomePhone, 14);
  // A binary 1 here, turned into the "Y" or "N" text that the session holds.
  s.ExpertMode = ByteAt(r, ExpertMode) == 1 ? "Y" : "N";
  s.Protocol = GetField(r, Protocol, 1);
  s.SecurityLevel = GetInt16(r, Security);
  s.TimesOn = GetInt16(r, TimesOn);
  s.ScreenLength = ByteAt(r, PageLength);
  s.Uploads = GetInt16(r, Uploads);
  s.Downloads = GetInt16(r, Downloads);
  s.DailyDownloadBytes = GetInt32(r, DailyDownloadBytes);
  s.Comment = NulCleanedField(r, Comment, 31);
  s.ElapsedToday = GetInt16(r, ElapsedToday);
  s.LastConference = GetInt16(r, LastConference);
  s.TotalDownloadBytes = GetInt32(r, TotalDownloadBytes);
  s.TotalUploadBytes = GetInt32(r, TotalUploadBytes);
  s.DeleteFlag = ByteAt(r, DeleteFlag);
  s.MessagesRead = GetInt16(r, MessagesRead);
  s.MessagesLeft = GetInt16(r, MessagesLeft);
}

void ReadPcBoard(Door& door, DoorSession& s, const std::string& path, const std::string& from) {
  const fs::path file = ResolvePath(path);
  s.PcBoardRecord = ReadPcBoardSysRecord(door, file, from, "Error reading " + file.string(), 2);
  ParsePcBoardSys(s.PcBoardRecord, s, false);
  // Checked before PCBOARD.DAT is looked for, so a blank speed ends the visit even if the other
  // files are missing.
  if (s.BaudRate.empty()) EndWithoutASpeed(file, from);
  fs::path datFile;
  const PcBoardDat dat = ReadPcBoardDat(path, from, datFile);
  s.CallerLogPath = dat.callerLog;
  s.UsersFilePath = dat.usersFile;
  ParseUsersFileRecord(ReadUsersFileRecord(dat, datFile, s.UserRecord, file, from), s, false);
}

void ReadUsersSys(Door& door, DoorSession& s, const std::string& path, const std::string& from) {
  // 9 is the length of "USERS.SYS", the part of the path that is replaced.
  const std::string pcboardSys = SiblingPath(Trim(path), 9, "PCBOARD.SYS");
  const fs::path pcboardFile = ResolvePath(pcboardSys);
  const std::string pcboardFrom = Beside(fs::path(Trim(path)).filename().string(), from);
  s.PcBoardRecord =
      ReadPcBoardSysRecord(door, pcboardFile, pcboardFrom, "Error reading PCBOARD.SYS", 4);
  ParsePcBoardSys(s.PcBoardRecord, s, true);
  if (s.BaudRate.empty()) EndWithoutASpeed(pcboardFile, pcboardFrom);
  fs::path datFile;
  const PcBoardDat dat = ReadPcBoardDat(pcboardSys, pcboardFrom, datFile);
  s.CallerLogPath = dat.callerLog;
  s.UsersFilePath = dat.usersFile;
  ParseUsersFileRecord(ReadUsersFileRecord(dat, datFile, s.UserRecord, pcboardFile, pcboardFrom), s,
                       true);
  const fs::path usersSys = ResolvePath(path);
  s.UsersSysRecord = ReadNaming(usersSys, from, [&] {
    try {
      return ReadRecord(usersSys, 0, UsersSysSize);
    } catch (const DoorFailure& f) {
      if (f.code != ErrorCode::InputPastEnd) throw;
      // The size serves only the message. The error_code overload keeps a failed lookup from
      // throwing in place of the real failure; the size is then told as 0.
      std::error_code ec;
      const auto size = fs::file_size(usersSys, ec);
      FailBecause(f.code, TooShort(ec ? 0 : static_cast<std::size_t>(size), UsersSysSize, "byte"));
    }
  });
  // Comes last, so the name, city and password in the session are those of USERS.SYS.
  ParseUsersSys(s.UsersSysRecord, s);
}

}  // namespace ringmarch
