#include "dropfile/getsys.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "door/events.h"
#include "door/notices.h"
#include "dropfile/pcboard.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// Recognition rules, tried in this order; the first that holds decides. Only
// the tail of the name counts, so XDOOR.SYS is read as a DOOR.SYS.
struct NameRule {
  const char* name;
  bool anywhereInLast12;  // DORINFOx.DEF: the x may be any character or none
  DropFileKind kind;
};
constexpr NameRule kNameRules[] = {
    {"DOOR32.SYS", false, DropFileKind::Door32Sys},  {"PCBOARD.SYS", false, DropFileKind::PcBoard},
    {"USERS.SYS", false, DropFileKind::UsersSys},    {"DOOR.SYS", false, DropFileKind::DoorSys},
    {"CALLINFO.BBS", false, DropFileKind::CallInfo}, {"CHAIN.TXT", false, DropFileKind::ChainTxt},
    {"DORINFO", true, DropFileKind::Dorinfo},        {"SFDOORS.DAT", false, DropFileKind::SfDoors},
    {"USERINFO.DAT", false, DropFileKind::UserInfo},
};

// Port texts and the port they name.
struct PortName {
  const char* text;
  std::int16_t port;
};
constexpr PortName kDoorSysPorts[] = {
    {"COM1:", 1},
    {"COM2:", 2},
    {"COM3:", 3},
    {"COM4:", 4},
};
constexpr PortName kCallInfoPorts[] = {
    {"COM1", 1}, {"COM1:", 1}, {"COM2", 2}, {"COM2:", 2},
    {"COM3", 3}, {"COM3:", 3}, {"COM4", 4}, {"COM4:", 4},
};
constexpr PortName kDorinfoPorts[] = {
    {"COM1", 1},
    {"COM2", 2},
    {"COM3", 3},
    {"COM4", 4},
};

template <std::size_t N>
std::optional<std::int16_t> PortOf(const PortName (&table)[N], std::string_view text) {
  for (const auto& p : table)
    if (text == p.text) return p.port;
  return std::nullopt;
}

// CALLINFO.BBS speed codes.
struct SpeedCode {
  const char* code;
  const char* speed;
};
constexpr SpeedCode kCallInfoSpeeds[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

const std::string kLocal = "LOCAL";

void RequireLines(const std::vector<std::string>& lines, std::size_t count) {
  if (lines.size() < count)
    FailBecause(ErrorCode::InputPastEnd, TooShort(lines.size(), count, "line"));
}

// A line of a text as SplitLines cuts it, without its line end, found
// where it is: bytes [begin, end). No end mark is looked for.
struct LinePiece {
  std::size_t begin, end;
  std::string of(std::string_view text) const {
    return std::string(text.substr(begin, end - begin));
  }
};

std::vector<LinePiece> LinePieces(std::string_view text) {
  std::vector<LinePiece> pieces;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    pieces.push_back({begin, i});
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) pieces.push_back({begin, text.size()});
  return pieces;
}

// DOOR.SYS: 52 lines, or the first form's 31, which Maximus NG writes with
// a binary hash of the password on line 14.
constexpr std::size_t kDoorSysLines = 52;
constexpr std::size_t kDoorSysShortLines = 31;
constexpr std::size_t kPasswordLine = 14;
// Longer than any hash of a password, shorter than the lines of text that
// a cut-off DOOR.SYS has there.
constexpr std::size_t kMaxPasswordBytes = 64;

// A byte no line of text holds (a line end aside): a hash, not a password.
bool LooksBinary(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\r' && b != '\n') || b >= 0x7f;
  });
}

// The first `count` lines, or all there are: what a reader read, for the
// write-back.
std::vector<std::string> FirstLines(const std::vector<std::string>& lines, std::size_t count) {
  return {lines.begin(),
          lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()))};
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// "hh:mm" as minutes after midnight: the number of its first two characters
// times 60 plus the number of its last two.
std::int16_t MinuteOfCallTime(std::string_view t) {
  return ClampToInt16(DropFileNumber(LeftText(t, 2)) * 60 + DropFileNumber(RightText(t, 2)));
}

