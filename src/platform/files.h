// Files as the door keeps them: DOS text files (CR LF, LF or CR line ends
// read, CR LF written, a 0x1A mark ends the text), fixed records of
// blank-padded fields and 16-bit little-endian integers, names found
// case-insensitively, fcntl locks for read-modify-write, and an atomic
// replace for files rewritten whole. Failures throw DoorFailure.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct flock;

namespace ringmarch {

namespace fs = std::filesystem;

// An open file descriptor, closed when it goes. close() closes it sooner
// and reports, for a write whose last error may show only there.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held (ignoring how) and holds `fd` instead.
  void reset(int fd = -1);
  // Closes now: 0, or the errno of close().
  int close();

 private:
  int fd_ = -1;
};

// Opens `path` or throws DoorFailure for why it can't. A missing directory is
// "path not found", not "file not found": the directory opened itself
// (O_DIRECTORY), the one a file is created in (with O_CREAT, ENOENT can mean
// nothing else), or the one a file is looked for in.
// Every file the door reads or writes is a regular file: anything else at
// that name (a FIFO, a device such as /dev/zero, a directory, a socket, or
// a link to one) is refused with error 75 and one line on stderr naming it
// (RefuseFile). It is looked at before the open (opening a device can do
// something of its own) and again after it, against a swap between. The
// open itself never blocks (a FIFO waiting for a writer, a tty for its
// carrier) and never makes a terminal the door's own. Only O_DIRECTORY
// opens a directory, as it asks.
FileDescriptor OpenFile(const fs::path& path, int flags, mode_t mode = 0666);
// Tells the sysop "PATH: WHY" on stderr (TellSysop) and throws the path/file
// access error (75): the file is not one the door will use.
[[noreturn]] void RefuseFile(const fs::path& path, std::string_view why);
// Write all of `bytes` (at the file position, or at `offset`); 0, or the
// errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);
int WriteAllAt(int fd, std::string_view bytes, off_t offset);
// What the file holds from the file position on; throws DoorFailure.
std::string ReadToEnd(int fd);
// Exactly `size` bytes at `offset`; a file that ends sooner is input past
// the end. Throws DoorFailure.
std::string ReadExactlyAt(int fd, off_t offset, std::size_t size);

// Reads up to `size` bytes at `offset` into `into`; fewer only where the file
// ends. Returns how many. Throws DoorFailure.
std::size_t ReadAt(int fd, char* into, std::size_t size, off_t offset);

// The number of whole records of `recordSize` bytes in the file open on `fd`.
std::size_t WholeRecords(int fd, std::size_t recordSize);

// Fixed-size records, walked in large sequential reads rather than loaded:
// `visit(index, bytes)` is called for each whole record of `recordSize` bytes
// from the start (index 0 first; a shorter tail is no record) until it returns
// false. Only one block of the file is held at a time. Throws DoorFailure.
inline constexpr std::size_t RecordScanBlock = 256 * 1024;
template <typename Visit>
void ScanRecords(int fd, std::size_t recordSize, Visit visit) {
  // No larger than the file (and a record more, for one that grows).
  const std::size_t records = std::min(std::max<std::size_t>(RecordScanBlock / recordSize, 1),
                                       WholeRecords(fd, recordSize) + 1);
  const std::size_t size = records * recordSize;
  const std::unique_ptr<char[]> block(new char[size]);
  for (std::size_t first = 0;; first += records) {
    const std::size_t got = ReadAt(fd, block.get(), size, static_cast<off_t>(first * recordSize));
    const std::string_view bytes(block.get(), got);
    for (std::size_t i = 0; (i + 1) * recordSize <= got; ++i)
      if (!visit(first + i, bytes.substr(i * recordSize, recordSize))) return;
    if (got < size) return;
  }
}
// Writes `bytes` at `offset` in place, in one write call of the bytes that
// differ from those there. A kill at any moment leaves them as they were or
// as they are now when that change lies within one page of the file (the
// kernel can stop a write at a page boundary for a SIGKILL, never inside a
// page). A write that fails half-way (a full disk) leaves the file as it
// was. Throws DoorFailure; `fd` must be open for reading too.
void WriteSpanAt(int fd, off_t offset, std::string_view bytes);
// Writes record number `index` (from 0) in place, as WriteSpanAt. Writing at
// WholeRecords() appends, over any shorter tail a crash left, so the file is
// whole records again; a torn append is a shorter tail, which is no record.
void WriteRecordAt(int fd, std::size_t index, std::string_view record);

