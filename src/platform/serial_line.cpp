// The caller on a serial tty: the port the BBS answered the call on, shared
// with the BBS, which expects it back unchanged and still connected.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/line_io.h"

namespace ringmarch {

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

// How often a close looks whether the output queue has drained: the tty
// says when there is room, never when it is empty.
constexpr double DrainCheckSeconds = 0.02;

class SerialLine final : public DeviceLine {
 public:
  SerialLine(std::string device, Clock& clock, double stallLimit)
      : DeviceLine(clock, stallLimit), device_(std::move(device)) {}
  ~SerialLine() override { close(); }

  void open(const LineSettings& settings) override;
  void close() override;
  void flushInput() override;
  bool carrier() override;
  void setDtr(bool on) override;
  int pollFd() const override { return carrierLost_ ? -1 : fd_.get(); }
  bool hasModem() const override { return fd_ && modemLines_; }

 private:
  std::string devicePath(const LineSettings& settings) const;
  void reinitialise(const LineSettings& settings);
  void fill() override;
  void drainOutput();

  const std::string device_;
  FileDescriptor fd_;
  bool openedBefore_ = false;  // the path is opened once, at the start
  bool modemLines_ = false;    // the device reports DCD and takes DTR
  termios restore_{};          // what the BBS left, HUPCL cleared
  int slot_ = -1;
};

std::string SerialLine::devicePath(const LineSettings& settings) const {
  if (!device_.empty()) return device_;
  std::string path = ComPortDevice(settings.port);
  if (path.empty()) throw DoorFailure{ErrorCode::DeviceUnavailable};
  return path;
}

void SerialLine::open(const LineSettings& settings) {
  if (fd_) {
    reinitialise(settings);
    return;
  }
  input_.clear();
  if (openedBefore_) {
    // Closed after it worked: the caller's line is gone. Its path is not
    // opened again, as it may name someone else's terminal by now: the
    // kernel hands a freed /dev/pts/N to the next program that asks, and a
    // USB adapter plugged in again takes the old name. The device number
    // could not tell either apart.
    carrierLost_ = outputDead_ = true;
    return;
  }
  const std::string path = devicePath(settings);
  // O_NONBLOCK: with CLOCAL off a plain open would wait for a carrier.
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) FailWithErrno(errno);
  termios bbs{};
  if (tcgetattr(fd.get(), &bbs) != 0) {
    int err = errno;
    if (err == ENOTTY) throw DoorFailure{ErrorCode::DeviceUnavailable};
    FailWithErrno(err);
  }
  termios raw = bbs;
  MakeSerialTermios(raw, settings);
  if (tcsetattr(fd.get(), TCSANOW, &raw) != 0) FailWithErrno(errno);
  // Put back at close without HUPCL: restoring it and then closing would
  // drop DTR and hang up the caller the BBS expects to find still on line.
  restore_ = bbs;
  restore_.c_cflag &= ~HUPCL;
  slot_ = RememberTerminal(fd.get(), restore_);

  int lines = 0;
  modemLines_ = ioctl(fd.get(), TIOCMGET, &lines) == 0;
  if (modemLines_) {
    int up = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd.get(), TIOCMBIS, &up);
  }
  fd_ = std::move(fd);
  output_ = {.fd = fd_.get()};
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
  if (tcsetattr(fd_.get(), TCSANOW, &raw) != 0) {
    hangUpSeen();
    return;
  }
  if (modemLines_) {
    int up = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd_.get(), TIOCMBIS, &up);
  }
}

// Lets what was sent reach the caller before the settings change under it,
// but gives up when the output stops moving. A hang-up signal ends the wait
// between two looks at once.
void SerialLine::drainOutput() {
  int queued = 0;
  if (ioctl(fd_.get(), TIOCOUTQ, &queued) != 0) return;
  double lastProgress = clock_.monotonic();
  while (queued > 0 && !HangupSignalled()) {
    if (clock_.monotonic() - lastProgress > stallLimit_) return;
    clock_.waitForInput({HangupSignalFd()}, {}, DrainCheckSeconds);
    int now = 0;
    if (ioctl(fd_.get(), TIOCOUTQ, &now) != 0) return;
    if (now < queued) lastProgress = clock_.monotonic();
    queued = now;
  }
}

void SerialLine::close() {
  if (!fd_) return;
  if (!outputDead_) drainOutput();
  ForgetTerminal(slot_);
  slot_ = -1;
  tcsetattr(fd_.get(), TCSANOW, &restore_);
  output_ = {};
  fd_.reset();
  input_.clear();
}

void SerialLine::flushInput() {
  if (fd_) tcflush(fd_.get(), TCIFLUSH);
  input_.clear();
}

void SerialLine::fill() {
  if (!fd_ || outputDead_) return;
  if (input_.refill(fd_.get(), false, true) == ReadResult::HungUp) hangUpSeen();
}

bool SerialLine::carrier() {
  if (!fd_ || carrierLost_) return false;
  if (HangupSignalled()) return loseCarrier();
  if (modemLines_) {
    int lines = 0;
    if (ioctl(fd_.get(), TIOCMGET, &lines) != 0 || !(lines & TIOCM_CD)) return loseCarrier();
  }
  // Without modem lines (a pseudo-terminal) only a hang-up of the other end
  // tells; with them, a tty the kernel hung up shows the same way.
  pollfd p{fd_.get(), POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hangUpSeen();
  return !carrierLost_;
}

void SerialLine::setDtr(bool on) {
  // A pseudo-terminal has no DTR: nothing can be signalled, so nothing is done.
  if (!fd_ || !modemLines_) return;
  if (!on) {
    // With CLOCAL off the carrier drop that follows would hang the tty up,
    // and the "ATH1" sent after DTR comes back would never reach the modem.
    termios t{};
    if (tcgetattr(fd_.get(), &t) == 0) {
      t.c_cflag |= CLOCAL;
      tcsetattr(fd_.get(), TCSANOW, &t);
    }
  }
  int dtr = TIOCM_DTR;
  ioctl(fd_.get(), on ? TIOCMBIS : TIOCMBIC, &dtr);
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
  MakeRaw(t);
  t.c_cflag |= CREAD;
  t.c_cflag &= ~(CLOCAL | HUPCL);
  if (settings.ctsFlow)
    t.c_cflag |= CRTSCTS;
  else
    t.c_cflag &= ~CRTSCTS;
}

std::string ComPortDevice(int port) {
  return port >= 1 && port <= 4 ? "/dev/ttyS" + std::to_string(port - 1) : std::string();
}

std::unique_ptr<Line> MakeSerialLine(const std::string& device, Clock& clock, double stallLimit) {
  return std::make_unique<SerialLine>(device, clock, stallLimit);
}

}  // namespace ringmarch
