// The caller's connection. Kinds: a serial tty (termios, modem lines), the
// process's stdin/stdout (--stdio, as Linux BBS software runs native doors),
// a TCP socket (inherited from the BBS or connected to it), and a test
// double in test support; wrappers add telnet and a UTF-8 terminal to any of
// them. A hang-up at the other end, SIGHUP and SIGTERM all show as a lost
// carrier; sends never block for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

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
  // Opens the line and raises DTR; throws DoorFailure when it cannot.
  // Opening an open line (the idle check does) applies its settings again in
  // place: the device is not closed, DTR stays up and keys waiting are kept.
  // A device is never opened again by its name, which may be another
  // caller's terminal by then: a serial line closed after it worked reports
  // a lost carrier when opened again.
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
  // The room the bytes not taken occupy: what a flood would make grow.
  std::size_t bytesHeld() const { return held_.capacity() + out_.capacity(); }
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

// The device of COM1..COM4, /dev/ttyS0..3; empty for any other port.
std::string ComPortDevice(int port);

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

// A line that passes every call to the line it holds: the base of a line
// that changes some of what passes through.
class LineWrapper : public Line {
 public:
  explicit LineWrapper(std::unique_ptr<Line> inner) : inner_(std::move(inner)) {}

  void open(const LineSettings& settings) override { inner_->open(settings); }
  void close() override { inner_->close(); }
  void flushInput() override { inner_->flushInput(); }
  bool inputWaiting() override { return inner_->inputWaiting(); }
  std::optional<std::uint8_t> readByte() override { return inner_->readByte(); }
  void send(std::string_view bytes) override { inner_->send(bytes); }
  bool carrier() override { return inner_->carrier(); }
  void setDtr(bool on) override { inner_->setDtr(on); }
  bool hasModem() const override { return inner_->hasModem(); }
  int pollFd() const override { return inner_->pollFd(); }

 protected:
  std::unique_ptr<Line> inner_;
};

// A line whose device is chosen after start-up (a drop file may name it):
// `replace` swaps the line it holds before the line is opened.
class LineSlot final : public LineWrapper {
 public:
  using LineWrapper::LineWrapper;
  void replace(std::unique_ptr<Line> next) { inner_ = std::move(next); }
};

// The line to a caller whose client speaks telnet (a socket from a telnet
// server, inetd or socat): the first open says WILL ECHO, WILL
// SUPPRESS-GO-AHEAD and asks for BINARY both ways; every command and
// subnegotiation is taken out of the caller's bytes and answered, and a 255
// in the door's output goes doubled.
std::unique_ptr<Line> WithTelnet(std::unique_ptr<Line> line);
// Bytes a wrapper decodes from the line it holds in one look for input, at
// most: a client sending what decodes to nothing (a storm of negotiations)
// is dealt with a piece at a time, between which the door's waits see their
// deadlines and the answers owed go out.
// A wrapper over another takes at most this many of the other's bytes, so
// the two take at most its square from the device.
constexpr std::size_t DecodedPerLook = 1024;
// The line to a caller whose terminal speaks UTF-8 instead of CP437: the
// door's output goes as Unicode, the caller's keys come back as CP437 bytes,
// and a key CP437 has no form for is never seen.
std::unique_ptr<Line> WithUtf8(std::unique_ptr<Line> line);

// A TCP server to connect to, as --connect names it: "PORT" or ":PORT" (on
// the loopback), "HOST:PORT" or "[IPV6]:PORT". False for anything else.
bool ParseConnectAddress(const std::string& text, std::string& host, std::string& port);
// Connects to `port` on `host` (the loopback when empty), waiting on `clock`
// up to `timeout` seconds or until a hang-up signal. The socket, or an empty
// descriptor with `error` saying why not.
FileDescriptor ConnectTcp(const std::string& host, const std::string& port, Clock& clock,
                          std::string& error, double timeout = SendStallLimit);
// A line over a connected stream socket, which it owns (close-on-exec,
// closed when the line is destroyed); its peer's close is a hang-up.
std::unique_ptr<Line> MakeSocketLine(FileDescriptor socket, Clock& clock,
                                     double stallLimit = SendStallLimit);
// A line there is no device for: opening it fails with "Device unavailable".
std::unique_ptr<Line> MakeUnavailableLine();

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