// The marks of a 12-hour time, and whether each is after noon.
struct HalfDayMark {
  const char* mark;
  bool pm;
};
constexpr HalfDayMark kHalfDayMarks[] = {
    {"AM", false},
    {"PM", true},
    {"A.M.", false},
    {"P.M.", true},
};

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A time of day with an AM/PM mark ("02:15 PM", "2:15pm", "12:05 AM",
// "02:15:30 PM") as the 24-hour "hh:mm"; nullopt for any other text, which
// is read as it always was.
std::optional<std::string> TwentyFourHourOf(std::string_view text) {
  std::string t = ToUpper(Trim(text));
  const HalfDayMark* found = nullptr;
  for (const auto& m : kHalfDayMarks)
    if (t.ends_with(m.mark)) found = &m;
  if (!found) return std::nullopt;
  t = Trim(t.substr(0, t.size() - std::strlen(found->mark)));
  const std::size_t colon = t.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string hours = t.substr(0, colon);
  const std::string minutes = t.substr(colon + 1, 2);
  const std::string after = t.substr(std::min(t.size(), colon + 3));
  if (hours.size() > 2 || !AllDigits(hours) || minutes.size() != 2 || !AllDigits(minutes) ||
      !(after.empty() || (after.size() == 3 && after[0] == ':' && AllDigits(after.substr(1)))))
    return std::nullopt;
  const int h = std::stoi(hours), m = std::stoi(minutes);
  if (h > 23 || m > 59) return std::nullopt;
  LocalTime at;
  // A 24-hour time with a mark all the same ("14:15 PM") means what it says.
  at.hour = h > 12 ? h : h % 12 + (found->pm ? 12 : 0);
  at.minute = m;
  return ShortTimeText(at);
}

// The call's start from a drop file's time line: a 12-hour time as its
// 24-hour "hh:mm", any other text as `asRead`.
void SetCallTime(DoorSession& s, std::string_view line, std::string asRead) {
  s.CallTime = TwentyFourHourOf(line).value_or(std::move(asRead));
  s.CallStartMinute = MinuteOfCallTime(s.CallTime);
}

// DOOR32.SYS's emulation by name, as some BBS software writes it (Maximus
// NG writes "ANSI"), in any case; a number is the emulation's number.
struct EmulationName {
  const char* name;
  bool colour;
};
constexpr EmulationName kEmulationNames[] = {
    {"ASCII", false},  // 0
    {"ANSI", true},    // 1
    {"AVATAR", true},  // 2
    {"RIP", true},     // 3
    {"MAXGFX", true},  // 4
};

// Any other word is no emulation the door knows: plain text, as ASCII.
bool EmulationHasColour(std::string_view line) {
  const std::string upper = ToUpper(line);
  for (const auto& e : kEmulationNames)
    if (upper == e.name) return e.colour;
  return DropFileNumber(line) >= 1;
}

// A count of seconds as whole minutes, rounded down.
std::int16_t MinutesOfSeconds(std::string_view text) {
  return ClampToInt16(std::floor(RoundHalfEven(DropFileNumber(text)) / 60));
}

void SetCallTimeFromClock(DoorSession& s, const LocalTime& now) {
  s.CallTime = LeftText(ShortTimeText(now), 5);
  s.CallStartMinute = MinuteOfCallTime(s.CallTime);
}

// The minute of the day a log-on time in seconds after midnight falls in.
std::int16_t MinuteOfLogonSeconds(std::int32_t seconds) {
  return ClampToInt16(std::floor(seconds / 60.0));
}

}  // namespace

double DropFileNumber(std::string_view s) {
  return DecimalOfText(s);
}

std::int16_t DropFileInt16(std::string_view s) {
  return ClampToInt16(DropFileNumber(s));
}

