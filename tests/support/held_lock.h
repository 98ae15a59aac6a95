// A file's lock held in a test's thread, as another node or the sysop's tool
// holds it, while a node's thread waits for it: the moment a node finds a
// lock taken is then a point a test can act at, without sleeping.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/files.h"

namespace ringmarch {

// `wait()` is the node thread's LockWaitHook; `waiting()` returns once that
// thread has found the lock taken, `release()` lets it go on.
class HeldLock {
 public:
  explicit HeldLock(const std::filesystem::path& path) : lock_(std::in_place, path) {}
  // Installed in the node's thread before it locks.
  std::function<void()> wait() {
    return [this] {
      std::unique_lock l(mutex_);
      waiting_ = true;
      changed_.notify_all();
      changed_.wait(l, [this] { return released_; });
    };
  }
  void waiting() {
    std::unique_lock l(mutex_);
    changed_.wait(l, [this] { return waiting_; });
  }
  void release() {
    lock_.reset();
    std::lock_guard l(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::optional<FileLock> lock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false, released_ = false;
};

// Whether locking `path` in this thread now would have to wait for another
// holder (the lock is not waited for: the first wait ends the try).
inline bool LockingWouldWait(const std::filesystem::path& path) {
  struct Waits {};
  try {
    LockWaitHook hook([] { throw Waits{}; });
    FileLock lock(path);
  } catch (const Waits&) {
    return true;
  }
  return false;
}

}  // namespace ringmarch
