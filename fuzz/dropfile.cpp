// The drop-file readers of every kind and their write-back. A failed read
// leaves the session as it was. The text kinds go through the file layer:
// the file is read, changed by a visit (time, level, the sysop's switches),
// written back and read again; the lines the door does not own come back as
// they were read, the visit's values read back as written, and the file
// written again after the same visit is the same (but for a date line the
// reader takes apart). PCBOARD.SYS and USERS.SYS go through their parsers
// and writers, and through the file layer beside a PCBOARD.DAT and users
// file: every byte outside the written fields is kept, the bytes past the
// record too, and a hang-up logs four caller-log records.
//
// Input: one byte choosing the kind, then the file (USERINFO.DAT: the
// DOOR.SYS beside it, a NUL, then USERINFO.DAT; the PCBoard files: see
// PcBoardFiles).
#include <algorithm>
#include <set>

#include "drop_files.h"
#include "dropfile/getsys.h"
#include "dropfile/pcboard.h"
#include "dropfile/putsys.h"
#include "fuzz_support.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

struct TextKind {
  const char* name;
  std::size_t lines;                          // written back; DORINFOx.DEF may have 13
  std::vector<std::size_t> kept;              // lines that go back as they were read
  bool trimmed = false;                       // the reader trims every line
  std::vector<std::size_t> reformatted = {};  // lines the reader takes apart
};

const TextKind kTextKinds[] = {
    {"DOOR.SYS", 52, {2, 39, 40}, true, {17}},
    {"CALLINFO.BBS", 36, {10, 11, 18, 24, 27, 28, 32, 33, 34, 36}},
    {"CHAIN.TXT", 30, {4, 5, 7, 9, 17, 18, 19, 23, 30}},
    {"DORINFO3.DEF", 12, {5, 6, 13}},
    {"SFDOORS.DAT", 32, {9, 10, 17, 18, 19, 20, 22, 23}},
    {"USERINFO.DAT", 52, {40}, true, {17}},  // the DOOR.SYS beside it is written back
    {"DOOR32.SYS", 0, {}},                   // read only
};

// What a visit changes before the write-back, drawn from the input.
struct Visit {
  std::int16_t minutesLeft = 0;
  std::int32_t security = 0;
  bool display = false, printer = false, bell = false, alarm = false;
};

Visit VisitOf(std::string_view input) {
  std::uint64_t h = 14695981039346656037u;
  for (const char c : input) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
  Visit v;
  v.minutesLeft = static_cast<std::int16_t>(h & 0xFFFF);
  v.security = static_cast<std::int32_t>(h >> 32);
  v.display = h & 0x10000;
  v.printer = h & 0x20000;
  v.bell = h & 0x40000;
  v.alarm = h & 0x80000;
  return v;
}

void Apply(const Visit& v, DoorSession& s) {
  s.MinutesLeft = v.minutesLeft;
  s.SecurityLevel = v.security;
  s.LocalDisplay = v.display;
  s.PrinterOn = v.printer;
  s.PageBell = v.bell;
  s.CallerAlarm = v.alarm;
}

struct Outcome {
  bool read = false;
  DoorSession session;
};

Outcome Read(const std::string& name) {
  FuzzDoor d;
  d.door.session.DropFileName = (WorkDir() / name).string();
  d.door.session.DropFilePath = ToUpper(d.door.session.DropFileName);
  try {
    ReadDropFile(d.door);
  } catch (const DoorFailure&) {
    Check(!d.door.session.Kind, "a failed read left a kind in the session");
    return {};
  } catch (const VisitEnd&) {
    Check(!d.door.session.Kind, "a failed read left a kind in the session");
    return {};
  }
  Check(d.door.session.Kind.has_value(), "a read set no kind");
  return {true, d.door.session};
}

void WriteBack(const DoorSession& s) {
  FuzzDoor d;
  d.door.session = s;
  try {
    WriteBackDropFile(d.door);
  } catch (const DoorFailure&) {
    Fail("the write-back failed");
  }
}

