/*
 * Blocks SIGPIPE in the constructor, then clears a new one and restores the old mask in the
 * destructor.
 */
#include "platform/directory/Sigpipe.h"

#include <pthread.h>

#include <ctime>

namespace gardix::platform::directory {

namespace {

sigset_t PipeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool Pending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeHeld::SigpipeHeld() {
  const sigset_t pipe = PipeOnly();
  pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
  wasPending_ = Pending();
}

SigpipeHeld::~SigpipeHeld() {
  if (!wasPending_ && Pending()) {
    const sigset_t pipe = PipeOnly();
    // A zero timeout takes the signal without waiting. This must come before the mask is restored,
    // which would deliver it.
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace gardix::platform::directory
