#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <system_error>
#include <utility>

#include "platform/failure.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// Writes all bytes, at `offset` or (nullopt) at the file position; 0, or
// the errno of the write that failed.
int WriteAllOf(int fd, std::string_view bytes, std::optional<off_t> offset) {
  for (std::size_t done = 0; done < bytes.size();) {
    const char* from = bytes.data() + done;
    const std::size_t size = bytes.size() - done;
    const ssize_t n = offset ? ::pwrite(fd, from, size, *offset + static_cast<off_t>(done))
                             : ::write(fd, from, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Reads up to `size` bytes (all there is when nullopt) at `offset`, or
// (nullopt) from the file position; fewer only where the file ends.
std::string ReadUpTo(int fd, std::optional<std::size_t> size, std::optional<off_t> offset) {
  std::string out;
  char buf[65536];
  while (!size || out.size() < *size) {
    const std::size_t want = size ? std::min(sizeof buf, *size - out.size()) : sizeof buf;
    const ssize_t n = offset ? ::pread(fd, buf, want, *offset + static_cast<off_t>(out.size()))
                             : ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(errno);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// The failure for an open of `path` with `flags` that failed with `err`: a
// missing directory is "path not found", not "file not found" (see OpenFile).
[[noreturn]] void FailOpening(const fs::path& path, int flags, int err) {
  if (err == ENOENT && ((flags & (O_CREAT | O_DIRECTORY)) != 0 ||
                        (!path.parent_path().empty() && !fs::exists(path.parent_path()))))
    throw DoorFailure{ErrorCode::PathNotFound};
  FailWithErrno(err);
}

constexpr std::string_view kNotRegular = "not a regular file";

// Whether something other than a regular file is at `path` now.
bool IsOtherThanRegular(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// Opens the regular file at `path` (see OpenFile): an invalid descriptor with
// errno set when the open fails, a refusal for anything else there.
FileDescriptor OpenRegular(const fs::path& path, int flags, mode_t mode) {
  // Looked at before it is opened: opening a device can do something of
  // its own (a tape rewinds), and opening a FIFO would wait for a writer.
  if (IsOtherThanRegular(path)) RefuseFile(path, kNotRegular);
  FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    const int err = errno;
    fd.reset();
    // Swapped meanwhile for a FIFO without a writer or a socket (ENXIO).
    if (IsOtherThanRegular(path)) RefuseFile(path, kNotRegular);
    errno = err;
    return fd;
  }
  if (!S_ISREG(st.st_mode)) RefuseFile(path, kNotRegular);
  if ((flags & O_NONBLOCK) == 0)
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// "1 MB", "8 KB", or the bytes.
std::string SizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " bytes";
}

// The length of the longest line SplitLines would make of `text`.
std::size_t LongestLine(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::size_t longest = 0, current = 0;
  for (const char c : text) {
    current = (c == '\r' || c == '\n') ? 0 : current + 1;
    longest = std::max(longest, current);
  }
  return longest;
}

fs::path DirectoryOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// ---------------------------------------------------------------------------
// Locks. Every lock a thread holds is counted here by file, so a second
// lock on a file it already holds (the in-place rewrite under the caller's
// own lock) is granted at once instead of waiting for itself. The door has
// one thread; tests run several nodes as threads of one process, and their
// locks exclude each other as separate processes' do.

using FileKey = std::pair<dev_t, ino_t>;

struct HeldLock {
  FileDescriptor fd;
  int count = 0;
};

std::map<FileKey, HeldLock>& HeldFiles() {
  thread_local std::map<FileKey, HeldLock> held;
  return held;
}
std::map<FileKey, HeldLock>& HeldDirectories() {
  thread_local std::map<FileKey, HeldLock> held;
  return held;
}

std::vector<std::function<void()>*>& LockWaits() {
  thread_local std::vector<std::function<void()>*> waits;
  return waits;
}

std::vector<std::function<int(int)>*>& SyncHooks() {
  thread_local std::vector<std::function<int(int)>*> hooks;
  return hooks;
}

// fsync or fdatasync of `fd` (or the thread's hook in their place): 0 or
// the errno.
int Sync(int fd, int (*call)(int)) {
  if (!SyncHooks().empty()) return (*SyncHooks().back())(fd);
  for (;;) {
    if (call(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Syncs the directory, so that a name made or renamed in it outlives a
// power cut. The file is in place by then: a directory that can't be synced
// (some file systems refuse) is no failure.
void SyncDirectory(const fs::path& dir) {
  if (const FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd)
    SyncFile(fd.get());
}

// One wait while another process holds a lock: the installed hook, which
// services the door and returns after a short while.
void WaitForOtherHolder() {
  (*LockWaits().back())();
}

std::optional<FileKey> KeyOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileKey{st.st_dev, st.st_ino};
}

int SystemLockCall(int fd, int command, struct flock* lock) {
  return ::fcntl(fd, command, lock);
}
LockCall lockCall = SystemLockCall;

// Takes an exclusive open-file-description lock on `fd`, open on `path`. A
// classic fcntl lock would vanish as soon as the holder closes any other
// descriptor of the file, which reading it does.
void LockDescriptor(int fd, const fs::path& path) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  for (;;) {
    const bool canWait = !LockWaits().empty();
    if (lockCall(fd, canWait ? F_OFD_SETLK : F_OFD_SETLKW, &fl) == 0) return;
    if (errno == EINTR) continue;
    if (canWait && (errno == EAGAIN || errno == EACCES)) {
      WaitForOtherHolder();
      continue;
    }
    // A filesystem without locks (some network ones) fails every visit the
    // same way: the sysop is told what it lacks, not only a code.
    if (errno == ENOLCK) {
      TellSysop(path.string(),
                "the filesystem refuses file locks (" + std::string(std::strerror(ENOLCK)) + ")");
      ToldFailure told;
      told.code = ErrorCode::PathFileAccess;
      told.callerSees = true;
      throw told;
    }
    FailWithErrno(errno);
  }
}

// flock() on a directory, waiting the way file locks do. False when the
// file system has no such locks (some network ones).
bool FlockDirectory(int fd, int operation) {
  for (;;) {
    const bool canWait = !LockWaits().empty();
    if (::flock(fd, operation | (canWait ? LOCK_NB : 0)) == 0) return true;
    if (errno == EINTR) continue;
    if (canWait && errno == EWOULDBLOCK) {
      WaitForOtherHolder();
      continue;
    }
    return false;
  }
}

// The directory's creation guard, held exclusively while a file in it is
// locked that does not exist yet.
FileKey TakeCreationGuard(const fs::path& dir) {
  FileDescriptor fd = OpenFile(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto key = KeyOf(fd.get());
  if (!key) FailWithErrno(errno);
  auto& held = HeldDirectories();
  if (auto it = held.find(*key); it != held.end()) {
    ++it->second.count;
    return *key;
  }
  // Without directory locks the file is still created, only unguarded.
  FlockDirectory(fd.get(), LOCK_EX);
  held[*key] = HeldLock{std::move(fd), 1};
  return *key;
}

void Release(std::map<FileKey, HeldLock>& held, const FileKey& key) {
  auto it = held.find(key);
  if (it == held.end() || --it->second.count > 0) return;
  held.erase(it);
}

// Waits until no other node holds the directory's creation guard: a node
// that found a file absent and is making it may not be done with it yet.
void WaitForCreators(const fs::path& dir) {
  const FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;  // the file is locked; a vanished directory guards nothing
  const auto key = KeyOf(fd.get());
  if (key && !HeldDirectories().contains(*key) && FlockDirectory(fd.get(), LOCK_SH))
    ::flock(fd.get(), LOCK_UN);
}

// ---------------------------------------------------------------------------
// Temporary files. The name carries the writer's process id, so a later
// visit can tell the left-over of a killed door from a file being written.

constexpr std::string_view kTemporarySuffix = ".tmp";

fs::path TemporaryPath(const fs::path& dir, const fs::path& path, unsigned nonce) {
  return dir / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                std::to_string(nonce % 1000000) + std::string(kTemporarySuffix));
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` is one of our temporary names:
// "." name "." pid "." number ".tmp".
std::optional<pid_t> WriterOfTemporary(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kTemporarySuffix)) return std::nullopt;
  name.remove_suffix(kTemporarySuffix.size());
  const auto nonceDot = name.rfind('.');
  if (nonceDot == std::string_view::npos || !AllDigits(name.substr(nonceDot + 1)))
    return std::nullopt;
  name = name.substr(0, nonceDot);
  const auto pidDot = name.rfind('.');
  if (pidDot == std::string_view::npos || pidDot < 2) return std::nullopt;  // no base name
  const std::string_view pid = name.substr(pidDot + 1);
  if (!AllDigits(pid) || pid.size() > 9) return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Errors that say the new file can't be made beside the old one (the
// directory is not ours to write, or the disk is full), where rewriting the
// old file in place may still work.
bool CanRewriteInPlace(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT;
}

// Writes `bytes` over the existing file at `path` under its lock: room for
// a longer text is reserved first, and a write that fails half-way puts the
// old bytes back, so a failure leaves the old file whole wherever the disk
// lets it.
void RewriteInPlace(const fs::path& path, std::string_view bytes) {
  FileLock lock(path);
  FileDescriptor fd = OpenRegular(path, O_RDWR, 0);
  if (!fd) FailWithErrno(errno);
  const std::string old = ReadToEnd(fd.get());
  if (bytes.size() > old.size() &&
      ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    FailWithErrno(errno);
  int err = WriteAllAt(fd.get(), bytes, 0);
  if (err == 0 && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (err == 0) err = SyncFile(fd.get());
  if (err != 0) {
    if (WriteAllAt(fd.get(), old, 0) == 0 &&
        ::ftruncate(fd.get(), static_cast<off_t>(old.size())) == 0)
      SyncFile(fd.get());
    FailWithErrno(err);
  }
  if (const int closeErr = fd.close()) FailWithErrno(closeErr);
}

}  // namespace

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int FileDescriptor::close() {
  const int fd = release();
  return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

FileDescriptor OpenFile(const fs::path& path, int flags, mode_t mode) {
  FileDescriptor fd = (flags & O_DIRECTORY) != 0 ? FileDescriptor(::open(path.c_str(), flags, mode))
                                                 : OpenRegular(path, flags, mode);
  if (!fd) FailOpening(path, flags, errno);
  return fd;
}

void RefuseFile(const fs::path& path, std::string_view why) {
  TellSysop(path.string(), why);
  ToldFailure told;
  told.code = ErrorCode::PathFileAccess;
  throw told;
}

int WriteAll(int fd, std::string_view bytes) {
  return WriteAllOf(fd, bytes, std::nullopt);
}

int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  return WriteAllOf(fd, bytes, offset);
}

std::string ReadToEnd(int fd) {
  return ReadUpTo(fd, std::nullopt, std::nullopt);
}

std::string ReadExactlyAt(int fd, off_t offset, std::size_t size) {
  std::string bytes = ReadUpTo(fd, size, offset);
  if (bytes.size() < size) throw DoorFailure{ErrorCode::InputPastEnd};
  return bytes;
}

std::size_t ReadAt(int fd, char* into, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, into + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t WholeRecords(int fd, std::size_t recordSize) {
  return static_cast<std::size_t>(StampOf(fd).size) / recordSize;
}

void WriteSpanAt(int fd, off_t offset, std::string_view bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWithErrno(errno);
  const std::string old =
      st.st_size > offset
          ? ReadExactlyAt(fd, offset,
                          std::min(bytes.size(), static_cast<std::size_t>(st.st_size - offset)))
          : std::string();
  // Only the bytes that change are written: a change within one page of the
  // file is one the kernel never stops half-way, even for a SIGKILL, where a
  // write across a page boundary can end at it.
  std::size_t first = 0, last = bytes.size();
  if (old.size() == bytes.size()) {
    while (first < last && old[first] == bytes[first]) ++first;
    while (last > first && old[last - 1] == bytes[last - 1]) --last;
    if (first == last) return;
  }
  const off_t at = offset + static_cast<off_t>(first);
  if (const int err = WriteAllAt(fd, bytes.substr(first, last - first), at)) {
    // A write that fails half-way (a full disk) puts the old bytes back, so
    // the file is left as it was rather than with half a record.
    [[maybe_unused]] const int restored = WriteAllAt(fd, old, offset);
    [[maybe_unused]] const int truncated = ::ftruncate(fd, st.st_size);
    FailWithErrno(err);
  }
}

void WriteRecordAt(int fd, std::size_t index, std::string_view record) {
  WriteSpanAt(fd, static_cast<off_t>(index * record.size()), record);
}

FileStamp StampOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) FailWithErrno(errno);
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::vector<std::string> SplitLines(std::string_view text) {
  auto eof = text.find('\x1a');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

void ScanTextLines(int fd, off_t size, const fs::path& path, const ReadBound& bound,
                   const std::function<void(const std::string& line)>& visit) {
  std::string line;
  bool afterCr = false;  // a LF next ends nothing: CR LF is one end
  char block[65536];
  for (off_t at = 0; at < size;) {
    const std::size_t got =
        ReadAt(fd, block, std::min(sizeof block, static_cast<std::size_t>(size - at)), at);
    if (got == 0) break;  // cut shorter meanwhile
    at += static_cast<off_t>(got);
    for (const char c : std::string_view(block, got)) {
      if (c == '\x1a') break;
      const bool wasAfterCr = std::exchange(afterCr, c == '\r');
      if (c == '\n' && wasAfterCr) continue;
      if (c == '\r' || c == '\n') {
        visit(line);
        line.clear();
        continue;
      }
      if (bound.line != 0 && line.size() == bound.line)
        RefuseFile(path, "a line longer than " + SizeText(bound.line) + ", not " +
                             std::string(bound.kind));
      line += c;
    }
    if (std::string_view(block, got).find('\x1a') != std::string_view::npos) break;
  }
  if (!line.empty()) visit(line);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::optional<fs::path> FindFile(const fs::path& dir, std::string_view name) {
  const fs::path base = dir.empty() ? fs::path(".") : dir;
  std::error_code ec;
  if (fs::exists(base / std::string(name), ec)) return dir / std::string(name);
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (EqualIgnoringCase(entry, name)) return dir / entry;
  }
  return std::nullopt;
}

fs::path ResolvePath(const fs::path& path) {
  if (auto found = FindFile(path.parent_path(), path.filename().string())) return *found;
  return path;
}

fs::path DosPathToLinux(std::string_view dosPath, const fs::path& relativeTo) {
  std::string p = Trim(dosPath);
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  // Look each component up case-insensitively as far as the path exists.
  fs::path result = (!p.empty() && p[0] == '/') ? fs::path("/") : relativeTo;
  fs::path rest(p);
  for (const auto& part : rest.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;
    if (auto found = FindFile(result, name))
      result = *found;
    else
      result /= name;
  }
  return result;
}

bool FileExists(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) RefuseFile(path, kNotRegular);
  return true;
}

std::string ReadFileBytes(const fs::path& path) {
  return ReadToEnd(OpenFile(path, O_RDONLY).get());
}

std::string ReadFileBytes(const fs::path& path, const ReadBound& bound) {
  const FileDescriptor fd = OpenFile(path, O_RDONLY);
  const std::string notOfItsKind = ", not " + std::string(bound.kind);
  // A file larger than the bound is not read at all; one past it a byte
  // more is read to tell (a file still growing, a size the kernel can't give).
  if (static_cast<std::size_t>(StampOf(fd.get()).size) > bound.bytes)
    RefuseFile(path, "larger than " + SizeText(bound.bytes) + notOfItsKind);
  std::string bytes = ReadUpTo(fd.get(), bound.bytes + 1, std::nullopt);
  if (bytes.size() > bound.bytes)
    RefuseFile(path, "larger than " + SizeText(bound.bytes) + notOfItsKind);
  if (bound.line != 0 && LongestLine(bytes) > bound.line)
    RefuseFile(path, "a line longer than " + SizeText(bound.line) + notOfItsKind);
  return bytes;
}

std::vector<std::string> ReadTextLines(const fs::path& path) {
  return SplitLines(ReadFileBytes(path));
}

std::vector<std::string> ReadTextLines(const fs::path& path, const ReadBound& bound) {
  return SplitLines(ReadFileBytes(path, bound));
}

fs::path WriteTarget(const fs::path& path) {
  fs::path p = path;
  std::error_code ec;
  // As many hops as the kernel follows itself; a loop ends with the last one.
  for (int hop = 0; hop < 40 && fs::is_symlink(p, ec); ++hop) {
    fs::path next = fs::read_symlink(p, ec);
    if (ec) break;
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p;
}

namespace {

// Replaces the file (a link's target) with a new one beside it that `fill`
// writes (0 or an errno), renamed over it; where no new file can be made
// there, `inPlace` changes the old one instead.
void ReplaceFileWith(const fs::path& linkOrFile, const std::function<int(int fd)>& fill,
                     const std::function<void(const fs::path& path)>& inPlace) {
  // A symbolic link stays a link: the new file replaces its target.
  const fs::path path = WriteTarget(linkOrFile);
  const fs::path dir = DirectoryOf(path);
  mode_t mode = 0666;
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  // What is there is replaced only when it is a file: a device or a FIFO
  // named like a game file is no file of the game's.
  if (existed && !S_ISREG(st.st_mode)) RefuseFile(linkOrFile, kNotRegular);
  if (existed) mode = st.st_mode & 07777;

  // The new file can't be made beside the old one: the old one is written
  // over in place, keeping its mode and owner as well.
  auto inPlaceOr = [&](int err) {
    if (!existed || !CanRewriteInPlace(err)) FailOpening(path, O_CREAT, err);
    inPlace(path);
  };

  std::random_device rd;
  fs::path tmp;
  FileDescriptor fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    tmp = TemporaryPath(dir, path, rd());
    fd.reset(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return inPlaceOr(errno);
  }
  if (!fd) FailWithErrno(EEXIST);
  int err = fill(fd.get());
  // New files get the usual mode under the umask; replaced ones keep theirs.
  if (!existed) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (err == 0 && ::fchmod(fd.get(), mode) != 0) err = errno;
  // On the disk before it is renamed: a rename that reaches the disk ahead
  // of the bytes would leave an empty file after a power cut.
  if (err == 0) err = SyncFile(fd.get());
  if (const int closeErr = fd.close(); closeErr != 0 && err == 0) err = closeErr;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return inPlaceOr(err);
  }
  SyncDirectory(dir);  // the rename itself
}

}  // namespace

void ReplaceFileAtomically(const fs::path& linkOrFile, std::string_view bytes) {
  ReplaceFileWith(
      linkOrFile, [&](int fd) { return WriteAll(fd, bytes); },
      [&](const fs::path& path) { RewriteInPlace(path, bytes); });
}

void ReplaceFilePatched(const fs::path& linkOrFile, int fd, const std::vector<Patch>& patches) {
  ReplaceFileWith(
      linkOrFile,
      [&](int out) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return errno;
        const auto size = static_cast<std::size_t>(st.st_size);
        // A patch may run past the end (an append): the copy grows to hold it.
        std::size_t total = size;
        for (const Patch& p : patches) total = std::max(total, p.offset + p.bytes.size());
        std::string block;
        for (std::size_t at = 0; at < total; at += block.size()) {
          block.assign(std::min(RecordScanBlock, total - at), '\0');
          const std::size_t there = at < size ? std::min(block.size(), size - at) : 0;
          if (ReadAt(fd, block.data(), there, static_cast<off_t>(at)) != there) return EIO;
          for (const Patch& p : patches) {
            const std::size_t from = std::max(p.offset, at);
            const std::size_t to = std::min(p.offset + p.bytes.size(), at + block.size());
            if (from < to)
              block.replace(from - at, to - from, p.bytes.substr(from - p.offset, to - from));
          }
          if (const int err = WriteAll(out, block)) return err;
        }
        return 0;
      },
      [&](const fs::path&) {
        for (const Patch& p : patches) WriteSpanAt(fd, static_cast<off_t>(p.offset), p.bytes);
        if (const int err = SyncFile(fd)) FailWithErrno(err);
      });
}

std::vector<fs::path> StaleTemporaryFiles(const fs::path& dir) {
  // A live writer's file is seconds old; the margin also spares nodes of
  // other machines sharing the directory, whose process ids mean nothing here.
  constexpr auto kMargin = std::chrono::minutes(1);
  const fs::path base = dir.empty() ? fs::path(".") : dir;
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const auto writer = WriterOfTemporary(it->path().filename().string());
    std::error_code statEc;
    if (!writer || !it->is_regular_file(statEc) || it->is_symlink(statEc)) continue;
    if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;
    const auto written = fs::last_write_time(it->path(), statEc);
    if (statEc || fs::file_time_type::clock::now() - written < kMargin) continue;
    stale.push_back(it->path());
  }
  return stale;
}

void RemoveStaleTemporaryFiles(const fs::path& dir) {
  for (const fs::path& path : StaleTemporaryFiles(dir)) {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

void CreateIfAbsent(const fs::path& path) {
  OpenFile(path, O_WRONLY | O_CREAT);
}

std::string ReadFileBytesIfAny(const fs::path& path) {
  try {
    return ReadFileBytes(path);
  } catch (const DoorFailure& f) {
    if (f.code == ErrorCode::FileNotFound) return {};
    throw;
  }
}

std::string ReadFileBytesIfAny(const fs::path& path, const ReadBound& bound) {
  try {
    return ReadFileBytes(path, bound);
  } catch (const DoorFailure& f) {
    if (f.code == ErrorCode::FileNotFound) return {};
    throw;
  }
}

void AppendToFile(const fs::path& path, std::string_view bytes) {
  // Locked first: a file not there yet is made under the directory's
  // creation guard, so no other node appends to it before its first line
  // is in, and an append that fails can take away the file it made.
  FileLock lock(path);
  // What a failed append removes: the file it made (through a link, its
  // target), else nothing.
  const fs::path made = ::access(path.c_str(), F_OK) != 0 ? WriteTarget(path) : fs::path();
  FileDescriptor fd = OpenFile(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailWithErrno(errno);
  // A line an append cut short (a kill can stop a write at a page boundary)
  // is ended first, as check --repair ends it: every line after it whole.
  std::string text;
  if (st.st_size > 0) {
    const FileDescriptor reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char last = '\n';
    if (reader && ::pread(reader.get(), &last, 1, st.st_size - 1) == 1 && last != '\n' &&
        last != '\r' && last != '\x1a')
      text = "\r\n";
  }
  text += bytes;
  const auto fail = [&](int err) {
    // A write that fails half-way (a full disk) leaves the file as it was
    // rather than with half a line, and a file it made is not left empty.
    [[maybe_unused]] const int truncated = ::ftruncate(fd.get(), st.st_size);
    if (!made.empty()) ::unlink(made.c_str());
    FailWithErrno(err);
  };
  if (const int err = WriteAll(fd.get(), text)) fail(err);
  // On the disk before the append returns: a ladder change that outlives a
  // power cut keeps its log line.
  if (const int err = SyncData(fd.get())) fail(err);
  if (const int err = fd.close()) fail(err);
  if (!made.empty()) SyncDirectory(DirectoryOf(made));  // the new file's name
}

FileLock::FileLock(const fs::path& path) {
  const fs::path dir = DirectoryOf(path);
  for (;;) {
    FileDescriptor fd = OpenRegular(path, O_RDWR, 0);
    if (!fd) {
      if (errno != ENOENT) FailWithErrno(errno);
      // Absent: hold the directory's creation guard instead, then look
      // again, since a node holding it may just have made the file.
      const FileKey guard = TakeCreationGuard(dir);
      if (::access(path.c_str(), F_OK) != 0) {
        guard_ = guard;
        return;
      }
      Release(HeldDirectories(), guard);
      continue;
    }
    const auto key = KeyOf(fd.get());
    if (!key) FailWithErrno(errno);
    auto& held = HeldFiles();
    if (auto it = held.find(*key); it != held.end()) {
      ++it->second.count;
      file_ = key;
      return;
    }
    LockDescriptor(fd.get(), path);
    held[*key] = HeldLock{std::move(fd), 1};
    file_ = key;
    bool current = false;
    try {
      WaitForCreators(dir);
      // Another node may have replaced the file while we waited, or its
      // maker removed it again (an append that failed): the lock then
      // guards a file nobody reads any more.
      struct stat now {};
      current =
          ::stat(path.c_str(), &now) == 0 && now.st_dev == key->first && now.st_ino == key->second;
    } catch (...) {
      Release(held, *key);
      file_.reset();
      throw;
    }
    if (current) return;
    Release(held, *key);
    file_.reset();
  }
}

FileLock::~FileLock() {
  if (file_) Release(HeldFiles(), *file_);
  if (guard_) Release(HeldDirectories(), *guard_);
}

LockCall SetLockCall(LockCall call) {
  return std::exchange(lockCall, call ? call : SystemLockCall);
}

int SyncFile(int fd) {
  return Sync(fd, ::fsync);
}

int SyncData(int fd) {
  return Sync(fd, ::fdatasync);
}

FileSyncHook::FileSyncHook(std::function<int(int fd)> sync) : sync_(std::move(sync)) {
  SyncHooks().push_back(&sync_);
}

FileSyncHook::~FileSyncHook() {
  auto& hooks = SyncHooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), &sync_), hooks.end());
}

LockWaitHook::LockWaitHook(std::function<void()> wait) : wait_(std::move(wait)) {
  LockWaits().push_back(&wait_);
}

LockWaitHook::~LockWaitHook() {
  auto& waits = LockWaits();
  waits.erase(std::remove(waits.begin(), waits.end(), &wait_), waits.end());
}

void PutField(std::string& record, std::size_t offset, std::size_t width, std::string_view text) {
  if (record.size() < offset + width) record.resize(offset + width, ' ');
  for (std::size_t i = 0; i < width; ++i) record[offset + i] = i < text.size() ? text[i] : ' ';
}

std::string GetField(std::string_view record, std::size_t offset, std::size_t width) {
  if (offset >= record.size()) return {};
  return std::string(record.substr(offset, width));
}

void PutInt16(std::string& record, std::size_t offset, std::int16_t value) {
  if (record.size() < offset + 2) record.resize(offset + 2, '\0');
  auto u = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<char>(u & 0xFF);
  record[offset + 1] = static_cast<char>(u >> 8);
}

std::int16_t GetInt16(std::string_view record, std::size_t offset) {
  if (offset + 2 > record.size()) return 0;
  auto lo = static_cast<std::uint8_t>(record[offset]);
  auto hi = static_cast<std::uint8_t>(record[offset + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

void PutInt32(std::string& record, std::size_t offset, std::int32_t value) {
  if (record.size() < offset + 4) record.resize(offset + 4, '\0');
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t GetInt32(std::string_view record, std::size_t offset) {
  if (offset + 4 > record.size()) return 0;
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i)
    u |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(record[offset + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace ringmarch