// What tells a file's contents apart from before without reading them: the
// file itself, its size and when it was last written.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file open on `fd`. Throws DoorFailure.
FileStamp StampOf(int fd);

// Splits text into lines; a last line without an end still counts.
std::vector<std::string> SplitLines(std::string_view text);
// Joins lines, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// The entry of `dir` whose name equals `name` ignoring case (an exact match
// first), or nullopt.
std::optional<fs::path> FindFile(const fs::path& dir, std::string_view name);
// `path` with its last component looked up case-insensitively in its
// directory; the path as given when nothing matches (so it is created with
// that spelling).
fs::path ResolvePath(const fs::path& path);
// A DOS path (drive letter, backslashes) as a Linux path: backslashes become
// "/" and a leading drive letter is dropped. A path that does not start at
// the root then starts at `relativeTo` (as given when empty). Each component
// is looked up case-insensitively where it exists.
fs::path DosPathToLinux(std::string_view dosPath, const fs::path& relativeTo = {});

// Whether a regular file is at `path` (through links); nothing there, or a
// name that can't be looked at, is false. Anything else there is refused,
// as OpenFile refuses it.
bool FileExists(const fs::path& path);

// What a file the door reads whole may hold: no drop file, configuration,
// top-ten list, bulletin or instructions file comes near a megabyte, nor a
// line of one (a path at most) near 8 KB. A file past its bounds is no file
// of its kind and is refused (RefuseFile: "larger than 1 MB, not a drop
// file") rather than read until memory runs out. Record files are walked a
// block at a time, never held whole, and have no bound but the disk.
struct ReadBound {
  std::string_view kind;  // what the file is meant to be: "a drop file"
  std::size_t bytes = std::size_t{1} << 20;
  std::size_t line = std::size_t{8} << 10;  // 0: not read as lines
};

// The whole file; throws DoorFailure (53, 76, 70 ...) when it can't be read.
// Without a bound it is as large as it is (the sysop's tool reads record
// files whole).
std::string ReadFileBytes(const fs::path& path);
std::string ReadFileBytes(const fs::path& path, const ReadBound& bound);
std::vector<std::string> ReadTextLines(const fs::path& path);
std::vector<std::string> ReadTextLines(const fs::path& path, const ReadBound& bound);
// The lines SplitLines makes of the first `size` bytes of the file open on
// `fd`, walked a block at a time rather than loaded, for a file that grows
// (a log): `visit(line)` for each. A line longer than `bound.line` is
// refused, as ReadFileBytes refuses it, when the walk reaches it.
void ScanTextLines(int fd, off_t size, const fs::path& path, const ReadBound& bound,
                   const std::function<void(const std::string& line)>& visit);
// The file a write to `path` changes: a symbolic link's target (followed to
// the end, even when the target does not exist yet), else `path` itself.
fs::path WriteTarget(const fs::path& path);
// Writes to a temporary file in the same directory, syncs it, renames it
// over `path`, keeping the old file's mode, and syncs the directory: after a
// power cut `path` holds the old bytes or the new, never an empty file. A
// symbolic link is written through to its target and stays a link. Where
// the new file can't be made beside the old one (a directory the door may
// not write, a full disk, a sticky directory), an existing file is rewritten
// in place instead, under its lock, and synced. A failure leaves the old
// file whole wherever the disk lets it; a missing directory is error 76.
void ReplaceFileAtomically(const fs::path& path, std::string_view bytes);
// The same for the file open on `fd` (under its lock) with `patches` applied,
// copied in blocks rather than held whole: for changes to several records
// that must take effect together. Where no new file can be made beside the
// old one, the patches are written in place one after another, then synced.
struct Patch {
  std::size_t offset = 0;
  std::string bytes;
};
void ReplaceFilePatched(const fs::path& path, int fd, const std::vector<Patch>& patches);
// Removes the temporary files of ReplaceFileAtomically in `dir` whose
// writer's process is gone (a killed door), once they are a minute old.
// Nothing else is touched.
void RemoveStaleTemporaryFiles(const fs::path& dir);
// The files RemoveStaleTemporaryFiles would remove now.
std::vector<fs::path> StaleTemporaryFiles(const fs::path& dir);
// Creates the file empty when it does not exist; an existing one is kept.
void CreateIfAbsent(const fs::path& path);
// The whole file, or nothing when it does not exist.
std::string ReadFileBytesIfAny(const fs::path& path);
std::string ReadFileBytesIfAny(const fs::path& path, const ReadBound& bound);
// Appends to a text file under an exclusive lock. A missing file is made
// with the bytes, or not at all: a write that fails leaves the file as it
// was, and one it made is removed. A file whose last line lacks its end (an
// append a kill cut short) gets CR LF first, so what is appended starts a
// line of its own. The line is synced (SyncData) before the append
// returns, and the directory of a file made.
void AppendToFile(const fs::path& path, std::string_view bytes);

