/*
 * Keeps a fixed start and the seconds elapsed since, and works out date and time of day from both.
 * A wait moves the elapsed time and runs at most one scheduled action, so the code under test
 * drives the script by waiting. Advancing the clock runs no action by itself.
 */
#include "fake_clock.h"

#include <chrono>
#include <cmath>

namespace ringmarch {

FakeClock::FakeClock(int hour, int minute, int second, int year, int month, int day) {
  start_.year = year;
  start_.month = month;
  start_.day = day;
  start_.hour = hour;
  start_.minute = minute;
  start_.second = second;
  start_.secondsSinceMidnight = hour * 3600.0 + minute * 60.0 + second;
}

LocalTime FakeClock::now() {
  using namespace std::chrono;
  double total = start_.secondsSinceMidnight + elapsed_;
  // Whole days carry into the date: 23:59:00 plus 120 s makes 86460 s, which is one day and 60 s,
  // or 00:01:00 the next day.
  double days = std::floor(total / 86400.0);
  double sod = total - days * 86400.0;
  sys_days date =
      sys_days(year_month_day(year(start_.year), month(start_.month), day(start_.day))) +
      std::chrono::days(static_cast<int>(days));
  year_month_day ymd(date);
  LocalTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  int whole = static_cast<int>(sod);
  t.hour = whole / 3600;
  t.minute = whole / 60 % 60;
  t.second = whole % 60;
  t.secondsSinceMidnight = sod;
  return t;
}

bool FakeClock::waitForInput(const std::vector<int>&, const std::vector<int>&, double seconds) {
  ++waits_;
  if (seconds < 0) seconds = 0;
  double end = elapsed_ + seconds;
  if (!actions_.empty() && actions_.begin()->first <= end) {
    auto it = actions_.begin();
    // An action already overdue runs without setting time back.
    if (it->first > elapsed_) elapsed_ = it->first;
    auto action = std::move(it->second);
    // Erased before it runs, so an action that waits itself cannot run twice.
    actions_.erase(it);
    looksAtInstant_ = 0;  // something happened: the code has news to look at
    action();
    return true;
  }
  // A wait of zero length keeps the count, so polling that way still reaches SpinLimit.
  if (end > elapsed_) looksAtInstant_ = 0;
  elapsed_ = end;
  return false;
}

bool FakeClock::waitForRoom(int, int, double seconds) {
  return waitForInput({}, {}, seconds);
}

void FakeClock::at(double afterSeconds, std::function<void()> action) {
  actions_.emplace(afterSeconds, std::move(action));
}

}  // namespace ringmarch
