#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "deadline.h"
#include "drop_files.h"
#include "file_size_limit.h"
#include "file_syncs.h"
#include "no_locks.h"
#include "platform/failure.h"

using namespace ringmarch;

namespace {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("ringmarch-files-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  fs::path path_;
};

ino_t InodeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

int EntriesIn(const fs::path& dir) {
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  return entries;
}

TEST(SplitLines, ReadsEveryLineEndAndStopsAtTheDosEndMark) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then CR: two line ends
      {"a\r\nb\x1a"
       "garbage\r\n",
       {"a", "b"}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
  EXPECT_EQ(JoinLines({"x", "", "y"}), "x\r\n\r\ny\r\n");
}

TEST(FindFile, MatchesNamesIgnoringCaseExactSpellingFirst) {
  TempDir d;
  d.write("USERS.DAT", "old");
  EXPECT_EQ(FindFile(d.path(), "Users.dat"), d.path() / "USERS.DAT");
  EXPECT_EQ(FindFile(d.path(), "missing.dat"), std::nullopt);
  EXPECT_EQ(ResolvePath(d.path() / "users.DAT"), d.path() / "USERS.DAT");
  EXPECT_EQ(ResolvePath(d.path() / "Heavy.dat"), d.path() / "Heavy.dat");
  d.write("Users.dat", "new");
  EXPECT_EQ(FindFile(d.path(), "Users.dat"), d.path() / "Users.dat");
}

TEST(DosPathToLinux, DropsTheDriveTurnsBackslashesAndFindsEachComponent) {
  TempDir d;
  fs::create_directories(d.path() / "Pcb" / "Main");
  std::ofstream(d.path() / "Pcb" / "Main" / "PCBOARD.DAT") << "x";
  std::string dos = "C:" + d.path().string() + "\\PCB\\MAIN\\pcboard.dat";
  for (char& c : dos)
    if (c == '/') c = '\\';
  EXPECT_EQ(DosPathToLinux(dos), d.path() / "Pcb" / "Main" / "PCBOARD.DAT");
  EXPECT_EQ(DosPathToLinux("D:\\NOWHERE\\CALLER1"), fs::path("/NOWHERE/CALLER1"));
  EXPECT_EQ(DosPathToLinux("  logs\\caller  "), fs::path("logs/caller"));
}

TEST(Files, MissingFileAndMissingDirectoryHaveTheirOwnCodes) {
  TempDir d;
  const fs::path missingFile = d.path() / "none.sys";
  const fs::path missingDir = d.path() / "nodir" / "none.sys";
  struct Case {
    const char* what;
    std::function<void()> operation;
    int code;
  };
  const Case cases[] = {
      {"read a missing file", [&] { ReadFileBytes(missingFile); }, ErrorCode::FileNotFound},
      {"read in a missing directory", [&] { ReadFileBytes(missingDir); }, ErrorCode::PathNotFound},
      {"replace in a missing directory", [&] { ReplaceFileAtomically(missingDir, "x"); },
       ErrorCode::PathNotFound},
      {"append in a missing directory", [&] { AppendToFile(missingDir, "x"); },
       ErrorCode::PathNotFound},
      {"lock in a missing directory", [&] { FileLock lock(missingDir); }, ErrorCode::PathNotFound},
  };
  for (const auto& c : cases) {
    try {
      c.operation();
      ADD_FAILURE() << c.what << " succeeded";
    } catch (const DoorFailure& f) {
      EXPECT_EQ(f.code, c.code) << c.what;
    }
  }
  EXPECT_EQ(EntriesIn(d.path()), 0);
}

// The error code an operation ended with (0 when it went through), in a
// child with a deadline: each of these, broken, waits or reads for ever.
constexpr auto kAtOnce = std::chrono::seconds(5);
int CodeOf(const std::function<void()>& operation) {
  try {
    operation();
    return 0;
  } catch (const DoorFailure& f) {
    return f.code;
  }
}

// A FIFO, a device, a directory or a socket named like a game or drop file
// is used by no operation on files: each is refused at once with error 75
// and a line on stderr naming it, and nothing is made in its place.
TEST(Files, AnythingButARegularFileIsRefusedAtOnceAndTold) {
  TempDir d;
  const fs::path fifo = d.path() / "DOOR.SYS", zero = d.path() / "Users.dat",
                 dir = d.path() / "Heavy.dat", socket = d.path() / "RGM31.BUL",
                 linkedFifo = d.path() / "Heavy.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  fs::create_directory(dir);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink(fifo, linkedFifo);
  const ReadBound bound{.kind = "a drop file"};
  struct Operation {
    const char* name;
    std::function<void(const fs::path&)> run;
  };
  const Operation operations[] = {
      {"read", [](const fs::path& p) { ReadFileBytes(p); }},
      {"read bounded", [&](const fs::path& p) { ReadFileBytes(p, bound); }},
      {"read lines", [&](const fs::path& p) { ReadTextLines(p, bound); }},
      {"read if any", [&](const fs::path& p) { ReadFileBytesIfAny(p, bound); }},
      {"open to read", [](const fs::path& p) { OpenFile(p, O_RDONLY); }},
      {"open to write", [](const fs::path& p) { OpenFile(p, O_RDWR); }},
      {"walk records",
       [](const fs::path& p) {
         ScanRecords(OpenFile(p, O_RDONLY).get(), 66,
                     [](std::size_t, std::string_view) { return true; });
       }},
      {"create if absent", [](const fs::path& p) { CreateIfAbsent(p); }},
      {"append", [](const fs::path& p) { AppendToFile(p, "line\r\n"); }},
      {"lock", [](const fs::path& p) { FileLock lock(p); }},
      {"exists", [](const fs::path& p) { FileExists(p); }},
      {"replace", [](const fs::path& p) { ReplaceFileAtomically(p, "bytes"); }},
  };
  for (const fs::path& path : {fifo, zero, dir, socket, linkedFifo}) {
    for (const Operation& op : operations) {
      const std::string what = path.filename().string() + ", " + op.name;
      testing::internal::CaptureStderr();
      const auto code = RunInChildWithin(kAtOnce, [&] { return CodeOf([&] { op.run(path); }); });
      const std::string told = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(code) << what << ": not ended at once";
      EXPECT_EQ(*code, ErrorCode::PathFileAccess) << what;
      EXPECT_EQ(told, "platform_tests: " + path.string() + ": not a regular file\n") << what;
    }
  }
  ::close(listener);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(zero));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(EntriesIn(d.path()), 5);
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A file read whole may hold what no file of its kind comes near, and no
// more: past that it is refused unread (or read a byte past the bound).
TEST(Files, AFileReadWholeIsBoundedInSizeAndInLineLength) {
  TempDir d;
  const ReadBound bound{.kind = "a drop file", .bytes = 1000, .line = 100};
  const ReadBound records{.kind = "a drop file", .bytes = 1000, .line = 0};
  const std::string line99(99, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    ReadBound bound;
    std::string told;  // empty: read
  } cases[] = {
      {"at the bound", Repeated(std::string(98, 'x') + "\r\n", 10), bound, ""},
      {"a byte past it", std::string(1001, '\n'), bound, "larger than 1000 bytes, not a drop file"},
      {"a line at its bound", std::string(100, 'x') + "\r\n" + line99, bound, ""},
      {"a line past it", line99 + "\r\n" + std::string(101, 'x') + "\r\n", bound,
       "a line longer than 100 bytes, not a drop file"},
      {"a long line after the end mark", line99 + "\x1a" + std::string(200, 'x'), bound, ""},
      {"a CR LF is one end", std::string(50, 'x') + "\r\n" + std::string(50, 'x'), bound, ""},
      {"records have no lines", std::string(1000, 'x'), records, ""},
      {"records are bounded too", std::string(1001, 'x'), records,
       "larger than 1000 bytes, not a drop file"},
      {"a megabyte", std::string(1 << 20, '\n') + "x", ReadBound{.kind = "a top-ten list"},
       "larger than 1 MB, not a top-ten list"},
      {"kilobytes", std::string((8 << 10) + 1, 'x'), ReadBound{.kind = "a top-ten list"},
       "a line longer than 8 KB, not a top-ten list"},
  };
  for (const Case& c : cases) {
    d.write("DOOR.SYS", c.bytes);
    const fs::path path = d.path() / "DOOR.SYS";
    testing::internal::CaptureStderr();
    const int code = CodeOf([&] { EXPECT_EQ(ReadFileBytes(path, c.bound), c.bytes) << c.what; });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.told.empty() ? 0 : ErrorCode::PathFileAccess) << c.what;
    EXPECT_EQ(told, c.told.empty() ? "" : "platform_tests: " + path.string() + ": " + c.told + "\n")
        << c.what;
  }
}

