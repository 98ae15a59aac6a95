/*
 * Turns a failure to use a file into one line for the sysop. TellFailureOf sorts the exception
 * being handled by type, takes the reason it carries or has WhyUnusable look for one, and hands
 * the result to Tell. The remaining functions ask the system what stderr and other descriptors
 * refer to, comparing identities rather than names.
 */
#include "door/notices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/errors.h"
#include "platform/files.h"

namespace ringmarch {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  // A terminal reached by two names (or two opens) is one device.
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  // Inode numbers repeat across filesystems, so the device has to match too.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void Tell(const FileTrouble& trouble) {
  // An empty `from` drops the brackets as well as the text.
  TellSysop(trouble.file + (trouble.from.empty() ? "" : " (" + trouble.from + ")"), trouble.why);
}

void FailBecause(int code, std::string reason) {
  ExplainedFailure failure;
  failure.code = code;
  failure.reason = std::move(reason);
  throw failure;
}

std::string TooShort(std::size_t have, std::size_t needed, const char* unit) {
  const std::string units = unit;
  return "too short: " + std::to_string(have) + " " + units + (have == 1 ? "" : "s") + ", needs " +
         std::to_string(needed);
}

// Examines the file again after the failure, so the answer reflects its state now. When nothing is
// found wrong, the text for `code` is used.
std::string WhyUnusable(const fs::path& file, int code) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  // Looked at without opening what is no plain file: opening a tty again
  // could hang its caller up, and a FIFO would wait for a writer.
  if (S_ISREG(st.st_mode)) {
    if (FileDescriptor fd{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)}; !fd)
      return std::strerror(errno);
  } else if (::access(file.c_str(), R_OK | W_OK) != 0) {
    return std::strerror(errno);
  }
  return ErrorText(code);
}

// The bare throw needs an exception in flight; without one it ends the program. ExplainedFailure
// is caught before its base DoorFailure, or its reason would be lost.
void TellFailureOf(const fs::path& file, const std::string& from) {
  try {
    throw;
  } catch (const ToldFailure&) {
    // Told where it was refused.
  } catch (const ExplainedFailure& f) {
    Tell({file.string(), from, f.reason});
  } catch (const DoorFailure& f) {
    Tell({file.string(), from, WhyUnusable(file, f.code)});
  }
}

bool StderrIsDescriptor(int fd) {
  struct stat err {
  }, other{};
  return ::fstat(2, &err) == 0 && ::fstat(fd, &other) == 0 && SameFile(err, other);
}

bool StderrIsDevice(const std::string& path) {
  struct stat err {
  }, other{};
  return ::fstat(2, &err) == 0 && ::stat(path.c_str(), &other) == 0 && SameFile(err, other);
}

std::string DescriptorName(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminating null, so the string is built from n. Pipes and sockets yield
  // names without a leading slash and fall through to the number.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n > 0 && target[0] == '/') return std::string(target, static_cast<std::size_t>(n));
  return "descriptor " + std::to_string(fd);
}

}  // namespace ringmarch
