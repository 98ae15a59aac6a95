// Turns the bytes a terminal sends for keys into PC key codes. Fed byte by
// byte with the time, so telling a lone ESC from the start of a sequence is
// a matter of the time passed in: ESC followed by nothing for EscWait seconds
// is the ESC key.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/keys.h"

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
  void settle();
  std::string pending_;
  double pendingSince_ = 0;
  std::deque<Key> keys_;
};