std::int32_t DropFileInt32(std::string_view s) {
  return ClampToInt32(DropFileNumber(s));
}

double RealOfText(std::string_view s) {
  const double v = DropFileNumber(s);
  constexpr double kMax = std::numeric_limits<double>::max();
  if (std::isnan(v)) return 0;
  return v > kMax ? kMax : (v < -kMax ? -kMax : v);
}

std::string CallInfoSpeedOfCode(std::string_view code) {
  for (const auto& c : kCallInfoSpeeds)
    if (code == c.code) return c.speed;
  return std::string(code);
}

std::string CallInfoCodeOfSpeed(std::string_view speed) {
  for (const auto& c : kCallInfoSpeeds)
    if (speed == c.speed) return c.code;
  return std::string(speed);
}

std::string ShortDateText(const LocalTime& t) {
  const std::string d = DateText(t);  // mm-dd-yyyy
  return LeftText(d, 6) + RightText(d, 2);
}

std::string KeptLine(const std::vector<std::string>& lines, std::size_t n) {
  return n >= 1 && n <= lines.size() ? lines[n - 1] : std::string();
}

std::string ConfiguredDropFile(const DoorSession& s) {
  return s.DropFileName.empty() ? s.DropFilePath : s.DropFileName;
}

std::string SiblingPath(std::string_view path, std::size_t n, std::string_view name) {
  return std::string(path.substr(0, path.size() >= n ? path.size() - n : 0)) + std::string(name);
}

std::optional<DropFileKind> RecogniseDropFile(std::string_view upperPath) {
  for (const auto& rule : kNameRules) {
    if (rule.anywhereInLast12 ? Contains(RightText(upperPath, 12), rule.name)
                              : upperPath.ends_with(rule.name))
      return rule.kind;
  }
  return std::nullopt;
}

std::vector<std::string> DoorSysLines(std::string_view bytes) {
  std::vector<std::string> lines = SplitLines(bytes);
  if (lines.size() == kDoorSysShortLines || lines.size() >= kDoorSysLines) return lines;
  // Lines 1 to 13 are text: an end mark among them ends the file as ever.
  const std::vector<LinePiece> all = LinePieces(bytes);
  if (all.size() <= kPasswordLine - 1 || bytes.find('\x1a') < all[kPasswordLine - 1].begin)
    return lines;
  const std::string_view rest = bytes.substr(all[kPasswordLine - 1].begin);
  // Where the text ends: the first end mark past the password, or the file's end.
  std::size_t lastMark = std::string_view::npos;
  for (std::size_t mark = rest.find('\x1a');; mark = rest.find('\x1a', mark + 1)) {
    const std::string_view text = rest.substr(0, mark);
    const std::vector<LinePiece> pieces = LinePieces(text);
    constexpr std::size_t kAfter = kDoorSysShortLines - kPasswordLine;  // lines 15 to 31
    if (pieces.size() > kAfter) {
      const std::size_t passwordEnd = pieces[pieces.size() - kAfter - 1].end;
      const std::string_view password = text.substr(0, passwordEnd);
      if (password.size() <= kMaxPasswordBytes && LooksBinary(password) &&
          (lastMark == std::string_view::npos || lastMark < passwordEnd)) {
        std::vector<std::string> found;
        for (std::size_t i = 0; i + 1 < kPasswordLine; ++i) found.push_back(all[i].of(bytes));
        found.emplace_back(password);
        for (std::size_t i = pieces.size() - kAfter; i < pieces.size(); ++i)
          found.push_back(pieces[i].of(text));
        return found;
      }
    }
    // A later end would need this mark inside the password, which is short.
    if (mark == std::string_view::npos || mark >= kMaxPasswordBytes) break;
    lastMark = mark;
  }
  return lines;
}

