#pragma once
// Secrets kept in files (table passwords, initial passwords): one reader, one set of
// rules, for every program and for stored forms.
#include <QString>
#include <QtGlobal>
#include <stdexcept>

namespace gardix::platform::core {

// A secret file holds at most this many bytes, its final newline included.
inline constexpr qint64 kSecretFileMaxBytes = 1024;

// How long a secret read from a pipe (`<(command)`, a named pipe) may take to arrive.
inline constexpr int kSecretWaitMs = 30000;

enum class SecretFileProblem { Unreadable, Empty, TooLarge, NotUtf8, NulByte, NothingArrived };

class ESecretFileError : public std::runtime_error {
 public:
  ESecretFileError(const QString& path, SecretFileProblem problem, const QString& detail = QString(),
                   int errorNumber = 0);
  QString Path() const { return path_; }
  SecretFileProblem Problem() const { return problem_; }
  // The system's reason when the file is unreadable, else empty.
  QString Detail() const { return detail_; }
  // Its errno, so that a program can word it in its own language; else 0.
  int ErrorNumber() const { return errorNumber_; }

 private:
  QString path_;
  SecretFileProblem problem_;
  QString detail_;
  int errorNumber_;
};

// The file's text: UTF-8 with no NUL byte, at most kSecretFileMaxBytes, one final
// newline (LF or CRLF) dropped, never empty. A byte-order mark is kept as a
// character, so two different files never give the same secret. At most one byte
// past the limit is read: a device or a huge file is refused at once.
// A pipe is read until its writer closes it, for at most `waitMs`.
// Raises ESecretFileError naming the file and the problem.
QString ReadSecretFile(const QString& path, int waitMs = kSecretWaitMs);

}  // namespace gardix::platform::core
