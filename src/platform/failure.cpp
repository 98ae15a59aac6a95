#include "platform/failure.h"

#include <cerrno>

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

}  // namespace ringmarch