void ReadDoorSys(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now) {
  const bool shortForm = lines.size() == kDoorSysShortLines;
  if (!shortForm)
    RequireLines(lines, lines.size() < kDoorSysShortLines ? kDoorSysShortLines : kDoorSysLines);
  const std::size_t count = shortForm ? kDoorSysShortLines : kDoorSysLines;
  std::vector<std::string> t;
  for (std::size_t i = 0; i < count; ++i) t.push_back(Trim(lines[i]));
  // The short form's password is a binary hash: it goes back as it came.
  if (shortForm) t[kPasswordLine - 1] = lines[kPasswordLine - 1];
  auto line = [&t](int n) -> std::string { return Trim(t[n - 1]); };

  s.Kind = DropFileKind::DoorSys;
  s.ComPortText = line(1);
  s.BaudRate = line(2);
  if (auto port = PortOf(kDoorSysPorts, line(1))) {
    s.ComPort = *port;
  } else {
    s.ComPort = 0;
    s.BaudRate = kLocal;
  }
  s.NodeNumber = DropFileInt16(line(4));
  s.DteRate = line(5);
  s.LocalDisplay = line(6) == "Y";
  s.PrinterOn = line(7) == "Y";
  s.PageBell = line(8) == "Y";
  s.CallerAlarm = line(9) == "Y";
  s.UserName = line(10);
  s.City = line(11);
  s.HomePhone = line(12);
  s.DataPhone = line(13);
  s.Password = line(14);
  s.SecurityLevel = DropFileInt32(line(15));
  s.TimesOn = DropFileInt16(line(16));
  s.LastDateOn =
      MidText(line(17), 1, 2) + "-" + MidText(line(17), 4, 2) + "-" + RightText(line(17), 2);
  s.SecondsLeftText = line(18);
  s.MinutesAllowed = DropFileInt16(line(19));
  s.GraphicsText = line(20);
  s.ColourOn = line(20) == "GR";
  s.ScreenLength = DropFileInt16(line(21));
  s.ExpertMode = line(22);
  s.Conferences = line(23);
  s.Conference = line(24);
  s.ExpirationDate = line(25);
  s.UserRecord = DropFileInt16(line(26));
  s.IsSysop = s.UserRecord == 1 ? 1 : 0;
  s.Protocol = line(27);
  s.Uploads = DropFileInt16(line(28));
  s.Downloads = DropFileInt16(line(29));
  s.DownloadKToday = RealOfText(line(30));
  s.DownloadKLimit = RealOfText(line(31));
  if (shortForm) {
    // The fields of lines 32 to 52 keep their start values; without a call
    // time the call is taken to start with the door.
    SetCallTimeFromClock(s, now);
    s.DropFileLines = std::move(t);
    return;
  }
  s.Birthday = line(32);
  s.MainPath = line(33);
  s.GenPath = line(34);
  s.SysopName = line(35);
  s.Alias = line(36);
  s.EventTime = line(37);
  s.ErrorCorrecting = line(38) == "Y";
  s.DefaultColour = DropFileInt16(line(41));
  s.TimeCredits = DropFileInt16(line(42));
  s.LastNewFilesScan = line(43);
  SetCallTime(s, line(44), line(44));
  s.LastCallTime = line(45);
  s.MaxDailyFiles = DropFileInt16(line(46));
  s.FilesToday = DropFileInt16(line(47));
  s.UploadK = RealOfText(line(48));
  s.DownloadK = RealOfText(line(49));
  s.Comment = line(50);
  s.DoorsOpened = DropFileInt16(line(51));
  s.MessagesLeft = DropFileInt16(line(52));
  s.DropFileLines = std::move(t);
}

