#include "platform/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace ringmarch {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 32;  // longer than any key's sequence
constexpr std::size_t kMaxDigits = 5;     // in one number of a key's sequence

// PC scan codes of keys the door does not trap; decoded anyway so that they
// are not mistaken for typing.
constexpr char kF1 = 59, kF2 = 60, kF6 = 64, kEnd = 79, kPageUp = 73, kPageDown = 81, kInsert = 82,
               kDelete = 83, kShiftTab = 15;
constexpr char kF11 = static_cast<char>(133), kF12 = static_cast<char>(134);

// The number of "ESC [ n ~" (also with rxvt's ^ $ @ endings) as a scan code.
struct TildeKey {
  int number;
  char scan;
};
constexpr TildeKey kTildeKeys[] = {
    {1, Scan::Home},  // xterm, tmux/screen
    {2, kInsert},    {3, kDelete},    {4, kEnd},      {5, kPageUp},
    {6, kPageDown},  {7, Scan::Home},  // rxvt
    {8, kEnd},       {11, kF1},        // rxvt, old xterm
    {12, kF2},       {13, Scan::F3},  {14, Scan::F4}, {15, Scan::F5},
    {17, kF6},       {18, Scan::F7},  {19, Scan::F8}, {20, Scan::F9},
    {21, Scan::F10}, {23, kF11},      {24, kF12},
};

// The final byte of "ESC [ ... x" or "ESC O ... x" as a scan code; lower-case
// arrows are rxvt's shifted (CSI) and control (SS3) forms.
struct FinalKey {
  char final;
  char scan;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', Scan::Up},   {'B', Scan::Down},  {'C', Scan::Right}, {'D', Scan::Left}, {'a', Scan::Up},
    {'b', Scan::Down}, {'c', Scan::Right}, {'d', Scan::Left},  {'H', Scan::Home}, {'F', kEnd},
    {'P', kF1},        {'Q', kF2},         {'R', Scan::F3},    {'S', Scan::F4},   {'Z', kShiftTab},
};

// Linux console: "ESC [ [ A" .. "ESC [ [ E" are F1..F5.
constexpr char kLinuxFKeys[] = {kF1, kF2, Scan::F3, Scan::F4, Scan::F5};

// Alt + a letter or digit gives the scan code of that key, as on the PC:
// each keyboard row of letters has consecutive codes.
struct LetterRow {
  const char* letters;
  int firstScan;
};
constexpr LetterRow kLetterRows[] = {
    {"qwertyuiop", 16},
    {"asdfghjkl", 30},
    {"zxcvbnm", 44},
};

std::optional<Key> AltKey(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') {
    for (const LetterRow& row : kLetterRows)
      if (const char* p = std::strchr(row.letters, c))
        return ExtendedKey(static_cast<char>(row.firstScan + (p - row.letters)));
  }
  if (c >= '1' && c <= '9') return ExtendedKey(static_cast<char>(120 + (c - '1')));
  if (c == '0') return ExtendedKey(static_cast<char>(129));
  return std::nullopt;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::feed(unsigned char byte, double now) {
  if (!pending_.empty() && now >= pendingSince_ + EscWait) settle();
  if (pending_.empty())
    start(byte, now);
  else if (static_cast<unsigned char>(pending_[0]) == kEsc)
    escapeByte(byte, now);
  else
    utf8Byte(byte, now);
}

std::optional<Key> KeyDecoder::next(double now) {
  if (!pending_.empty() && now >= pendingSince_ + EscWait) settle();
  if (keys_.empty()) return std::nullopt;
  Key k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

std::optional<double> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pendingSince_ + EscWait;
}

void KeyDecoder::start(unsigned char byte, double now) {
  const bool afterCr = lastWasCr_;
  lastWasCr_ = false;
  if (byte == kEsc) {
    pending_.assign(1, static_cast<char>(kEsc));
    pendingSince_ = now;
    overlong_ = false;
  } else if (byte == '\r') {
    keys_.push_back("\r");
    lastWasCr_ = true;
  } else if (byte == '\n') {
    if (!afterCr) keys_.push_back("\r");  // CR LF is one Enter
  } else if (byte == '\b' || byte == 0x7F) {
    keys_.push_back("\b");
  } else if (byte == 0) {
    // Ctrl-Space: a lone NUL would look like half an extended key
  } else if (byte < 0x80) {
    keys_.push_back(Key(1, static_cast<char>(byte)));
  } else if (std::size_t len = Utf8Length(byte)) {
    pending_.assign(1, static_cast<char>(byte));
    pendingSince_ = now;
    utf8Length_ = len;
  } else {
    meta(byte);
  }
}

