#include "door/status.h"

#include <array>
#include <cstdio>

#include "platform/text.h"

namespace ringmarch {

namespace {

constexpr int Black = 0, Red = 4, LightGrey = 7, Yellow = 14, Blink = 16;

// Writes along a status row left to right. Text past column 80 is cut off:
// a long name or speed from the drop file must not end the visit.
class Pen {
 public:
  Pen(Screen& screen, int row, int col) : screen_(screen), row_(row), col_(col) {}
  Pen& at(int col) {
    col_ = col;
    return *this;
  }
  Pen& colour(int fg, int bg) {
    fg_ = fg;
    bg_ = bg;
    return *this;
  }
  Pen& write(const std::string& text) {
    if (col_ <= Screen::Cols) screen_.writeAt(row_, col_, text, fg_, bg_);
    col_ += static_cast<int>(text.size());
    return *this;
  }
  int col() const { return col_; }

 private:
  Screen& screen_;
  int row_, col_;
  int fg_ = Black, bg_ = LightGrey;
};

std::string RightAligned(long value, int width) {
  std::string s = PlainNumber(value);
  return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), ' ') + s : s;
}

std::string WithThousands(long value) {
  std::string digits = PlainNumber(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits;
}

// "Times On=" and the count in the widths the row leaves for it.
std::string TimesOnText(long n) {
  if (n > 9999) {
    const std::string s = WithThousands(n);
    return s.size() < 6 ? std::string(6 - s.size(), ' ') + s : s;
  }
  if (n >= 1000) return WithThousands(n);
  if (n >= 100) return RightAligned(n, 3);
  if (n >= 10) return RightAligned(n, 2);
  return SignedNumber(n) + " ";
}

std::string NodeText(const DoorSession& s) {
  return PlainNumber(s.NodeNumber) + (s.NodeNumber < 10 ? " " : "");
}

// "(speed) name", the speed marked "E" for an error-correcting connection.
std::string SpeedAndName(const DoorSession& s) {
  return "(" + s.BaudRate + (!s.LocalMode && s.ErrorCorrecting ? "E" : "") + ") " + s.UserName;
}

void BlankRows(Screen& screen) {
  const std::string blanks(80, ' ');
  screen.writeAt(24, 1, blanks, Black, LightGrey);
  screen.writeAt(25, 1, blanks, Black, LightGrey);
}

// Back to the caller's area: rows 1..23, light grey on black, the cursor
// where the framework believes the caller's cursor is.
void RestoreCallerArea(Door& door, int row, int col) {
  door.screen.setScrollArea(1, 23);
  door.screen.setColour(LightGrey, Black);
  door.screen.moveTo(row, col);
}

// Writes `text` into a digest row from `col` up to column `last`, the way
// Pen writes along a status row.
void PutDigest(Screen::StatusRow& row, int col, const std::string& text, int fg, int bg,
               int last = Screen::Cols) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= last; ++i)
    row[col - 1 + i] = Cell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(fg & 15),
                            static_cast<std::uint8_t>(bg), fg >= Blink};
}

// The caller-data view in one row, for a sysop's terminal too short for
// rows 24 and 25: who is on and at what speed (cut short of the level),
// the security level, the help key, the minutes left, the PCBoard sysop
// flag and the clock, these last four in the columns row 25 has them in.
Screen::StatusRow CallerDataDigest(const DoorSession& s, const LocalTime& now) {
  Screen::StatusRow row;
  row.fill(Cell{' ', Black, LightGrey, false});
  PutDigest(row, 1, NodeText(s), Yellow, Red);
  PutDigest(row, 3, SpeedAndName(s), Black, LightGrey, 45);
  PutDigest(row, 47, "Sec(0)=" + PlainNumber(s.SecurityLevel), Black, LightGrey, 58);
  PutDigest(row, 60, "HOME=Help", Black, LightGrey);
  PutDigest(row, 71, RightAligned(s.MinutesLeft, 3), Black, LightGrey);
  if (IsPcBoardFamily(s.Kind)) PutDigest(row, 74, s.SysopFlag, Black + Blink, LightGrey);
  PutDigest(row, 75, ShortTimeText(now), Black, LightGrey);
  return row;
}

// The legend does not fit one row: a short terminal shows both of its
// rows, over the caller's last row while it is up.
void LeaveLegendDigest(Screen& scr) {
  std::array<Screen::StatusRow, 2> rows;
  for (int r = 0; r < 2; ++r)
    for (int c = 1; c <= Screen::Cols; ++c) rows[r][c - 1] = scr.cell(24 + r, c);
  scr.setStatusDigest(rows);
}

