#include "deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ringmarch {

std::optional<int> RunInChildWithin(std::chrono::seconds deadline,
                                    const std::function<int()>& work) {
  int done[2];
  if (::pipe2(done, O_CLOEXEC) != 0) return std::nullopt;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(done[0]);
    ::close(done[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(done[0]);
#ifndef __SANITIZE_ADDRESS__
    // A read that never ends fails for memory here, not the machine's
    // (the sanitizers' shadow memory is larger than any such bound).
    const rlim_t cap = rlim_t{1} << 30;
    const rlimit memory{cap, cap};
    ::setrlimit(RLIMIT_DATA, &memory);
#endif
    int result = 0;
    try {
      result = work();
    } catch (...) {
      ::_exit(127);
    }
    std::fflush(nullptr);
    const ssize_t wrote = ::write(done[1], &result, sizeof result);
    ::_exit(wrote == sizeof result ? 0 : 127);
  }
  ::close(done[1]);
  // The child's end of the pipe closes when it ends, however it ends.
  pollfd p{done[0], POLLIN, 0};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count();
  int ready;
  do {
    ready = ::poll(&p, 1, static_cast<int>(ms));
  } while (ready < 0 && errno == EINTR);
  int result = 0;
  const bool answered =
      ready > 0 && ::read(done[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  if (!answered) ::kill(child, SIGKILL);
  ::close(done[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answered || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

}  // namespace ringmarch