void ReadCallInfo(const std::vector<std::string>& lines, DoorSession& s) {
  RequireLines(lines, 30);
  auto line = [&lines](int n) -> const std::string& { return lines[n - 1]; };
  auto has = [&lines](int n) { return lines.size() >= static_cast<std::size_t>(n); };

  s.Kind = DropFileKind::CallInfo;
  s.UserName = line(1);
  s.BaudRate = CallInfoSpeedOfCode(line(2));
  s.City = line(3);
  s.SecurityLevel = DropFileInt32(line(4));
  s.MinutesAllowed = DropFileInt16(line(5));
  s.GraphicsText = line(6);
  s.ColourOn = Trim(line(6)) == "COLOR";
  s.Password = line(7);
  s.UserRecord = DropFileInt16(line(8));
  s.IsSysop = s.UserRecord == 1 ? 1 : 0;
  s.MinutesUsed = DropFileInt16(line(9));
  SetCallTime(s, line(11), Trim(LeftText(line(11), 5)));
  s.Conferences = line(12);
  s.FilesToday = DropFileInt16(line(13));
  s.DownloadKLimit = RealOfText(line(14));
  s.DownloadKToday = RealOfText(line(15));
  s.HomePhone = line(17);
  s.LastDateOn = LeftText(line(18), 8);
  for (char& c : s.LastDateOn)
    if (c == '/') c = '-';
  s.ExpertMode = line(19);
  s.Protocol = line(20);
  s.LastNewFilesScan = line(21);
  s.TimesOn = DropFileInt16(line(22));
  s.ScreenLength = DropFileInt16(line(23));
  s.Uploads = DropFileInt16(line(25));
  s.Downloads = DropFileInt16(line(26));
  if (ToUpper(Trim(line(28))) == kLocal) s.BaudRate = kLocal;
  s.ComPortText = line(29);
  if (auto port = PortOf(kCallInfoPorts, line(29))) {
    s.ComPort = *port;
  } else {
    s.ComPort = 0;
    s.BaudRate = kLocal;
  }
  s.Birthday = line(30);
  s.NodeNumber = 1;
  if (has(31)) s.DteRate = line(31);
  // Only a line after it shows the BBS wrote the connect line whole.
  if (has(33)) s.ErrorCorrecting = Contains(line(33), "MNP") && has(34);
  if (has(35)) s.NodeNumber = DropFileInt16(line(35));
  s.LocalDisplay = true;
  s.DropFileLines = FirstLines(lines, 36);
}

void ReadChainTxt(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now) {
  RequireLines(lines, 21);
  const bool longForm = lines.size() > 21;
  if (longForm) RequireLines(lines, 30);
  auto line = [&lines](int n) -> const std::string& { return lines[n - 1]; };

  s.Kind = DropFileKind::ChainTxt;
  s.UserRecord = DropFileInt16(line(1));
  s.Alias = line(2);
  s.UserName = Trim(line(3));
  if (auto blank = s.UserName.find(' '); blank != std::string::npos)
    s.FirstName = s.UserName.substr(0, blank);
  s.Sex = line(6);
  s.LastDateOn = Trim(line(8));
  s.ScreenLength = DropFileInt16(line(10));
  s.SecurityLevel = DropFileInt32(line(11));
  s.IsSysop = DropFileInt16(line(13));
  if (Contains(line(14), "1")) s.ColourOn = true;
  s.MinutesAllowed = MinutesOfSeconds(line(16));
  s.BaudRate = Contains(line(20), "KB") ? kLocal : Trim(line(20));
  s.ComPortText = line(21);
  s.ComPort = DropFileInt16(line(21));
  if (longForm) {
    s.SystemName = line(22);
    s.LogonSeconds = DropFileInt32(line(24));
    s.CallStartMinute = MinuteOfLogonSeconds(s.LogonSeconds);
    LocalTime start;
    start.hour = s.CallStartMinute / 60;
    start.minute = s.CallStartMinute % 60;
    s.CallTime = ShortTimeText(start);
    s.MinutesUsed = MinutesOfSeconds(line(25));
    s.UploadK = RealOfText(line(26));
    s.Uploads = DropFileInt16(line(27));
    s.DownloadK = RealOfText(line(28));
    s.Downloads = DropFileInt16(line(29));
  } else {
    // Without the system block the call is taken to start with the door.
    SetCallTimeFromClock(s, now);
  }
  s.LocalDisplay = true;
  s.NodeNumber = 1;
  s.DropFileLines = FirstLines(lines, 30);
}

