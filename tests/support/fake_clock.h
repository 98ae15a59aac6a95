// A virtual clock for tests: time moves only when the code waits (it jumps
// to the end of the wait, or to the next scheduled action) or when the test
// advances it. It can start at any date and time of day.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>

#include "platform/clock.h"

namespace ringmarch {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int hour = 12, int minute = 0, int second = 0, int year = 2026, int month = 12,
                     int day = 20);

  LocalTime now() override;
  // Code that asks the time this often without time moving is waiting by
  // spinning, which never ends here: it is stopped with Spinning.
  double monotonic() override {
    if (++looksAtInstant_ > SpinLimit) throw Spinning("the code spins: time never moves");
    return elapsed_;
  }
  struct Spinning : std::logic_error {
    using std::logic_error::logic_error;
  };
  static constexpr long SpinLimit = 10'000'000;
  // Jumps to the earlier of the wait's end and the next scheduled action,
  // which then runs; returns true when an action ran (input may be waiting).
  bool waitForInput(const std::vector<int>& fds, const std::vector<int>& hangupFds,
                    double seconds) override;
  // The same: no descriptor is looked at.
  bool waitForRoom(int fd, int wakeFd, double seconds) override;

  void advance(double seconds) {
    elapsed_ += seconds;
    looksAtInstant_ = 0;
  }
  // Runs `action` when the clock reaches `afterSeconds` from its start.
  void at(double afterSeconds, std::function<void()> action);
  int waits() const { return waits_; }

 private:
  LocalTime start_;
  double elapsed_ = 0;
  int waits_ = 0;
  long looksAtInstant_ = 0;  // monotonic() calls since time last moved
  std::multimap<double, std::function<void()>> actions_;
};

}  // namespace ringmarch
