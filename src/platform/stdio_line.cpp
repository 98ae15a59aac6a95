// The caller on the process's stdin and stdout, as Linux BBS software runs
// native doors: a pseudo-terminal, a pair of pipes or a socket.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/line.h"
#include "platform/line_io.h"

namespace ringmarch {

namespace {

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsStreamSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return IsSocket(fd) && getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
         type == SOCK_STREAM;
}

// A stream socket that can be a caller's connection: a listening one (the
// BBS's own server socket, handed on by mistake) would be taken for a
// caller gone at once.
bool IsCallersSocket(int fd) {
  int listening = 1;
  socklen_t size = sizeof listening;
  return IsStreamSocket(fd) && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
         listening == 0;
}

bool SameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

// Settings of a terminal changed while the line is open, put back at close.
struct SavedTerminal {
  int fd = -1;
  termios settings{};
  int slot = -1;
  RawHalves halves = RawHalves::Both;  // what the line made raw
};

class StdioLine final : public DeviceLine {
 public:
  StdioLine(int inFd, int outFd, Clock& clock, double stallLimit, bool ownsFd = false)
      : DeviceLine(clock, stallLimit), inFd_(inFd), outFd_(outFd), ownsFd_(ownsFd) {}
  ~StdioLine() override {
    close();
    if (ownsFd_) ::close(inFd_);
  }

  void open(const LineSettings& settings) override;
  void close() override;
  void flushInput() override;
  bool carrier() override;
  void setDtr(bool on) override;
  int pollFd() const override;
  bool hasModem() const override { return false; }

 private:
  // Changes a terminal's settings, remembering the old ones; false when the
  // terminal cannot be set (it has hung up).
  bool adjust(SavedTerminal& saved, int fd, RawHalves halves);
  void restoreTerminals();
  void reapply();
  void openOutput();
  void closeOutput();
  void fill() override;

  const int inFd_;
  const int outFd_;
  const bool ownsFd_;  // one descriptor for both ways, closed once at the end
  bool open_ = false;
  bool hungUp_ = false;  // setDtr(false) closed the connection for good
  // The caller went away with keys typed ahead: they are taken first, and
  // nothing more can come, so no wait watches the line meanwhile.
  // Looked for only when a wait is about to watch the line, not at every
  // look at the carrier (a paste would pay a system call per key).
  mutable bool peerClosed_ = false;
  bool inTty_ = false;
  bool inSocket_ = false;
  SavedTerminal savedIn_, savedOut_;
  FileDescriptor privateOut_;
};

bool StdioLine::adjust(SavedTerminal& saved, int fd, RawHalves halves) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  termios raw = t;
  MakeRaw(raw, halves);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  saved = {fd, t, RememberTerminal(fd, t), halves};
  return true;
}

// Opening the open line again applies its settings once more, in place:
// the BBS's own settings never come back in between (the terminal would
// echo the caller's keys meanwhile), and no descriptor is closed.
void StdioLine::reapply() {
  carrierLost_ = outputDead_ = hungUp_;
  if (hungUp_) return;
  for (const SavedTerminal* saved : {&savedIn_, &savedOut_}) {
    if (saved->fd < 0) continue;
    termios raw = saved->settings;
    MakeRaw(raw, saved->halves);
    if (tcsetattr(saved->fd, TCSANOW, &raw) != 0) carrierLost_ = true;
  }
}

void StdioLine::restoreTerminals() {
  for (SavedTerminal* saved : {&savedIn_, &savedOut_}) {
    if (saved->fd < 0) continue;
    ForgetTerminal(saved->slot);
    tcsetattr(saved->fd, TCSANOW, &saved->settings);
    *saved = SavedTerminal{};
  }
}

