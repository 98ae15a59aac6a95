// The PCBoard drop files PCBOARD.SYS and USERS.SYS, with the BBS's
// PCBOARD.DAT and users file for what they lack: pure parsers (record bytes
// in, DoorSession fields out) and ReadPcBoard / ReadUsersSys around them.
//
// Integers are little-endian; texts are blank-padded; offsets count from 0.
//
// PCBOARD.SYS (128 bytes; bytes not listed are carried through on write-back)
//    0  2 display flag "-1"/" 0"     40 12 password
//    2  2 printer flag                52  2 minute of the day of log-on
//    4  2 page-bell flag              54  2 minutes used
//    6  2 caller-alarm flag           56  5 log-on time hh:mm
//    8  1 sysop flag character        61  2 time allowed, minutes
//    9  2 error-correction flag       63  2 download allowance, kilobytes
//   11  1 graphics "Y"/"N"            65  1 conference character
//   12  1 node-chat character         84 25 full name
//   13  5 port (DTE) speed           109  2 minutes left
//   18  5 connect speed (or "Local") 111  1 node number (byte)
//   23  2 user record number         125  1 COM port digit
//   25 15 first name
//
// PCBOARD.DAT: a text of 90 lines or more; line 29 is the users file, line 30
// the caller logs' base path (DOS paths).
//
// Users file record (400 bytes, numbered from 1)
//   25 24 city                        107  1 security level (byte)
//   61 13 business / data phone       108  2 number of calls
//   74 13 home / voice phone          110  1 page length (byte)
//   87  6 last call, yymmdd           111  2 uploads
//   98  1 expert mode                 113  2 downloads
//   99  1 protocol                    123 30 comment
//  101  6 last new-files scan         183  2 minutes used today
//                                     185  6 expiration date
//
// USERS.SYS record 1 (258 bytes: 40-byte header, then the user; its texts
// may be NUL-padded)
//   39  1 header byte (1 on write-back) 150  2 uploads
//   40 26 full name                     152  2 downloads
//   66 25 city                          154  4 bytes downloaded today
//   91 13 password                      158 31 comment
//  104 14 business / data phone         220  2 minutes used today
//  118 14 home / voice phone            226  2 last conference
//  140  1 expert mode (1 = on)          228  4 total bytes downloaded
//  141  1 protocol                      232  4 total bytes uploaded
//  145  2 security level                236  1 delete flag (byte)
//  147  2 number of calls               250  2 messages read
//  149  1 page length (byte)            254  2 messages left
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/session.h"

namespace ringmarch {

constexpr std::size_t PcBoardSysSize = 128;
constexpr std::size_t UsersSysSize = 258;
constexpr std::size_t UsersFileRecordSize = 400;
constexpr std::size_t PcBoardDatLines = 90;

// Field offsets, for the readers and the write-back.
namespace PcbSysAt {
constexpr std::size_t DisplayFlag = 0, PrinterFlag = 2, PageBellFlag = 4, AlarmFlag = 6;
constexpr std::size_t SysopFlag = 8, ErrorCorrecting = 9, Graphics = 11, NodeChat = 12;
constexpr std::size_t DteSpeed = 13, ConnectSpeed = 18, UserRecord = 23, FirstName = 25;
constexpr std::size_t Password = 40, LogonMinute = 52, MinutesUsed = 54, LogonTime = 56;
constexpr std::size_t TimeAllowed = 61, DownloadK = 63, Conference = 65, FullName = 84;
constexpr std::size_t MinutesLeft = 109, Node = 111, ComPort = 125;
}  // namespace PcbSysAt

namespace UsersFileAt {
constexpr std::size_t City = 25, DataPhone = 61, HomePhone = 74, LastDate = 87, ExpertMode = 98;
constexpr std::size_t Protocol = 99, NewFilesScan = 101, Security = 107, TimesOn = 108;
constexpr std::size_t PageLength = 110, Uploads = 111, Downloads = 113, Comment = 123;
constexpr std::size_t ElapsedToday = 183, ExpirationDate = 185;
}  // namespace UsersFileAt

namespace UsersSysAt {
constexpr std::size_t HeaderByte = 39, Name = 40, City = 66, Password = 91, DataPhone = 104;
constexpr std::size_t HomePhone = 118, ExpertMode = 140, Protocol = 141, Security = 145;
constexpr std::size_t TimesOn = 147, PageLength = 149, Uploads = 150, Downloads = 152;
constexpr std::size_t DailyDownloadBytes = 154, Comment = 158, ElapsedToday = 220;
constexpr std::size_t LastConference = 226, TotalDownloadBytes = 228, TotalUploadBytes = 232;
constexpr std::size_t DeleteFlag = 236, MessagesRead = 250, MessagesLeft = 254;
}  // namespace UsersSysAt

// Sets the PCBOARD.SYS fields and `Kind`; `record` holds 128 bytes or more.
// For a USERS.SYS visit the password, minutes used and full name are not
// taken (USERS.SYS has its own).
void ParsePcBoardSys(std::string_view record, DoorSession& s, bool forUsersSys);

struct PcBoardDat {
  std::string usersFile;  // line 29, as written
  std::string callerLog;  // line 30, as written
};
// Throws DoorFailure 62 when fewer than 90 lines.
PcBoardDat ParsePcBoardDat(const std::vector<std::string>& lines);

// A yymmdd date as mm-dd-yy.
std::string DateOfYymmdd(std::string_view yymmdd);
// Sets the users-file fields; with datesOnly, just the three dates.
void ParseUsersFileRecord(std::string_view record, DoorSession& s, bool datesOnly);
// Sets the USERS.SYS fields; `record` holds 258 bytes.
void ParseUsersSys(std::string_view record, DoorSession& s);

// The readers for ReadDropFile: `path` is the drop file as configured,
// `from` where that name came from (for the stderr lines). They fill `s`
// (which ReadDropFile commits only on success); a PCBOARD.SYS under 128
// bytes shows "Error reading ..." and an empty connect speed ends the visit
// with nothing on the screen, both with VisitEnd{1}; a missing file, a short
// PCBOARD.DAT or users-file record and a user record 0 throw DoorFailure
// (53, 62, 63). Each way names the file it met on stderr.
void ReadPcBoard(Door& door, DoorSession& s, const std::string& path, const std::string& from);
void ReadUsersSys(Door& door, DoorSession& s, const std::string& path, const std::string& from);

}  // namespace ringmarch
