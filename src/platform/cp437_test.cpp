#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

using namespace ringmarch;

namespace {

struct GlyphCase {
  std::uint8_t byte;
  char32_t glyph;
};

TEST(Cp437, GlyphsMatchThePcCharacterSet) {
  const GlyphCase cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x07, U'•'},      {0x0D, U'♪'}, {0x10, U'►'},
      {0x11, U'◄'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'},      {0x1B, U'←'}, {0x1F, U'▼'},
      {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},      {0x82, U'é'}, {0x9E, U'₧'},
      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xB3, U'│'},      {0xBA, U'║'}, {0xBB, U'╗'},
      {0xBC, U'╝'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xC4, U'─'},      {0xC8, U'╚'}, {0xC9, U'╔'},
      {0xCD, U'═'}, {0xCE, U'╬'}, {0xD5, U'╒'}, {0xD9, U'┘'},      {0xDA, U'┌'}, {0xDB, U'█'},
      {0xDC, U'▄'}, {0xDD, U'▌'}, {0xDE, U'▐'}, {0xDF, U'▀'},      {0xE1, U'ß'}, {0xE6, U'µ'},
      {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
}

TEST(Cp437, EveryByteHasItsOwnGlyphExceptNulWhichIsBlank) {
  std::set<char32_t> seen;
  for (int b = 1; b <= 0xFF; ++b) {
    char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second) << "duplicate glyph at byte " << b;
    EXPECT_GE(g, 0x20u) << "byte " << b << " would reach the terminal as a control code";
  }
}

TEST(Cp437, EveryByteSurvivesTheRoundTripThroughUtf8) {
  for (int b = 1; b <= 0xFF; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << "byte " << b;
  }
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(std::string(1, '\0'))), " ");
}

TEST(Cp437, BoxArtWrittenAsUtf8BecomesCp437) {
  EXPECT_EQ(Utf8ToCp437("╔══╗ ► ↑↓→←"), "\xC9\xCD\xCD\xBB \x10 \x18\x19\x1A\x1B");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB\xB0\xB1\xB2"), "╔═╗░▒▓");
}

TEST(Cp437, Utf8ToCp437) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ascii and controls stay", "a\r\nb\x1b[0m\x07", "a\r\nb\x1b[0m\x07"},
      {"accented letters", "Café Müller", "Caf\x82 M\x81ller"},
      {"missing characters become ?", "日本 €", "?? ?"},
      {"four-byte character is one ?", "x😀y", "x?y"},
      {"look-alike maps to the glyph", "β", "\xE1"},
      {"cp437 box bytes pass through", "\xC9\xCD\xCD\xBB", "\xC9\xCD\xCD\xBB"},
      {"overlong form is not utf-8", "\xC0\xAF", "\xC0\xAF"},
      {"surrogate is not utf-8", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"truncated sequence at the end", "ab\xE2\x94", "ab\xE2\x94"},
      {"lead byte without continuation", "\xC3 x", "\xC3 x"},
      {"cp437 pair that looks like utf-8", "\xC9\xCD\xCD\xBB \xDA", "\xC9\xCD\xCD\xBB \xDA"},
      {"utf-8 mixed with cp437 bytes", "\xC9é\xBB", "\xC9\x82\xBB"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.in), c.out) << c.name;
}

TEST(Cp437, AppendUtf8WritesEveryLength) {
  std::string s;
  AppendUtf8(s, U'A');
  AppendUtf8(s, U'é');
  AppendUtf8(s, U'═');
  AppendUtf8(s, U'😀');
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x95\x90\xF0\x9F\x98\x80");
}

}  // namespace