// O_NONBLOCK on stdout itself would be shared with every process holding the
// same open file (the BBS among them), so the line writes through a
// description of its own where it can get one.
void StdioLine::openOutput() {
  struct stat st {};
  fstat(outFd_, &st);
  if (S_ISSOCK(st.st_mode)) {
    output_ = {.fd = outFd_, .socket = true};
    return;
  }
  if (S_ISFIFO(st.st_mode) || isatty(outFd_)) {
    // Never for a regular file: a second description would write from offset 0.
    const std::string self = "/proc/self/fd/" + std::to_string(outFd_);
    privateOut_.reset(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (privateOut_) {
      output_ = {.fd = privateOut_.get()};
      return;
    }
  }
  // A blocking descriptor: poll() before each write, pieces that fit a pipe.
  output_ = {.fd = outFd_, .maxChunk = PIPE_BUF};
}

void StdioLine::closeOutput() {
  output_ = {};
  privateOut_.reset();
}

void StdioLine::open(const LineSettings&) {
  if (open_) {
    reapply();
    return;
  }
  open_ = true;
  carrierLost_ = outputDead_ = hungUp_;
  input_.clear();
  if (hungUp_) return;

  inTty_ = isatty(inFd_);
  inSocket_ = IsSocket(inFd_);
  bool ok = true;
  if (inTty_) {
    ok = adjust(savedIn_, inFd_, SameTerminal(inFd_, outFd_) ? RawHalves::Both : RawHalves::Input);
  }
  if (ok && isatty(outFd_) && !SameTerminal(inFd_, outFd_)) {
    ok = adjust(savedOut_, outFd_, RawHalves::Output);
  }
  // A terminal that refuses its settings has hung up.
  if (!ok) carrierLost_ = true;
  openOutput();
}

void StdioLine::close() {
  if (!open_) return;
  restoreTerminals();
  closeOutput();
  open_ = false;
  input_.clear();
}

void StdioLine::flushInput() {
  if (open_ && inTty_) tcflush(inFd_, TCIFLUSH);
  input_.clear();
}

void StdioLine::fill() {
  if (!open_ || hungUp_ || carrierLost_) return;
  if (input_.refill(inFd_, inSocket_, inTty_) == ReadResult::HungUp) loseCarrier();
}

bool StdioLine::carrier() {
  if (!open_ || carrierLost_) return false;
  if (HangupSignalled()) return loseCarrier();
  if (outFd_ != inFd_) {
    // A reader that went away shows on the output only.
    pollfd p{outFd_, 0, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      outputDead_ = true;
      return loseCarrier();
    }
  }
  // The end of input shows only when reading, and nothing read is lost.
  if (input_.empty()) fill();
  return !carrierLost_;
}

int StdioLine::pollFd() const {
  if (!open_ || carrierLost_) return -1;
  if (!input_.empty() && !peerClosed_) {
    pollfd p{inFd_, POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) peerClosed_ = true;
  }
  return peerClosed_ ? -1 : inFd_;
}

void StdioLine::setDtr(bool on) {
  if (on || !open_ || hungUp_) return;
  // Hanging up is closing our ends of the connection. /dev/null takes the
  // descriptors' places so that no file opened later becomes "stdout".
  restoreTerminals();
  closeOutput();
  if (FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC)); null) {
    dup2(null.get(), inFd_);
    dup2(null.get(), outFd_);
    if (null.get() == inFd_ || null.get() == outFd_) null.release();  // it is one of them now
  } else {
    ::close(inFd_);
    if (outFd_ != inFd_) ::close(outFd_);
  }
  hungUp_ = carrierLost_ = outputDead_ = true;
  input_.clear();
}

}  // namespace

std::unique_ptr<Line> MakeStdioLine(int inFd, int outFd, Clock& clock, double stallLimit) {
  return std::make_unique<StdioLine>(inFd, outFd, clock, stallLimit);
}

std::unique_ptr<Line> MakeInheritedLine(int commType, int fd, Clock& clock, double stallLimit) {
  // The number comes from a file: it must be a descriptor this process holds.
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return nullptr;
  if (commType == 2 && IsCallersSocket(fd)) {
    // No program the door starts (the sysop's shell) may keep the caller's
    // connection open after the door ends.
    return MakeSocketLine(FileDescriptor(fd), clock, stallLimit);
  }
  if (commType == 1 && isatty(fd)) {
    fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    // The tty opened anew through the descriptor: the serial line's own
    // description, its settings put back at close.
    return MakeSerialLine("/proc/self/fd/" + std::to_string(fd), clock, stallLimit);
  }
  return nullptr;
}

std::unique_ptr<Line> MakeSocketLine(FileDescriptor socket, Clock& clock, double stallLimit) {
  const int fd = socket.release();
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::make_unique<StdioLine>(fd, fd, clock, stallLimit, true);
}

std::unique_ptr<Line> MakeStdioLine(Clock& clock) {
  return MakeStdioLine(STDIN_FILENO, STDOUT_FILENO, clock);
}

}  // namespace ringmarch
