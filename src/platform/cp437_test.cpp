/*
 * Checks the conversions between CP437 bytes and Unicode: the glyph table, whole texts in both
 * directions, and the two converters for a caller whose terminal speaks UTF-8. Utf8Output and
 * Utf8Keys remember where they are between calls, so their tests also cut the input in two or feed
 * it byte by byte, and take a fresh object for each run so that no state leaks from the one
 * before.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

using namespace ringmarch;

namespace {

struct GlyphCase {
  std::uint8_t byte;
  char32_t glyph;
};

// Bytes such as 0x07, 0x0D and 0x1B are looked up as glyphs here, not as controls; keeping some of
// them as controls is the work of Utf8Output.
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

// The way back from Unicode is a map filled from this table, where of two bytes with one glyph the
// later would replace the earlier. Byte 0 is left out because it shares its blank with 0x20.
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
  // NUL is the one byte that does not come back: it shows as a blank, and a blank converts to
  // 0x20.
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(std::string(1, '\0'))), " ");
}

TEST(Cp437, BoxArtWrittenAsUtf8BecomesCp437) {
  // The arrows turn into bytes below 0x20, and the left arrow becomes 0x1B, the same byte as ESC.
  EXPECT_EQ(Utf8ToCp437("╔══╗ ► ↑↓→←"), "\xC9\xCD\xCD\xBB \x10 \x18\x19\x1A\x1B");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB\xB0\xB1\xB2"), "╔═╗░▒▓");
}

// One malformed byte anywhere changes how the whole text is read. In "\xC9\xCD\xCD\xBB" the last
// two bytes form a valid character, U+037B, which CP437 lacks and which would become "?" in clean
// UTF-8. The 0xC9 before them has no continuation byte, so the text counts as CP437 and the pair
// stays. Characters CP437 does have are still converted in such a text, as the last case shows.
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

// One character for each length from one to four bytes. U+2550, the double line, splits into 2,
// 0x15 and 0x10, which gives E2 95 90.
TEST(Cp437, AppendUtf8WritesEveryLength) {
  std::string s;
  AppendUtf8(s, U'A');
  AppendUtf8(s, U'é');
  AppendUtf8(s, U'═');
  AppendUtf8(s, U'😀');
  EXPECT_EQ(s, "A\xC3\xA9\xE2\x95\x90\xF0\x9F\x98\x80");
}

// The same byte can go out in two ways. In "\x1B[1\x18\x18" the first 0x18 cuts the sequence short
// and is sent as it is; the second arrives in plain text and becomes an arrow.
TEST(Utf8Output, GlyphsGoAsUnicodeAndControlsAndSequencesAsTheyAre) {
  struct Case {
    const char* name;
    // A literal holding NUL needs its length given, or the string would end there. Some literals
    // are split because a hex escape takes in every hex digit that follows: "\x9B" joined to "2J"
    // would read the 2 as part of the number.
    std::string in;
    std::string out;
  } cases[] = {
      {"ascii", "Hello, world", "Hello, world"},
      {"box and blocks", "\xC9\xCD\xBB\xB0\xB1\xB2\xDB", "╔═╗░▒▓█"},
      {"triangles", "\x10\x10 Scores \x11\x11", "►► Scores ◄◄"},
      {"screen controls", "a\r\nb\x08\t\x07", "a\r\nb\x08\t\x07"},
      {"form feed and NUL",
       std::string("\x0C"
                   "a\0b",
                   4),
       std::string("\x0C"
                   "a\0b",
                   4)},
      {"other low bytes are glyphs", "\x01\x0B\x0E\x18\x1A\x7F", "☺♂♫↑→⌂"},
      {"colour and cursor", "\x1B[1;33;44mX\x1B[2J\x1B[10;5H", "\x1B[1;33;44mX\x1B[2J\x1B[10;5H"},
      {"CAN and SUB in a sequence", "\x1B[1\x18\x18\x1B[2\x1A\x1A", "\x1B[1\x18↑\x1B[2\x1A→"},
      {"intermediates", "\x1B(B\x18", "\x1B(B↑"},
      {"a high byte ends a sequence",
       "\x1B[1\xDB"
       "m",
       "\x1B[1█m"},
      // CP437's letters at 0x80-0x9F: glyphs, never the 8-bit controls (0x9B
      // would be a CSI to a terminal that acts on them).
      {"C1 bytes are letters", "\x80\x81\x9B\x9F", "Çü¢ƒ"},
      {"a C1 byte ends a sequence",
       "\x1B[\x9B"
       "2J",
       "\x1B[¢2J"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Output().encode(c.in), c.out) << c.name;
}

TEST(Utf8Output, ASequenceSplitBetweenSendsStaysASequence) {
  const std::string whole = "\x1B[1;31m\x18\xC4\x1B[0m\x1A";
  const std::string once = Utf8Output().encode(whole);
  // Both ends are included, so an empty first or second piece must change nothing either. Wherever
  // the cut falls, the 0x18 after the final "m" must come out as an arrow.
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    Utf8Output out;
    EXPECT_EQ(out.encode(whole.substr(0, cut)) + out.encode(whole.substr(cut)), once) << cut;
  }
}

// Fed byte by byte, as a read may end anywhere in a character.
TEST(Utf8Keys, CharactersComeBackAsCp437) {
  // A glyph whose CP437 byte is below 0x80 gives nothing: the up arrow would otherwise arrive as
  // 0x18, a control key. In "\xC3z" the decoder waits for a continuation byte, drops the
  // unfinished character when "z" comes instead, and returns "z" itself.
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ascii and controls", "y\r\x1B[A\x7F", "y\r\x1B[A\x7F"},
      {"letters CP437 has", "ü£½", "\x81\x9C\xAB"},
      {"box and block", "═█", "\xCD\xDB"},
      {"no CP437 form", "a€😀b", "ab"},
      {"the glyph of a control byte", "►☺↑", ""},
      {"malformed: lone continuation, overlong, surrogate", "\x80\xC0\xAF\xED\xA0\x80z", "z"},
      {"a character cut short", "\xC3z\xE2\x95y", "zy"},
  };
  for (const Case& c : cases) {
    // One decoder serves the whole case, so what a malformed start leaves behind meets the bytes
    // after it.
    Utf8Keys keys;
    std::string got;
    for (char b : c.in)
      if (auto k = keys.feed(static_cast<std::uint8_t>(b))) got += static_cast<char>(*k);
    EXPECT_EQ(got, c.out) << c.name;
  }
}

}  // namespace
