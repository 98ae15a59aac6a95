#include "fake_line.h"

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
}

std::optional<std::uint8_t> FakeLine::readByte() {
  if (incoming_.empty()) return std::nullopt;
  auto byte = static_cast<std::uint8_t>(incoming_.front());
  incoming_.erase(0, 1);
  return byte;
}

void FakeLine::send(std::string_view bytes) {
  sent_ += bytes;
  writes_.emplace_back(bytes);
}

}  // namespace ringmarch