// A file that grows (a log) is walked line by line, however large, the
// lines as SplitLines makes them, blocks apart or not.
TEST(ScanTextLines, WalksTheLinesSplitLinesMakesOverTheSizeGiven) {
  TempDir d;
  const std::string across = std::string(65535, 'a') + "\r\n" + "b\rc\n\nd";
  const std::string texts[] = {
      "", "one\r\ntwo\r\n", "a\rb\nc\r\n\r\nd", across, "x\r\ny\x1az\r\n", "\r\n\r\n",
  };
  const ReadBound bound{.kind = "a title log", .line = 0};
  for (const std::string& text : texts) {
    d.write("Heavy.log", text + "past the size given\r\n");
    const FileDescriptor fd = OpenFile(d.path() / "Heavy.log", O_RDONLY);
    std::vector<std::string> lines;
    ScanTextLines(fd.get(), static_cast<off_t>(text.size()), d.path() / "Heavy.log", bound,
                  [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, SplitLines(text)) << text.size();
  }
  d.write("Heavy.log", "short\r\n" + std::string(101, 'x') + "\r\n");
  const FileDescriptor fd = OpenFile(d.path() / "Heavy.log", O_RDONLY);
  std::vector<std::string> lines;
  testing::internal::CaptureStderr();
  EXPECT_EQ(CodeOf([&] {
              ScanTextLines(fd.get(), 200, d.path() / "Heavy.log",
                            ReadBound{.kind = "a title log", .line = 100},
                            [&](const std::string& line) { lines.push_back(line); });
            }),
            ErrorCode::PathFileAccess);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "platform_tests: " + (d.path() / "Heavy.log").string() +
                ": a line longer than 100 bytes, not a title log\n");
  EXPECT_EQ(lines, std::vector<std::string>{"short"});
}

