/*
 * Draws boxes and shows files on a TestDoor, then checks both places the output goes: the sysop's
 * screen, read back by row or cell, and the bytes sent to the caller. Box tests compare CP437
 * codes and colours, file tests the paging, the picture block and the missing file. Input is
 * queued before the call, because ShowFile asks for it while it runs. A second TestDoor within a
 * test gives the next case an untouched screen.
 */
#include "door/draw.h"

#include <gtest/gtest.h>

#include "door/output.h"
#include "door_fixture.h"

using namespace ringmarch;

namespace {

// Takes codes as int because the CP437 line characters lie above 127, where a plain char may be
// negative.
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

std::string Times(int code, int n) {
  return std::string(n, static_cast<char>(code));
}

TEST(DrawBox, DoubleTopEdgeSpansTheGivenColumns) {
  TestDoor t;
  // Columns 8 to 71 leave 71 - 8 - 1 = 62 between the corners, the count used for the edges below.
  DrawBox(t.door, Box{.top = 3, .left = 8, .bottom = 11, .right = 71, .style = 4});
  const std::string top = Bytes({213}) + Times(205, 62) + Bytes({184});
  EXPECT_EQ(t.row(3), std::string(7, ' ') + top);
  EXPECT_EQ(t.row(7), std::string(7, ' ') + Bytes({179}) + std::string(62, ' ') + Bytes({179}));
  EXPECT_EQ(t.row(11), std::string(7, ' ') + Bytes({212}) + Times(205, 62) + Bytes({190}));
  EXPECT_EQ(t.row(12), "");
  // The caller gets the position, the colour (15 on 0 goes out as 1;37;40) and the whole edge in
  // one unbroken run.
  EXPECT_NE(t.sent().find("\x1b[3;8f\x1b[1;37;40m" + top), std::string::npos);
}

TEST(DrawBox, TitleIsCentredAndAnOddRemainderGoesRight) {
  TestDoor t;
  // Inner width 10; the bracketed title is 9 characters: no horizontal
  // before it and one after.
  DrawBox(t.door, Box{.top = 1, .left = 1, .bottom = 3, .right = 12, .style = 2, .title = "abcde"});
  // The title is "abcde" plus a blank and a bracket on each side. The gap of 10 - 9 = 1 halves to
  // 0 on the left, and the odd one is added on the right.
  EXPECT_EQ(t.row(1), Bytes({201, 181}) + " abcde " + Bytes({198, 205, 187}));
  TestDoor u;
  DrawBox(u.door, Box{.top = 1, .left = 1, .bottom = 3, .right = 14, .style = 1, .title = "ab"});
  // Inner width 12, title form 6: three on each side.
  EXPECT_EQ(u.row(1), Bytes({218}) + Times(196, 3) + Bytes({180}) + " ab " + Bytes({195}) +
                          Times(196, 3) + Bytes({191}));
}

TEST(DrawBox, UnknownStyleDrawsBlanks) {
  TestDoor t;
  PutText(t.door, std::string(20, 'x'), Put{.row = 2, .col = 1});
  DrawBox(t.door, Box{.top = 1, .left = 1, .bottom = 3, .right = 10, .style = 7});
  // Blank edges over the text; without a fill the inside is left alone.
  EXPECT_EQ(t.row(2), " " + std::string(8, 'x') + " " + std::string(10, 'x'));
  // An edge of blanks compares equal to an empty row.
  EXPECT_EQ(t.row(1), "");
}

TEST(DrawBox, FillNeedsAFillColour) {
  TestDoor t;
  // The fill character alone switches nothing on: with both fill colours 0 the inside is skipped,
  // so no '#' appears.
  DrawBox(t.door, Box{.top = 1, .left = 1, .bottom = 3, .right = 6, .style = 1, .fillChar = '#'});
  EXPECT_EQ(t.row(2), Bytes({179}) + "    " + Bytes({179}));

  TestDoor u;
  DrawBox(u.door, Box{.top = 1,
                      .left = 1,
                      .bottom = 3,
                      .right = 6,
                      .style = 1,
                      .fillFg = 14,
                      .fillBg = 1,
                      .fillChar = static_cast<char>(177)});
  EXPECT_EQ(u.row(2), Bytes({179}) + Times(177, 4) + Bytes({179}));
  EXPECT_EQ(u.screen.cell(2, 3).fg, 14);
  EXPECT_EQ(u.screen.cell(2, 3).bg, 1);
  // DrawBox ends by setting the fill colour on the screen, after the edges were drawn in their
  // own.
  EXPECT_EQ(u.screen.fg(), 14);  // the fill colour stays set
  EXPECT_EQ(u.screen.bg(), 1);
}

TEST(DrawBox, ShadowRedrawsWhatLiesUnderItDarkened) {
  TestDoor t;
  PutText(t.door, "ABCDEFGHIJKLMN", Put{.fg = 14, .row = 3, .col = 1});
  PutText(t.door, "wxyz", Put{.fg = 7, .row = 2, .col = 8});
  DrawBox(t.door, Box{.top = 1, .left = 1, .bottom = 2, .right = 7, .style = 1, .shadow = true});
  // Side shadow of the bottom row: columns 8 and 9, dim grey under dim white.
  EXPECT_EQ(t.screen.cell(2, 8).ch, 'w');
  // 7 - 8 falls below 1, so the shadow takes 8, dark grey.
  EXPECT_EQ(t.screen.cell(2, 8).fg, 8);
  // Under the box: columns left + 2 to left + inner width + 3, that is 3 to
  // 9, yellow darkened to brown.
  EXPECT_EQ(t.row(3), "ABCDEFGHIJKLMN");
  // Columns 2 and 10 lie just outside the shadow on either side and keep their yellow.
  EXPECT_EQ(t.screen.cell(3, 2).fg, 14);
  for (int c = 3; c <= 9; ++c) EXPECT_EQ(t.screen.cell(3, c).fg, 6) << c;
  EXPECT_EQ(t.screen.cell(3, 10).fg, 14);
}

TEST(DrawBox, ShadowAtTheRightEdgeReadsOnlyColumn80) {
  TestDoor t;
  // Written to the screen directly, so the Q found in the sent bytes below can only come from the
  // shadow.
  t.screen.writeAt(2, 80, "Q", 12, 0);
  DrawBox(t.door, Box{.top = 1, .left = 70, .bottom = 3, .right = 79, .style = 1, .shadow = true});
  EXPECT_EQ(t.screen.cell(2, 80).ch, 'Q');
  // The shadow covers columns 80 and 81; 81 is skipped, and bright red 12 becomes 12 - 8 = 4.
  EXPECT_EQ(t.screen.cell(2, 80).fg, 4);
  EXPECT_NE(t.sent().find("\x1b[2;80f\x1b[0;31;40mQ"), std::string::npos);
}

TEST(ShowFile, PlainFilePausesEvery21LinesAndStopsOnE) {
  std::string file;
  for (int i = 1; i <= 50; ++i) file += "line " + std::to_string(i) + "\r\n";

  TestDoor t;
  t.writeFile("PLAYER.HLP", file);
  t.line.receive("\r\r");
  // The blanks are trimmed in the caller's own string, and the lower-case name still finds
  // PLAYER.HLP.
  std::string name = " player.hlp ";
  ShowFile(t.door, name, {.clearFirst = true});
  EXPECT_EQ(name, "player.hlp");
  std::string out = t.sent();
  // The length is given because the text holds a NUL, which would otherwise end it: 6 characters,
  // the NUL, CR and LF make 9.
  EXPECT_NE(out.find(std::string("line 1\0\r\n", 9)), std::string::npos);
  EXPECT_NE(out.find(std::string("line 50\0\r\n", 10)), std::string::npos);
  int pauses = 0;
  for (auto p = out.find("to Continue or"); p != std::string::npos;
       p = out.find("to Continue or", p + 1))
    ++pauses;
  EXPECT_EQ(pauses, 2);
  // After the second page the screen was cleared: lines 43..50 are shown.
  EXPECT_EQ(t.row(1), "line 43");
  EXPECT_EQ(t.row(8), "line 50");

  TestDoor u;
  u.writeFile("PLAYER.HLP", file);
  // A small e is enough, as the answer is put in capitals before it is compared.
  u.line.receive("e");
  name = "PLAYER.HLP";
  ShowFile(u.door, name, {.clearFirst = true});
  out = u.sent();
  EXPECT_NE(out.find("line 21"), std::string::npos);
  EXPECT_EQ(out.find("line 22"), std::string::npos);
}

TEST(ShowFile, AnsiPictureGoesOutInOneBlockWithoutPaging) {
  std::string file = "\x1b[2J\x1b[1;33mTOP\r\n";
  // i % 20 + 2 runs through rows 2 to 21 and then starts again at 2. With 31 lines the file is
  // long enough to page if it were taken for plain text.
  for (int i = 0; i < 30; ++i) file += "\x1b[" + std::to_string(i % 20 + 2) + ";1Hrow\r\n";
  TestDoor t;
  t.writeFile("art.ans", file);
  t.line.receive("\r");
  std::string name = "art.ans";
  ShowFile(t.door, name, {.pauseAtEnd = true});
  const auto& writes = t.line.writes();
  std::string joined;
  for (const auto& w : writes)
    if (w.find("TOP") != std::string::npos) joined = w;
  ASSERT_FALSE(joined.empty());
  EXPECT_EQ(joined.back(), '\0');
  // The file's line ends are dropped when its lines are joined, and the NUL closes the block.
  EXPECT_EQ(joined.find("\r\n"), std::string::npos);
  EXPECT_EQ(t.sent().find("Continue or"), std::string::npos);
  EXPECT_EQ(t.row(1), "TOP");
  // 1;33 is bright yellow, colour 14.
  EXPECT_EQ(t.screen.cell(1, 1).fg, 14);
  EXPECT_EQ(t.row(21), "row");
}

TEST(ShowFile, MissingFileSaysSoAndWaits) {
  TestDoor t;
  std::string name = "NOPE.HLP";
  // Both options are set, yet neither acts: ShowFile returns after its message and the pause,
  // before the clear and the final prompt.
  ShowFile(t.door, name, {.pauseAtEnd = true, .clearFirst = true});
  const std::string out = t.sent();
  EXPECT_NE(out.find("\x1b[2;32f\x1b[1;31;40mFile not found!\x07\r\n"), std::string::npos);
  // The two seconds are read from the door's own clock.
  EXPECT_GE(t.clock.monotonic(), 2 * DoorSecond);
  EXPECT_EQ(out.find("Press"), std::string::npos);
}

}  // namespace
