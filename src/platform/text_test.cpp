/*
 * Checks the text and number helpers against literal inputs and results. The parsing tests loop
 * over tables and print the input text when a row fails; the others state one expectation per
 * line. No test depends on another or on any file.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ringmarch;

namespace {

// The table goes through Int16OfText, so each row checks parsing, rounding and clamping together.
TEST(NumberOfText, TakesTheLeadingNumberRoundedHalfToEven) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"  12abc", 12},    {"2.5", 2},       {"3.5", 4},         {"-2.5", -2}, {"", 0},
      {"abc", 0},         {"+7", 7},        {".5", 0},          {"0.51", 1},  {"1e3", 1000},
      {"- 3", 0},         {"99999", 32767}, {"-99999", -32768}, {"2D2", 200}, {"25E-1", 2},
      {"7E", 7},          {"7E+", 7},       {"7E 2", 7},        {"E5", 0},    {"1E99999", 32767},
      {"-1E400", -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(Int16OfText(c.text), c.value) << c.text;
  EXPECT_EQ(Int32OfText("99999"), 99999);
  EXPECT_EQ(Int32OfText("99999999999"), 2147483647);
  // The exponent itself is too large for an int, yet the value still ends at the limit.
  EXPECT_EQ(Int32OfText("1E999999999999999999999"), 2147483647);
  // The lowest value is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(Int32OfText("-1D309"), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(NumberOfText(" 123.25 KB"), 123.25);
  // A real as the drop-file writer puts it from 10^16 up comes back whole.
  EXPECT_DOUBLE_EQ(NumberOfText("1.5E+16"), 1.5e16);
  EXPECT_DOUBLE_EQ(NumberOfText("-2.25e-3"), -0.00225);
}

TEST(DecimalOfText, StopsWhereTheDecimalNumberEnds) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"7E1", 7},       {"1e3", 1},         {"1.5E+16", 1.5}, {"2D2", 2},
      {"-2.25", -2.25}, {" 12.5 KB", 12.5}, {"E5", 0},        {"", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DecimalOfText(c.text), c.value) << c.text;
  // 400 nines exceed a double's range, about 1.8 times 10^308, even without an exponent.
  EXPECT_TRUE(std::isinf(DecimalOfText(std::string(400, '9'))));
}

TEST(NumberForms, SignedAndListForms) {
  EXPECT_EQ(SignedNumber(45), " 45");
  EXPECT_EQ(SignedNumber(-3), "-3");
  EXPECT_EQ(SignedNumber(0), " 0");
  EXPECT_EQ(ListNumber(45), " 45 ");
  EXPECT_EQ(ListNumber(-3), "-3 ");
  EXPECT_EQ(PlainNumber(-3), "-3");
  EXPECT_EQ(MaskedNumber(500), "       500");
  // A half goes away from zero here, whereas Int16OfText turns "-2.5" into -2.
  EXPECT_EQ(MaskedNumber(-2.5), "        -3");
  EXPECT_EQ(MaskedNumber(-0.2), "         0");
  // Eleven digits are one too many for the mask, and none is cut off.
  EXPECT_EQ(MaskedNumber(12345678901.0), "%12345678901");
}

TEST(Text, TrimAndCaseTouchOnlyBlanksAndAsciiLetters) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  // The byte \x82 lies outside ASCII and must come through unchanged.
  EXPECT_EQ(ToUpper("mad dog \x82"), "MAD DOG \x82");
  EXPECT_EQ(ToLower("MAD DOG"), "mad dog");
}

}  // namespace
