// The door connecting to its caller: a TCP server that the BBS software
// runs for the visit (on the loopback, its port on the door's command line)
// and that carries the caller's bytes both ways.

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/line.h"

namespace ringmarch {

namespace {

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::stoi(s) >= 1 && std::stoi(s) <= 65535;
}

// Waits for a non-blocking connect to finish: 0, or its errno.
int FinishConnect(int fd, Clock& clock, double timeout) {
  const double deadline = clock.monotonic() + timeout;
  for (;;) {
    if (HangupSignalled()) return EINTR;
    const double left = deadline - clock.monotonic();
    if (left <= 0) return ETIMEDOUT;
    if (!clock.waitForRoom(fd, HangupSignalFd(), left)) continue;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0) continue;
    int err = 0;
    socklen_t size = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return errno;
    return err;
  }
}

}  // namespace

bool ParseConnectAddress(const std::string& text, std::string& host, std::string& port) {
  std::string h, p;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    h = text.substr(1, close - 1);
    p = text.substr(close + 2);
    if (h.empty()) return false;
  } else if (const auto colon = text.rfind(':'); colon == std::string::npos) {
    p = text;
  } else {
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
    if (h.find(':') != std::string::npos) return false;  // IPv6 goes in brackets
  }
  if (!AllDigits(p)) return false;
  host = h;
  port = p;
  return true;
}

FileDescriptor ConnectTcp(const std::string& host, const std::string& port, Clock& clock,
                          std::string& error, double timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  // No host: getaddrinfo gives the loopback's addresses.
  if (int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
      rc != 0) {
    error = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
    return {};
  }
  int err = ECONNREFUSED;
  FileDescriptor connected;
  for (addrinfo* a = found; a && !connected; a = a->ai_next) {
    FileDescriptor fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!fd) {
      err = errno;
      continue;
    }
    err = ::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS) err = FinishConnect(fd.get(), clock, timeout);
    if (err == 0) connected = std::move(fd);
  }
  ::freeaddrinfo(found);
  if (!connected) {
    error = std::strerror(err);
    return {};
  }
  // Blocking again, as a socket the BBS hands over would be: the line never
  // waits in a read or a send itself.
  const int flags = ::fcntl(connected.get(), F_GETFL);
  if (flags >= 0) ::fcntl(connected.get(), F_SETFL, flags & ~O_NONBLOCK);
  return connected;
}

}  // namespace ringmarch
