/*
 * Drives the status functions against a fake clock and a filled session, then reads back what they
 * left: the minutes in the session, the text and colours of rows 24 and 25, and the digest for a
 * short terminal. Clock and start minutes become time accounts, and the accounts and session
 * fields become rows and digest. Expected text is laid out by column, so moving a field in the
 * drawing code means moving it here too. Screen rows and columns count from 1, while substr
 * offsets count from 0.
 */
#include "door/status.h"

#include <gtest/gtest.h>

#include "door_fixture.h"

using namespace ringmarch;

namespace {

// The start minutes and MinutesAllowed are left alone here, so a test that checks minutes has to
// set them itself. CallTime is only text for row 24: setting it does not move CallStartMinute.
TestDoor StatusDoor(int hour, int minute) {
  TestDoor t(Caller::AnsiColour, FakeClock(hour, minute, 0));
  DoorSession& s = t.door.session;
  s.Kind = DropFileKind::DoorSys;
  s.NodeNumber = 7;
  s.BaudRate = "19200";
  s.UserName = "JOHN SMITH";
  s.DoorTitle = "Ringmarch";
  s.DoorVersion = " v3.1";
  s.CallTime = "11:50";
  s.LastDateOn = "12-19-26";
  s.SecurityLevel = 100;
  s.TimesOn = 5;
  s.Uploads = 3;
  s.Downloads = 12;
  return t;
}

// Five past midnight is minute 5, earlier than the door's start at 1435, so it counts as 1445.
// That gives 1445 - 1435 = 10 in the door, 1445 - 1430 = 15 used and 60 - 10 = 50 left.
TEST(TimeAccounts, MidnightBetweenCallDoorAndNow) {
  TestDoor t(Caller::AnsiColour, FakeClock(0, 5, 0));
  DoorSession& s = t.door.session;
  s.CallStartMinute = 23 * 60 + 50;
  s.DoorStartMinute = 23 * 60 + 55;
  s.MinutesAllowed = 60;
  UpdateTimeAccounts(t.door);
  EXPECT_EQ(s.MinutesInDoor, 10);
  EXPECT_EQ(s.MinutesUsed, 15);
  EXPECT_EQ(s.MinutesLeft, 50);
}

TEST(TimeAccounts, TimeGivenCountsAndTimeLeftNeverGoesBelowZero) {
  struct Case {
    // A negative adjust is time given: 30 + 10 - 5 leaves 35. The second case comes to 3 - 4 = -1
    // and is held at 0; the last lands on 0 exactly.
    int allowed, adjust, inDoor, left;
  } cases[] = {{30, -10, 5, 35}, {3, 0, 4, 0}, {10, 5, 4, 1}, {5, 0, 5, 0}};
  for (const auto& c : cases) {
    // With the door started at 12:00, the clock's minute is the number of minutes in the door.
    TestDoor t(Caller::AnsiColour, FakeClock(12, c.inDoor, 0));
    DoorSession& s = t.door.session;
    s.DoorStartMinute = 12 * 60;
    s.CallStartMinute = 12 * 60;
    s.MinutesAllowed = static_cast<std::int16_t>(c.allowed);
    s.TimeAdjust = static_cast<std::int16_t>(c.adjust);
    UpdateTimeAccounts(t.door);
    EXPECT_EQ(s.MinutesLeft, c.left) << c.allowed << " " << c.adjust << " " << c.inDoor;
  }
}

TEST(UpdateStatus, CallerDataViewFieldByField) {
  TestDoor t = StatusDoor(12, 0);
  t.door.session.CallStartMinute = 11 * 60 + 50;
  t.door.session.DoorStartMinute = 11 * 60 + 55;
  t.door.session.MinutesAllowed = 30;
  t.door.CursorRow = 5;
  t.door.CursorCol = 9;
  UpdateStatus(t.door);
  std::string row24 = "7 (19200) JOHN SMITH";
  // The title is centred by (79 - 14) / 2 = 32, so 31 columns precede it. Node, speed and name end
  // at column 20, short of that, and do not push it right.
  row24 += std::string(31 - row24.size(), ' ') + "Ringmarch v3.1";
  // Ten minutes used, from 11:50 to 12:00, right-aligned in columns 71 to 73; the call time starts
  // at 75.
  row24 += std::string(70 - row24.size(), ' ') + " 10 11:50";
  std::string row25 = "G (12-19-26)  Sec(0)=100  Times On= 5   Up:Dn=3:12";
  row25 += std::string(59 - row25.size(), ' ') + "HOME=Help";
  // Five minutes in the door out of 30 allowed leave 25, above which row 24 has the minutes used.
  row25 += std::string(70 - row25.size(), ' ') + " 25 12:00";
  t.expectRows({row24, row25}, 24);
  // Only the node number is yellow on red; from column 3 the row is black on light grey.
  EXPECT_EQ(t.screen.cell(24, 1).fg, 14);
  EXPECT_EQ(t.screen.cell(24, 1).bg, 4);
  EXPECT_EQ(t.screen.cell(24, 3).fg, 0);
  EXPECT_EQ(t.screen.cell(24, 3).bg, 7);
  // The caller's area is given back as it was.
  EXPECT_EQ(t.screen.scrollTop(), 1);
  EXPECT_EQ(t.screen.scrollBottom(), 23);
  EXPECT_EQ(t.screen.row(), 5);
  EXPECT_EQ(t.screen.col(), 9);
  EXPECT_EQ(t.screen.fg(), 7);
  EXPECT_EQ(t.line.writes().size(), 0u);  // the caller sees none of it
}

// One case for each width TimesOnText chooses between. A single digit keeps a blank where a minus
// sign would stand, so 5 is " 5 " and -3 is "-3 ". A one-digit node is padded so that the speed
// starts at column 3 either way.
TEST(UpdateStatus, NumbersTakeTheirFixedForms) {
  struct Case {
    int node, timesOn;
    std::string nodeText, timesText;
  } cases[] = {
      {7, 12345, "7 ", "12,345"}, {12, 5, "12", " 5 "}, {1, 1234, "1 ", "1,234"},
      {3, 123, "3 ", "123"},      {3, 42, "3 ", "42"},  {3, -3, "3 ", "-3 "},
  };
  for (const auto& c : cases) {
    TestDoor t = StatusDoor(12, 0);
    t.door.session.NodeNumber = static_cast<std::int16_t>(c.node);
    t.door.session.TimesOn = static_cast<std::int16_t>(c.timesOn);
    UpdateStatus(t.door);
    EXPECT_EQ(t.row(24).substr(0, 3), c.nodeText + "(") << c.node;
    EXPECT_EQ(t.row(25).substr(26, 9 + c.timesText.size()), "Times On=" + c.timesText) << c.timesOn;
  }
}

TEST(UpdateStatus, ErrorCorrectionAndThePcBoardFlag) {
  TestDoor t = StatusDoor(12, 0);
  t.door.session.ErrorCorrecting = true;
  t.door.session.Kind = DropFileKind::PcBoard;
  t.door.session.SysopFlag = "X";
  UpdateStatus(t.door);
  EXPECT_EQ(t.row(24).substr(0, 11), "7 (19200E) ");
  EXPECT_EQ(t.screen.cell(24, 74).ch, 'X');
  EXPECT_TRUE(t.screen.cell(24, 74).blink);

  // The E needs a remote caller as well: in local mode the error-correcting flag alone must not
  // add it.
  TestDoor local = StatusDoor(12, 0);
  local.door.session.LocalMode = true;
  local.door.session.ErrorCorrecting = true;
  local.door.session.BaudRate = "LOCAL";
  UpdateStatus(local.door);
  EXPECT_EQ(local.row(24).substr(0, 10), "7 (LOCAL) ");
}

TEST(UpdateStatus, ALongNameIsCutAtTheScreenEdge) {
  TestDoor t = StatusDoor(12, 0);
  t.door.session.UserName = std::string(90, 'N');
  UpdateStatus(t.door);
  // The name runs from column 11 to the edge. Minutes and call time are then written over it, but
  // column 80 keeps its N, so the row is full.
  EXPECT_EQ(t.row(24).size(), 80u);
  // Columns 11 to 70 are all name: the title, pushed to two columns past the uncut name's end,
  // falls beyond column 80 and is not drawn.
  EXPECT_EQ(t.row(24).substr(10, 60), std::string(60, 'N'));
  EXPECT_EQ(t.screen.scrollBottom(), 23);
  EXPECT_EQ(t.row(23), "");  // nothing scrolled into the caller's area
}

TEST(UpdateStatus, WithTheDisplayOffOnlyTheAccountsChange) {
  TestDoor t = StatusDoor(12, 30);
  t.door.session.LocalDisplay = false;
  t.door.session.DoorStartMinute = 12 * 60;
  t.door.session.MinutesAllowed = 60;
  UpdateStatus(t.door);
  EXPECT_EQ(t.door.session.MinutesLeft, 30);
  EXPECT_EQ(t.row(24), "");
  // The digest is set only while drawing, so with the display off there is none to show.
  EXPECT_TRUE(t.screen.statusDigest().empty());
}

TEST(ToggleStatusLegend, ShowsTheLegendOfTheDropFileKindAndGoesBack) {
  const std::string others =
      "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
      "\x1b = Subtract Level";
  const std::string pcboard =
      "7 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   "
      "\x1a = Level+   \x1b = Level-";
  // One kind from each side of IsPcBoardFamily; UsersSys also shows that the family is more than
  // PcBoard itself.
  for (auto kind : {DropFileKind::DoorSys, DropFileKind::UsersSys}) {
    TestDoor t = StatusDoor(12, 0);
    t.door.session.Kind = kind;
    // One switch on and the others off, so a Y written into the wrong brackets would show.
    t.door.session.PageBell = true;
    t.door.CursorRow = 4;
    t.door.CursorCol = 20;
    ToggleStatusLegend(t.door);
    EXPECT_TRUE(t.door.StatusLegend);
    EXPECT_EQ(t.row(24), kind == DropFileKind::DoorSys ? others : pcboard);
    EXPECT_EQ(t.row(25),
              "  F3=Print[N]  F4=Page[Y]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat");
    EXPECT_EQ(t.screen.row(), 4);
    EXPECT_EQ(t.screen.col(), 20);
    ToggleStatusLegend(t.door);
    EXPECT_FALSE(t.door.StatusLegend);
    EXPECT_EQ(t.row(24).substr(0, 9), "7 (19200)");
  }
}

// An ordinary update ends the legend without a second toggle: DrawCallerData clears the flag and
// blanks both rows before it writes, so no legend text is left between the fields.
TEST(ToggleStatusLegend, NextStatusUpdateReturnsToTheCallersData) {
  TestDoor t = StatusDoor(12, 0);
  ToggleStatusLegend(t.door);
  UpdateStatus(t.door);
  EXPECT_FALSE(t.door.StatusLegend);
  EXPECT_EQ(t.row(25).substr(0, 12), "G (12-19-26)");
}

// A row of 80 columns with each text at its column.
std::string Laid(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  // Columns count from 1. A text must end by column 80, or replace would lengthen the row.
  for (const auto& [col, text] : parts) row.replace(col - 1, text.size(), text);
  return row;
}

// Takes all 80 cells, trailing blanks included, to match the padded rows Laid builds.
std::string TextOf(const Screen::StatusRow& row) {
  std::string text;
  for (const Cell& c : row) text += static_cast<char>(c.ch);
  return text;
}

// What a sysop's terminal of fewer than 25 rows shows for the status rows:
// the caller's data in one row, the legend as its two rows.
TEST(StatusDigest, TheCallersDataInOneRowAndTheLegendWhole) {
  const std::string legend24 =
      "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
      "\x1b = Subtract Level ";
  const std::string legend25 =
      "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat";
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(DoorSession&);
    bool legend;
    std::vector<std::string> rows;
  } cases[] = {
      {"ordinary",
       [](DoorSession&) {},
       false,
       {Laid({{1, "7 (19200) JOHN SMITH"},
              {47, "Sec(0)=100"},
              {60, "HOME=Help"},
              {71, " 25 12:00"}})}},
      {"the legend on", [](DoorSession&) {}, true, {Laid({{1, legend24}}), Laid({{1, legend25}})}},
      {"a long name cut short of the level",
       [](DoorSession& s) { s.UserName = std::string(90, 'N'); },
       false,
       {Laid({{1, "7 (19200) " + std::string(35, 'N')},
              {47, "Sec(0)=100"},
              {60, "HOME=Help"},
              {71, " 25 12:00"}})}},
      {"the PCBoard sysop flag",
       [](DoorSession& s) {
         s.Kind = DropFileKind::PcBoard;
         // The flag takes column 74, the one blank between minutes and clock, hence " 25X12:00".
         s.SysopFlag = "X";
         s.ErrorCorrecting = true;
       },
       false,
       {Laid({{1, "7 (19200E) JOHN SMITH"},
              {47, "Sec(0)=100"},
              {60, "HOME=Help"},
              {71, " 25X12:00"}})}},
      {"a level too long for its room, time given",
       [](DoorSession& s) {
         // Columns 47 to 58 hold 12 characters: "Sec(0)=" takes 7, so only "-2147" of the level
         // fits.
         s.SecurityLevel = -2147483647;
         // 30 + 600 - 5 = 625 minutes left, which fills the three columns with no leading blank.
         s.TimeAdjust = -600;
         s.NodeNumber = 12;
       },
       false,
       {Laid({{1, "12(19200) JOHN SMITH"},
              {47, "Sec(0)=-2147"},
              {60, "HOME=Help"},
              {71, "625 12:00"}})}},
  };
  for (const auto& c : cases) {
    TestDoor t = StatusDoor(12, 0);
    DoorSession& s = t.door.session;
    s.CallStartMinute = 11 * 60 + 50;
    s.DoorStartMinute = 11 * 60 + 55;
    s.MinutesAllowed = 30;
    s.CallerAlarm = true;
    // Runs after the common values, so a case can override them, and before the update that draws
    // from them.
    c.change(s);
    UpdateStatus(t.door);
    if (c.legend) ToggleStatusLegend(t.door);
    const auto digest = t.screen.statusDigest();
    // Stops here on a wrong count, since the loop below indexes c.rows by the digest's rows.
    ASSERT_EQ(digest.size(), c.rows.size()) << c.name;
    for (std::size_t r = 0; r < digest.size(); ++r)
      EXPECT_EQ(TextOf(digest[r]), c.rows[r]) << c.name << ", row " << r + 1;
    // Colours as in the rows they stand for.
    for (std::size_t r = 0; r < digest.size(); ++r)
      for (int col = 1; col <= 80; ++col) {
        const Cell& want = t.screen.cell(24 + static_cast<int>(r), col);
        const Cell& got = digest[r][col - 1];
        // The one-row digest shares its layout with row 24 only in the node's two columns; the
        // rest is checked against plain black on light grey. The legend is copied cell by cell, so
        // there every column must match.
        if (col <= 2 || c.legend) {
          EXPECT_EQ(got.fg, want.fg) << c.name << ", column " << col;
          EXPECT_EQ(got.bg, want.bg) << c.name << ", column " << col;
        } else {
          EXPECT_EQ(got.fg, 0) << c.name << ", column " << col;
          EXPECT_EQ(got.bg, 7) << c.name << ", column " << col;
        }
        // The flag's colour is black plus the blink bit. The digest splits the two, so column 74
        // still has foreground 0 and differs only in blinking.
        EXPECT_EQ(got.blink, col == 74 && s.Kind == DropFileKind::PcBoard && !c.legend)
            << c.name << ", column " << col;
      }
  }
}

TEST(StatusDigest, GoneWithTheStatusRowsAndBackWithTheNextUpdate) {
  TestDoor t = StatusDoor(12, 0);
  UpdateStatus(t.door);
  ASSERT_EQ(t.screen.statusDigest().size(), 1u);
  // The caller's screen changing leaves it; the status rows cleared do not.
  t.screen.print("Hello");
  EXPECT_EQ(t.screen.statusDigest().size(), 1u);
  // The status rows lie outside the caller's area of rows 1 to 23, so the area is widened for the
  // clear to reach them.
  t.screen.setScrollArea(1, 25);
  t.screen.clear();
  EXPECT_TRUE(t.screen.statusDigest().empty());
  t.screen.setScrollArea(1, 23);
  UpdateStatus(t.door);
  EXPECT_EQ(TextOf(t.screen.statusDigest()[0]).substr(0, 10), "7 (19200) ");
  // The legend goes the same way: the next update shows the caller's data.
  ToggleStatusLegend(t.door);
  EXPECT_EQ(t.screen.statusDigest().size(), 2u);
  UpdateStatus(t.door);
  EXPECT_EQ(t.screen.statusDigest().size(), 1u);
}

}  // namespace
