// The caller on a serial tty: the port the BBS answered the call on, shared
// with the BBS, which expects it back unchanged and still connected.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/failure.h"
#include "platform/line.h"
#include "platform/line_io.h"

namespace {

struct SpeedCode {
  long rate;
  speed_t code;
};
constexpr SpeedCode speedCodes[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

struct ParityBits {
  char parity;
  tcflag_t bits;
};
constexpr ParityBits parityBits[] = {
    {'N', 0},
    {'E', PARENB},
    {'O', PARENB | PARODD},
    {'M', PARENB | PARODD | CMSPAR},  // mark: the parity bit always 1
    {'S', PARENB | CMSPAR},           // space: always 0
};

constexpr tcflag_t sizeBits[] = {CS5, CS6, CS7, CS8};  // data bits 5..8

[[noreturn]] void BadSetting() {
  throw DoorFailure{ErrorCode::IllegalFunctionCall};
}

class SerialLine final : public Line {
 public:
  SerialLine(std::string device, double stallLimit)
      : device_(std::move(device)), stallLimit_(stallLimit) {}
  ~SerialLine() override { close(); }

  void open(const LineSettings& settings) override;
  void close() override;
  void flushInput() override;
  bool inputWaiting() override;
  std::optional<std::uint8_t> readByte() override;
  void send(std::string_view bytes) override;
  bool carrier() override;
  void setDtr(bool on) override;
  int pollFd() const override { return carrierLost_ ? -1 : fd_; }
  bool hasModem() const override { return fd_ >= 0 && modemLines_; }

 private:
  std::string devicePath(const LineSettings& settings) const;
  void reinitialise(const LineSettings& settings);
  bool loseCarrier() {
    carrierLost_ = true;
    return false;
  }
  void hangUpSeen() {
    outputDead_ = true;
    loseCarrier();
  }
  void fill();
  void drainOutput();

  const std::string device_;
  const double stallLimit_;
  int fd_ = -1;
  bool openedBefore_ = false;
  bool modemLines_ = false;  // the device reports DCD and takes DTR
  bool carrierLost_ = false;
  bool outputDead_ = false;  // writes fail or stall: drop them at once
  termios restore_{};        // what the BBS left, HUPCL cleared
  int slot_ = -1;
  LineInput input_;
};

std::string SerialLine::devicePath(const LineSettings& settings) const {
  if (!device_.empty()) return device_;
  if (settings.port < 1 || settings.port > 4) throw DoorFailure{ErrorCode::DeviceUnavailable};
  return "/dev/ttyS" + std::to_string(settings.port - 1);
}

void SerialLine::open(const LineSettings& settings) {
  if (fd_ >= 0) {
    reinitialise(settings);
    return;
  }
  input_.clear();
  const std::string path = devicePath(settings);
  // O_NONBLOCK: with CLOCAL off a plain open would wait for a carrier.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (openedBefore_) {
      // The port worked a moment ago; its going away is the caller going.
      carrierLost_ = outputDead_ = true;
      return;
    }
    throw DoorFailure{ErrorCodeFromErrno(err)};
  }
  termios bbs{};
  if (tcgetattr(fd, &bbs) != 0) {
    int err = errno;
    ::close(fd);
    throw DoorFailure{err == ENOTTY ? ErrorCode::DeviceUnavailable : ErrorCodeFromErrno(err)};
  }
  termios raw = bbs;
  try {
    MakeSerialTermios(raw, settings);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    int err = errno;
    ::close(fd);
    throw DoorFailure{ErrorCodeFromErrno(err)};
  }
  // Put back at close without HUPCL: restoring it and then closing would
  // drop DTR and hang up the caller the BBS expects to find still on line.
  restore_ = bbs;
  restore_.c_cflag &= ~HUPCL;
  slot_ = RememberTerminal(fd, restore_);

  int lines = 0;
  modemLines_ = ioctl(fd, TIOCMGET, &lines) == 0;
  if (modemLines_) {
    int up = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &up);
  }
  fd_ = fd;
  openedBefore_ = true;
  carrierLost_ = outputDead_ = false;
}

