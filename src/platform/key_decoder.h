// Turns the bytes a terminal sends for keys into PC key codes. Fed byte by
// byte with the time, so telling a lone ESC from the start of a sequence is
// a matter of the time passed in: ESC followed by nothing for EscWait seconds
// is the ESC key. Understands xterm, the Linux console, tmux/screen and rxvt;
// modifiers are dropped (Ctrl-Up is Up); unknown sequences are swallowed.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/keys.h"

namespace ringmarch {

class KeyDecoder {
 public:
  static constexpr double EscWait = 0.05;

  void feed(unsigned char byte, double now);
  // The next complete key; a pending lone ESC is released once `now` is
  // EscWait past its arrival.
  std::optional<Key> next(double now);
  // When the pending ESC (or partial sequence) will be settled.
  std::optional<double> deadline() const;

 private:
  void start(unsigned char byte, double now);  // a byte outside any sequence
  void escapeByte(unsigned char byte, double now);
  void utf8Byte(unsigned char byte, double now);
  void decodeSequence();
  void meta(unsigned char byte);  // a high byte that is not UTF-8: Alt + key
  void settle();

  // ESC and what followed it so far, or the first bytes of a UTF-8 character.
  std::string pending_;
  double pendingSince_ = 0;  // arrival of the last pending byte
  std::size_t utf8Length_ = 0;
  bool overlong_ = false;  // the sequence outgrew its buffer: swallowed whole
  bool lastWasCr_ = false;
  std::deque<Key> keys_;
};

}  // namespace ringmarch
