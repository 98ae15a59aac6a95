#include "platform/failure.h"

#include <errno.h>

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
std::vector<std::string>& HeldLines() {
  static std::vector<std::string> lines;
  return lines;
}

std::string Shown(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return shown;
}

}  // namespace

void TellSysop(std::string_view what, std::string_view why) {
  std::string line =
      std::string(program_invocation_short_name) + ": " + Shown(what) + ": " + Shown(why) + "\n";
  if (holding)
    HeldLines().push_back(std::move(line));
  else
    std::fputs(line.c_str(), stderr);
}

void HoldSysopLines() {
  holding = true;
}

void ReleaseSysopLines() {
  holding = false;
  for (const std::string& line : HeldLines()) std::fputs(line.c_str(), stderr);
  HeldLines().clear();
}

}  // namespace ringmarch
