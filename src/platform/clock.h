// Time for the door: the time of day (seconds since midnight, hh:mm:ss,
// mm-dd-yyyy), a monotonic count for deadlines, and the one place the
// process waits. A test clock that jumps forward when the code waits lives
// in test support.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ringmarch {

struct LocalTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  double secondsSinceMidnight = 0;  // with the fraction
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
  // Seconds from an arbitrary start; never goes back.
  virtual double monotonic() = 0;
  // Blocks until one of `fds` has input, one of `hangupFds` hangs up, or
  // `seconds` have passed; -1 entries are skipped. Returns true when a
  // descriptor woke it.
  virtual bool waitForInput(const std::vector<int>& fds, const std::vector<int>& hangupFds,
                            double seconds) = 0;
  // Blocks until `fd` can take output or hangs up, `wakeFd` (if not -1) is
  // readable, a signal comes, or `seconds` have passed. Returns true when a
  // descriptor woke it.
  virtual bool waitForRoom(int fd, int wakeFd, double seconds) = 0;
};

std::unique_ptr<Clock> MakeSystemClock();

// A PC timer tick; a "second" of the door's waits is 18 ticks.
constexpr double TickSeconds = 1.0 / 18.2065;
constexpr double DoorSecond = 18 * TickSeconds;

double SecondsSinceMidnight(Clock& clock);
std::string TimeText(const LocalTime& t);       // "hh:mm:ss"
std::string ShortTimeText(const LocalTime& t);  // "hh:mm"
std::string DateText(const LocalTime& t);       // "mm-dd-yyyy"
int MinuteOfDay(const LocalTime& t);            // hours × 60 + minutes

}  // namespace ringmarch
