#include "platform/line.h"
#include "platform/line_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace ringmarch {

namespace {

volatile std::sig_atomic_t hangupFlag = 0;
// Written by the handler so that a wait that began just after the flag was
// looked at still wakes at once.
int hangupPipe[2] = {-1, -1};

extern "C" void OnHangupSignal(int) {
  hangupFlag = 1;
  if (hangupPipe[1] >= 0) {
    const int saved = errno;
    ssize_t ignored = ::write(hangupPipe[1], "!", 1);
    (void)ignored;
    errno = saved;
  }
}

// Fixed slots rather than a container: RestoreLineTerminals may run inside a
// signal handler, where nothing may allocate or lock.
struct SavedTerminal {
  volatile std::sig_atomic_t used = 0;
  int fd = -1;
  termios settings{};
};
constexpr int TerminalSlots = 4;
SavedTerminal savedTerminals[TerminalSlots];

}  // namespace

void InstallLineSignalHandlers() {
  if (hangupPipe[0] < 0 && ::pipe2(hangupPipe, O_NONBLOCK | O_CLOEXEC) != 0)
    hangupPipe[0] = hangupPipe[1] = -1;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  // No SA_RESTART: a blocked poll() must wake up and see the hang-up.
  struct sigaction hangup {};
  hangup.sa_handler = OnHangupSignal;
  sigemptyset(&hangup.sa_mask);
  hangup.sa_flags = 0;
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);
}

bool HangupSignalled() {
  return hangupFlag != 0;
}

void ResetHangupSignal() {
  hangupFlag = 0;
  DrainHangupSignal();
}

int HangupSignalFd() {
  return hangupPipe[0];
}

void DrainHangupSignal() {
  if (hangupPipe[0] < 0) return;
  char buf[64];
  while (::read(hangupPipe[0], buf, sizeof buf) > 0) {
  }
}

int RememberTerminal(int fd, const termios& saved) {
  for (int i = 0; i < TerminalSlots; ++i) {
    SavedTerminal& slot = savedTerminals[i];
    if (slot.used) continue;
    slot.fd = fd;
    slot.settings = saved;
    // The slot must be complete before a handler can see it in use.
    std::atomic_signal_fence(std::memory_order_release);
    slot.used = 1;
    return i;
  }
  return -1;
}

void ForgetTerminal(int slot) {
  if (slot >= 0 && slot < TerminalSlots) savedTerminals[slot].used = 0;
}

void RestoreLineTerminals() {
  for (SavedTerminal& slot : savedTerminals) {
    if (!slot.used) continue;
    std::atomic_signal_fence(std::memory_order_acquire);
    tcsetattr(slot.fd, TCSANOW, &slot.settings);
  }
}

void MakeRaw(termios& t, RawHalves halves) {
  if (halves != RawHalves::Output) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | IMAXBEL);
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
  }
  if (halves != RawHalves::Input) t.c_oflag &= ~OPOST;
}

bool SendAll(const LineOutput& out, std::string_view bytes, Clock& clock, double stallLimit) {
  double lastProgress = clock.monotonic();
  // Waits for room; false once nothing has moved for the stall limit.
  auto waitForRoom = [&]() {
    for (;;) {
      if (HangupSignalled()) return false;
      const double left = stallLimit - (clock.monotonic() - lastProgress);
      if (left <= 0) return false;
      // The signal's pipe wakes the wait too: a hang-up signal that lands
      // between the check above and the poll would otherwise sleep through.
      if (!clock.waitForRoom(out.fd, HangupSignalFd(), left)) continue;
      pollfd p{out.fd, POLLOUT, 0};
      const int ready = poll(&p, 1, 0);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      if (p.revents & POLLOUT) return true;
    }
  };
  // A blocking descriptor is only written when poll() says it has room, and
  // in pieces small enough to fit.
  const bool blocking = out.maxChunk != 0;
  while (!bytes.empty()) {
    if (HangupSignalled()) return false;
    if (blocking && !waitForRoom()) return false;
    std::size_t size = blocking ? std::min(bytes.size(), out.maxChunk) : bytes.size();
    ssize_t done = out.socket ? ::send(out.fd, bytes.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL)
                              : ::write(out.fd, bytes.data(), size);
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
      lastProgress = clock.monotonic();
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // EIO, EPIPE, ...
    if (!blocking && !waitForRoom()) return false;
  }
  return true;
}

ReadResult ReadWaiting(int fd, bool socket, bool tty, std::string& into) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, 0);
  if (ready < 0) return errno == EINTR ? ReadResult::Nothing : ReadResult::HungUp;
  if (ready == 0) return ReadResult::Nothing;
  if (p.revents & POLLNVAL) return ReadResult::HungUp;
  const bool hangup = (p.revents & (POLLHUP | POLLERR)) != 0;
  char buffer[512];
  ssize_t got =
      socket ? ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) : ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return ReadResult::Data;
  }
  if (got == 0) return (!tty || hangup) ? ReadResult::HungUp : ReadResult::Nothing;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
    return hangup ? ReadResult::HungUp : ReadResult::Nothing;
  return ReadResult::HungUp;
}

bool DeviceLine::inputWaiting() {
  if (input_.empty()) fill();
  return !input_.empty();
}

std::optional<std::uint8_t> DeviceLine::readByte() {
  if (!inputWaiting()) return std::nullopt;
  return input_.take();
}

void DeviceLine::send(std::string_view bytes) {
  if (output_.fd < 0 || outputDead_ || bytes.empty()) return;
  if (!SendAll(output_, bytes, clock_, stallLimit_)) hangUpSeen();
}

namespace {

constexpr std::uint8_t ReportEscape = 27;
// A terminal's row or column has a few digits; more are no report.
constexpr int ReportDigits = 5;

bool IsDigit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

}  // namespace

void CursorReportFilter::feed(std::uint8_t byte) {
  switch (state_) {
    case State::Idle:
      if (byte == ReportEscape) {
        state_ = State::Escape;
        held_ = static_cast<char>(byte);
      } else {
        out_ += static_cast<char>(byte);
      }
      return;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Row;
        digits_ = 0;
        held_ += static_cast<char>(byte);
        return;
      }
      break;
    case State::Row:
      if (IsDigit(byte) && digits_ < ReportDigits) {
        ++digits_;
        held_ += static_cast<char>(byte);
        return;
      }
      if (byte == ';' && digits_ > 0) {
        state_ = State::Column;
        digits_ = 0;
        held_ += static_cast<char>(byte);
        return;
      }
      break;
    case State::Column:
      if (IsDigit(byte) && digits_ < ReportDigits) {
        ++digits_;
        held_ += static_cast<char>(byte);
        return;
      }
      if (byte == 'R' && digits_ > 0) {
        ++reports_;
        held_.clear();
        state_ = State::Idle;
        return;
      }
      break;
  }
  // No report after all: what was held back goes out as it came, and this
  // byte is looked at afresh (it may begin a report itself).
  out_ += held_;
  held_.clear();
  state_ = State::Idle;
  feed(byte);
}

std::uint8_t CursorReportFilter::take() {
  const auto byte = static_cast<std::uint8_t>(out_.front());
  out_.erase(0, 1);
  return byte;
}

void CursorReportFilter::dropPending() {
  out_.clear();
  held_.clear();
}

void CursorReportFilter::clear() {
  dropPending();
  state_ = State::Idle;
  digits_ = 0;
}

}  // namespace ringmarch