TEST(ReplaceFileAtomically, ReplacesWholeKeepsTheModeAndLeavesNoTemporary) {
  TempDir d;
  d.write("DOOR.SYS", "old contents that are longer");
  ::chmod((d.path() / "DOOR.SYS").c_str(), 0640);
  ReplaceFileAtomically(d.path() / "DOOR.SYS", "new");
  EXPECT_EQ(ReadFileBytes(d.path() / "DOOR.SYS"), "new");
  struct stat st {};
  ::stat((d.path() / "DOOR.SYS").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(d.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(ReplaceFileAtomically, ASymbolicLinkIsWrittenThroughAndStaysALink) {
  TempDir d;
  fs::create_directory(d.path() / "bulletins");
  d.write("bulletins/top.txt", "old");
  fs::create_symlink(d.path() / "bulletins" / "top.txt", d.path() / "RGM31.BLT");
  fs::create_symlink("bulletins/new.txt", d.path() / "dangling");
  ReplaceFileAtomically(d.path() / "RGM31.BLT", "new");
  ReplaceFileAtomically(d.path() / "dangling", "made");
  EXPECT_TRUE(fs::is_symlink(d.path() / "RGM31.BLT"));
  EXPECT_TRUE(fs::is_symlink(d.path() / "dangling"));
  EXPECT_EQ(ReadFileBytes(d.path() / "bulletins" / "top.txt"), "new");
  EXPECT_EQ(ReadFileBytes(d.path() / "bulletins" / "new.txt"), "made");
}

// The door may write the file but not create files beside it (a BBS's node
// directory, a sticky one): the file is rewritten in place, also under the
// caller's own lock of it, and keeps its mode.
TEST(ReplaceFileAtomically, WhereNoNewFileCanBeMadeTheOldOneIsRewrittenInPlace) {
  struct Case {
    const char* what;
    std::optional<std::string> old;  // nullopt: no file there
    mode_t mode;
    std::string bytes;
    bool underLock;
    int code;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"a longer text", "short", 0646, "a much longer text than before\r\n", false, 0,
       "a much longer text than before\r\n"},
      {"a shorter text", "a long old text, longer than the new", 0646, "tiny", false, 0, "tiny"},
      {"under the caller's own lock", "0,NO NAME", 0646, "500,JOE", true, 0, "500,JOE"},
      {"no old file to write", std::nullopt, 0, "new", false, ErrorCode::PermissionDenied,
       std::nullopt},
      {"an old file the door may not write", "keep", 0444, "new", false,
       ErrorCode::PermissionDenied, "keep"},
  };
  for (const auto& c : cases) {
    TempDir d;
    const fs::path file = d.path() / "DOOR.SYS";
    if (c.old) {
      d.write("DOOR.SYS", *c.old);
      ::chmod(file.c_str(), c.mode);
    }
    const ino_t inode = InodeOf(file);
    ::chmod(d.path().c_str(), 0555);
    const int code = Unprivileged([&] {
      std::optional<FileLock> lock;
      if (c.underLock) lock.emplace(file);
      ReplaceFileAtomically(file, c.bytes);
    });
    ::chmod(d.path().c_str(), 0755);
    EXPECT_EQ(code, c.code) << c.what;
    if (c.after) {
      EXPECT_EQ(ReadFileBytes(file), *c.after) << c.what;
      EXPECT_EQ(InodeOf(file), inode) << c.what;
      EXPECT_EQ(ModeOf(file), c.mode) << c.what;
    }
    EXPECT_EQ(EntriesIn(d.path()), c.old ? 1 : 0) << c.what;
  }
}

// A small file system of its own over a directory, for as long as it lives.
class SmallDisk {
 public:
  SmallDisk(const fs::path& dir, const char* size) : dir_(dir) {
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, size) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

// Fills the rest of the disk; what is left is less than a page.
void FillUp(const fs::path& dir) {
  std::ofstream filler(dir / "filler", std::ios::binary);
  const std::string page(4096, 'f');
  for (int i = 0; i < 1024 && filler; ++i) filler.write(page.data(), page.size()).flush();
}

// On a full disk the new file can't be written beside the old one: the old
// one is written over where it already has room, and otherwise stays whole.
TEST(ReplaceFileAtomically, OnAFullDiskTheOldFileIsRewrittenInPlaceOrLeftWhole) {
  struct Case {
    const char* what;
    std::size_t oldSize, newSize;
    int code;
  };
  const Case cases[] = {
      {"a text of the same size", 4000, 4000, 0},
      {"a shorter text", 4000, 100, 0},
      {"a text the disk has no room for", 100, 64 * 1024, ErrorCode::DiskFull},
  };
  for (const auto& c : cases) {
    TempDir d;
    SmallDisk disk(d.path(), "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    const std::string old(c.oldSize, 'o'), bytes(c.newSize, 'n');
    d.write("RGM31.BUL", old);
    ::chmod((d.path() / "RGM31.BUL").c_str(), 0640);
    const ino_t inode = InodeOf(d.path() / "RGM31.BUL");
    FillUp(d.path());
    int code = 0;
    try {
      ReplaceFileAtomically(d.path() / "RGM31.BUL", bytes);
    } catch (const DoorFailure& f) {
      code = f.code;
    }
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(ReadFileBytes(d.path() / "RGM31.BUL"), c.code ? old : bytes) << c.what;
    EXPECT_EQ(InodeOf(d.path() / "RGM31.BUL"), inode) << c.what;
    EXPECT_EQ(ModeOf(d.path() / "RGM31.BUL"), 0640u) << c.what;
    EXPECT_EQ(EntriesIn(d.path()), 2) << c.what;  // the list and the filler
  }
}

TEST(ReplaceFileAtomically, AFailureLeavesNothingBehind) {
  TempDir d;
  EXPECT_THROW(ReplaceFileAtomically(d.path() / "no" / "such" / "dir.txt", "x"), DoorFailure);
  EXPECT_FALSE(fs::exists(d.path() / "no"));
}

// What a power cut must not take back is on the disk before the call
// returns: a file replaced whole is synced under its temporary name (before
// the rename, else the rename can reach the disk ahead of the bytes and
// leave an empty file) and its directory after the rename; an appended line
// is synced with the file, and a file made so with its directory.
TEST(FileSyncs, WhatAPowerCutMustNotTakeBackIsSyncedBeforeTheCallReturns) {
  enum How { Renamed, Appended, Made };
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> before, write;
    const char* file;  // in the directory
    std::string bytes;
    How how;
  };
  const Case cases[] = {
      {"a file replaced", [](const TempDir& d) { d.write("DOOR.SYS", "old and longer"); },
       [](const TempDir& d) { ReplaceFileAtomically(d.path() / "DOOR.SYS", "new"); }, "DOOR.SYS",
       "new", Renamed},
      {"a file made", [](const TempDir&) {},
       [](const TempDir& d) { ReplaceFileAtomically(d.path() / "RGM31.BUL", "list"); }, "RGM31.BUL",
       "list", Renamed},
      {"a link's target, in its own directory",
       [](const TempDir& d) {
         fs::create_directory(d.path() / "bulletins");
         d.write("bulletins/top.txt", "old");
         fs::create_symlink(d.path() / "bulletins" / "top.txt", d.path() / "RGM31.BLT");
       },
       [](const TempDir& d) { ReplaceFileAtomically(d.path() / "RGM31.BLT", "new"); },
       "bulletins/top.txt", "new", Renamed},
      {"a copy with patches", [](const TempDir& d) { d.write("Heavy.dat", "aaaabbbbcccc"); },
       [](const TempDir& d) {
         const FileDescriptor fd(::open((d.path() / "Heavy.dat").c_str(), O_RDWR));
         ReplaceFilePatched(d.path() / "Heavy.dat", fd.get(), {{0, "AA"}, {10, "CC"}});
       },
       "Heavy.dat", "AAaabbbbccCC", Renamed},
      {"a line appended", [](const TempDir& d) { d.write("Heavy.log", "one\r\n"); },
       [](const TempDir& d) { AppendToFile(d.path() / "Heavy.log", "two\r\n"); }, "Heavy.log",
       "one\r\ntwo\r\n", Appended},
      {"a log's first line", [](const TempDir&) {},
       [](const TempDir& d) { AppendToFile(d.path() / "HWKLIB.ERR", "one\r\n"); }, "HWKLIB.ERR",
       "one\r\n", Made},
  };
  for (const auto& c : cases) {
    TempDir d;
    c.before(d);
    const FileSyncs syncs;
    c.write(d);
    ASSERT_EQ(ReadFileBytes(d.path() / c.file), c.bytes) << c.what;
    const fs::path file = d.path() / c.file;
    EXPECT_TRUE(c.how == Renamed    ? syncs.replacedDurably(file, c.bytes)
                : c.how == Appended ? syncs.syncedHolding(file, c.bytes)
                                    : syncs.madeDurably(file, c.bytes))
        << c.what;
  }
}

// Where the file is rewritten in place (no new file can be made beside it),
// a write the disk stops part-way (a file-size limit here) or a sync that
// fails puts the old bytes back, so the file is as it was, its size too.
TEST(ReplaceFileAtomically, ARewriteInPlaceThatFailsPutsTheOldBytesBack) {
  struct Case {
    const char* what;
    std::string old, bytes;
    std::uint64_t sizeLimit;  // 0: none
    bool syncFails;
    int code;
  };
  const Case cases[] = {
      {"a longer text the disk stops part-way", "a short old text",
       "a much longer new text that runs past the limit\r\n", 24, false, ErrorCode::PathFileAccess},
      {"a shorter text whose sync fails", "a long old text, longer than the new one", "tiny", 0,
       true, ErrorCode::DeviceIoError},
      {"a longer text whose sync fails", "short", "a much longer text than before", 0, true,
       ErrorCode::DeviceIoError},
  };
  for (const auto& c : cases) {
    TempDir d;
    const fs::path file = d.path() / "DOOR.SYS";
    d.write("DOOR.SYS", c.old);
    ::chmod(file.c_str(), 0646);
    ::chmod(d.path().c_str(), 0555);
    const int code = Unprivileged([&] {
      int syncs = 0;
      // The first sync is the rewrite's; the one after, the old bytes'.
      const FileSyncHook failing([&](int) { return c.syncFails && syncs++ == 0 ? EIO : 0; });
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      ReplaceFileAtomically(file, c.bytes);
    });
    ::chmod(d.path().c_str(), 0755);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(ReadFileBytes(file), c.old) << c.what;
    EXPECT_EQ(EntriesIn(d.path()), 1) << c.what;
  }
}

// Patches made in place (no copy can be made beside the file) are synced
// too: a sync that fails is told, not taken for a change on the disk.
TEST(ReplaceFilePatched, PatchesMadeInPlaceAreSynced) {
  TempDir d;
  const fs::path file = d.path() / "Heavy.dat";
  d.write("Heavy.dat", "aaaabbbbcccc");
  ::chmod(file.c_str(), 0646);
  ::chmod(d.path().c_str(), 0555);
  const auto patch = [&](bool syncFails) {
    return Unprivileged([&] {
      const FileSyncHook hook([&](int) { return syncFails ? EIO : 0; });
      const FileDescriptor fd(::open(file.c_str(), O_RDWR));
      ReplaceFilePatched(file, fd.get(), {{0, "AA"}, {10, "CC"}});
    });
  };
  EXPECT_EQ(patch(true), ErrorCode::DeviceIoError);
  EXPECT_EQ(patch(false), 0);
  ::chmod(d.path().c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(file), "AAaabbbbccCC");
  EXPECT_EQ(EntriesIn(d.path()), 1);
}

TEST(FileLock, NodesUpdatingOneFileAtOnceLoseNoUpdate) {
  // Two processes each add 1 to a counter 200 times, rewriting the file
  // whole under the lock: every update must survive.
  TempDir d;
  const fs::path counter = d.path() / "COUNT.DAT";
  ReplaceFileAtomically(counter, "0");
  auto work = [&] {
    for (int i = 0; i < 200; ++i) {
      FileLock lock(counter);
      int n = std::stoi(ReadFileBytes(counter));
      ReplaceFileAtomically(counter, std::to_string(n + 1));
    }
  };
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    ::_exit(0);
  }
  work();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFileBytes(counter), "400");
}

TEST(FileLock, ALockNeverMakesTheFileItGuards) {
  TempDir d;
  {
    FileLock lock(d.path() / "RGM31.BUL");
    EXPECT_FALSE(fs::exists(d.path() / "RGM31.BUL"));
  }
  EXPECT_EQ(EntriesIn(d.path()), 0);
}

// Locks nest within a node: the inner lock of a file already held (the
// rewrite in place under the caller's own lock) ends without taking the
// outer one with it. Another node, here a descriptor of its own, is kept
// out until the outer lock ends too; of a file not made yet, the lock is
// its directory's creation guard.
TEST(FileLock, ANestedLockEndsWithoutTheOuterOne) {
  // Whether another node could lock the file (or make it) right now.
  const auto othersMayLock = [](const fs::path& path, bool made) {
    if (!made) {
      const FileDescriptor dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY));
      return ::flock(dir.get(), LOCK_EX | LOCK_NB) == 0;
    }
    const FileDescriptor fd(::open(path.c_str(), O_RDWR));
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd.get(), F_OFD_SETLK, &fl) == 0;
  };
  for (const bool made : {true, false}) {
    TempDir d;
    const fs::path path = d.path() / "Users.dat";
    if (made) d.write("Users.dat", "roster");
    {
      const FileLock outer(path);
      { const FileLock inner(path); }
      EXPECT_FALSE(othersMayLock(path, made)) << (made ? "the file" : "its directory");
      {
        const FileLock inner(path);
        const FileLock innermost(path);
      }
      EXPECT_FALSE(othersMayLock(path, made)) << (made ? "the file" : "its directory");
    }
    EXPECT_TRUE(othersMayLock(path, made)) << (made ? "the file" : "its directory");
  }
}

