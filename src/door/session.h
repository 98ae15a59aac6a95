// DoorSession: everything the door knows about the caller, the connection
// and the caller's time. Filled at start-up from the configuration and one
// drop file, kept current during the visit, written back at exit.
// Integers are 16-bit unless marked 32-bit; reals are doubles; flags bools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ringmarch {

enum class DropFileKind {
  DoorSys,
  CallInfo,
  ChainTxt,
  Dorinfo,
  SfDoors,
  UserInfo,
  PcBoard,
  UsersSys,
  Door32Sys
};

inline bool IsPcBoardFamily(std::optional<DropFileKind> k) {
  return k == DropFileKind::PcBoard || k == DropFileKind::UsersSys;
}

struct DoorSession {
  std::optional<DropFileKind> Kind;  // no value until a reader ran

  // Configuration and identity.
  std::string DropFilePath;  // upper-cased and trimmed, for recognition
  std::string DropFileName;  // the path as configured, trimmed: the file opened
  std::string BbsName;
  std::string SysopFullName;
  std::string DoorTitle, DoorVersion;

  // Caller identity and account.
  std::string UserName, FirstName, LastName, Alias, City;
  std::string HomePhone, DataPhone, Password;
  std::int32_t SecurityLevel = 0;
  std::int16_t UserRecord = 0;  // 1 = the sysop's record
  std::int16_t IsSysop = 0;     // 1 = the sysop (CHAIN.TXT: any number it holds)
  std::int16_t TimesOn = 0;
  std::string LastDateOn, Birthday, ExpertMode, Protocol, Conferences, Conference;
  std::string ExpirationDate, LastNewFilesScan, Comment;
  std::int16_t Uploads = 0, Downloads = 0;
  double UploadK = 0, DownloadK = 0, DownloadKToday = 0, DownloadKLimit = 0;  // kilobytes
  std::int16_t FilesToday = 0, MaxDailyFiles = 0, DoorsOpened = 0, MessagesLeft = 0;
  std::int16_t ScreenLength = 0, DefaultColour = 0, TimeCredits = 0;
  std::string LastCallTime, EventTime, MainPath, GenPath, SysopName, SystemName;
  std::string SysopFirstName, SysopLastName;
  std::string Sex;  // CHAIN.TXT line 6; a new player's answer replaces it

  // Connection and terminal.
  std::string ComPortText;
  std::int16_t ComPort = 0;
  // DOOR32.SYS: the line the door inherited, a descriptor of its own process.
  std::int16_t CommType = 0;  // 0 local, 1 serial tty, 2 telnet socket
  std::int32_t CommHandle = -1;
  std::string BaudRate;  // "LOCAL" for a caller at the sysop's console
  std::string DteRate;
  bool LocalMode = false;
  std::int16_t NodeNumber = 0;
  bool ErrorCorrecting = false;
  bool ColourOn = false;
  bool AnsiDetected = false;  // the ANSI probe answered (SFDOORS.DAT's ANSI line also sets it)
  std::string GraphicsText;   // as read: "GR", "COLOR", "0", "Y" ...
  bool LocalDisplay = false;
  bool PrinterOn = false, PageBell = false, CallerAlarm = false;

  // Time.
  std::int16_t MinutesAllowed = 0;  // left when the door started
  std::string CallTime;             // hh:mm
  std::int16_t CallStartMinute = 0;
  std::int16_t DoorStartMinute = 0;
  std::int16_t TimeAdjust = 0;  // taken by the sysop; negative when time was given
  std::int16_t MinutesInDoor = 0, MinutesLeft = 0, MinutesUsed = 0;
  std::int16_t TimeLimit = 0;
  std::int32_t LogonSeconds = 0;
  std::string SecondsLeftText;
  std::int16_t ElapsedToday = 0;
  bool HangUpRequested = false;

  // PCBoard only.
  std::string SysopFlag;  // one character: "X", "N" or blank
  std::string NodeChat;
  double DownloadBytesAllowed = 0;  // kilobytes x 1024
  std::string CallerLogPath;        // PCBOARD.DAT line 30 as read: the node number is appended
  std::string UsersFilePath;        // PCBOARD.DAT line 29 as read: the BBS's users file
  std::int32_t DailyDownloadBytes = 0, TotalDownloadBytes = 0, TotalUploadBytes = 0;
  std::int16_t LastConference = 0, DeleteFlag = 0, MessagesRead = 0;
  // The records as read at start-up: write-back replaces only the fields
  // the door owns and carries every other byte through.
  std::string PcBoardRecord;   // PCBOARD.SYS, 128 bytes
  std::string UsersSysRecord;  // USERS.SYS record 1, 258 bytes

  // The text drop files as read, a line an entry (DOOR.SYS's trimmed), kept
  // as the records are: write-back starts from these lines and replaces only
  // those the door owns.
  std::vector<std::string> DropFileLines;  // for USERINFO.DAT, the DOOR.SYS beside it
  std::vector<std::string> UserInfoLines;  // USERINFO.DAT, which goes back untouched
};

}  // namespace ringmarch
