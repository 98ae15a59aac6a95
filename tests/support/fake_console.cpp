/*
 * Keys come off the front of the queue at once whatever the time, and an empty queue gives no key
 * instead of waiting.
 */
#include "fake_console.h"

namespace ringmarch {

void FakeConsole::typeText(std::string_view text) {
  for (char c : text) keys_.push_back(Key(1, c));
}

void FakeConsole::draw(Screen& screen) {
  ++draws_;
  if (onDraw) onDraw(screen);
  bells_ += screen.takeBells();
}

std::optional<Key> FakeConsole::readKey(double) {
  if (keys_.empty()) return std::nullopt;
  Key k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

}  // namespace ringmarch
