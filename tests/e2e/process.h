// The door program as a child process, started the way a BBS starts it: its
// own session, its standard descriptors on a terminal or a socket, its own
// working directory. A child still running when the object goes is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Launch {
  std::filesystem::path binary;
  std::vector<std::string> args;  // after the program's name
  std::filesystem::path workDir;
  int stdinFd = -1, stdoutFd = -1, stderrFd = -1;
  // stdin becomes the controlling terminal (else the child has none).
  bool controllingTerminal = false;
  // Or this terminal does, with no standard descriptor on it: the door's
  // /dev/tty beside a caller on stdin and stdout.
  int controllingTerminalFd = -1;
  // "NAME=value" over the inherited ones; "NAME" alone takes it away.
  std::vector<std::string> env;
  // A file-size limit (RLIMIT_FSIZE) in bytes, with SIGXFSZ ignored: a
  // write past it fails with EFBIG, as a write to a full disk fails.
  std::optional<std::uint64_t> fileSizeLimit;
  // Run as this user and group (from root: a caller whom permissions bind).
  std::optional<std::pair<uid_t, gid_t>> user;
};

class Process {
 public:
  explicit Process(const Launch& launch);
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Reaps the child if it has ended; true while it runs.
  bool running();
  // The exit status (or 128 + signal) once it has ended.
  std::optional<int> status() const { return status_; }
  // When it was seen to have ended.
  std::chrono::steady_clock::time_point endedAt() const { return endedAt_; }
  void kill();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> status_;
  std::chrono::steady_clock::time_point endedAt_;
};
