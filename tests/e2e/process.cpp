// Starting the door program as a child process, reaping and killing it.
#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// Builds the child's argument and environment arrays, forks, and in the child sets up session,
// terminal, descriptors, directory, limits and user before execve. A setup step that fails there
// ends the child with 126, and a failed execve with 127, so the parent learns of it only as an
// exit status; a failed fork throws. running() and kill() both reap the child and record status_
// and endedAt_, which stay unset until one of them sees the end.
extern char** environ;

namespace {

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// The inherited environment with `overrides` in place of their namesakes
// (the last override of a name counts); an override without "=" only takes
// its namesake away.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& entry) {
    for (const auto& o : overrides)
      if (NameOf(o) == NameOf(entry)) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!overridden(*e)) env.push_back(*e);
  for (auto o = overrides.begin(); o != overrides.end(); ++o) {
    // With "A=1" then "A=2" only "A=2" is added; with "A=1" then "A" nothing is, and the inherited
    // A is gone too.
    const bool later = std::any_of(o + 1, overrides.end(),
                                   [&](const std::string& l) { return NameOf(l) == NameOf(*o); });
    if (!later && o->find('=') != std::string::npos) env.push_back(*o);
  }
  return env;
}

// A normal exit gives its own code; death by SIGKILL (9) gives 137.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

Process::Process(const Launch& launch) {
  // Everything the child needs is made before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args{launch.binary.string()};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change or grow before execve.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = ChildEnvironment(launch.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = launch.workDir.string();
  const std::string binary = launch.binary.string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    // Only a session leader without a terminal can take one, so this precedes both TIOCSCTTY
    // calls.
    setsid();
    if (launch.controllingTerminal && ioctl(launch.stdinFd, TIOCSCTTY, 0) != 0) _exit(126);
    if (launch.controllingTerminalFd >= 0 && ioctl(launch.controllingTerminalFd, TIOCSCTTY, 0) != 0)
      _exit(126);
    // Moved out of the way first, so that no target number is also a source.
    const int in = fcntl(launch.stdinFd, F_DUPFD_CLOEXEC, 10);
    const int out = fcntl(launch.stdoutFd, F_DUPFD_CLOEXEC, 10);
    const int err = fcntl(launch.stderrFd, F_DUPFD_CLOEXEC, 10);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    // dup2 leaves close-on-exec off on 0, 1 and 2, while the copies from 10 up close at execve.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so an inherited SIG_IGN is undone here.
    signal(SIGPIPE, SIG_DFL);
    if (launch.fileSizeLimit) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit size{*launch.fileSizeLimit, *launch.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
    }
    // The user goes last: once setuid has given up root, the groups could no longer be changed.
    if (launch.user && (setgroups(0, nullptr) != 0 || setgid(launch.user->second) != 0 ||
                        setuid(launch.user->first) != 0))
      _exit(126);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

Process::~Process() {
  kill();
}

bool Process::running() {
  // A reaped pid may be reused by the system, so it is never waited for again.
  if (status_ || pid_ < 0) return false;
  int raw = 0;
  const pid_t r = waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    status_ = StatusOf(raw);
    endedAt_ = std::chrono::steady_clock::now();
    return false;
  }
  return true;
}

void Process::kill() {
  if (!running()) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = StatusOf(raw);
  endedAt_ = std::chrono::steady_clock::now();
}
