#include "platform/random.h"

#include <cstring>

namespace ringmarch {

double LcgRandom::next() {
  state_ = (state_ * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return static_cast<double>(state_) / 16777216.0;
}

void LcgRandom::seed(double value) {
  // The seed is added into the upper 16 bits of the state, never put in
  // their place: seeding with the same time before each of several draws
  // then only changes the generator's increment (which stays odd, so the
  // period stays full) and every draw stays uniform. Replacing those bits
  // would leave the low byte alone to tell such draws apart.
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  std::uint32_t hi = static_cast<std::uint32_t>(bits >> 32);
  std::uint32_t mixed = (hi ^ (hi >> 16)) & 0xFFFFu;
  state_ = (state_ + (mixed << 8)) & 0xFFFFFFu;
}

}  // namespace ringmarch