std::string LineOf(const std::vector<std::string>& lines, std::size_t n, bool trimmed) {
  if (n > lines.size()) return {};
  return trimmed ? Trim(lines[n - 1]) : lines[n - 1];
}

void TextFile(const TextKind& kind, std::string_view body) {
  const std::string name = kind.name;
  const bool userInfo = name == "USERINFO.DAT";
  const std::string written = userInfo ? "DOOR.SYS" : name;
  std::string original;
  if (userInfo) {
    auto parts = SplitAtNul(body, 2);
    WriteFile("DOOR.SYS", parts[0]);
    WriteFile(name, parts[1]);
    original = parts[0];
  } else {
    WriteFile(name, body);
    original = std::string(body);
  }
  const std::string userInfoBytes = userInfo ? ReadFile(name) : "";

  Outcome first = Read(name);
  if (!first.read) return;
  const Visit visit = VisitOf(body);
  Apply(visit, first.session);
  WriteBack(first.session);
  const std::string once = ReadFile(written);
  if (kind.lines == 0) {
    Check(once == original, "a read-only drop file changed");
    return;
  }
  if (userInfo) Check(ReadFile(name) == userInfoBytes, "USERINFO.DAT changed");

  // DOOR.SYS is split as its reader splits it: in its first form of 31
  // lines, line 14 is a password hash that may hold line ends itself.
  const bool doorSys = written == "DOOR.SYS";
  const auto split = [doorSys](const std::string& bytes) {
    return doorSys ? DoorSysLines(bytes) : SplitLines(bytes);
  };
  const auto before = split(original);
  const auto after = split(once);
  Check(once.size() >= 2 && once.ends_with("\r\n"), "the file does not end with CR LF");
  const std::size_t count = after.size();
  const bool firstForm = doorSys && before.size() == 31;
  Check(count == (firstForm ? 31 : kind.lines) || (name == "DORINFO3.DEF" && count == 13),
        "wrong number of lines");
  for (const std::size_t n : kind.kept) {
    if (n > count) continue;
    Check(after[n - 1] == LineOf(before, n, kind.trimmed), "a line the door does not own changed");
  }

  // What was written reads back as the same values: the values the visit
  // changed, and the file, written again after the same visit.
  Outcome second = Read(name);
  Check(second.read, "the written file does not read back");
  const DoorSession& s = second.session;
  Check(s.SecurityLevel == visit.security, "the security level does not read back");
  // (USERINFO.DAT's own time, which the BBS gave, is read over DOOR.SYS's.)
  if (!userInfo) Check(s.MinutesAllowed == visit.minutesLeft, "the minutes left do not read back");
  if (name == "DOOR.SYS" || userInfo)
    Check(s.LocalDisplay == visit.display && s.PrinterOn == visit.printer &&
              s.PageBell == visit.bell && s.CallerAlarm == visit.alarm,
          "the sysop's switches do not read back");

  // A line the reader takes apart by its character positions (a date) is
  // left out: a text that is no date comes back changed each time.
  Apply(visit, second.session);
  WriteBack(second.session);
  const auto again = split(ReadFile(written));
  Check(again.size() == count, "the written file changed its number of lines");
  for (std::size_t n = 1; n <= count; ++n)
    if (std::find(kind.reformatted.begin(), kind.reformatted.end(), n) == kind.reformatted.end())
      Check(again[n - 1] == after[n - 1], "what was written does not read back the same");
}

// The bytes of `a` and `b` outside `fields` ({offset, width}) are equal.
bool SameOutside(std::string_view a, std::string_view b,
                 std::initializer_list<std::pair<std::size_t, std::size_t>> fields) {
  std::set<std::size_t> owned;
  for (const auto& [at, width] : fields)
    for (std::size_t i = at; i < at + width; ++i) owned.insert(i);
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (!owned.count(i) && a[i] != b[i]) return false;
  return true;
}

// The same outside the fields a visit writes in PCBOARD.SYS.
bool SamePcBoardSysOutsideItsFields(std::string_view a, std::string_view b) {
  using namespace PcbSysAt;
  return SameOutside(a, b,
                     {{DisplayFlag, 8},
                      {SysopFlag, 1},
                      {Graphics, 1},
                      {NodeChat, 1},
                      {MinutesUsed, 2},
                      {DownloadK, 2},
                      {MinutesLeft, 2}});
}

