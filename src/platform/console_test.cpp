/*
 * Checks the pure functions behind the sysop's terminal: choosing a palette, turning a cell into a
 * curses pair and attributes, laying out the rows, and taking a size for a terminal that tells
 * none. They work on plain numbers, so no terminal is opened here. The colour tests choose a
 * Palette, ask LookOf for a cell's look and read its pair back through ColoursOfPair, so they hold
 * whatever numbers the pairs other than 0 have.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

using namespace ringmarch;

namespace {

// Curses (ANSI) colour numbers.
constexpr int Black = 0, Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7;

// Takes PC colour numbers, not the curses constants above: 1 is blue here, while curses calls blue
// 4.
Cell Colour(int fg, int bg, bool blink = false) {
  return Cell{'x', std::uint8_t(fg), std::uint8_t(bg), blink};
}

// Eight foregrounds on eight backgrounds need 8 x 8 = 64 pairs. Too few pairs lower the choice as
// too few colours do: 16 colours with 64 pairs give Eight, and 8 colours with 16 pairs give Mono.
TEST(ConsolePalette, ChosenFromWhatTheTerminalOffers) {
  EXPECT_EQ(ChoosePalette(false, 0, 0), Palette::Mono);
  EXPECT_EQ(ChoosePalette(true, 8, 64), Palette::Eight);
  EXPECT_EQ(ChoosePalette(true, 16, 64), Palette::Eight);  // not enough pairs for 16
  EXPECT_EQ(ChoosePalette(true, 16, 256), Palette::Sixteen);
  EXPECT_EQ(ChoosePalette(true, 256, 65536), Palette::Sixteen);
  EXPECT_EQ(ChoosePalette(true, 8, 16), Palette::Mono);
}

// The two numberings swap the red and blue bits, so PC 1 is curses 4 and PC 3 is curses 6, while
// 0, 2, 5 and 7 stay. Bit 3 becomes bold: 14 is 8 + 6, which gives Yellow (3) with bold set.
TEST(ConsolePalette, PcColoursBecomeTheMatchingCursesColours) {
  struct Case {
    // As a Cell holds them; the next two numbers are the curses colours expected.
    int fg, bg;
    int cursesFg, cursesBg;
    bool bold;
  } cases[] = {
      {7, 0, White, Black, false}, {0, 7, Black, White, false},  {1, 0, Blue, Black, false},
      {3, 0, Cyan, Black, false},  {4, 0, Red, Black, false},    {6, 1, Yellow, Blue, false},
      {14, 4, Yellow, Red, true},  {12, 0, Red, Black, true},    {8, 0, Black, Black, true},
      {15, 7, White, White, true}, {5, 3, Magenta, Cyan, false}, {10, 2, Green, Green, true},
  };
  for (const auto& c : cases) {
    CellLook look = LookOf(Colour(c.fg, c.bg), Palette::Eight);
    PairColours pc = ColoursOfPair(look.pair);
    EXPECT_EQ(pc.fg, c.cursesFg) << c.fg << " on " << c.bg;
    EXPECT_EQ(pc.bg, c.cursesBg) << c.fg << " on " << c.bg;
    EXPECT_EQ(look.bold, c.bold) << c.fg << " on " << c.bg;
  }
}

// PC 14 is 8 + 6, and 6 is curses Yellow (3), so the foreground asked for is 11 and bold must stay
// off.
TEST(ConsolePalette, SixteenColourTerminalsGetBrightColoursWithoutBold) {
  CellLook yellow = LookOf(Colour(14, 1), Palette::Sixteen);
  EXPECT_EQ(ColoursOfPair(yellow.pair).fg, 8 + Yellow);
  EXPECT_EQ(ColoursOfPair(yellow.pair).bg, Blue);
  EXPECT_FALSE(yellow.bold);
  CellLook grey = LookOf(Colour(8, 0), Palette::Sixteen);
  EXPECT_EQ(ColoursOfPair(grey.pair).fg, 8 + Black);
}

// Curses keeps pair 0 for the terminal's default colours and init_pair cannot set it, so no other
// colours may land on it.
TEST(ConsolePalette, GreyOnBlackIsPairZero) {
  EXPECT_EQ(LookOf(Colour(7, 0), Palette::Eight).pair, 0);
  EXPECT_EQ(LookOf(Colour(7, 0), Palette::Sixteen).pair, 0);
}

TEST(ConsolePalette, EveryColourCombinationLooksDifferentAndFitsThePairs) {
  for (Palette p : {Palette::Eight, Palette::Sixteen}) {
    // Bold is part of the key because with eight colours a bright foreground shares its pair with
    // the dim one: 4 and 12 on the same background differ by bold alone.
    std::set<std::tuple<int, bool>> looks;
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        CellLook look = LookOf(Colour(fg, bg), p);
        EXPECT_GE(look.pair, 0);
        // PairCount bounds the pairs to be set up, so a look at or beyond it would name a pair
        // without colours.
        EXPECT_LT(look.pair, PairCount(p));
        EXPECT_TRUE(looks.insert({look.pair, look.bold}).second) << fg << " on " << bg;
      }
  }
}

TEST(ConsolePalette, BlinkAndMonochrome) {
  EXPECT_TRUE(LookOf(Colour(12, 0, true), Palette::Eight).blink);
  EXPECT_FALSE(LookOf(Colour(12, 0, false), Palette::Sixteen).blink);
  // The fields are pair, bold, blink, reverse. Without colours a bright foreground is left as bold
  // and a background as reverse, both on pair 0.
  EXPECT_EQ(LookOf(Colour(15, 0), Palette::Mono), (CellLook{0, true, false, false}));
  EXPECT_EQ(LookOf(Colour(0, 7), Palette::Mono), (CellLook{0, false, false, true}));
}

// Screen rows from..to, then the status digest's rows 1..digest.
std::vector<ShownRow> Shown(int from, int to, int digest) {
  // When `to` is below `from` the first loop adds nothing: Shown(1, 0, 2) is the two digest rows
  // alone.
  std::vector<ShownRow> rows;
  for (int r = from; r <= to; ++r) rows.push_back({r, 0});
  for (int d = 1; d <= digest; ++d) rows.push_back({0, d});
  return rows;
}

// The digest takes its rows first and the caller's window gets the rest. With 10 rows, 2 of digest
// and the cursor on row 20, 8 rows are left, so the window is 20 - 8 + 1 = 13 to 20. A cursor on
// 25 counts as 23, and with 9 rows left the window is 15 to 23. On a single row a digest of two is
// cut to its first row.
TEST(ConsoleRows, ShortTerminalsKeepTheCallersRowsAndShowTheStatusDigest) {
  const std::vector<ShownRow> rowsAndRow24 = [] {
    auto rows = Shown(1, 23, 0);
    rows.push_back({24, 0});
    return rows;
  }();
  struct Case {
    int terminalRows, digestRows, cursorRow;
    std::vector<ShownRow> shown;
  } cases[] = {
      {25, 1, 10, Shown(1, 25, 0)},  // the whole screen, digest or not
      {60, 2, 23, Shown(1, 25, 0)},
      {24, 1, 10, Shown(1, 23, 1)},  // the caller's 23 rows and one for both status rows
      {24, 1, 23, Shown(1, 23, 1)},
      {24, 2, 10, Shown(1, 22, 2)},  // the legend, over the caller's last row
      {24, 0, 10, rowsAndRow24},     // no digest: row 24 as it is
      {10, 1, 5, Shown(1, 9, 1)},    // the cursor's row in sight from row 1
      {10, 1, 9, Shown(1, 9, 1)},
      {10, 1, 10, Shown(2, 10, 1)},  // else the rows up to it
      {10, 1, 23, Shown(15, 23, 1)},
      {10, 1, 25, Shown(15, 23, 1)},  // a cursor below the caller's rows counts as on row 23
      {10, 2, 20, Shown(13, 20, 2)},
      {2, 2, 5, Shown(1, 0, 2)},  // no room for the caller's rows
      {1, 2, 5, Shown(1, 0, 1)},
      {0, 1, 5, {}},
  };
  for (const auto& c : cases) {
    const auto shown = RowsShown(c.terminalRows, c.digestRows, c.cursorRow);
    // Stops the test on a mismatch, because the loop below indexes both vectors by the size of
    // one.
    ASSERT_EQ(shown.size(), c.shown.size()) << c.terminalRows << " rows, cursor " << c.cursorRow;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i], c.shown[i]) << c.terminalRows << " rows, digest " << c.digestRows
                                      << ", cursor " << c.cursorRow << ": terminal row " << i + 1;
  }
}

// The only cut is at 25 lines: 50 still gives 25 rows, and 10 gives 24 rather than 10.
TEST(ConsoleRows, ATerminalThatTellsNoSizeIsTakenFor80By25OnlyWhereItsTypeHas25Lines) {
  struct Case {
    int describedLines;
    TerminalSize size;
  } cases[] = {
      {25, {25, 80}}, {50, {25, 80}}, {24, {24, 80}},
      {10, {24, 80}}, {0, {24, 80}},  {-1, {24, 80}},  // -1: the description has no lines
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeOfUnsizedTerminal(c.describedLines), c.size) << c.describedLines << " lines";
}

}  // namespace
