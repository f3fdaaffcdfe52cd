#pragma once
// libldap writes to its sockets with write(2): on a connection that the server, or the
// setup deadline, has closed, that raises SIGPIPE, which ends a process that keeps the
// default action (a Qt program does). While one of these lives, SIGPIPE is held back in
// the calling thread, and one raised meanwhile is taken out unseen (as libpq does).
#include <signal.h>

namespace gardix::platform::directory {

class SigpipeHeld {
 public:
  SigpipeHeld();
  ~SigpipeHeld();
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t previous_;
  bool wasPending_ = false;  // one raised before is the program's own, left for it
};

}  // namespace gardix::platform::directory
