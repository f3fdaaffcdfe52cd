#pragma once
// libldap bounds the TCP connect and each request by its timeouts, but not the TLS
// handshake of an ldaps:// connection: a server that takes the connection and never
// answers would hold the caller until it hangs up. This shuts the socket down when the
// connection is not set up in time, which ends the handshake with an error.
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace gardix::platform::directory {

class SetupDeadline {
 public:
  explicit SetupDeadline(int seconds);
  ~SetupDeadline();  // as Stop()
  SetupDeadline(const SetupDeadline&) = delete;
  SetupDeadline& operator=(const SetupDeadline&) = delete;

  // The socket of the connection being set up.
  void Watch(int fd);
  // The connection is set up (or given up): the deadline no longer applies.
  void Stop();
  bool Passed();

 private:
  void ShutDown();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  bool passed_ = false;
  int fd_ = -1;
  // Which socket fd_ was: libldap may have closed it, and the number gone to another file.
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::thread thread_;  // last: it starts once the state above exists
};

}  // namespace gardix::platform::directory
