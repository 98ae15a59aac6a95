// Code page 437, the character set of the PC text screen and of every text
// the caller receives. Inside the program a text is CP437 bytes; the sysop's
// terminal gets UTF-8, and fixed texts may be written in the source as UTF-8.
#pragma once

#include <cstdint>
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

}  // namespace ringmarch