TEST(FileLock, NodesMakingOneFileAtOnceTakeTurns) {
  // Each node adds its line to each of 40 files that none of them finds at
  // first: the one to find a file absent makes it while the others wait.
  TempDir d;
  constexpr int Nodes = 6, Files = 40;
  std::vector<std::thread> nodes;
  for (int n = 0; n < Nodes; ++n)
    nodes.emplace_back([&, n] {
      for (int f = 0; f < Files; ++f) {
        const fs::path path = d.path() / ("F" + std::to_string(f));
        FileLock lock(path);
        ReplaceFileAtomically(path, ReadFileBytesIfAny(path) + std::to_string(n) + "\n");
      }
    });
  for (auto& t : nodes) t.join();
  for (int f = 0; f < Files; ++f)
    EXPECT_EQ(SplitLines(ReadFileBytes(d.path() / ("F" + std::to_string(f)))).size(),
              std::size_t{Nodes})
        << f;
  EXPECT_EQ(EntriesIn(d.path()), Files);
}

// A writer stopped or killed half-way through a replace leaves its
// temporary file; only one whose writer is gone, and which is no longer
// new, is cleared away.
TEST(RemoveStaleTemporaryFiles, ClearsWhatAKilledWriterLeftAndNothingElse) {
  TempDir d;
  d.write("DOOR.SYS", "old");
  const std::vector<std::string> others = {".DOOR.SYS.792726.tmp", "DOOR.SYS.1.2.tmp",
                                           ".DOOR.SYS.1.2.bak", "notes.txt"};
  for (const auto& name : others) d.write(name, "someone's");
  const pid_t writer = ::fork();
  if (writer == 0) {
    // The write passes the file-size limit: the writer stops right there.
    ::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
    const rlimit size{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ReplaceFileAtomically(d.path() / "DOOR.SYS", std::string(8192, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
  ASSERT_TRUE(WIFSTOPPED(status));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(d.path())) {
    const std::string name = e.path().filename().string();
    if (name != "DOOR.SYS" && std::find(others.begin(), others.end(), name) == others.end())
      left.push_back(e.path());
  }
  ASSERT_EQ(left.size(), 1u);
  const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& name : others) fs::last_write_time(d.path() / name, anHourAgo);

  struct Step {
    const char* what;
    std::function<void()> before;
    bool kept;
  };
  const Step steps[] = {
      {"its writer is still there", [&] { fs::last_write_time(left[0], anHourAgo); }, true},
      {"its writer was killed a moment ago",
       [&] {
         ::kill(writer, SIGKILL);
         ::waitpid(writer, &status, 0);
         fs::last_write_time(left[0], fs::file_time_type::clock::now());
       },
       true},
      {"its writer was killed an hour ago", [&] { fs::last_write_time(left[0], anHourAgo); },
       false},
  };
  for (const auto& s : steps) {
    s.before();
    RemoveStaleTemporaryFiles(d.path());
    EXPECT_EQ(fs::exists(left[0]), s.kept) << s.what;
  }
  EXPECT_EQ(ReadFileBytes(d.path() / "DOOR.SYS"), "old");
  for (const auto& name : others) EXPECT_TRUE(fs::exists(d.path() / name)) << name;
}

TEST(AppendToFile, CreatesAndAppends) {
  TempDir d;
  AppendToFile(d.path() / "HWKLIB.ERR", "one\r\n");
  AppendToFile(d.path() / "HWKLIB.ERR", "two\r\n");
  EXPECT_EQ(ReadFileBytes(d.path() / "HWKLIB.ERR"), "one\r\ntwo\r\n");
}

// A disk that fills up half-way through a line (a file-size limit here):
// the line is not left half-written, the file is as it was.
TEST(AppendToFile, AWriteThatFailsHalfWayLeavesTheFileAsItWas) {
  TempDir d;
  d.write("Heavy.log", "one\r\n");
  {
    const FileSizeLimit limit(12);
    try {
      AppendToFile(d.path() / "Heavy.log", "a longer line\r\n");
      ADD_FAILURE() << "the append went through";
    } catch (const DoorFailure& f) {
      EXPECT_EQ(f.code, ErrorCode::PathFileAccess);
    }
  }
  EXPECT_EQ(ReadFileBytes(d.path() / "Heavy.log"), "one\r\n");
}

// An append a kill cut short leaves a last line without its end: the next
// append ends it first, so its own line, and every later one, stays whole.
TEST(AppendToFile, ATornLastLineIsEndedBeforeTheNextLine) {
  struct Case {
    const char* what;
    std::string before, after;
  } cases[] = {
      {"a whole line", "one\r\n", "one\r\nthree\r\n"},
      {"a torn line", "one\r\ntw", "one\r\ntw\r\nthree\r\n"},
      {"a line cut between CR and LF", "one\r", "one\rthree\r\n"},
      {"a line with a Unix end", "one\n", "one\nthree\r\n"},
      {"an empty file", "", "three\r\n"},
  };
  for (const auto& c : cases) {
    TempDir d;
    d.write("Heavy.log", c.before);
    AppendToFile(d.path() / "Heavy.log", "three\r\n");
    EXPECT_EQ(ReadFileBytes(d.path() / "Heavy.log"), c.after) << c.what;
    EXPECT_EQ(SplitLines(ReadFileBytes(d.path() / "Heavy.log")).back(), "three") << c.what;
  }
}

// The file an append makes holds its line, or is not made at all: a disk
// full at once (a file-size limit here) leaves no empty file, and a torn
// line is not ended by an append that fails.
TEST(AppendToFile, AFailedAppendMakesNoFileAndLeavesATornOneAsItWas) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
  } cases[] = {{"no file", std::nullopt}, {"a torn line", std::string("one\r\ntw")}};
  for (const auto& c : cases) {
    TempDir d;
    if (c.before) d.write("HWKLIB.ERR", *c.before);
    {
      const FileSizeLimit limit(10);
      EXPECT_THROW(AppendToFile(d.path() / "HWKLIB.ERR", "a line longer than the limit\r\n"),
                   DoorFailure)
          << c.what;
    }
    if (c.before)
      EXPECT_EQ(ReadFileBytes(d.path() / "HWKLIB.ERR"), *c.before) << c.what;
    else
      EXPECT_EQ(EntriesIn(d.path()), 0) << c.what;
  }
}