void KeyDecoder::escapeByte(unsigned char byte, double now) {
  pendingSince_ = now;
  if (pending_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      pending_ += static_cast<char>(byte);
    } else if (byte == kEsc) {
      keys_.push_back("\x1b");  // the first ESC was the key; the second may start a sequence
    } else if (auto alt = AltKey(byte)) {
      keys_.push_back(*alt);
      pending_.clear();
    } else {
      keys_.push_back("\x1b");
      pending_.clear();
      start(byte, now);
    }
    return;
  }
  if (pending_ == "\x1b[[") {  // Linux console F1..F5
    if (byte >= 'A' && byte <= 'E') keys_.push_back(ExtendedKey(kLinuxFKeys[byte - 'A']));
    pending_.clear();
    return;
  }
  if (pending_ == "\x1b[" && byte == '[') {
    pending_ += '[';
    return;
  }
  // rxvt ends modified keys with "$" (an intermediate byte elsewhere).
  const bool isFinal = (byte >= 0x40 && byte <= 0x7E) || (byte == '$' && pending_[1] == '[');
  if (isFinal) {
    pending_ += static_cast<char>(byte);
    if (!overlong_) decodeSequence();
    pending_.clear();
  } else if (byte >= 0x20 && byte <= 0x3F) {
    if (pending_.size() < kMaxSequence)
      pending_ += static_cast<char>(byte);
    else
      overlong_ = true;
  } else {
    // A control or a high byte cannot be inside a sequence: what came so far
    // is dropped and the byte counts on its own.
    pending_.clear();
    start(byte, now);
  }
}

void KeyDecoder::utf8Byte(unsigned char byte, double now) {
  pendingSince_ = now;
  if ((byte & 0xC0) != 0x80) {
    if (pending_.size() == 1) meta(static_cast<unsigned char>(pending_[0]));
    pending_.clear();
    start(byte, now);
    return;
  }
  pending_ += static_cast<char>(byte);
  if (pending_.size() < utf8Length_) return;
  std::string cp = Utf8ToCp437(pending_);
  pending_.clear();
  // Characters CP437 lacks, and its glyphs for control codes, are no keys.
  if (cp.size() == 1 && cp[0] != '?') {
    auto b = static_cast<unsigned char>(cp[0]);
    if (b >= 0x20 && b != 0x7F) keys_.push_back(cp);
  }
}

void KeyDecoder::meta(unsigned char byte) {
  // Terminals that send Alt as the eighth bit: 0xF8 is Alt-X.
  if (auto alt = AltKey(byte & 0x7F)) keys_.push_back(*alt);
}

void KeyDecoder::decodeSequence() {
  // pending_: ESC, '[' or 'O', parameters, final byte.
  const char intro = pending_[1];
  const char last = pending_.back();
  const std::string_view params(pending_.data() + 2, pending_.size() - 3);
  if (params.find_first_not_of("0123456789;") != std::string_view::npos) return;
  // No key has a number of more than five digits; a longer one would also
  // overflow into some key's number.
  for (std::size_t from = 0; from <= params.size();) {
    const std::size_t end = std::min(params.find(';', from), params.size());
    if (end - from > kMaxDigits) return;
    from = end + 1;
  }

  int number = 0;  // the first parameter; the rest are modifiers
  for (char c : params) {
    if (c == ';') break;
    number = number * 10 + (c - '0');
  }

  if (intro == '[' && (last == '~' || last == '^' || last == '$' || last == '@')) {
    for (const TildeKey& t : kTildeKeys)
      if (t.number == number) keys_.push_back(ExtendedKey(t.scan));
    return;
  }
  if (intro == 'O') {
    if (last == 'M') {  // keypad Enter in application mode
      keys_.push_back("\r");
      return;
    }
    if (last >= 'j' && last <= 'y') {  // keypad in application mode
      keys_.push_back(Key(1, "*+,-./0123456789"[last - 'j']));
      return;
    }
  }
  for (const FinalKey& f : kFinalKeys) {
    if (f.final == last) {
      keys_.push_back(ExtendedKey(f.scan));
      return;
    }
  }
}

void KeyDecoder::settle() {
  if (pending_.empty()) return;
  if (static_cast<unsigned char>(pending_[0]) == kEsc) {
    if (pending_.size() == 1)
      keys_.push_back("\x1b");
    else if (pending_ == "\x1bO")
      keys_.push_back(*AltKey('o'));  // Alt-O (or Alt-Shift-O) alone
    // A sequence cut short is dropped.
  } else if (pending_.size() == 1) {
    meta(static_cast<unsigned char>(pending_[0]));
  }
  pending_.clear();
}

}  // namespace ringmarch