void ReadDorinfo(const std::vector<std::string>& lines, DoorSession& s, std::string_view upperPath,
                 const LocalTime& now) {
  RequireLines(lines, 12);
  auto line = [&lines](int n) -> const std::string& { return lines[n - 1]; };

  s.Kind = DropFileKind::Dorinfo;
  s.SystemName = line(1);
  s.SysopFirstName = line(2);
  s.SysopLastName = line(3);
  s.ComPortText = line(4);
  if (auto blank = line(5).find(' '); blank != std::string::npos)
    s.BaudRate = line(5).substr(0, blank);
  if (line(4) == "COM0") {
    s.ComPort = 1;
    s.IsSysop = 1;
    s.BaudRate = kLocal;
  } else {
    s.ComPort = PortOf(kDorinfoPorts, line(4)).value_or(1);
  }
  s.FirstName = line(7);
  s.LastName = line(8);
  s.UserName = s.FirstName + " " + s.LastName;
  s.City = line(9);
  s.GraphicsText = line(10);
  s.ColourOn = TrimLeft(line(10)) != "0";
  s.SecurityLevel = DropFileInt32(line(11));
  s.MinutesAllowed = DropFileInt16(line(12));

  // DORINFO1.DEF is node 1; DORINFO.DEF has a letter there, which is node 1 too.
  const std::int16_t node = DropFileInt16(MidText(RightText(upperPath, 12), 8, 1));
  s.NodeNumber = node == 0 ? 1 : node;
  s.LocalDisplay = true;
  s.DteRate = s.BaudRate;
  SetCallTimeFromClock(s, now);
  s.TimesOn = 1;
  s.LastDateOn = "01-01-80";
  s.DropFileLines = FirstLines(lines, 13);
}

void ReadSfDoors(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now) {
  RequireLines(lines, 32);
  auto line = [&lines](int n) -> const std::string& { return lines[n - 1]; };

  s.Kind = DropFileKind::SfDoors;
  s.LocalDisplay = true;
  s.LastDateOn = ShortDateText(now);
  SetCallTimeFromClock(s, now);
  s.TimesOn = 1;

  s.UserRecord = DropFileInt16(line(1));
  s.UserName = Trim(line(2));
  s.Password = Trim(line(3));
  s.FirstName = Trim(line(4));
  s.BaudRate = DropFileNumber(line(5)) != 0 ? line(5) : kLocal;
  s.ComPortText = line(6);
  s.ComPort = DropFileInt16(line(6));
  s.MinutesAllowed = DropFileInt16(line(7));
  if (ToUpper(Trim(line(10))) == "TRUE") {
    s.AnsiDetected = true;
    s.ColourOn = true;
  }
  s.SecurityLevel = DropFileInt32(line(11));
  s.Uploads = DropFileInt16(line(12));
  s.Downloads = DropFileInt16(line(13));
  s.TimeLimit = DropFileInt16(line(14));
  s.LogonSeconds = DropFileInt32(line(15));
  {
    // Written as the BBS's clock would: 9 hours exactly is "9:0".
    const long long seconds = s.LogonSeconds;
    const long long hours = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
    const long long minutes = (seconds - hours * 3600) / 60;
    s.CallTime = std::to_string(hours) + ":" + std::to_string(minutes);
  }
  s.CallStartMinute = MinuteOfLogonSeconds(s.LogonSeconds);
  if (ToUpper(line(21)) == "TRUE") s.ErrorCorrecting = true;
  s.NodeNumber = DropFileInt16(line(24));
  s.DownloadKToday = RealOfText(line(28));
  s.UploadK = RealOfText(line(29));
  s.DownloadK = RealOfText(line(30));
  s.HomePhone = line(31);
  s.City = line(32);
  s.DropFileLines = FirstLines(lines, 32);
}

