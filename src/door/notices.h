// What a start that fails tells the sysop on stderr: one line naming the
// file, where its name came from and why ("ringmarch: /srv/bbs/node9/DOOR.SYS
// (line 1 of node1.cfg): No such file or directory"), through TellSysop, so
// it waits for the console and never reaches the caller as the door's other
// stderr lines do. Also: whether stderr is the caller's connection.
#pragma once

#include <filesystem>
#include <string>

#include "door/door.h"
#include "platform/failure.h"

namespace ringmarch {

// A file the door could not use: which, where its name came from ("line 1
// of node1.cfg", or empty), and why.
struct FileTrouble {
  std::string file;
  std::string from;
  std::string why;
};
// "ringmarch: FILE (FROM): WHY" on stderr.
void Tell(const FileTrouble& trouble);

// A failure whose reason the door knows better than the system does ("too
// short: 40 lines, needs 52"): still the error trap's DoorFailure.
struct ExplainedFailure : DoorFailure {
  std::string reason;
};
[[noreturn]] void FailBecause(int code, std::string reason);
// "too short: 40 lines, needs 52" (or bytes).
std::string TooShort(std::size_t have, std::size_t needed, const char* unit);

// Why `file` could not be used, for a failure with `code`: as the system
// says it ("No such file or directory", "Is a directory", "Permission
// denied") where it can tell, else the error trap's text for the code.
std::string WhyUnusable(const std::filesystem::path& file, int code);
// Inside a catch block: tells the failure being handled as one of `file`
// (from `from`), unless the sysop has been told of it already.
void TellFailureOf(const std::filesystem::path& file, const std::string& from);

// Runs `read`, which reads `file`; a failure on the way is first told on
// stderr with where the file's name came from, and then goes on to the
// error trap.
template <typename Read>
auto ReadNaming(const std::filesystem::path& file, const std::string& from, Read read)
    -> decltype(read()) {
  try {
    return read();
  } catch (const DoorFailure&) {
    TellFailureOf(file, from);
    throw;
  }
}

// Whether stderr is the open file `fd` is, or the device at `path`: a
// caller's connection that stderr must not reach.
bool StderrIsDescriptor(int fd);
bool StderrIsDevice(const std::string& path);
// The file descriptor `fd` has open ("/dev/pts/3"), or "descriptor N".
std::string DescriptorName(int fd);

}  // namespace ringmarch
