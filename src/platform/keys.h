// Key codes as the door sees them: one byte for an ordinary key, a NUL and
// the PC scan code for an extended key ("\0" + char(61) is F3).
#pragma once

#include <string>

namespace ringmarch {

using Key = std::string;

namespace Scan {
constexpr char AltX = 45;
constexpr char AltN = 49;
constexpr char F3 = 61;
constexpr char F4 = 62;
constexpr char F5 = 63;
constexpr char F7 = 65;
constexpr char F8 = 66;
constexpr char F9 = 67;
constexpr char F10 = 68;
constexpr char Home = 71;
constexpr char Up = 72;
constexpr char Left = 75;
constexpr char Right = 77;
constexpr char Down = 80;
}  // namespace Scan

inline Key ExtendedKey(char scan) {
  return Key(1, '\0') + scan;
}
inline bool IsExtended(const Key& k) {
  return k.size() == 2 && k[0] == '\0';
}

}  // namespace ringmarch
