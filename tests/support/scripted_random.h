// A random source for tests that hands out the draws a test scripts.
#pragma once

#include <deque>

#include "platform/random.h"

namespace ringmarch {

class ScriptedRandom final : public Random {
 public:
  // Queues the u that makes Draw(random, n) give k.
  void pushDraw(int k, int n) { values_.push_back((k - 0.5) / n); }
  void push(double u) { values_.push_back(u); }
  double next() override;
  void seed(double) override { ++seeds_; }
  int seeds() const { return seeds_; }
  bool exhausted() const { return values_.empty(); }

 private:
  std::deque<double> values_;
  int seeds_ = 0;
};

}  // namespace ringmarch