void ReadDoor32Sys(const std::vector<std::string>& lines, DoorSession& s, const LocalTime& now) {
  RequireLines(lines, 11);
  std::vector<std::string> t = FirstLines(lines, 11);
  for (std::string& l : t) l = Trim(l);
  auto line = [&t](int n) -> const std::string& { return t[n - 1]; };

  s.Kind = DropFileKind::Door32Sys;
  s.CommType = DropFileInt16(line(1));
  // Only digits name a descriptor: anything else names none.
  const std::string& handle = line(2);
  const bool digits =
      !handle.empty() && handle.size() <= 9 &&
      std::all_of(handle.begin(), handle.end(), [](char c) { return c >= '0' && c <= '9'; });
  s.CommHandle = digits ? std::stoi(handle) : -1;
  s.ComPortText = line(2);
  s.ComPort = 0;
  s.BaudRate = s.CommType == 0 || DropFileNumber(line(3)) == 0 ? kLocal : line(3);
  s.DteRate = s.BaudRate;
  s.SystemName = line(4);
  s.UserRecord = DropFileInt16(line(5));
  s.IsSysop = s.UserRecord == 1 ? 1 : 0;
  s.UserName = line(6);
  s.FirstName = s.UserName.substr(0, s.UserName.find(' '));
  s.Alias = line(7);
  s.SecurityLevel = DropFileInt32(line(8));
  s.MinutesAllowed = DropFileInt16(line(9));
  s.GraphicsText = line(10);
  s.ColourOn = EmulationHasColour(line(10));
  s.NodeNumber = DropFileInt16(line(11));
  s.LocalDisplay = true;
  s.TimesOn = 1;
  s.LastDateOn = ShortDateText(now);
  SetCallTimeFromClock(s, now);
  s.DropFileLines = std::move(t);
}

void ReadUserInfo(const std::vector<std::string>& lines, DoorSession& s) {
  RequireLines(lines, 18);
  auto line = [&lines](int n) -> const std::string& { return lines[n - 1]; };

  s.Kind = DropFileKind::UserInfo;
  s.UserName = line(1);
  s.BaudRate = line(2);
  s.ErrorCorrecting = Trim(line(5)) == "Y";
  SetCallTime(s, line(6), Trim(LeftText(line(6), 5)));
  s.MinutesAllowed = DropFileInt16(line(8));
  s.Alias = line(15);
  s.UserInfoLines = FirstLines(lines, 18);
}

// ---------------------------------------------------------------------------
// The file layer.

void EndWithReadError(Door& door, const std::string& text, std::optional<int> colour, int seconds,
                      const FileTrouble& trouble) {
  Screen& screen = door.screen;
  screen.beep();
  if (colour) screen.setColour(*colour, 0);
  screen.print(text);
  screen.newLine();
  door.console.draw(screen);
  Tell(trouble);
  // The wait is for the sysop to read the screen; without a console nobody
  // would, and the BBS waits for its node.
  if (door.consolePresent) Pause(door, seconds, true);
  throw VisitEnd{1};
}

std::string Beside(const std::string& name, const std::string& from) {
  return "beside " + name + (from.empty() ? "" : ", " + from);
}