// A filesystem without locks (as some network ones are) refuses every
// lock with ENOLCK: the sysop is told so, and the failure is error 75. A
// file the lock finds absent is guarded by its directory instead, so the
// error log can still be made, with its line.
TEST(FileLock, AFilesystemWithoutLocksSaysSo) {
  TempDir d;
  d.write("Users.dat", "roster");
  const fs::path roster = d.path() / "Users.dat";
  {
    const NoLocks none;
    testing::internal::CaptureStderr();
    try {
      FileLock lock(roster);
      ADD_FAILURE() << "locked";
    } catch (const ToldFailure& f) {
      EXPECT_EQ(f.code, ErrorCode::PathFileAccess);
    }
    EXPECT_THROW(AppendToFile(roster, "more"), ToldFailure);
    const std::string told = "platform_tests: " + roster.string() +
                             ": the filesystem refuses file locks (No locks available)\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told + told);
    AppendToFile(d.path() / "HWKLIB.ERR", "the trap's line\r\n");
  }
  EXPECT_EQ(ReadFileBytes(roster), "roster");
  EXPECT_EQ(ReadFileBytes(d.path() / "HWKLIB.ERR"), "the trap's line\r\n");
  FileLock lock(roster);  // the system's locks again
}

TEST(Records, FieldsAreBlankPaddedAndIntegersLittleEndian) {
  std::string rec;
  PutField(rec, 0, 6, "AB");
  PutInt16(rec, 6, -2);
  PutInt16(rec, 8, 0x1234);
  PutInt32(rec, 10, 70000);
  PutField(rec, 14, 3, "TOOLONG");
  EXPECT_EQ(rec, std::string("AB    \xfe\xff\x34\x12\x70\x11\x01\x00TOO", 17));
  EXPECT_EQ(GetField(rec, 0, 6), "AB    ");
  EXPECT_EQ(GetInt16(rec, 6), -2);
  EXPECT_EQ(GetInt16(rec, 8), 0x1234);
  EXPECT_EQ(GetInt32(rec, 10), 70000);
  EXPECT_EQ(GetInt16(rec, 16), 0);  // past the end reads as 0
}