void PcBoardSys(std::string_view body, bool hangUp) {
  if (body.size() < PcBoardSysSize) return;
  using namespace PcbSysAt;
  const std::string record(body.substr(0, PcBoardSysSize));
  DoorSession s;
  s.PcBoardRecord = record;
  ParsePcBoardSys(record, s, false);
  s.HangUpRequested = hangUp;
  const Visit visit = VisitOf(body);
  Apply(visit, s);
  const std::string out = PcBoardSysRecord(s);
  Check(out.size() == PcBoardSysSize, "PCBOARD.SYS is not 128 bytes");
  if (hangUp) {
    Check(std::all_of(out.begin() + SysopFlag + 1, out.end(), [](char c) { return c == ' '; }),
          "a hang-up's PCBOARD.SYS holds more than the flags");
    return;
  }
  Check(SamePcBoardSysOutsideItsFields(record, out),
        "PCBOARD.SYS lost a byte outside the written fields");
  DoorSession again;
  again.PcBoardRecord = out;
  ParsePcBoardSys(out, again, false);
  Check(again.MinutesAllowed == visit.minutesLeft, "the minutes left do not read back");
  Check(again.LocalDisplay == visit.display && again.PrinterOn == visit.printer &&
            again.PageBell == visit.bell && again.CallerAlarm == visit.alarm,
        "the sysop's switches do not read back");
  Apply(visit, again);
  Check(PcBoardSysRecord(again) == out, "PCBOARD.SYS does not read back the same");

  // Through the file: the bytes past the record stay.
  FuzzDoor d;
  d.door.session = s;
  d.door.session.Kind = DropFileKind::PcBoard;
  d.door.session.DropFileName = (WorkDir() / "PCBOARD.SYS").string();
  d.door.session.DropFilePath = ToUpper(d.door.session.DropFileName);
  WriteFile("PCBOARD.SYS", body);
  try {
    WriteBackDropFile(d.door);
  } catch (const DoorFailure&) {
    Fail("the PCBOARD.SYS write-back failed");
  }
  Check(ReadFile("PCBOARD.SYS") == out + std::string(body.substr(PcBoardSysSize)),
        "PCBOARD.SYS written back wrong");
}

void UsersSys(std::string_view body) {
  if (body.size() < UsersSysSize) return;
  using namespace UsersSysAt;
  const std::string record(body.substr(0, UsersSysSize));
  DoorSession s;
  s.UsersSysRecord = record;
  ParseUsersSys(record, s);
  s.SecurityLevel = std::clamp(VisitOf(body).security, -32768, 32767);
  const std::string out = UsersSysRecord(s);
  Check(out.size() == UsersSysSize, "USERS.SYS is not 258 bytes");
  Check(SameOutside(record, out,
                    {{HeaderByte, 1},
                     {Protocol, 1},
                     {Security, 2},
                     {PageLength, 1},
                     {Uploads, 2},
                     {Downloads, 2},
                     {DailyDownloadBytes, 4},
                     {ElapsedToday, 2},
                     {LastConference, 2},
                     {TotalDownloadBytes, 4},
                     {TotalUploadBytes, 4},
                     {DeleteFlag, 1},
                     {MessagesRead, 2},
                     {MessagesLeft, 2}}),
        "USERS.SYS lost a byte outside the written fields");
  DoorSession again;
  again.UsersSysRecord = out;
  ParseUsersSys(out, again);
  Check(again.SecurityLevel == s.SecurityLevel, "the security level does not read back");
  Check(UsersSysRecord(again) == out, "USERS.SYS does not read back the same");
}

