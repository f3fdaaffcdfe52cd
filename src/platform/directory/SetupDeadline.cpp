/*
 * Runs a thread that sleeps until the deadline or Stop, whichever comes first, and shuts the
 * watched socket down in the first case. The mutex guards the flags and the socket's identity.
 */
#include "platform/directory/SetupDeadline.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>

namespace gardix::platform::directory {

SetupDeadline::SetupDeadline(int seconds)
    : thread_([this, until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds)] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, until, [this] { return stopped_; })) return;
        passed_ = true;
        ShutDown();
      }) {}

SetupDeadline::~SetupDeadline() { Stop(); }

void SetupDeadline::Watch(int fd) {
  struct stat socket {};
  if (fd < 0 || ::fstat(fd, &socket) != 0) return;
  const std::lock_guard lock(mutex_);
  fd_ = fd;
  device_ = socket.st_dev;
  inode_ = socket.st_ino;
  // The deadline may pass before there is a socket to watch; it is then shut down at once.
  if (passed_) ShutDown();
}

void SetupDeadline::ShutDown() {
  struct stat now {};
  if (fd_ >= 0 && ::fstat(fd_, &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
    ::shutdown(fd_, SHUT_RDWR);
}

void SetupDeadline::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released, since the waking thread needs it. A second Stop finds nothing
  // to join.
  if (thread_.joinable()) thread_.join();
}

bool SetupDeadline::Passed() {
  const std::lock_guard lock(mutex_);
  return passed_;
}

}  // namespace gardix::platform::directory