TEST(ScanRecords, WalksEveryWholeRecordAcrossBlocksAndStopsWhenTold) {
  constexpr std::size_t kSize = 92;
  const std::size_t perBlock = RecordScanBlock / kSize;
  struct Case {
    std::size_t records, tail;
    std::optional<std::size_t> stopAt;
  };
  const Case cases[] = {
      {0, 0, {}},
      {0, 91, {}},
      {1, 0, {}},
      {3, 5, {}},
      {perBlock, 0, {}},
      {perBlock, 1, {}},
      {perBlock + 1, 91, {}},
      {2 * perBlock + 7, 0, {}},
      {2 * perBlock + 7, 3, perBlock},
  };
  for (const auto& c : cases) {
    TempDir d;
    std::string bytes;
    for (std::size_t i = 0; i < c.records; ++i) {
      std::string r = std::to_string(i);
      bytes += r + std::string(kSize - r.size(), static_cast<char>('a' + i % 26));
    }
    d.write("Heavy.dat", bytes + std::string(c.tail, 'T'));
    const FileDescriptor fd = OpenFile(d.path() / "Heavy.dat", O_RDONLY);
    EXPECT_EQ(WholeRecords(fd.get(), kSize), c.records);
    std::size_t seen = 0;
    ScanRecords(fd.get(), kSize, [&](std::size_t i, std::string_view r) {
      EXPECT_EQ(i, seen);
      EXPECT_EQ(r, std::string_view(bytes).substr(i * kSize, kSize)) << i;
      ++seen;
      return !c.stopAt || i < *c.stopAt;
    });
    EXPECT_EQ(seen, c.stopAt ? *c.stopAt + 1 : c.records) << c.records << "+" << c.tail;
  }
}

