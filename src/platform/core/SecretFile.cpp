/*
 * Reads a short secret from a file or pipe without waiting for ever. The path is opened in
 * non-blocking mode, then read under a single deadline up to one byte past the limit, and the
 * bytes are checked before they become text. Each failure is thrown as an ESecretFileError
 * carrying a problem code beside its message, so a caller can tell the cases apart.
 */
#include "platform/core/SecretFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/core/QtCompat.h"

namespace gardix::platform::core {

namespace {

// The detail depends on the problem: the system's error text for Unreadable, a number of seconds
// for NothingArrived.
QString Describe(SecretFileProblem problem, const QString& detail) {
  switch (problem) {
    case SecretFileProblem::Unreadable: return QStringLiteral("cannot be read (%1)").arg(detail);
    case SecretFileProblem::Empty: return QStringLiteral("is empty");
    case SecretFileProblem::TooLarge:
      return QStringLiteral("holds more than %1 bytes").arg(kSecretFileMaxBytes);
    case SecretFileProblem::NotUtf8: return QStringLiteral("is not UTF-8 text");
    case SecretFileProblem::NulByte: return QStringLiteral("holds a NUL byte");
    case SecretFileProblem::NothingArrived:
      return QStringLiteral("sent nothing within %1 s (a pipe whose writer never wrote or closed it)").arg(detail);
  }
  return QString();
}

// With the number as well as the text: a program may word the reason in its own language.
[[noreturn]] void FailUnreadable(const QString& path, int error) {
  throw ESecretFileError(path, SecretFileProblem::Unreadable, QString::fromLocal8Bit(std::strerror(error)), error);
}

// Closes the descriptor on every way out, including a throw. It cannot be copied, since two copies
// would close the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Up to `limit` bytes; a short read before the end is not mistaken for the end. The
// descriptor is non-blocking, and an empty pipe whose writer has not come yet reads
// as its end: so every read waits first, until `waitMs` has passed.
QByteArray ReadAtMost(const QString& path, int fd, qint64 limit, int waitMs) {
  // One deadline covers the whole read, so a writer sending a byte at a time cannot extend it. The
  // wait must be above 0: with 0 even an ordinary file ends as NothingArrived.
  const QDeadlineTimer deadline(waitMs);
  QByteArray bytes(limit, Qt::Uninitialized);
  qint64 total = 0;
  while (total < limit) {
    pollfd p{fd, POLLIN, 0};
    const int left = static_cast<int>(deadline.remainingTime());
    const int ready = left > 0 ? ::poll(&p, 1, left) : 0;
    // A signal only interrupts the wait; the next round polls for the time that is left.
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) throw ESecretFileError(path, SecretFileProblem::NothingArrived, QString::number(waitMs / 1000.0));
    const ssize_t n = ::read(fd, bytes.data() + total, static_cast<size_t>(limit - total));
    if (n > 0) {
      total += n;
    } else if (n == 0) {
      // The end of the file, or a pipe whose writer has closed it.
      break;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      FailUnreadable(path, errno);
    }
  }
  bytes.truncate(total);
  return bytes;
}

// Opened without waiting for a pipe's writer; a directory is refused.
int OpenSecret(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailUnreadable(path, errno);
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  if (!statted || S_ISDIR(st.st_mode)) {
    // The error number is saved before close(), which may overwrite errno.
    const int error = statted ? EISDIR : errno;
    ::close(fd);
    FailUnreadable(path, error);
  }
  return fd;
}

}  // namespace

ESecretFileError::ESecretFileError(const QString& path, SecretFileProblem problem, const QString& detail,
                                   int errorNumber)
    : std::runtime_error(QStringLiteral("the secret file %1 %2").arg(path, Describe(problem, detail)).toStdString()),
      path_(path),
      problem_(problem),
      detail_(detail),
      errorNumber_(errorNumber) {}

QString ReadSecretFile(const QString& path, int waitMs) {
  const Descriptor fd(OpenSecret(path));
  // The extra byte tells a file of exactly the limit, which is accepted, from a longer one.
  QByteArray bytes = ReadAtMost(path, fd.Get(), kSecretFileMaxBytes + 1, waitMs);
  if (bytes.size() > kSecretFileMaxBytes) throw ESecretFileError(path, SecretFileProblem::TooLarge);
  // Tested separately because a NUL byte is valid UTF-8 and would pass the decoder.
  if (bytes.contains('\0')) throw ESecretFileError(path, SecretFileProblem::NulByte);

  std::optional<QString> decoded = DecodeUtf8(bytes);
  if (!decoded) throw ESecretFileError(path, SecretFileProblem::NotUtf8);
  QString text = std::move(*decoded);
  // Takes off one line end, as editors add it: "abc\r\n" gives "abc", while "abc\n\n" keeps its
  // first newline. Other white space stays part of the secret.
  if (text.endsWith(QLatin1String("\r\n")))
    text.chop(2);
  else if (text.endsWith(u'\n'))
    text.chop(1);
  // Tested after the line end is gone, so a file holding just a newline counts as empty.
  if (text.isEmpty()) throw ESecretFileError(path, SecretFileProblem::Empty);
  return text;
}

}  // namespace gardix::platform::core
