#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/failure.h"
#include "platform/text.h"

namespace {

[[noreturn]] void Fail(int err) {
  throw DoorFailure{ErrorCodeFromErrno(err), 0};
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ToUpper(a) == ToUpper(b);
}

// Writes all bytes or throws.
void WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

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

fs::path DosPathToLinux(std::string_view dosPath) {
  std::string p = Trim(dosPath);
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
    p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  // Look each component up case-insensitively as far as the path exists.
  fs::path result = (!p.empty() && p[0] == '/') ? fs::path("/") : fs::path();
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
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadFileBytes(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    // A missing directory is "path not found", a missing file "file not found".
    if (err == ENOENT && !path.parent_path().empty() && !fs::exists(path.parent_path()))
      throw DoorFailure{ErrorCode::PathNotFound, 0};
    Fail(err);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Fail(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::vector<std::string> ReadTextLines(const fs::path& path) {
  return SplitLines(ReadFileBytes(path));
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

void ReplaceFileAtomically(const fs::path& linkOrFile, std::string_view bytes) {
  // A symbolic link stays a link: the new file replaces its target.
  const fs::path path = WriteTarget(linkOrFile);
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  mode_t mode = 0666;
  struct stat st {};
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;

  std::random_device rd;
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = dir / ("." + path.filename().string() + "." + std::to_string(rd() % 1000000) + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) Fail(errno);
  }
  if (fd < 0) Fail(EEXIST);
  try {
    WriteAll(fd, bytes);
    // New files get the usual mode under the umask; replaced ones keep theirs.
    if (!existed) {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) Fail(errno);
    if (::fsync(fd) != 0) Fail(errno);
    if (::close(fd) != 0) {
      fd = -1;
      Fail(errno);
    }
    fd = -1;
    if (::rename(tmp.c_str(), path.c_str()) != 0) Fail(errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void AppendToFile(const fs::path& path, std::string_view bytes) {
  FileLock lock(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) Fail(errno);
  try {
    WriteAll(fd, bytes);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) Fail(errno);
}

FileLock::FileLock(const fs::path& path) {
  for (;;) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail(errno);
    // An open-file-description lock: a classic fcntl lock would vanish as
    // soon as the holder closes any other descriptor of the file, which
    // reading it does.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd_);
      fd_ = -1;
      Fail(err);
    }
    // Another node may have replaced the file while we waited: the lock
    // then guards a file nobody reads any more.
    struct stat held {
    }, current{};
    if (::fstat(fd_, &held) == 0 && ::stat(path.c_str(), &current) == 0 &&
        held.st_dev == current.st_dev && held.st_ino == current.st_ino)
      return;
    ::close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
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
