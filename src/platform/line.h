// The caller's connection. Kinds: a serial tty (termios, modem lines), the
// process's stdin/stdout (--stdio, as Linux BBS software runs native doors),
// and a test double in test support. A hang-up at the other end, SIGHUP and
// SIGTERM all show as a lost carrier; sends never block for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ringmarch {

class Clock;

struct LineSettings {
  int port = 1;  // COM1..COM4
  int irq = 0;   // interrupt line; 0 = the port's usual one
  int dataBits = 8;
  char parity = 'N';
  long speed = 0;       // 0 = keep the speed and format the BBS left
  bool ctsFlow = true;  // hardware (CTS/RTS) flow control
};

class Line {
 public:
  virtual ~Line() = default;
  // Opens the line and raises DTR; throws DoorFailure when it cannot. Opening
  // again a line that worked before reports a device that has gone away as
  // a lost carrier instead. Opening an open line (the idle check does)
  // applies its settings again in place: the device is not closed, DTR
  // stays up and keys waiting are kept.
  virtual void open(const LineSettings& settings) = 0;
  // Restores the line's settings and closes it, without dropping DTR.
  virtual void close() = 0;
  virtual void flushInput() = 0;
  virtual bool inputWaiting() = 0;
  virtual std::optional<std::uint8_t> readByte() = 0;
  // Sends all bytes in order. A hang-up, or no progress for 30 seconds,
  // marks the carrier lost and drops the rest.
  virtual void send(std::string_view bytes) = 0;
  // False from the first sign of a hang-up on; it stays false until the line
  // is opened again.
  virtual bool carrier() = 0;
  // DTR off hangs the modem up (on stdio: the connection is closed).
  virtual void setDtr(bool on) = 0;
  // True for a serial port whose modem lines the device has (DTR, carrier
  // detect); a socket, a pipe or a pseudo-terminal has none, and closing
  // it is all a hang-up can be.
  virtual bool hasModem() const = 0;
  // The descriptor to poll for input, or -1 (also once the carrier is lost:
  // a hung-up descriptor is always ready and would make waits spin).
  virtual int pollFd() const = 0;
};

// The caller's bytes with cursor-position reports (ESC [ digits ; digits R)
// taken out: a terminal answering the ANSI probe late (a slow link, a
// telnet bridge) must not type its answer into the game. Bytes that may
// still become a report are held back until they do or turn out not to;
// every other byte comes out in the order it came, however the bytes were
// split between reads.
class CursorReportFilter {
 public:
  void feed(std::uint8_t byte);
  bool ready() const { return !out_.empty(); }
  std::uint8_t take();
  // Complete reports seen (and dropped) so far.
  int reports() const { return reports_; }
  // Forgets every byte not taken, those held back too, as consumed by the
  // caller; a report that has begun among them is still dropped when the
  // rest of it comes.
  void dropPending();
  void clear();

 private:
  enum class State { Idle, Escape, Row, Column };
  State state_ = State::Idle;
  int digits_ = 0;
  std::string held_;
  std::string out_;
  int reports_ = 0;
};

// Seconds a send may make no progress before the line counts as hung up.
constexpr double SendStallLimit = 30.0;

// The lines wait and count their stall limit on `clock`.
// /dev/ttyS0..3 for COM1..4 unless `device` names another tty.
std::unique_ptr<Line> MakeSerialLine(const std::string& device, Clock& clock,
                                     double stallLimit = SendStallLimit);
// The caller on stdin/stdout; a terminal on stdin is made raw until close.
std::unique_ptr<Line> MakeStdioLine(Clock& clock);
// The same over two given descriptors, which the line does not close (a
// hang-up points them at /dev/null so their numbers stay taken).
std::unique_ptr<Line> MakeStdioLine(int inFd, int outFd, Clock& clock,
                                    double stallLimit = SendStallLimit);

// A line over a descriptor the door inherited from the BBS: comm type 2, an
// open stream socket, which the line owns (close-on-exec, closed when the
// line is destroyed); comm type 1, a serial tty, run as the serial line
// runs. nullptr for any other descriptor or type, or one that is not open.
std::unique_ptr<Line> MakeInheritedLine(int commType, int fd, Clock& clock,
                                        double stallLimit = SendStallLimit);

// A line whose device is chosen after start-up (a drop file may name it): it
// passes every call to the line it holds, which `replace` swaps before the
// line is opened.
class LineSlot final : public Line {
 public:
  explicit LineSlot(std::unique_ptr<Line> first) : line_(std::move(first)) {}
  void replace(std::unique_ptr<Line> next) { line_ = std::move(next); }

  void open(const LineSettings& settings) override { line_->open(settings); }
  void close() override { line_->close(); }
  void flushInput() override { line_->flushInput(); }
  bool inputWaiting() override { return line_->inputWaiting(); }
  std::optional<std::uint8_t> readByte() override { return line_->readByte(); }
  void send(std::string_view bytes) override { line_->send(bytes); }
  bool carrier() override { return line_->carrier(); }
  void setDtr(bool on) override { line_->setDtr(on); }
  bool hasModem() const override { return line_->hasModem(); }
  int pollFd() const override { return line_->pollFd(); }

 private:
  std::unique_ptr<Line> line_;
};

// SIGPIPE ignored; SIGHUP and SIGTERM only set the flag HangupSignalled reads.
void InstallLineSignalHandlers();
bool HangupSignalled();
// For tests: forget a signal seen.
void ResetHangupSignal();
// A descriptor that becomes readable when such a signal comes, for waits to
// include (-1 before the handlers are installed); drained after each wait,
// while HangupSignalled stays true.
int HangupSignalFd();
void DrainHangupSignal();

// Puts back the terminal settings of every line still open. For fatal ways
// out (atexit, a crash handler): async-signal-safe, and harmless when the
// lines were closed properly.
void RestoreLineTerminals();

}  // namespace ringmarch
