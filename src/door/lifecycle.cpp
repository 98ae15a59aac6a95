#include "door/lifecycle.h"

#include <cstdio>
#include <optional>

#include "door/errors.h"
#include "door/events.h"
#include "door/notices.h"
#include "door/output.h"
#include "door/status.h"
#include "dropfile/getsys.h"
#include "dropfile/putsys.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

constexpr int ConfigLines = 4;

// The screen for a command line without a configuration file; the program
// ends after it (no line is open yet).
[[noreturn]] void NoConfiguration(Door& door) {
  Screen& scr = door.screen;
  scr.setScrollArea(1, 25);
  scr.setColour(7, 0);
  scr.clear();
  scr.beep();
  scr.writeAt(8, 20, "ERROR!", 12, 0);
  scr.writeAt(20, 20, "No Configuration file has been specified!", 12, 0);
  // Without a console the message goes to stderr, and the wait for the
  // sysop to read the screen is left out.
  if (door.consolePresent)
    Pause(door, 5, true);
  else
    SysopLine("ringmarch: ERROR! No Configuration file has been specified!");
  throw VisitEnd{1};
}

// The goodbye line: centred on what the caller sees, so the highlight
// marks of `shown` are not counted; `measured` is cut to 78 characters.
void CentredGoodbye(Door& door, std::string measured, const std::string& shown, int fg,
                    bool newline) {
  if (measured.size() > 78) measured.resize(78);
  const int blanks = HalfFreeHalfEven(static_cast<int>(measured.size()));
  PutText(door, std::string(static_cast<std::size_t>(blanks), ' ') + shown,
          Put{.fg = fg, .newline = newline});
}

// DOOR.SYS, CALLINFO.BBS and USERINFO.DAT give no first name: the caller is
// then thanked by the first word of his name. The session keeps what the BBS
// gave, so nothing written back changes.
std::string GreetingName(const DoorSession& s) {
  if (!Trim(s.FirstName).empty()) return s.FirstName;
  const std::string name = Trim(s.UserName);
  return name.substr(0, name.find(' '));
}

void AppendPendingError(Door& door) {
  if (!door.pendingError) return;
  const LocalTime now = door.clock.now();
  AppendToFile(ResolvePath(door.workDir / "HWKLIB.ERR"),
               "Hatchwork: ERROR # " + ListNumber(door.pendingError->code) + " AT LINE " +
                   ListNumber(door.pendingError->location) + " ON " + DateText(now) + " AT " +
                   TimeText(now) + "\r\n");
}

// The serial device the caller is on and what chose it, for the stderr
// lines that name it.
struct NamedDevice {
  std::string path;
  std::string from;
  bool isStderr = false;  // the caller's device is stderr too: no line goes there
  std::string unusable;   // why no device could be opened, where the door knows it
};

// The drop file a port came from, by its name.
std::string PortSource(const DoorSession& s) {
  const std::string path = s.Kind == DropFileKind::UserInfo
                               ? SiblingPath(ConfiguredDropFile(s), 12, "DOOR.SYS")
                               : ConfiguredDropFile(s);
  return fs::path(path).filename().string();
}

// nullopt where the caller is on no serial device: stdin and stdout, a
// connection, a DOOR32.SYS socket.
std::optional<NamedDevice> SerialDevice(const Door& door) {
  const DoorSession& s = door.session;
  if (!door.serialPort) return std::nullopt;
  if (s.Kind == DropFileKind::Door32Sys && door.useInheritedLine) {
    if (s.CommType != 1) return std::nullopt;
    return NamedDevice{.path = DescriptorName(s.CommHandle),
                       .from = "descriptor " + s.ComPortText + " from " + PortSource(s),
                       .isStderr = StderrIsDescriptor(s.CommHandle)};
  }
  if (!door.serialPort->empty())
    return NamedDevice{
        .path = *door.serialPort, .from = "--port", .isStderr = StderrIsDevice(*door.serialPort)};
  const std::string com = "COM" + std::to_string(s.ComPort);
  const std::string device = ComPortDevice(s.ComPort);
  if (device.empty())
    return NamedDevice{
        .path = com,
        .from = "from " + PortSource(s),
        .unusable = "no such serial port (COM1 to COM4 are /dev/ttyS0 to /dev/ttyS3)"};
  return NamedDevice{
      .path = device, .from = com + " from " + PortSource(s), .isStderr = StderrIsDevice(device)};
}

// A DOOR32.SYS descriptor that cannot be the caller's line.
FileTrouble InheritedLineTrouble(const DoorSession& s) {
  std::string why;
  if (s.CommType == 2)
    why = "not an open stream socket";
  else if (s.CommType == 1)
    why = "not an open terminal";
  else
    why = "comm type " + std::to_string(s.CommType) + " on line 1 names no line";
  return {"descriptor " + s.ComPortText, "line 2 of " + ResolvePath(ConfiguredDropFile(s)).string(),
          why};
}

}  // namespace

void ReadConfiguration(Door& door, const std::string& path) {
  door.ConfigFile = ResolvePath(fs::path(path));
  const std::vector<std::string> lines =
      ReadTextLines(door.ConfigFile, ReadBound{.kind = "a configuration file"});
  if (lines.size() < ConfigLines)
    FailBecause(ErrorCode::InputPastEnd, TooShort(lines.size(), ConfigLines, "line"));
  DoorSession& s = door.session;
  s.DropFileName = Trim(lines[0]);
  s.DropFilePath = ToUpper(s.DropFileName);
  s.BbsName = Trim(lines[1]);
  door.ConfigSysopFirstName = Trim(lines[2]);
  door.ConfigSysopLastName = Trim(lines[3]);
  s.SysopFullName = door.ConfigSysopFirstName + " " + door.ConfigSysopLastName;
}