// An exclusive lock on a file for a read-modify-write, held until
// destruction. The lock never creates the file it guards: for a file that
// does not exist it holds the directory's creation guard (an flock on the
// directory) instead, so two nodes making the same file still take turns
// and nothing is left behind when a node is killed. A node that locks an
// existing file also waits for any node holding that guard, which may be
// making it. A file replaced atomically by another node while we waited is
// locked afresh, so the lock always belongs to the file now at `path`.
// Within one thread locks nest: a second lock on a file (or a directory's
// guard) already held is granted at once, so a caller's lock and the
// in-place rewrite under it never wait for each other. Other threads wait
// like other processes.
class FileLock {
 public:
  explicit FileLock(const fs::path& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::optional<std::pair<dev_t, ino_t>> file_;   // the file locked
  std::optional<std::pair<dev_t, ino_t>> guard_;  // or its directory's guard
};

// A lock refused by the filesystem itself (ENOLCK: some network
// filesystems have no locks) is told on stderr as "PATH: the filesystem
// refuses file locks (No locks available)" and fails with error 75
// (ToldFailure), which the caller is shown too (callerSees).
//
// The call that takes a lock (fcntl's F_OFD_SETLK or F_OFD_SETLKW), so that
// a test can stand in for a filesystem without locks. SetLockCall installs
// one (nullptr: the system's) and returns the one before.
using LockCall = int (*)(int fd, int command, struct ::flock* lock);
LockCall SetLockCall(LockCall call);

// Makes what was written through `fd` durable, so that a power cut does not
// take it back: SyncFile (fsync) for a file written whole before it is
// renamed into place or after it is rewritten in place, and for a directory
// after a rename in it; SyncData (fdatasync) after an append. 0, or the
// errno of the call. Every sync of the file layer goes through these, and
// so does any other writer's that must survive a power cut (the caller log).
int SyncFile(int fd);
int SyncData(int fd);

// While one exists, each SyncFile and SyncData of the thread calls `sync`
// with the descriptor instead of the system's call and returns what it
// returns (0 or an errno), so that a test can see which file is made
// durable when and what it holds then, or make a sync fail. The newest
// hook of the thread counts; each one removes itself on destruction.
class FileSyncHook {
 public:
  explicit FileSyncHook(std::function<int(int fd)> sync);
  ~FileSyncHook();
  FileSyncHook(const FileSyncHook&) = delete;
  FileSyncHook& operator=(const FileSyncHook&) = delete;

 private:
  std::function<int(int fd)> sync_;
};

// While one exists, a lock that another process holds is waited for by
// calling `wait` between tries instead of blocking: the door installs one
// that services its events (carrier, time check, sysop keys) and waits a
// short while, so a hang-up is noticed while a node waits for another's
// lock. The newest hook of the thread counts; each one removes itself on
// destruction.
class LockWaitHook {
 public:
  explicit LockWaitHook(std::function<void()> wait);
  ~LockWaitHook();
  LockWaitHook(const LockWaitHook&) = delete;
  LockWaitHook& operator=(const LockWaitHook&) = delete;

 private:
  std::function<void()> wait_;
};

// Fixed-record helpers. Offsets count from 0.
void PutField(std::string& record, std::size_t offset, std::size_t width, std::string_view text);
std::string GetField(std::string_view record, std::size_t offset, std::size_t width);
void PutInt16(std::string& record, std::size_t offset, std::int16_t value);
std::int16_t GetInt16(std::string_view record, std::size_t offset);
void PutInt32(std::string& record, std::size_t offset, std::int32_t value);
std::int32_t GetInt32(std::string_view record, std::size_t offset);

}  // namespace ringmarch
