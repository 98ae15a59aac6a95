// FakeLine: the caller's line for tests. Bytes the caller "types" are queued
// with receive(); everything the door sends is kept, one entry per send()
// call; open, close, flush and DTR changes are logged in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line.h"

namespace ringmarch {

class FakeClock;

class FakeLine : public Line {
 public:
  // Queues bytes as if the caller had typed them.
  void receive(std::string bytes) { incoming_ += bytes; }
  // A caller sending `pattern` over and over, as fast as a line of
  // `bytesPerSecond` carries it, until `clock` reaches `until`: each byte
  // the door reads takes its time on the clock, so the door always has the
  // next one. Bytes queued with receive() come first.
  void flood(std::string pattern, FakeClock& clock, double bytesPerSecond, double until);
  // Bytes queued with receive() and not read yet.
  std::size_t waiting() const { return incoming_.size() - taken_; }
  // The bytes of floods read so far.
  long long flooded() const { return flooded_; }
  // The other end hangs up: carrier() is false from now on.
  void hangUp() { carrier_ = false; }
  // A line without modem control (a socket, a pipe); a modem by default.
  void setModem(bool modem) { modem_ = modem; }
  // The descriptor pollFd() reports: the device the caller is on; none
  // (-1) by default.
  void setPollFd(int fd) { pollFd_ = fd; }

  // Everything sent since the start or the last takeSent().
  const std::string& sent() const { return sent_; }
  std::string takeSent();
  // The bytes of each send() call, in order (sent() is their concatenation).
  const std::vector<std::string>& writes() const { return writes_; }
  // "open", "close", "flush", "dtr-off", "dtr-on" in the order they happened.
  const std::vector<std::string>& events() const { return events_; }
  // The settings of the last open(), if any.
  const std::optional<LineSettings>& lastOpen() const { return lastOpen_; }
  bool isOpen() const { return open_; }

  void open(const LineSettings& settings) override;
  void close() override;
  void flushInput() override;
  bool inputWaiting() override;
  std::optional<std::uint8_t> readByte() override;
  void send(std::string_view bytes) override;
  bool carrier() override { return carrier_; }
  void setDtr(bool on) override { events_.push_back(on ? "dtr-on" : "dtr-off"); }
  int pollFd() const override { return pollFd_; }
  bool hasModem() const override { return modem_; }

 private:
  bool flooding();

  std::string incoming_;
  std::size_t taken_ = 0;  // of incoming_
  std::string pattern_;
  FakeClock* floodClock_ = nullptr;
  double floodRate_ = 0, floodUntil_ = 0;
  long long flooded_ = 0;
  std::string sent_;
  std::vector<std::string> writes_;
  std::vector<std::string> events_;
  std::optional<LineSettings> lastOpen_;
  bool open_ = false;
  bool carrier_ = true;
  bool modem_ = true;
  int pollFd_ = -1;
};

}  // namespace ringmarch
