#include "platform/console.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace ringmarch;

namespace {

// Curses (ANSI) colour numbers.
constexpr int Black = 0, Red = 1, Green = 2, Yellow = 3, Blue = 4, Magenta = 5, Cyan = 6, White = 7;

Cell Colour(int fg, int bg, bool blink = false) {
  return Cell{'x', std::uint8_t(fg), std::uint8_t(bg), blink};
}

TEST(ConsolePalette, ChosenFromWhatTheTerminalOffers) {
  EXPECT_EQ(ChoosePalette(false, 0, 0), Palette::Mono);
  EXPECT_EQ(ChoosePalette(true, 8, 64), Palette::Eight);
  EXPECT_EQ(ChoosePalette(true, 16, 64), Palette::Eight);  // not enough pairs for 16
  EXPECT_EQ(ChoosePalette(true, 16, 256), Palette::Sixteen);
  EXPECT_EQ(ChoosePalette(true, 256, 65536), Palette::Sixteen);
  EXPECT_EQ(ChoosePalette(true, 8, 16), Palette::Mono);
}

TEST(ConsolePalette, PcColoursBecomeTheMatchingCursesColours) {
  struct Case {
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

TEST(ConsolePalette, SixteenColourTerminalsGetBrightColoursWithoutBold) {
  CellLook yellow = LookOf(Colour(14, 1), Palette::Sixteen);
  EXPECT_EQ(ColoursOfPair(yellow.pair).fg, 8 + Yellow);
  EXPECT_EQ(ColoursOfPair(yellow.pair).bg, Blue);
  EXPECT_FALSE(yellow.bold);
  CellLook grey = LookOf(Colour(8, 0), Palette::Sixteen);
  EXPECT_EQ(ColoursOfPair(grey.pair).fg, 8 + Black);
}

TEST(ConsolePalette, GreyOnBlackIsPairZero) {
  EXPECT_EQ(LookOf(Colour(7, 0), Palette::Eight).pair, 0);
  EXPECT_EQ(LookOf(Colour(7, 0), Palette::Sixteen).pair, 0);
}

TEST(ConsolePalette, EveryColourCombinationLooksDifferentAndFitsThePairs) {
  for (Palette p : {Palette::Eight, Palette::Sixteen}) {
    std::set<std::tuple<int, bool>> looks;
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        CellLook look = LookOf(Colour(fg, bg), p);
        EXPECT_GE(look.pair, 0);
        EXPECT_LT(look.pair, PairCount(p));
        EXPECT_TRUE(looks.insert({look.pair, look.bold}).second) << fg << " on " << bg;
      }
  }
}

TEST(ConsolePalette, BlinkAndMonochrome) {
  EXPECT_TRUE(LookOf(Colour(12, 0, true), Palette::Eight).blink);
  EXPECT_FALSE(LookOf(Colour(12, 0, false), Palette::Sixteen).blink);
  EXPECT_EQ(LookOf(Colour(15, 0), Palette::Mono), (CellLook{0, true, false, false}));
  EXPECT_EQ(LookOf(Colour(0, 7), Palette::Mono), (CellLook{0, false, false, true}));
}

}  // namespace
