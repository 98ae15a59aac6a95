// Text and number forms shared by every layer: trimming, case and BASIC's
// slices of a text, the number of a text, rounding half to even, clamping
// into a field's range, and the printed forms of numbers (" 45", "-3", and
// " 45 " for list files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ringmarch {

std::string Trim(std::string_view s);       // blanks at both ends
std::string TrimLeft(std::string_view s);   // leading blanks
std::string TrimRight(std::string_view s);  // trailing blanks
std::string ToUpper(std::string_view s);    // ASCII letters only, as the PC does
std::string ToLower(std::string_view s);
// Equal but for the case of ASCII letters, as DOS compares file names.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// BASIC's LEFT$, MID$ (from 1) and RIGHT$: never past either end.
std::string LeftText(std::string_view s, std::size_t n);
std::string MidText(std::string_view s, std::size_t start, std::size_t n);
std::string RightText(std::string_view s, std::size_t n);

// The decimal number a text starts with: leading blanks skipped, then an
// optional sign, digits and an optional fraction; no number gives 0, and
// nothing after the fraction counts. The drop files mean their numbers so
// ("7E1" on DOOR.SYS line 3, seven data bits and even parity, is 7).
double DecimalOfText(std::string_view s);
// The same with an optional exponent after it (E or D, a sign, digits), as
// the game's own list files may hold a number ("1.5E+16"). A value past a
// double's range is an infinity, which the clamping forms below turn into
// their limit.
double NumberOfText(std::string_view s);
// To the nearest integer, a half going to the even neighbour.
double RoundHalfEven(double value);
// The rounded number of a text, clamped into the field's range.
std::int16_t Int16OfText(std::string_view s);
std::int32_t Int32OfText(std::string_view s);
std::int16_t ClampToInt16(double value);
std::int32_t ClampToInt32(double value);

// The signed-number form: a blank or a minus sign in front of the digits.
std::string SignedNumber(long value);
// The list-file form: the signed-number form followed by a blank.
std::string ListNumber(long value);
// Digits only, with a minus sign when negative.
std::string PlainNumber(long value);
// The print mask "##########": rounded, right-aligned in ten columns, "%"
// in front of a number too wide for them.
std::string MaskedNumber(double value);

}  // namespace ringmarch
