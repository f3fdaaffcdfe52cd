#pragma once
// A TCP port on a loopback address that takes connections (the kernel completes them)
// and never says a word: a server that hangs, or a witness that nothing connected.
// Also how the test directory finds free ports.
#include <QString>

namespace gardix::test {

class SilentListener {
 public:
  // Port 0: any free one. Valid() is false when the address or port cannot be had.
  explicit SilentListener(const QString& address = QStringLiteral("127.0.0.1"), int port = 0);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int Port() const { return port_; }
  // Whether a connection came within `ms`; it is taken and closed.
  bool Connected(int ms = 100);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace gardix::test