// The settings applied again to the open device. Closing it instead would
// be its last close: a modem's DTR drops with it, a pseudo-terminal's
// caller reads EIO, and keys waiting in the tty are gone. What the caller
// typed stays to be read.
void SerialLine::reinitialise(const LineSettings& settings) {
  termios raw = restore_;
  MakeSerialTermios(raw, settings);
  carrierLost_ = outputDead_ = false;
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
    hangUpSeen();
    return;
  }
  if (modemLines_) {
    int up = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_, TIOCMBIS, &up);
  }
}

// Lets what was sent reach the caller before the settings change under it,
// but gives up when the output stops moving.
void SerialLine::drainOutput() {
  using std::chrono::steady_clock;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return;
  auto lastProgress = steady_clock::now();
  while (queued > 0 && !HangupSignalled()) {
    if (std::chrono::duration<double>(steady_clock::now() - lastProgress).count() > stallLimit_)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int now = 0;
    if (ioctl(fd_, TIOCOUTQ, &now) != 0) return;
    if (now < queued) lastProgress = steady_clock::now();
    queued = now;
  }
}

void SerialLine::close() {
  if (fd_ < 0) return;
  if (!outputDead_) drainOutput();
  ForgetTerminal(slot_);
  slot_ = -1;
  tcsetattr(fd_, TCSANOW, &restore_);
  ::close(fd_);
  fd_ = -1;
  input_.clear();
}

void SerialLine::flushInput() {
  if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
  input_.clear();
}

void SerialLine::fill() {
  if (fd_ < 0 || outputDead_) return;
  if (input_.refill(fd_, false, true) == ReadResult::HungUp) hangUpSeen();
}

bool SerialLine::inputWaiting() {
  if (input_.empty()) fill();
  return !input_.empty();
}

std::optional<std::uint8_t> SerialLine::readByte() {
  if (!inputWaiting()) return std::nullopt;
  return input_.take();
}

void SerialLine::send(std::string_view bytes) {
  if (fd_ < 0 || outputDead_ || bytes.empty()) return;
  if (!WriteAll({.fd = fd_}, bytes, stallLimit_)) hangUpSeen();
}

bool SerialLine::carrier() {
  if (fd_ < 0 || carrierLost_) return false;
  if (HangupSignalled()) return loseCarrier();
  if (modemLines_) {
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0 || !(lines & TIOCM_CD)) return loseCarrier();
  }
  // Without modem lines (a pseudo-terminal) only a hang-up of the other end
  // tells; with them, a tty the kernel hung up shows the same way.
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hangUpSeen();
  return !carrierLost_;
}

void SerialLine::setDtr(bool on) {
  // A pseudo-terminal has no DTR: nothing can be signalled, so nothing is done.
  if (fd_ < 0 || !modemLines_) return;
  if (!on) {
    // With CLOCAL off the carrier drop that follows would hang the tty up,
    // and the "ATH1" sent after DTR comes back would never reach the modem.
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
      t.c_cflag |= CLOCAL;
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  int dtr = TIOCM_DTR;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &dtr);
}

}  // namespace

void MakeSerialTermios(termios& t, const LineSettings& settings) {
  if (settings.speed != 0) {
    const SpeedCode* speed = nullptr;
    for (const SpeedCode& s : speedCodes)
      if (s.rate == settings.speed) speed = &s;
    const ParityBits* parity = nullptr;
    for (const ParityBits& p : parityBits)
      if (p.parity == std::toupper(static_cast<unsigned char>(settings.parity))) parity = &p;
    if (!speed || !parity || settings.dataBits < 5 || settings.dataBits > 8) BadSetting();
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= sizeBits[settings.dataBits - 5] | parity->bits;
    cfsetispeed(&t, speed->code);
    cfsetospeed(&t, speed->code);
  }
  t.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CREAD;
  t.c_cflag &= ~(CLOCAL | HUPCL);
  if (settings.ctsFlow)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

std::unique_ptr<Line> MakeSerialLine(const std::string& device, double stallLimit) {
  return std::make_unique<SerialLine>(device, stallLimit);
}
