// Code page 437, the character set of the PC text screen and of every text
// the caller receives. Inside the program a text is CP437 bytes; the sysop's
// terminal gets UTF-8, and fixed texts may be written in the source as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ringmarch {

// The glyph a PC shows for a byte, 0x01..0x1F and 0x7F included (smileys,
// arrows, triangles, the house). 0x00 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

std::string Cp437ToUtf8(std::string_view cp437);

// UTF-8 to CP437; a character CP437 lacks becomes "?". Invalid UTF-8 bytes
// are taken as CP437 bytes already, so CP437 text passes through unchanged;
// in such a text a byte run that only looks like a character CP437 lacks
// passes too. (A CP437 text that is valid UTF-8 throughout, which short ones
// can be, is read as UTF-8: keep CP437 texts away from this function.)
std::string Utf8ToCp437(std::string_view utf8);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// The door's output for a caller whose terminal speaks UTF-8: each byte as
// its glyph in UTF-8, except the controls a caller's terminal acts on (NUL,
// BEL, BS, TAB, LF, FF, CR, ESC: the form feed clears a screen without
// ANSI) and the bytes of an escape sequence, which go as they are.
// It keeps its place in a sequence from one piece of output to the next.
class Utf8Output {
 public:
  std::string encode(std::string_view cp437);

 private:
  enum class State : unsigned char { Text, Escape, Intermediate, Params };
  State state_ = State::Text;
};

// The keys of a caller whose terminal speaks UTF-8, fed one byte at a time
// (a character may be split between reads): an ASCII byte comes back as it
// is, a complete character as its CP437 byte. Nothing comes back for the
// bytes before a character's last, for malformed bytes, or for a character
// CP437 has no key for (the glyphs of the control bytes included: no
// terminal types those as characters).
class Utf8Keys {
 public:
  std::optional<std::uint8_t> feed(std::uint8_t byte);

 private:
  char32_t cp_ = 0;
  char32_t min_ = 0;  // the smallest code point of this length: no overlong forms
  int missing_ = 0;   // continuation bytes still to come
};

}  // namespace ringmarch
