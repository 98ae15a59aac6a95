// Random draws as the game makes them: whole numbers 1..n formed as
// INT(u × n) + 1 from a uniform u in [0, 1). Seeding from the clock mixes the
// time into part of the generator's state without restarting its sequence.
#pragma once

#include <cstdint>

namespace ringmarch {

class Random {
 public:
  virtual ~Random() = default;
  virtual double next() = 0;  // u in [0, 1)
  // Mixes a seed (the seconds since midnight) into the state, keeping the
  // sequence going: draws after equal seeds still differ and stay uniform.
  virtual void seed(double value) = 0;
};

inline int Draw(Random& random, int n) {
  return static_cast<int>(random.next() * n) + 1;
}

// A 24-bit linear congruential generator, the kind the game was balanced on.
class LcgRandom final : public Random {
 public:
  explicit LcgRandom(std::uint32_t state = 0x50000) : state_(state & 0xFFFFFF) {}
  double next() override;
  void seed(double value) override;
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_;
};

}  // namespace ringmarch
