/*
 * Holds a listening socket whose backlog lets the kernel finish handshakes, so a client connects
 * although nothing is accepted until Connected() is asked.
 */
#include "SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gardix::test {

SilentListener::SilentListener(const QString& address, int port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr) != 1) return;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t size = sizeof where;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&where), size) != 0 || ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  // getsockname has overwritten `where` with the bound address, so a request for port 0 yields the
  // port the kernel chose.
  port_ = ntohs(where.sin_port);
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) ::close(fd_);
}

bool SilentListener::Connected(int ms) {
  pollfd p{fd_, POLLIN, 0};
  // Zero from poll means the time ran out; each call takes one queued connection, so a second
  // client needs a second call.
  if (fd_ < 0 || ::poll(&p, 1, ms) <= 0) return false;
  const int taken = ::accept(fd_, nullptr, nullptr);
  if (taken >= 0) ::close(taken);
  return taken >= 0;
}

}  // namespace gardix::test
