#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "platform/failure.h"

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

TEST(ReadFileBytes, MissingFileAndMissingDirectoryHaveTheirOwnCodes) {
  TempDir d;
  try {
    ReadFileBytes(d.path() / "none.sys");
    FAIL();
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::FileNotFound);
  }
  try {
    ReadFileBytes(d.path() / "nodir" / "none.sys");
    FAIL();
  } catch (const DoorFailure& f) {
    EXPECT_EQ(f.code, ErrorCode::PathNotFound);
  }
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

TEST(ReplaceFileAtomically, AFailureLeavesNothingBehind) {
  TempDir d;
  EXPECT_THROW(ReplaceFileAtomically(d.path() / "no" / "such" / "dir.txt", "x"), DoorFailure);
  EXPECT_FALSE(fs::exists(d.path() / "no"));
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

TEST(AppendToFile, CreatesAndAppends) {
  TempDir d;
  AppendToFile(d.path() / "HWKLIB.ERR", "one\r\n");
  AppendToFile(d.path() / "HWKLIB.ERR", "two\r\n");
  EXPECT_EQ(ReadFileBytes(d.path() / "HWKLIB.ERR"), "one\r\ntwo\r\n");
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

}  // namespace