namespace {

[[noreturn]] void ConfigurationError(Door& door, const std::string& path, const std::string& from) {
  Screen& screen = door.screen;
  screen.beep();
  screen.newLine();
  for (const char* text : {
           "Configuration error!  You must specify the path to one of the following:",
           "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
           "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT or DOOR32.SYS.",
       }) {
    screen.print(text);
    screen.newLine();
  }
  door.console.draw(screen);
  const fs::path file = ResolvePath(path);
  std::error_code ec;
  Tell({file.string(), from,
        fs::is_directory(file, ec) ? std::strerror(EISDIR)
                                   : "not a drop file this door knows (DOOR.SYS, DOOR32.SYS, "
                                     "CALLINFO.BBS, CHAIN.TXT, DORINFOx.DEF, SFDOORS.DAT, "
                                     "USERINFO.DAT, PCBOARD.SYS or USERS.SYS)"});
  if (door.consolePresent) Pause(door, 2);
  throw VisitEnd{1};
}

// How a text drop file too short to hold anything is reported.
struct SizeCheck {
  bool check = false;
  std::optional<int> colour;  // nullopt: the current colour
};

// The file's bytes; `from` says where its name came from, for the stderr
// line of a file too short.
std::string ReadTextDropFileBytes(Door& door, const std::string& path, const std::string& from,
                                  SizeCheck size) {
  const fs::path file = ResolvePath(path);
  std::string bytes = ReadFileBytes(file, kDropFileBound);
  if (size.check && bytes.size() < 12)
    EndWithReadError(door, "Error reading " + file.string(), size.colour, 3,
                     {file.string(), from, TooShort(bytes.size(), 12, "byte")});
  return bytes;
}

std::vector<std::string> ReadTextDropFile(Door& door, const std::string& path,
                                          const std::string& from, SizeCheck size) {
  return SplitLines(ReadTextDropFileBytes(door, path, from, size));
}

constexpr SizeCheck kNoSizeCheck{};
constexpr SizeCheck kDoorSysCheck{true, std::nullopt};
constexpr SizeCheck kBrightRedCheck{true, 12};

}  // namespace

void ReadDropFile(Door& door) {
  // Read into a copy: a visit that fails half-way must not leave a
  // half-filled session that a later write-back would hand to the BBS.
  DoorSession s = door.session;
  const std::string path = ConfiguredDropFile(s);
  const std::string from = door.ConfigFile.empty() ? "" : "line 1 of " + door.ConfigFile.string();
  const auto kind = RecogniseDropFile(s.DropFilePath);
  if (!kind) ConfigurationError(door, path, from);

  const fs::path file = ResolvePath(path);
  auto lines = [&](SizeCheck size) { return ReadTextDropFile(door, path, from, size); };
  switch (*kind) {
    case DropFileKind::PcBoard:
      ReadPcBoard(door, s, path, from);
      break;
    case DropFileKind::UsersSys:
      ReadUsersSys(door, s, path, from);
      break;
    case DropFileKind::DoorSys:
      ReadNaming(file, from, [&] {
        ReadDoorSys(DoorSysLines(ReadTextDropFileBytes(door, path, from, kDoorSysCheck)), s,
                    door.clock.now());
      });
      break;
    case DropFileKind::CallInfo:
      ReadNaming(file, from, [&] { ReadCallInfo(lines(kBrightRedCheck), s); });
      break;
    case DropFileKind::ChainTxt:
      ReadNaming(file, from, [&] { ReadChainTxt(lines(kNoSizeCheck), s, door.clock.now()); });
      break;
    case DropFileKind::Dorinfo:
      ReadNaming(file, from,
                 [&] { ReadDorinfo(lines(kBrightRedCheck), s, s.DropFilePath, door.clock.now()); });
      break;
    case DropFileKind::SfDoors:
      ReadNaming(file, from, [&] { ReadSfDoors(lines(kNoSizeCheck), s, door.clock.now()); });
      break;
    case DropFileKind::UserInfo: {
      const std::string doorSys = SiblingPath(path, 12, "DOOR.SYS");
      const std::string beside = Beside(file.filename().string(), from);
      ReadNaming(ResolvePath(doorSys), beside, [&] {
        ReadDoorSys(DoorSysLines(ReadTextDropFileBytes(door, doorSys, beside, kDoorSysCheck)), s,
                    door.clock.now());
      });
      ReadNaming(file, from, [&] { ReadUserInfo(lines(kNoSizeCheck), s); });
      break;
    }
    case DropFileKind::Door32Sys:
      ReadNaming(file, from, [&] { ReadDoor32Sys(lines(kNoSizeCheck), s, door.clock.now()); });
      break;
  }
  door.session = std::move(s);
}

}  // namespace ringmarch
