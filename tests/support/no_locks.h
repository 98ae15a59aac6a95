// A filesystem without locks, as some network ones are, while it lives:
// every file lock the door takes is refused with ENOLCK. The system's lock
// call comes back at the end.
#pragma once

#include <cerrno>

#include "platform/files.h"

namespace ringmarch {

class NoLocks {
 public:
  NoLocks() : old_(SetLockCall(Refuse)) {}
  ~NoLocks() { SetLockCall(old_); }
  NoLocks(const NoLocks&) = delete;
  NoLocks& operator=(const NoLocks&) = delete;

 private:
  static int Refuse(int, int, struct ::flock*) {
    errno = ENOLCK;
    return -1;
  }
  LockCall old_;
};

}  // namespace ringmarch
