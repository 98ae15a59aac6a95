#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace ringmarch {

namespace {

// The glyph of every byte as the PC's character ROM draws it. Rows of 16.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00: blank, faces, suits, bullets, gender signs, notes, sun
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10: triangles, arrows, pilcrow, section, bar, arrows 24..27, angle, triangles
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20..0x7E: ASCII
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 0x7F: the house
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80: accented letters
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    // 0x90: accented letters, currency
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // 0xA0: accented letters, ordinals, inverted marks, fractions, guillemets
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0: shades, single and double box drawing
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // 0xC0: box drawing
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // 0xD0: box drawing, blocks
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0: Greek letters and mathematics
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // 0xF0: mathematics, degree, bullets, square root, superscript n and 2, square, no-break space
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// Other code points that CP437 renders with one of its glyphs, so text
// written with the usual look-alikes converts instead of becoming "?".
struct Alias {
  char32_t cp;
  std::uint8_t byte;
};
constexpr Alias kAliases[] = {
    {U'\u03B2', 0xE1},  // Greek beta, drawn as the sharp s
    {U'\u03BC', 0xE6},  // Greek mu, the same as the micro sign
    {U'\u2126', 0xEA},  // ohm sign, as capital omega
    {U'\u03A0', 0xE3},  // capital pi, as small pi
    {U'\u220F', 0xE3},  // n-ary product
    {U'\u2211', 0xE4},  // n-ary summation, as capital sigma
    {U'\u2205', 0xED},  // empty set, as phi
    {U'\u03D5', 0xED},  // phi symbol
    {U'\u2208', 0xEE},  // element of, as epsilon
};

const std::unordered_map<char32_t, std::uint8_t>& ReverseTable() {
  static const std::unordered_map<char32_t, std::uint8_t> table = [] {
    std::unordered_map<char32_t, std::uint8_t> t;
    for (const Alias& a : kAliases) t[a.cp] = a.byte;
    // 0x00's blank is no way back: a blank is 0x20.
    for (int b = 0x01; b <= 0xFF; ++b) t[kGlyphs[b]] = static_cast<std::uint8_t>(b);
    return t;
  }();
  return table;
}

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The first byte of a character of `len` bytes, whose code point is at
// least `min`; false for a byte no character begins with.
bool LeadByte(unsigned char b0, std::size_t& len, char32_t& min, char32_t& cp) {
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return false;
  }
  return true;
}

// Decodes one well-formed UTF-8 character at s[i]; returns its length, or 0
// when the bytes there are not well-formed (overlong, surrogate, truncated).
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  std::size_t len;
  char32_t min;
  if (!LeadByte(static_cast<unsigned char>(s[i]), len, min, cp)) return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if (!IsContinuation(b)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  return kGlyphs[byte];
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  const auto& reverse = ReverseTable();
  // A text that is not UTF-8 throughout holds CP437 bytes (perhaps mixed
  // with UTF-8): there a byte pair that merely looks like a character CP437
  // lacks ("\xCD\xBB", a double line and a corner) stays as it is.
  bool wholeUtf8 = true;
  for (std::size_t i = 0; i < utf8.size() && wholeUtf8;) {
    char32_t cp;
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
    } else if (std::size_t len = DecodeUtf8(utf8, i, cp)) {
      i += len;
    } else {
      wholeUtf8 = false;
    }
  }
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t len = b < 0x80 ? 0 : DecodeUtf8(utf8, i, cp);
    if (len == 0) {  // ASCII, or not UTF-8: a CP437 byte already
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    auto it = reverse.find(cp);
    if (it != reverse.end())
      out += static_cast<char>(it->second);
    else if (wholeUtf8)
      out += '?';
    else
      out.append(utf8.substr(i, len));
    i += len;
  }
  return out;
}

std::string Utf8Output::encode(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x80) {
      // Never part of a sequence: a PC screen ends the sequence and shows it.
      state_ = State::Text;
      AppendUtf8(out, kGlyphs[b]);
      continue;
    }
    switch (state_) {
      case State::Text:
        if (b == 0x1B) state_ = State::Escape;
        if (b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C ||
            b == 0x0D || b == 0x1B)
          out += c;
        else
          AppendUtf8(out, kGlyphs[b]);
        continue;
      case State::Escape:
        if (b == '[')
          state_ = State::Params;
        else if (b >= 0x20 && b <= 0x2F)
          state_ = State::Intermediate;
        else if (b != 0x1B)
          state_ = State::Text;
        break;
      case State::Intermediate:
        if (b == 0x1B)
          state_ = State::Escape;
        else if (b >= 0x30)
          state_ = State::Text;
        break;
      case State::Params:
        if (b == 0x1B)
          state_ = State::Escape;
        else if ((b >= 0x40 && b <= 0x7E) || b == 0x18 || b == 0x1A)
          state_ = State::Text;  // the final byte, or CAN/SUB cutting it short
        break;
    }
    out += c;
  }
  return out;
}

std::optional<std::uint8_t> Utf8Keys::feed(std::uint8_t byte) {
  if (missing_ > 0) {
    if (IsContinuation(byte)) {
      cp_ = (cp_ << 6) | (byte & 0x3F);
      if (--missing_ > 0) return std::nullopt;
      if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) return std::nullopt;
      const auto& reverse = ReverseTable();
      const auto found = reverse.find(cp_);
      if (found == reverse.end() || found->second < 0x80) return std::nullopt;
      return found->second;
    }
    missing_ = 0;  // a character cut short: this byte starts afresh
  }
  if (byte < 0x80) return byte;
  if (std::size_t len = 0; LeadByte(byte, len, min_, cp_)) missing_ = static_cast<int>(len) - 1;
  return std::nullopt;
}

}  // namespace ringmarch