void DrawCallerData(Door& door) {
  Screen& scr = door.screen;
  DoorSession& s = door.session;
  scr.setScrollArea(1, 25);
  if (door.StatusLegend) {
    door.StatusLegend = false;
    BlankRows(scr);
  }
  Pen row24(scr, 24, 1);
  row24.colour(Yellow, Red).write(NodeText(s)).colour(Black, LightGrey);
  row24.write(SpeedAndName(s));
  const std::string title = s.DoorTitle + s.DoorVersion;
  int col = (79 - static_cast<int>(title.size())) / 2;
  if (col < row24.col()) col = row24.col() + 2;
  row24.at(col).write(title);
  row24.at(71).write(RightAligned(s.MinutesUsed, 3));
  if (IsPcBoardFamily(s.Kind))
    row24.at(74).colour(Black + Blink, LightGrey).write(s.SysopFlag).colour(Black, LightGrey);
  row24.at(75).write(s.CallTime);

  Pen row25(scr, 25, 1);
  row25.write(s.AnsiDetected ? "G" : "A");
  row25.at(3).write("(" + s.LastDateOn + ")  ");
  // The number in "Sec(...)" has no source; the row keeps its place.
  row25.at(15).write("Sec(0)=" + PlainNumber(s.SecurityLevel));
  row25.at(27).write("Times On=" + TimesOnText(s.TimesOn));
  row25.write("  Up:Dn=" + PlainNumber(s.Uploads) + ":" + PlainNumber(s.Downloads));
  row25.at(60).write("HOME=Help");
  row25.at(71).write(RightAligned(s.MinutesLeft, 3));
  const LocalTime now = door.clock.now();
  row25.at(75).write(ShortTimeText(now));
  const Screen::StatusRow digest = CallerDataDigest(s, now);
  scr.setStatusDigest({&digest, 1});
}

// The sysop-key legend, whose first row differs for the PCBoard family.
void DrawLegend(Door& door) {
  Screen& scr = door.screen;
  const DoorSession& s = door.session;
  const std::string up(1, 24), down(1, 25), right(1, 26), left(1, 27);
  scr.setScrollArea(1, 25);
  BlankRows(scr);
  Pen row24(scr, 24, 1);
  row24.colour(Yellow, Red).write(NodeText(s)).colour(Black, LightGrey);
  if (IsPcBoardFamily(s.Kind))
    row24.write("ALT-N = NEXT   ALT-X = DOS    " + up + " = Time+   " + down + " = Time-   " +
                right + " = Level+   " + left + " = Level-");
  else
    row24.write(" " + up + " = Add Time     " + down + " = Subtract Time     " + right +
                " = Add Level     " + left + " = Subtract Level ");
  Pen row25(scr, 25, 1);
  row25.write("  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  row25.at(12).write(s.PrinterOn ? "Y" : "N");
  row25.at(24).write(s.PageBell ? "Y" : "N");
  row25.at(47).write(s.CallerAlarm ? "Y" : "N");
  LeaveLegendDigest(scr);
}

}  // namespace

void UpdateTimeAccounts(Door& door) {
  DoorSession& s = door.session;
  int now = MinuteOfDay(door.clock.now());
  if (now < s.DoorStartMinute) now += 1440;
  s.MinutesInDoor = static_cast<std::int16_t>(now - s.DoorStartMinute);
  int used = now - s.CallStartMinute;
  if (used < 0) used += 1440;
  s.MinutesUsed = ClampToInt16(used);
  const int left = s.MinutesAllowed - s.TimeAdjust - s.MinutesInDoor;
  s.MinutesLeft = ClampToInt16(left < 1 ? 0 : left);
}

void UpdateStatus(Door& door) {
  UpdateTimeAccounts(door);
  if (door.session.LocalDisplay) DrawCallerData(door);
  RestoreCallerArea(door, door.CursorRow, door.CursorCol);
}

void ToggleStatusLegend(Door& door) {
  if (!door.StatusLegend) {
    door.StatusLegend = true;
    if (!door.session.LocalDisplay) return;
    const int row = door.CursorRow, col = door.CursorCol;
    DrawLegend(door);
    door.CursorRow = row > 23 ? 23 : row;
    door.CursorCol = col;
    RestoreCallerArea(door, door.CursorRow, door.CursorCol);
    door.screen.setCursorVisible(true);
    return;
  }
  door.StatusLegend = false;
  if (!door.session.LocalDisplay) return;
  door.screen.setScrollArea(1, 25);
  BlankRows(door.screen);
  RestoreCallerArea(door, door.CursorRow, door.CursorCol);
  UpdateStatus(door);
}

}  // namespace ringmarch
