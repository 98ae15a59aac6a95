/*
 * Records what each sync found and answers questions about the syncs afterwards. The hook runs at
 * a sync, takes the descriptor's name and contents through /proc, and appends one entry to seen_.
 * The checks resolve the directory of the path they are given, so that it compares equal to those
 * names, and then search seen_ in order. A failed check lists the syncs seen.
 */
#include "file_syncs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ringmarch {

namespace {

// The name a path has once links and "." are resolved, as /proc tells the
// name of an open descriptor; a file not there yet keeps its own name.
std::filesystem::path Canonical(const std::filesystem::path& path) {
  std::error_code ec;
  // Only the directory is resolved, since the file itself may not exist; if that fails too, the
  // path is returned as given.
  const auto dir = std::filesystem::canonical(path.parent_path(), ec);
  return ec ? path : dir / path.filename();
}

std::string Describe(const std::vector<SyncSeen>& seen) {
  std::string out = "syncs seen:";
  for (const SyncSeen& s : seen)
    out += "\n  " + s.path.string() +
           (s.directory ? " (directory)" : " (" + std::to_string(s.bytes.size()) + " bytes)");
  return out;
}

}  // namespace

FileSyncs::FileSyncs()
    : hook_([this](int fd) {
        SyncSeen s;
        char name[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), name, sizeof name);
        // readlink adds no closing zero, so the length has to come from n.
        if (n > 0) s.path = std::string(name, static_cast<std::size_t>(n));
        struct stat st {};
        s.directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        if (!s.directory) {
          // Read through a descriptor of its own: the one synced may be
          // open for writing only.
          const FileDescriptor reader(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
          if (reader)
            s.bytes = ReadExactlyAt(reader.get(), 0, static_cast<std::size_t>(st.st_size));
        }
        seen_.push_back(std::move(s));
        return 0;
      }) {}

testing::AssertionResult FileSyncs::replacedDurably(const std::filesystem::path& path,
                                                    std::string_view bytes) const {
  const std::filesystem::path target = Canonical(path);
  // A file already under the target name does not count, as the new bytes must be synced before
  // the rename. The entries dir/new with the bytes, then dir, pass; dir, then dir/new, fail.
  for (std::size_t i = 0; i < seen_.size(); ++i) {
    const SyncSeen& file = seen_[i];
    if (file.directory || file.path == target || file.path.parent_path() != target.parent_path() ||
        file.bytes != bytes)
      continue;
    for (std::size_t j = i + 1; j < seen_.size(); ++j)
      if (seen_[j].directory && seen_[j].path == target.parent_path())
        return testing::AssertionSuccess();
    // No later match needs trying: if no sync of the directory follows this entry, none follows a
    // later one either.
    return testing::AssertionFailure() << path << "'s directory was not synced after its new file\n"
                                       << Describe(seen_);
  }
  return testing::AssertionFailure()
         << "no file beside " << path << " was synced with its new bytes before the rename\n"
         << Describe(seen_);
}

testing::AssertionResult FileSyncs::madeDurably(const std::filesystem::path& path,
                                                std::string_view bytes) const {
  if (auto synced = syncedHolding(path, bytes); !synced) return synced;
  const std::filesystem::path target = Canonical(path);
  bool fileSynced = false;
  for (const SyncSeen& s : seen_) {
    // Stays true once the file was seen, so a directory sync counts only when it comes after.
    fileSynced = fileSynced || (!s.directory && s.path == target && s.bytes == bytes);
    if (fileSynced && s.directory && s.path == target.parent_path())
      return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << path << "'s directory was not synced after it was made\n"
                                     << Describe(seen_);
}

testing::AssertionResult FileSyncs::syncedHolding(const std::filesystem::path& path,
                                                  std::string_view bytes) const {
  const std::filesystem::path target = Canonical(path);
  // One matching sync is enough, even if a later one held other bytes.
  for (const SyncSeen& s : seen_)
    if (!s.directory && s.path == target && s.bytes == bytes) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << path << " was not synced holding its " << bytes.size() << " bytes\n"
         << Describe(seen_);
}

}  // namespace ringmarch
