#include "door/status.h"

#include <gtest/gtest.h>

#include "door_fixture.h"

using namespace ringmarch;

namespace {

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
    int allowed, adjust, inDoor, left;
  } cases[] = {{30, -10, 5, 35}, {3, 0, 4, 0}, {10, 5, 4, 1}, {5, 0, 5, 0}};
  for (const auto& c : cases) {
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
  row24 += std::string(31 - row24.size(), ' ') + "Ringmarch v3.1";
  row24 += std::string(70 - row24.size(), ' ') + " 10 11:50";
  std::string row25 = "G (12-19-26)  Sec(0)=100  Times On= 5   Up:Dn=3:12";
  row25 += std::string(59 - row25.size(), ' ') + "HOME=Help";
  row25 += std::string(70 - row25.size(), ' ') + " 25 12:00";
  t.expectRows({row24, row25}, 24);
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
  EXPECT_EQ(t.row(24).size(), 80u);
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
}

TEST(ToggleStatusLegend, ShowsTheLegendOfTheDropFileKindAndGoesBack) {
  const std::string others =
      "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     "
      "\x1b = Subtract Level";
  const std::string pcboard =
      "7 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   "
      "\x1a = Level+   \x1b = Level-";
  for (auto kind : {DropFileKind::DoorSys, DropFileKind::UsersSys}) {
    TestDoor t = StatusDoor(12, 0);
    t.door.session.Kind = kind;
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

TEST(ToggleStatusLegend, NextStatusUpdateReturnsToTheCallersData) {
  TestDoor t = StatusDoor(12, 0);
  ToggleStatusLegend(t.door);
  UpdateStatus(t.door);
  EXPECT_FALSE(t.door.StatusLegend);
  EXPECT_EQ(t.row(25).substr(0, 12), "G (12-19-26)");
}

}  // namespace
