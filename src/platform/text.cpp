/*
 * Cuts, recases and compares text, reads numbers out of it and prints numbers back; no function
 * keeps state. Parsing is a chain: LeadingNumber gathers the characters of a number, strtod
 * converts them, RoundHalfEven picks the integer, and a clamp fits it to its field. The cast to an
 * integer comes last because casting a double outside the target's range is undefined.
 */
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ringmarch {

std::string Trim(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  // A text of blanks alone must leave here: substr throws when it starts at npos.
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string TrimLeft(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  auto e = s.find_last_not_of(' ');
  if (e == std::string_view::npos) return {};
  return std::string(s.substr(0, e + 1));
}

std::string ToUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string ToLower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

std::string LeftText(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, n));
}

std::string MidText(std::string_view s, std::size_t start, std::size_t n) {
  // The second test keeps substr from throwing. From "HELLO", start 2 and n 3 give "ELL".
  if (start == 0 || start > s.size()) return {};
  return std::string(s.substr(start - 1, n));
}

std::string RightText(std::string_view s, std::size_t n) {
  // Tested first because s.size() - n is unsigned and would wrap around for a larger n.
  return n >= s.size() ? std::string(s) : std::string(s.substr(s.size() - n));
}

namespace {

// Copies only the characters it accepts, so strtod never sees forms it would take by itself, such
// as hex or "inf".
double LeadingNumber(std::string_view s, bool withExponent) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    num += s[i++];
    digits = true;
  }
  if (i < s.size() && s[i] == '.') {
    num += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      num += s[i++];
      digits = true;
    }
  }
  // A lone sign or point is no number: "- 3" stops at the blank after its sign and gives 0.
  if (!digits) return 0;
  // An exponent, E or D as BASIC writes it, counts only with its digits.
  if (withExponent && i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    std::size_t j = i + 1;
    // Always "e", since strtod does not know D: "2D2" is passed on as "2e2" and gives 200.
    std::string exponent = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    const std::size_t first = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') exponent += s[j++];
    // Without digits the exponent is dropped whole, so "7E+" is 7.
    if (j > first) num += exponent;
  }
  // Too large for a double gives an infinity; the integer forms clamp it.
  return std::strtod(num.c_str(), nullptr);
}

}  // namespace

double DecimalOfText(std::string_view s) {
  return LeadingNumber(s, false);
}

double NumberOfText(std::string_view s) {
  return LeadingNumber(s, true);
}

double RoundHalfEven(double value) {
  double f = std::floor(value);
  double diff = value - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  // Exactly half: 2.5 has the even floor 2 and stays there, while -2.5 has the odd floor -3 and
  // goes up to -2. An infinity also lands here, as its diff is NaN, and comes back unchanged.
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::int16_t ClampToInt16(double value) {
  // Rounding before the range tests matters at the edge: 32767.5 rounds to 32768 and is then
  // clamped to 32767.
  double r = RoundHalfEven(value);
  if (r > std::numeric_limits<std::int16_t>::max()) return std::numeric_limits<std::int16_t>::max();
  if (r < std::numeric_limits<std::int16_t>::min()) return std::numeric_limits<std::int16_t>::min();
  return static_cast<std::int16_t>(r);
}

std::int32_t ClampToInt32(double value) {
  double r = RoundHalfEven(value);
  if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (r < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int16_t Int16OfText(std::string_view s) {
  return ClampToInt16(NumberOfText(s));
}
std::int32_t Int32OfText(std::string_view s) {
  return ClampToInt32(NumberOfText(s));
}

std::string PlainNumber(long value) {
  return std::to_string(value);
}

std::string SignedNumber(long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

std::string ListNumber(long value) {
  return SignedNumber(value) + " ";
}

std::string MaskedNumber(double value) {
  // Room for the longest double in fixed form, 309 digits and a sign.
  char digits[400];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, std::round(value), std::chars_format::fixed, 0);
  std::string text(digits, end.ptr);
  // Rounding -0.2 gives negative zero, which prints with its sign.
  if (text == "-0") text = "0";
  if (text.size() > 10) return "%" + text;
  return std::string(10 - text.size(), ' ') + text;
}

}  // namespace ringmarch