CommandTail ParseCommandTail(const std::string& tail) {
  CommandTail result;
  std::string t = TrimRight(tail);
  const std::size_t n = t.size();
  if (n >= 2 && t[n - 2] == '/' && t[n - 1] >= '0' && t[n - 1] <= '9' &&
      (n == 2 || t[n - 3] == ' ')) {
    result.irq = t[n - 1] - '0';
    t.resize(n - 2);
  }
  result.configPath = Trim(t);
  return result;
}

void DoorInit(Door& door, const std::string& commandTail) {
  DoorSession& s = door.session;
  s.TimeAdjust = 0;
  const LocalTime now = door.clock.now();
  s.DoorStartMinute = static_cast<std::int16_t>(MinuteOfDay(now));
  door.LastKeyTime = now.secondsSinceMidnight;

  const CommandTail cmd = ParseCommandTail(commandTail);
  door.IrqOverride = cmd.irq;
  if (cmd.configPath.empty()) NoConfiguration(door);

  try {
    ReadConfiguration(door, cmd.configPath);
  } catch (const DoorFailure& f) {
    TellFailureOf(door.ConfigFile, "");
    HandleRunTimeError(door, f.code);
  }
  try {
    ReadDropFile(door);
  } catch (const DoorFailure& f) {
    ReportFatalError(door, f.code);
  }
  s.LocalMode = s.BaudRate == "LOCAL";
  // A local caller plays at the sysop's terminal: without one nobody could
  // type, and the visit would only wait for its time to run out.
  if (s.LocalMode && door.terminalMissing) {
    SysopLine(
        "ringmarch: a local visit needs the sysop's terminal on standard input and output, "
        "and there is none");
    throw VisitEnd{1};
  }
  // Temporary files a killed door left beside the files it rewrites.
  const fs::path dropFile = WriteTarget(ResolvePath(ConfiguredDropFile(s)));
  for (const fs::path& dir : {door.workDir, dropFile.parent_path()}) RemoveStaleTemporaryFiles(dir);

  ArmKeys(door);
  ArmTimer(door);
  door.lockWait.hook.emplace([&door] { WaitForLock(door); });
  if (!s.LocalMode) {
    door.lineSettings = LineSettings{.port = s.ComPort,
                                     .irq = door.IrqOverride,
                                     .dataBits = 8,
                                     .parity = 'N',
                                     .speed = 0,
                                     .ctsFlow = true};
    try {
      if (s.Kind == DropFileKind::Door32Sys && door.useInheritedLine) {
        try {
          door.useInheritedLine(s.CommType, s.CommHandle);
        } catch (const DoorFailure&) {
          Tell(InheritedLineTrouble(s));
          throw;
        }
      }
      const std::optional<NamedDevice> device = SerialDevice(door);
      try {
        door.line.open(door.lineSettings);
      } catch (const DoorFailure&) {
        if (device && !device->isStderr) {
          if (device->unusable.empty())
            TellFailureOf(device->path, device->from);
          else
            Tell({device->path, device->from, device->unusable});
        }
        throw;
      }
      // The BBS may not be using the port its drop file names (a telnet BBS
      // whose drop file says COM1): the sysop learns which device the
      // caller is on. Not on that device itself, which is the caller's.
      if (device && !device->isStderr)
        TellSysop("caller on " + device->path + " (" + device->from + ")");
    } catch (const DoorFailure& f) {
      HandleRunTimeError(door, f.code);
    }
    ArmCarrier(door, true);
  }
  ClearScreen(door);
}

void DoorExit(Door& door, ExitMode how) {
  // Entered once: a handler that reaches it again during the goodbye only
  // ends the visit.
  if (door.events.exiting) throw VisitEnd{0};
  DisarmAll(door);
  DoorSession& s = door.session;

  if (how == ExitMode::ThankYou) {
    NewLine(door, 2);
    CentredGoodbye(door, "Thank YOU FOR USING " + s.DoorTitle,
                   "Thank you for using ^" + s.DoorTitle + "^", 14, true);
    NewLine(door, 1);
    CentredGoodbye(door, "PLEASE WAIT WHILE " + s.BbsName + " RELOADS.",
                   "Please wait while |" + s.BbsName + "| reloads.", 11, false);
    PutText(door, " ", Put{.fg = 15, .newline = true});
    NewLine(door, 2);
  }
  if (how == ExitMode::Goodbye) s.HangUpRequested = true;

  // With the display off nothing may have computed the time accounts yet:
  // the caller's time left must be right in what goes back to the BBS.
  UpdateTimeAccounts(door);
  try {
    WriteBackDropFile(door);
  } catch (const DoorFailure& f) {
    ReportFatalError(door, f);
  }

  if (s.HangUpRequested) {
    NewLine(door, 1);
    PutText(door, "Minutes Used:" + SignedNumber(s.MinutesUsed), Put{.fg = 11, .newline = true});
    NewLine(door, 1);
    PutText(door, "Thanks for calling, " + GreetingName(s) + "!", Put{.fg = 10, .newline = true});
    if (!s.LocalMode && door.line.hasModem()) {
      Pause(door, 2);
      door.line.setDtr(false);
      Pause(door, 2);
      door.line.setDtr(true);
      Pause(door, 2);
      door.line.send("ATH1" + CrLf);
      Pause(door, 2);
    } else if (!s.LocalMode) {
      // No modem to wait for: closing the connection is the hang-up, and
      // the node is free at once.
      door.line.setDtr(false);
    }
  }
  try {
    AppendPendingError(door);
  } catch (const DoorFailure&) {
    // The visit is over either way; the BBS already has its drop file.
  }
  if (!s.LocalMode) door.line.close();
  door.console.draw(door.screen);
  throw VisitEnd{0};
}

}  // namespace ringmarch
