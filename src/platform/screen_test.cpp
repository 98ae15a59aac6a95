/*
 * Drives a fresh screen through its public calls and checks the cells, cursor, colour and version
 * that result, with no console or terminal involved. The first group covers direct printing,
 * scrolling, clearing and colours; the second feeds escape sequences to the interpreter, which
 * ends in the same cell and cursor code. Two helpers read back rows and the cursor, and a third
 * numbers rows so that a scroll shows which row went where. Table cases build a new screen each
 * time, so no colour or cursor carries over.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace ringmarch;

namespace {

// The first `width` characters of rows 1.. of the screen.
void expectRows(const Screen& s, const std::vector<std::string>& rows, int width = 10) {
  // A row is cut to width characters but not trimmed, so each expected string must be padded with
  // blanks to exactly that length.
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(s.rowText(static_cast<int>(i) + 1).substr(0, width), rows[i]) << "row " << i + 1;
}

void expectCursor(const Screen& s, int row, int col) {
  EXPECT_EQ(s.row(), row);
  EXPECT_EQ(s.col(), col);
}

// Rows 1..n filled with their number, each in its own row, for scroll tests.
void numberRows(Screen& s, int n) {
  // Writing straight into the cells leaves the cursor, colour and scroll area alone, so a test can
  // number rows before or after setting those.
  for (int r = 1; r <= n; ++r) s.writeAt(r, 1, std::to_string(r), 7, 0);
}

TEST(Screen, StartsBlankGreyOnBlackWithCursorHome) {
  Screen s;
  EXPECT_EQ(s.cell(1, 1), (Cell{' ', 7, 0, false}));
  EXPECT_EQ(s.cell(25, 80), (Cell{' ', 7, 0, false}));
  expectCursor(s, 1, 1);
  EXPECT_EQ(s.scrollTop(), 1);
  EXPECT_EQ(s.scrollBottom(), 25);
}

TEST(Screen, CellsOutsideTheScreenReadAsBlanks) {
  Screen s;
  s.setColour(14, 1);
  // Colours every real cell 14 on 1, so a default grey on black cell can only come from the
  // out-of-range answer.
  s.clear();
  EXPECT_EQ(s.cell(0, 1), Cell{});
  EXPECT_EQ(s.cell(26, 1), Cell{});
  EXPECT_EQ(s.cell(1, 81), Cell{});
}

TEST(Screen, PrintWritesAtTheCursorInTheCurrentColour) {
  Screen s;
  s.setColour(14, 1);
  s.moveTo(3, 5);
  s.print("Hi");
  EXPECT_EQ(s.cell(3, 5), (Cell{'H', 14, 1, false}));
  EXPECT_EQ(s.cell(3, 6), (Cell{'i', 14, 1, false}));
  expectCursor(s, 3, 7);
}

TEST(Screen, ForegroundPlusSixteenBlinks) {
  Screen s;
  s.setColour(12 + 16, 0);
  s.print("X");
  EXPECT_EQ(s.cell(1, 1), (Cell{'X', 12, 0, true}));
  EXPECT_EQ(s.fg(), 28);
}

TEST(Screen, OutOfRangeColoursAreReducedIntoRange) {
  Screen s;
  s.setColour(33, 9);
  EXPECT_EQ(s.fg(), 1);
  EXPECT_EQ(s.bg(), 1);
  // The remainder of -1 is still -1 in C++, so the range is added back: -1 + 32 = 31 and -1 + 8 =
  // 7.
  s.setColour(-1, -1);
  EXPECT_EQ(s.fg(), 31);
  EXPECT_EQ(s.bg(), 7);
}

TEST(Screen, MoveToClampsToTheScreen) {
  Screen s;
  s.moveTo(30, 95);
  expectCursor(s, 25, 80);
  s.moveTo(0, -4);
  expectCursor(s, 1, 1);
}

TEST(Screen, PrintAtColumn80WrapsAtOnce) {
  Screen s;
  s.moveTo(5, 80);
  s.print("X");
  EXPECT_EQ(s.cell(5, 80).ch, 'X');
  expectCursor(s, 6, 1);
}

TEST(Screen, PrintingBelowTheAreaScrollsOnlyTheArea) {
  Screen s;
  numberRows(s, 25);
  s.setScrollArea(1, 23);
  s.moveTo(23, 80);
  // X lands in row 23 before the wrap moves rows 2 to 23 up by one, so it is found in row 22,
  // beside the number 23.
  s.print("X");  // the wrap scrolls
  expectCursor(s, 23, 1);
  EXPECT_EQ(s.rowText(1).substr(0, 2), "2 ");
  EXPECT_EQ(s.rowText(22).substr(0, 3), "23 ");
  EXPECT_EQ(s.cell(22, 80).ch, 'X');
  EXPECT_EQ(s.rowText(23), std::string(80, ' '));
  EXPECT_EQ(s.rowText(24).substr(0, 2), "24");
  EXPECT_EQ(s.rowText(25).substr(0, 2), "25");
}

TEST(Screen, ScrollingInsideAMiddleAreaLeavesRowsAboveAndBelow) {
  Screen s;
  numberRows(s, 6);
  s.setScrollArea(2, 4);
  s.moveTo(4, 1);
  s.print("\n");
  expectRows(s,
             {"1         ", "3         ", "4         ", "          ", "5         ", "6         "});
}

TEST(Screen, ScrolledInRowTakesTheCurrentBackground) {
  Screen s;
  s.setScrollArea(1, 23);
  // The scrolled-in row keeps colour 7 of 23 and background 4 but drops the blink, as blanked
  // cells are never made to blink.
  s.setColour(7 + 16, 4);
  s.moveTo(23, 1);
  s.newLine();
  EXPECT_EQ(s.cell(23, 40), (Cell{' ', 7, 4, false}));
}

TEST(Screen, PrintBringsACursorOutsideTheAreaIntoIt) {
  Screen s;
  s.setScrollArea(1, 23);
  s.moveTo(25, 10);
  // Only the row is pulled into the area, 25 to 23; column 10 is kept.
  s.print("x");
  EXPECT_EQ(s.cell(23, 10).ch, 'x');
  EXPECT_EQ(s.cell(25, 10).ch, ' ');
}

TEST(Screen, ControlCharactersActAsOnThePcConsole) {
  // row and col are the cursor after the text. A tab writes at least one blank, so from column 9
  // it runs on to 17, and the X there leaves the cursor in 18. Bytes 0x18 and 0x1B have a meaning
  // only to the ANSI interpreter, so print() shows them.
  struct Case {
    const char* name;
    const char* text;
    int row, col;
    const char* row1;
  } cases[] = {
      {"CR goes to column 1", "abc\rX", 1, 2, "Xbc       "},
      {"LF goes down and keeps the column", "ab\nc", 2, 4, "ab        "},
      {"BS moves left without erasing", "abc\b\bX", 1, 3, "aXc       "},
      {"BS stops at column 1", "\b\bX", 1, 2, "X         "},
      {"TAB goes to column 9", "ab\tX", 1, 10, "ab      X "},
      {"TAB from a stop goes to the next", "12345678\tX", 1, 18, "12345678  "},
      {"other controls are glyphs", "\x01\x10\x18\x1b", 1, 5, "\x01\x10\x18\x1b      "},
  };
  for (const auto& c : cases) {
    Screen s;
    s.print(c.text);
    EXPECT_EQ(s.rowText(1).substr(0, 10), c.row1) << c.name;
    EXPECT_EQ(s.row(), c.row) << c.name;
    EXPECT_EQ(s.col(), c.col) << c.name;
  }
}

TEST(Screen, LineFeedKeepsTheColumnAndNewLineGoesToColumnOne) {
  Screen s;
  s.print("abc\ndef");
  EXPECT_EQ(s.rowText(2).substr(0, 6), "   def");
  s.newLine();
  expectCursor(s, 3, 1);
}

TEST(Screen, TabNearTheEdgeWrapsToTheNextRow) {
  Screen s;
  s.moveTo(1, 75);
  // The tab blanks columns 75 to 80, and the wrap to column 1 counts as a tab stop, so the blanks
  // end there and X opens row 2.
  s.print("\tX");
  EXPECT_EQ(s.cell(2, 1).ch, 'X');
}

TEST(Screen, BellRingsAndPrintsNothing) {
  Screen s;
  s.print("a\a\ab");
  EXPECT_EQ(s.rowText(1).substr(0, 3), "ab ");
  EXPECT_EQ(s.takeBells(), 2);
  EXPECT_EQ(s.takeBells(), 0);
}

TEST(Screen, SetScrollAreaPutsTheCursorAtItsTop) {
  Screen s;
  s.moveTo(10, 10);
  s.setScrollArea(3, 20);
  expectCursor(s, 3, 1);
  EXPECT_EQ(s.scrollTop(), 3);
  EXPECT_EQ(s.scrollBottom(), 20);
}

TEST(Screen, ClearBlanksOnlyTheAreaInTheCurrentColourWithoutBlink) {
  Screen s;
  numberRows(s, 25);
  s.setScrollArea(1, 23);
  s.setColour(4 + 16, 1);
  s.moveTo(10, 10);
  s.clear();
  EXPECT_EQ(s.cell(1, 1), (Cell{' ', 4, 1, false}));
  EXPECT_EQ(s.cell(23, 80), (Cell{' ', 4, 1, false}));
  EXPECT_EQ(s.rowText(24).substr(0, 2), "24");
  expectCursor(s, 1, 1);
}

TEST(Screen, WriteAtFillsCellsClipsAtColumn80AndLeavesTheCursor) {
  Screen s;
  s.setColour(3, 0);
  s.moveTo(5, 5);
  // A, B and C take columns 78 to 80; D and E are dropped rather than wrapped, which the blank
  // cell at row 3 confirms.
  s.writeAt(2, 78, "ABCDE", 1 + 16, 2);
  EXPECT_EQ(s.cell(2, 78), (Cell{'A', 1, 2, true}));
  EXPECT_EQ(s.cell(2, 80), (Cell{'C', 1, 2, true}));
  EXPECT_EQ(s.cell(3, 1).ch, ' ');
  expectCursor(s, 5, 5);
  EXPECT_EQ(s.fg(), 3);
}

TEST(Screen, WriteAtStoresControlBytesAsGlyphsAndIgnoresRowsOffScreen) {
  Screen s;
  s.writeAt(1, 1, "\r\n\a", 7, 0);
  s.writeAt(26, 1, "x", 7, 0);
  // Clipping on the left goes by character: a and b fall on columns -1 and 0, and c lands in
  // column 1.
  s.writeAt(3, -1, "abc", 7, 0);
  EXPECT_EQ(s.rowText(1).substr(0, 3), "\r\n\a");
  EXPECT_EQ(s.takeBells(), 0);
  EXPECT_EQ(s.rowText(3).substr(0, 2), "c ");
}

TEST(Screen, BackspaceErasesTheCellToTheLeft) {
  Screen s;
  s.print("abc");
  // Changed after printing, so the erased cell shows it takes the current colour and not that of
  // the character it held.
  s.setColour(7, 1);
  s.backspace();
  EXPECT_EQ(s.cell(1, 3), (Cell{' ', 7, 1, false}));
  expectCursor(s, 1, 3);
  s.moveTo(2, 1);
  s.backspace();
  expectCursor(s, 2, 1);
}

TEST(Screen, VersionGrowsWithEveryChange) {
  Screen s;
  auto v = s.version();
  s.print("a");
  EXPECT_GT(s.version(), v);
  v = s.version();
  s.moveTo(3, 3);
  EXPECT_GT(s.version(), v);
  v = s.version();
  s.writeAt(1, 1, "b", 7, 0);
  EXPECT_GT(s.version(), v);
  v = s.version();
  s.setCursorVisible(false);
  EXPECT_GT(s.version(), v);
  v = s.version();
  s.ansi("\x1b[2J");
  EXPECT_GT(s.version(), v);
  v = s.version();
  (void)s.cell(1, 1);
  (void)s.rowText(1);
  // Reading must not count as a change, or a renderer comparing versions would redraw each time it
  // looked.
  EXPECT_EQ(s.version(), v);
}

// ANSI interpreter

struct SgrCase {
  const char* seq;
  // Values as the screen reports them: fg is the PC colour, plus 8 for bold and 16 for blink.
  int fg, bg;
};

// Reverse swaps the base colours but leaves bold on the foreground: 1;36;41;7 starts as 3 on 4,
// becomes 4 on 3, and bold makes it 12 on 3. A colour set while reversed goes to the unswapped
// side, so 7 then 32 gives 0 on 2. The arguments of 38 must be skipped, or the 5 in 38;5;196 would
// turn blink on.
TEST(ScreenAnsi, SelectGraphicRenditionGivesPcColours) {
  const SgrCase cases[] = {
      {"\x1b[0m", 7, 0},
      {"\x1b[m", 7, 0},
      {"\x1b[31m", 4, 0},
      {"\x1b[32m", 2, 0},
      {"\x1b[33m", 6, 0},
      {"\x1b[34m", 1, 0},
      {"\x1b[35m", 5, 0},
      {"\x1b[36m", 3, 0},
      {"\x1b[1;31m", 12, 0},
      {"\x1b[31;1m", 12, 0},
      {"\x1b[1m\x1b[34m", 9, 0},
      {"\x1b[1;30m", 8, 0},
      {"\x1b[1;37;40m", 15, 0},
      {"\x1b[0;33;44m", 6, 1},
      {"\x1b[5;36m", 3 + 16, 0},
      {"\x1b[1;5;33;41m", 14 + 16, 4},
      {"\x1b[1;31m\x1b[0m", 7, 0},
      {"\x1b[1;31m\x1b[22m", 4, 0},
      {"\x1b[5;31m\x1b[25m", 4, 0},
      {"\x1b[1;32;43m\x1b[39m", 15, 6},
      {"\x1b[32;43m\x1b[49m", 2, 0},
      {"\x1b[0;36;41;7m", 4, 3},
      {"\x1b[1;36;41;7m", 12, 3},
      {"\x1b[36;41;7m\x1b[27m", 3, 4},
      {"\x1b[7m\x1b[32m", 0, 2},
      {"\x1b[38;5;196m\x1b[31m", 4, 0},
      {"\x1b[38;2;1;2;3;32m", 2, 0},
      {"\x1b[93m", 14, 0},
  };
  for (const auto& c : cases) {
    Screen s;
    s.ansi(c.seq);
    // The + 1 steps over the escape byte, so a failure message prints only the readable rest.
    EXPECT_EQ(s.fg(), c.fg) << c.seq + 1;
    EXPECT_EQ(s.bg(), c.bg) << c.seq + 1;
  }
}

TEST(ScreenAnsi, ColourBuildsOnTheColourSetBefore) {
  Screen s;
  s.setColour(14, 0);  // yellow: brown made bright
  // Bold is read back from the current colour, so 31 replaces only the base: 4 + 8 = 12.
  s.ansi("\x1b[31mX");
  EXPECT_EQ(s.cell(1, 1), (Cell{'X', 12, 0, false}));
}

TEST(ScreenAnsi, CursorPositionWithDefaultsAndClamping) {
  struct Case {
    const char* seq;
    int row, col;
  } cases[] = {
      {"\x1b[5;10H", 5, 10}, {"\x1b[5;10f", 5, 10}, {"\x1b[H", 1, 1},         {"\x1b[7H", 7, 1},
      {"\x1b[;7f", 1, 7},    {"\x1b[0;0H", 1, 1},   {"\x1b[99;999H", 25, 80},
  };
  for (const auto& c : cases) {
    Screen s;
    // Starts away from home, so a sequence that did nothing would not pass for one that went to
    // row 1, column 1.
    s.moveTo(12, 12);
    s.ansi(c.seq);
    EXPECT_EQ(s.row(), c.row) << c.seq + 1;
    EXPECT_EQ(s.col(), c.col) << c.seq + 1;
  }
}

TEST(ScreenAnsi, CursorMovesDefaultToOneAndStopAtTheEdges) {
  struct Case {
    const char* seq;
    int row, col;
  } cases[] = {
      {"\x1b[A", 9, 10},  {"\x1b[3A", 7, 10},   {"\x1b[0A", 9, 10}, {"\x1b[99A", 1, 10},
      {"\x1b[B", 11, 10}, {"\x1b[99B", 25, 10}, {"\x1b[C", 10, 11}, {"\x1b[99C", 10, 80},
      {"\x1b[D", 10, 9},  {"\x1b[99D", 10, 1},
  };
  for (const auto& c : cases) {
    Screen s;
    s.moveTo(10, 10);
    s.ansi(c.seq);
    EXPECT_EQ(s.row(), c.row) << c.seq + 1;
    EXPECT_EQ(s.col(), c.col) << c.seq + 1;
  }
}

TEST(ScreenAnsi, UpAndDownStopAtTheScrollAreaFromInsideIt) {
  Screen s;
  s.setScrollArea(3, 23);
  s.moveTo(5, 1);
  // 5 - 10 would leave the screen, but from inside the area the move stops at its top, 3; the next
  // one stops at 23, not 25.
  s.ansi("\x1b[10A");
  EXPECT_EQ(s.row(), 3);
  s.ansi("\x1b[50B");
  EXPECT_EQ(s.row(), 23);
}

TEST(ScreenAnsi, SaveAndRestoreTheCursor) {
  Screen s;
  s.ansi("\x1b[4;20H\x1b[s\x1b[10;1HHello\x1b[u*");
  EXPECT_EQ(s.cell(4, 20).ch, '*');
  EXPECT_EQ(s.cell(10, 1).ch, 'H');
}

TEST(ScreenAnsi, ClearScreenClearsTheScrollAreaAndHomes) {
  Screen s;
  numberRows(s, 25);
  s.setScrollArea(1, 23);
  s.ansi("\x1b[0;44m\x1b[10;10H\x1b[2J");
  EXPECT_EQ(s.cell(5, 5), (Cell{' ', 7, 1, false}));
  EXPECT_EQ(s.rowText(24).substr(0, 2), "24");
  expectCursor(s, 1, 1);
}

TEST(ScreenAnsi, EraseToEndOfLineAndDisplay) {
  Screen s;
  s.print("abcdefgh");
  s.ansi("\x1b[1;4H\x1b[K");
  EXPECT_EQ(s.rowText(1).substr(0, 8), "abc     ");
  expectCursor(s, 1, 4);

  Screen t;
  t.print("abcdefgh");
  // Both erases include the cursor's own cell: K from column 4 leaves abc, and 1K up to column 4
  // leaves efgh.
  t.ansi("\x1b[1;4H\x1b[1K");
  EXPECT_EQ(t.rowText(1).substr(0, 8), "    efgh");

  Screen u;
  numberRows(u, 5);
  u.ansi("\x1b[3;1H\x1b[J");
  expectRows(u, {"1 ", "2 ", "  ", "  ", "  "}, 2);
}

TEST(ScreenAnsi, TextBetweenSequencesPrintsWithControls) {
  Screen s;
  s.ansi("\x1b[1;33mAB\r\nC\tD\x1b[0m\a");
  EXPECT_EQ(s.cell(1, 1), (Cell{'A', 14, 0, false}));
  EXPECT_EQ(s.cell(2, 1).ch, 'C');
  EXPECT_EQ(s.cell(2, 9).ch, 'D');
  EXPECT_EQ(s.takeBells(), 1);
}

TEST(ScreenAnsi, PictureWithoutLineEndsWrapsAtColumn80) {
  Screen s;
  // The 80th block wraps at once, before the colour sequence is read, so X needs no line end to
  // start row 2.
  s.ansi(std::string(80, '\xDB') + "\x1b[31mX");
  EXPECT_EQ(s.cell(1, 80).ch, 0xDB);
  EXPECT_EQ(s.cell(2, 1), (Cell{'X', 4, 0, false}));
}

TEST(ScreenAnsi, SequenceSplitOverCalls) {
  Screen s;
  // The cuts fall after the escape, after the bracket and inside the number 31, so state,
  // parameters and a half-read number must all outlast a call.
  s.ansi("\x1b");
  s.ansi("[");
  s.ansi("1;3");
  s.ansi("1mX");
  s.ansi("\x1b[5;");
  s.ansi("6HY");
  EXPECT_EQ(s.cell(1, 1), (Cell{'X', 12, 0, false}));
  EXPECT_EQ(s.cell(5, 6).ch, 'Y');
}

TEST(ScreenAnsi, UnknownAndPrivateSequencesAreSwallowed) {
  Screen s;
  // Covers unhandled final bytes, private markers, an intermediate blank, and escapes without a
  // bracket; only the last A prints. The escape before 7 is in octal because a hex escape would
  // take the 7 as another digit.
  s.ansi("\x1b[6n\x1b[?25l\x1b[?7h\x1b[5 q\x1b[2;3r\x1b[12;40;1;0t\0337\x1b(BA");
  EXPECT_EQ(s.rowText(1).substr(0, 3), "A  ");
  expectCursor(s, 1, 2);
  EXPECT_TRUE(s.cursorVisible());
  EXPECT_EQ(s.scrollBottom(), 25);
}

TEST(ScreenAnsi, EscapeInsideASequenceStartsAFreshOne) {
  Screen s;
  // The new escape discards the unfinished 12; the parameters are reset at the next bracket, so 31
  // is read alone.
  s.ansi("\x1b[12\x1b[31mX");
  EXPECT_EQ(s.cell(1, 1), (Cell{'X', 4, 0, false}));
}

TEST(ScreenAnsi, HugeParametersAndTooManyOfThemAreSafe) {
  Screen s;
  s.moveTo(10, 10);
  // The value is capped at 9999 after each digit, so it never nears overflow, and the move stops
  // at row 1.
  s.ansi("\x1b[99999999999999999999999999999999A");
  EXPECT_EQ(s.row(), 1);
  std::string many = "\x1b[";
  for (int i = 0; i < 1000; ++i) many += "1;";
  s.ansi(many + "31mX");
  EXPECT_EQ(s.fg(), 15);  // bold from the first 16; the rest, 31 too, dropped
  EXPECT_EQ(s.cell(1, 10).ch, 'X');
}

TEST(ScreenAnsi, RandomBytesNeverBreakTheScreen) {
  std::mt19937 gen(437);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 15);
  // About half the bytes come from this set, since evenly random ones would seldom form a complete
  // sequence.
  const std::string alphabet = "\x1b[;0123456789mHfABCDsuJK?";
  Screen s;
  s.setScrollArea(1, 23);
  for (int chunk = 0; chunk < 2000; ++chunk) {
    std::string bytes;
    for (int i = 0; i < 50; ++i)
      bytes += pick(gen) < 8 ? alphabet[byte(gen) % alphabet.size()] : static_cast<char>(byte(gen));
    // One screen takes all the chunks, so a sequence may run from one into the next.
    s.ansi(bytes);
    // Cells are indexed from the cursor without a range check, so these bounds are what keeps
    // writes inside the grid.
    ASSERT_GE(s.row(), 1);
    ASSERT_LE(s.row(), 25);
    ASSERT_GE(s.col(), 1);
    ASSERT_LE(s.col(), 80);
    ASSERT_LE(s.fg(), 31);
    ASSERT_LE(s.bg(), 7);
  }
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      // A cell holds blink apart from its colour, so its limit is 15 where the current colour may
      // reach 31.
      ASSERT_LE(s.cell(r, c).fg, 15);
      ASSERT_LE(s.cell(r, c).bg, 7);
    }
}

}  // namespace
