#include "platform/failure.h"

#include <errno.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace ringmarch {

int ErrorCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return ErrorCode::FileNotFound;
    case ENOTDIR:
      return ErrorCode::PathNotFound;
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return ErrorCode::PermissionDenied;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return ErrorCode::PathFileAccess;
    case ENAMETOOLONG:
    case EINVAL:
      return ErrorCode::BadFileName;
    case ENXIO:
    case ENODEV:
      return ErrorCode::DeviceUnavailable;
    case EIO:
      return ErrorCode::DeviceIoError;
    default:
      return ErrorCode::PathFileAccess;
  }
}

void FailWithErrno(int err) {
  throw DoorFailure{ErrorCodeFromErrno(err)};
}

namespace {

bool holding = false;
bool muted = false;
std::vector<std::string>& HeldLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The length of the UTF-8 character at the start of `text` when it is a
// well-formed one that is no control (C1 controls are U+0080 to U+009F),
// else 0.
std::size_t PrintableCharacterAt(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  const std::size_t length = lead >= 0xF0 && lead < 0xF5   ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
  if (length == 0 || text.size() < length) return 0;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0xA0, 0x800, 0x10000};  // no overlong form, no C1
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return 0;
  return length;
}

// `text` with every byte that is no printable character of UTF-8 (a
// control, C0 or C1, or a byte that is no whole character) as "?": the
// line goes to the sysop's terminal, whatever bytes a file name holds.
std::string Shown(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t length = PrintableCharacterAt(text);
    shown += length == 0 ? std::string_view("?") : text.substr(0, length);
    text.remove_prefix(std::max<std::size_t>(length, 1));
  }
  return shown;
}

}  // namespace

void SysopLine(std::string_view line) {
  if (muted) return;
  std::string shown = Shown(line) + "\n";
  if (holding) {
    HeldLines().push_back(std::move(shown));
  } else {
    std::fputs(shown.c_str(), stderr);
    std::fflush(stderr);
  }
}

void TellSysop(std::string_view what, std::string_view why) {
  SysopLine(std::string(program_invocation_short_name) + ": " + std::string(what) + ": " +
            std::string(why));
}

void TellSysop(std::string_view text) {
  SysopLine(std::string(program_invocation_short_name) + ": " + std::string(text));
}

void HoldSysopLines() {
  holding = true;
}

void ReleaseSysopLines() {
  holding = false;
  for (const std::string& line : HeldLines())
    if (!muted) std::fputs(line.c_str(), stderr);
  HeldLines().clear();
}

void MuteSysopLines(bool mute) {
  muted = mute;
}

}  // namespace ringmarch
