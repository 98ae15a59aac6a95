#include "platform/random.h"

#include <cstring>

double LcgRandom::next() {
  state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<double>(state_) / 16777216.0;
}

void LcgRandom::seed(double value) {
  // Only the middle 16 bits of the state take the seed; the low byte keeps
  // running, so two seedings within one clock tick still give new draws.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::uint32_t hi = static_cast<std::uint32_t>(bits >> 32);
  std::uint32_t mixed = (hi ^ (hi >> 16)) & 0xFFFFu;
  state_ = (state_ & 0xFFu) | (mixed << 8);
}
