/*
 * Implements Clock on the system's real-time and monotonic clocks and poll(), and formats readings
 * as text. Deadlines belong on monotonic(), since the time of day can be set back. Both waits
 * report only that some descriptor woke them, so the caller must find out which. The text helpers
 * take a finished LocalTime, so a date and time made from one reading agree.
 */
#include "platform/clock.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace ringmarch {

namespace {

class SystemClock final : public Clock {
 public:
  LocalTime now() override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::localtime_r(&ts.tv_sec, &tm);
    LocalTime t;
    // tm counts years from 1900 and months from 0.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // Built from the local clock's fields: 01:02:03.5 gives 3600 + 120 + 3.5 = 3723.5.
    t.secondsSinceMidnight = t.hour * 3600.0 + t.minute * 60.0 + t.second + ts.tv_nsec / 1e9;
    return t;
  }

  double monotonic() override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
  }

  bool waitForInput(const std::vector<int>& fds, const std::vector<int>& hangupFds,
                    double seconds) override {
    std::vector<pollfd> pfds;
    for (int fd : fds)
      if (fd >= 0) pfds.push_back({fd, POLLIN, 0});
    // poll() reports a hang-up unasked; a TCP peer's close (FIN) only shows
    // as POLLRDHUP, which must be asked for.
    for (int fd : hangupFds)
      if (fd >= 0) pfds.push_back({fd, POLLRDHUP, 0});
    // A timeout (0) and an interrupting signal (-1) both give false, so false does not prove the
    // time is up.
    return ::poll(pfds.data(), pfds.size(), Milliseconds(seconds)) > 0;
  }

  bool waitForRoom(int fd, int wakeFd, double seconds) override {
    // wakeFd comes second so that a count of 1 leaves it out.
    pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    return ::poll(p, wakeFd >= 0 ? 2 : 1, Milliseconds(seconds)) > 0;
  }

 private:
  // Rounded up, so a wait never ends a hair before what it waits for.
  static int Milliseconds(double seconds) {
    // Negative waits become 0, because poll() takes a negative timeout as endless. 0.0101 s
    // becomes 11 ms.
    return static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000.0));
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

// Falls back to 0 at midnight, so differences taken across it are negative.
double SecondsSinceMidnight(Clock& clock) {
  return clock.now().secondsSinceMidnight;
}

std::string TimeText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string ShortTimeText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
  return buf;
}

std::string DateText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

// Runs from 0 to 1439; seconds are dropped.
int MinuteOfDay(const LocalTime& t) {
  return t.hour * 60 + t.minute;
}

}  // namespace ringmarch
