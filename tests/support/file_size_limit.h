// A file-size limit for the test's own process while it lives: a write past
// `bytes` fails with EFBIG (SIGXFSZ is ignored meanwhile), the way a write
// to a full disk fails half-way. The limits before come back at the end.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace ringmarch {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  struct sigaction oldAction_ {};
};

}  // namespace ringmarch