TEST(WriteRecordAt, AppendsOverAShorterTailAndWritesInPlace) {
  TempDir d;
  const fs::path path = d.path() / "Users.dat";
  d.write("Users.dat", std::string(6, 'a') + "bb");  // a record and part of one
  const FileDescriptor fd = OpenFile(path, O_RDWR);
  WriteRecordAt(fd.get(), WholeRecords(fd.get(), 6), "cccccc");
  EXPECT_EQ(ReadFileBytes(path), "aaaaaacccccc");
  WriteRecordAt(fd.get(), 0, "dddddd");
  EXPECT_EQ(ReadFileBytes(path), "ddddddcccccc");
}

// A node killed at any moment leaves every record whole, the old one or the
// new one, unless the record spans a page boundary of the file.
TEST(WriteRecordAt, AKillAtAnyMomentLeavesEveryRecordWhole) {
  constexpr std::size_t kSize = 92, kRecords = 64;
  TempDir d;
  const fs::path path = d.path() / "Heavy.dat";
  d.write("Heavy.dat", std::string(kSize * kRecords, 'A'));
  for (int run = 0; run < 20; ++run) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      const FileDescriptor fd(::open(path.c_str(), O_RDWR));
      for (int pass = 0;; ++pass) {
        const std::string record(kSize, pass % 2 ? 'A' : 'B');
        for (std::size_t i = 0; i < kRecords; ++i) WriteRecordAt(fd.get(), i, record);
        if (pass == 2) (void)!::write(progress[1], "x", 1);  // well under way
      }
    }
    ::close(progress[1]);
    char x;
    ASSERT_EQ(::read(progress[0], &x, 1), 1);
    ::close(progress[0]);
    // Killed half-way through a pass: some records new, some old.
    for (std::string seen;;) {
      seen = ReadFileBytes(path);
      if (seen.find('A') != std::string::npos && seen.find('B') != std::string::npos) break;
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), kSize * kRecords);
    // The kernel may stop a write for a SIGKILL at a page boundary, never
    // inside a page: a record that spans one may be new up to it and old
    // after it, and no other way.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (std::size_t i = 0; i < kRecords; ++i) {
      const std::string_view r = std::string_view(bytes).substr(i * kSize, kSize);
      const std::size_t cut = r.find_first_not_of(r[0]);
      if (cut == std::string_view::npos) continue;
      const std::size_t boundary = page - (i * kSize) % page;
      ASSERT_EQ(cut, boundary) << "record " << i << " torn inside a page after run " << run;
      ASSERT_EQ(r.substr(cut).find_first_not_of(r[cut]), std::string_view::npos)
          << "record " << i << " torn twice after run " << run;
    }
  }
}