// The PCBoard family through the file layer: PCBOARD.SYS (and USERS.SYS)
// with the BBS's PCBOARD.DAT and users file beside them, read, written back
// after the visit, with a hang-up's caller log. The records hold any byte,
// so the parts are cut by size: PCBOARD.SYS's 128 bytes, for USERS.SYS its
// 258, then the users file.
void PcBoardFiles(std::string_view body, bool usersSys, bool hangUp) {
  if (body.size() < PcBoardSysSize + (usersSys ? UsersSysSize : 0)) return;
  std::vector<std::string> parts(3);
  parts[0] = body.substr(0, PcBoardSysSize);
  body.remove_prefix(PcBoardSysSize);
  if (usersSys) {
    parts[2] = body.substr(0, UsersSysSize);
    body.remove_prefix(UsersSysSize);
  }
  parts[1] = body;
  fs::create_directory(WorkDir() / "MAIN");
  std::vector<std::string> dat(PcBoardDatLines, "");
  dat[28] = DosFormOf(WorkDir()) + "\\MAIN\\USERS";
  dat[29] = DosFormOf(WorkDir()) + "\\MAIN\\CALLER";
  WriteFile("PCBOARD.DAT", JoinLines(dat));
  WriteFile("PCBOARD.SYS", parts[0]);
  WriteFile("MAIN/USERS", parts[1]);
  const std::string name = usersSys ? "USERS.SYS" : "PCBOARD.SYS";
  if (usersSys) WriteFile(name, parts[2]);

  Outcome read = Read(name);
  if (!read.read) return;
  Apply(VisitOf(body), read.session);
  read.session.HangUpRequested = hangUp;
  WriteBack(read.session);

  Check(ReadFile("MAIN/USERS") == parts[1], "the users file changed");
  const std::string pcb = ReadFile("PCBOARD.SYS");
  Check(pcb.size() == std::max(parts[0].size(), PcBoardSysSize), "PCBOARD.SYS has a wrong size");
  Check(pcb.substr(PcBoardSysSize) == parts[0].substr(PcBoardSysSize),
        "the bytes past PCBOARD.SYS's record changed");
  if (!hangUp) {
    Check(SamePcBoardSysOutsideItsFields(parts[0], pcb),
          "PCBOARD.SYS lost a byte outside the written fields");
  }
  if (usersSys) {
    const std::string users = ReadFile(name);
    Check(users.size() == parts[2].size() &&
              users.substr(UsersSysSize) == parts[2].substr(UsersSysSize),
          "the bytes past USERS.SYS's record changed");
  }
  // A hang-up of a remote caller logs four records, on the record boundary.
  std::size_t logs = 0;
  for (const auto& entry : fs::directory_iterator(WorkDir() / "MAIN")) {
    if (entry.path().filename() == "USERS") continue;
    ++logs;
    Check(entry.file_size() == CallerLogRecordSize * 4, "a caller log of a wrong size");
  }
  Check(logs == (hangUp && !(usersSys && read.session.LocalMode) ? 1u : 0u),
        "a caller log where none belongs, or none where one does");
}

// The BBS's own files the PCBoard readers take fields from.
void PcBoardSupport(std::string_view body) {
  DoorSession s;
  if (body.size() >= UsersFileRecordSize)
    ParseUsersFileRecord(body.substr(0, UsersFileRecordSize), s, body[0] & 1);
  try {
    ParsePcBoardDat(SplitLines(body));
  } catch (const DoorFailure& f) {
    Check(f.code == 62, "PCBOARD.DAT failed with another code");
    Check(SplitLines(body).size() < PcBoardDatLines, "a long PCBOARD.DAT was refused");
  }
  DateOfYymmdd(body.substr(0, 6));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  const std::string_view input = AsText(data, size);
  const std::uint8_t choice = data[0];
  const std::string_view body = input.substr(1);
  ClearWorkDir();
  constexpr std::size_t textKinds = std::size(kTextKinds);
  const std::size_t kind = choice % (textKinds + 8);
  if (kind < textKinds)
    TextFile(kTextKinds[kind], body);
  else if (kind == textKinds)
    PcBoardSys(body, false);
  else if (kind == textKinds + 1)
    PcBoardSys(body, true);
  else if (kind == textKinds + 2)
    UsersSys(body);
  else if (kind == textKinds + 3)
    PcBoardSupport(body);
  else
    PcBoardFiles(body, kind >= textKinds + 6, kind % 2);
  return 0;
}
