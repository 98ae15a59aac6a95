/*
 * Keeps two byte sources behind one reader: the queue, read through the index taken_, and a flood
 * that repeats its pattern while the clock is short of its end. Reads drain the queue first. Sent
 * bytes go into both sent_ and writes_, which are emptied together so that they stay in step.
 */
#include "fake_line.h"

#include "fake_clock.h"

namespace ringmarch {

std::string FakeLine::takeSent() {
  std::string all = std::move(sent_);
  sent_.clear();
  writes_.clear();
  return all;
}

void FakeLine::open(const LineSettings& settings) {
  events_.push_back("open");
  lastOpen_ = settings;
  open_ = true;
}

void FakeLine::close() {
  events_.push_back("close");
  open_ = false;
}

void FakeLine::flushInput() {
  events_.push_back("flush");
  incoming_.clear();
  taken_ = 0;
}

void FakeLine::flood(std::string pattern, FakeClock& clock, double bytesPerSecond, double until) {
  pattern_ = std::move(pattern);
  floodClock_ = &clock;
  floodRate_ = bytesPerSecond;
  floodUntil_ = until;
}

bool FakeLine::flooding() {
  return floodClock_ && !pattern_.empty() && floodClock_->monotonic() < floodUntil_;
}

bool FakeLine::inputWaiting() {
  return taken_ < incoming_.size() || flooding();
}

std::optional<std::uint8_t> FakeLine::readByte() {
  if (taken_ < incoming_.size()) {
    auto byte = static_cast<std::uint8_t>(incoming_[taken_++]);
    // What was read goes now and then, not byte by byte: a long input is
    // read in linear time.
    if (taken_ == incoming_.size() || (taken_ >= 4096 && 2 * taken_ >= incoming_.size())) {
      // With 10000 bytes queued, the first 5000 are dropped in one go, once as many have been read
      // as remain.
      incoming_.erase(0, taken_);
      taken_ = 0;
    }
    return byte;
  }
  if (!flooding()) return std::nullopt;
  const auto byte = static_cast<std::uint8_t>(pattern_[flooded_ % pattern_.size()]);
  ++flooded_;
  // The read itself moves the clock, so at 1000 bytes a second a flood of 2 seconds ends after
  // about 2000 reads.
  floodClock_->advance(1.0 / floodRate_);
  return byte;
}

void FakeLine::send(std::string_view bytes) {
  sent_ += bytes;
  writes_.emplace_back(bytes);
}

}  // namespace ringmarch
