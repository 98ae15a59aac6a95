// Handing the caller's state back to the BBS at exit: the drop file of the
// kind that was read, rewritten from DoorSession (pure writers: session in,
// bytes out), and for the PCBoard family the caller log.
//
// Text files are whole lines with CR LF: DOOR.SYS 52, CALLINFO.BBS always 36,
// CHAIN.TXT 30, DORINFOx.DEF 12 (13 with its optional line), SFDOORS.DAT 32:
// the lines read at start-up, with those the door owns replaced (one table
// per kind in putsys.cpp); a line the file lacked is empty.
// PCBOARD.SYS is the record read at start with the door's fields replaced,
// or after a hang-up the four flags and the sysop flag, the rest blank.
// USERS.SYS is record 1 as read with the door's fields replaced. The caller
// log gains four 64-byte records: 62 characters and CR LF each.
#pragma once

#include <string>

#include "door/door.h"
#include "door/session.h"
#include "platform/clock.h"

namespace ringmarch {

constexpr std::size_t CallerLogRecordSize = 64;

// The drop files' real form: no leading blank, no trailing zeros, no point
// for a whole value, no zero before the point (1024, .5, -2.25), and no
// exponent, however large the value.
std::string RealText(double value);

std::string DoorSysText(const DoorSession& s);  // also the USERINFO.DAT visit's DOOR.SYS
std::string CallInfoText(const DoorSession& s);
std::string ChainTxtText(const DoorSession& s);
std::string DorinfoText(const DoorSession& s);
std::string SfDoorsText(const DoorSession& s);
std::string PcBoardSysRecord(const DoorSession& s);  // 128 bytes
std::string UsersSysRecord(const DoorSession& s);    // 258 bytes
// The four caller-log records of a hang-up, 256 bytes.
std::string CallerLogRecords(const DoorSession& s, const LocalTime& now);
// CallerLogPath with the node number appended (none for node 0).
std::string CallerLogName(const DoorSession& s);

// Writes back the drop file of door.session.Kind. Text files and
// PCBOARD.SYS are replaced atomically (a failure leaves the old file whole;
// mode and any bytes past the record are kept); USERS.SYS keeps everything
// past its first record; DOOR32.SYS is left as it was. With no kind read,
// beeps and shows "Error writing " and the path on the sysop's screen, and
// writes nothing. A failure while writing throws DoorFailure for the error
// trap.
void WriteBackDropFile(Door& door);

}  // namespace ringmarch