// Changes to records far apart take effect together: the file is replaced
// by a copy, read and written in blocks, with the patches made across block
// boundaries, its mode kept; nothing else of it changes.
TEST(ReplaceFilePatched, MakesEveryPatchInACopyOfTheFile) {
  TempDir d;
  const fs::path path = d.path() / "Heavy.dat";
  std::string bytes(RecordScanBlock * 2 + 1000, 'a');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  d.write("Heavy.dat", bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::vector<Patch> patches = {
      {0, "XY"}, {RecordScanBlock - 3, "straddle"}, {bytes.size() - 4, "ends"}};
  {
    const FileDescriptor fd(::open(path.c_str(), O_RDWR));
    ReplaceFilePatched(path, fd.get(), patches);
  }
  std::string expected = bytes;
  for (const Patch& p : patches) expected.replace(p.offset, p.bytes.size(), p.bytes);
  EXPECT_EQ(ReadFileBytes(path), expected);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a copy renamed over the old file";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// Only the bytes that change are written, so a change of one field stays
// within a page even when its record spans a page boundary.
TEST(WriteSpanAt, WritesOnlyTheBytesThatChange) {
  TempDir d;
  const fs::path path = d.path() / "Users.dat";
  d.write("Users.dat", std::string(200, '.'));
  const FileDescriptor fd(::open(path.c_str(), O_RDWR));
  // The file's time shows whether anything was written at all.
  const timespec old[2] = {{0, 0}, {1000, 0}};
  ASSERT_EQ(::futimens(fd.get(), old), 0);
  WriteSpanAt(fd.get(), 50, std::string(60, '.'));
  struct stat st {};
  ASSERT_EQ(::fstat(fd.get(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000) << "an unchanged span is not written";
  std::string span(60, '.');
  span[10] = 'x';
  span[12] = 'y';
  WriteSpanAt(fd.get(), 50, span);
  std::string expected(200, '.');
  expected[60] = 'x';
  expected[62] = 'y';
  EXPECT_EQ(ReadFileBytes(path), expected);
}

}  // namespace
