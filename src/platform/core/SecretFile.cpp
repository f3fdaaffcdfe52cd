#include "platform/core/SecretFile.h"

#include <QFile>
#include <QFileInfo>

#include "platform/core/QtCompat.h"

namespace gardix::platform::core {

namespace {

QString Describe(SecretFileProblem problem, const QString& detail) {
  switch (problem) {
    case SecretFileProblem::Unreadable: return QStringLiteral("cannot be read (%1)").arg(detail);
    case SecretFileProblem::Empty: return QStringLiteral("is empty");
    case SecretFileProblem::TooLarge:
      return QStringLiteral("holds more than %1 bytes").arg(kSecretFileMaxBytes);
    case SecretFileProblem::NotUtf8: return QStringLiteral("is not UTF-8 text");
    case SecretFileProblem::NulByte: return QStringLiteral("holds a NUL byte");
  }
  return QString();
}

// Up to `limit` bytes; a short read before the end is not mistaken for the end.
QByteArray ReadAtMost(QFile& file, qint64 limit) {
  QByteArray bytes(limit, Qt::Uninitialized);
  qint64 total = 0;
  while (total < limit) {
    const qint64 n = file.read(bytes.data() + total, limit - total);
    if (n < 0) throw ESecretFileError(file.fileName(), SecretFileProblem::Unreadable, file.errorString());
    if (n == 0) break;
    total += n;
  }
  bytes.truncate(total);
  return bytes;
}

}  // namespace

ESecretFileError::ESecretFileError(const QString& path, SecretFileProblem problem, const QString& detail)
    : std::runtime_error(QStringLiteral("the secret file %1 %2").arg(path, Describe(problem, detail)).toStdString()),
      path_(path),
      problem_(problem),
      detail_(detail) {}

QString ReadSecretFile(const QString& path) {
  if (QFileInfo(path).isDir())
    throw ESecretFileError(path, SecretFileProblem::Unreadable, QStringLiteral("it is a directory"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    throw ESecretFileError(path, SecretFileProblem::Unreadable, file.errorString());
  QByteArray bytes = ReadAtMost(file, kSecretFileMaxBytes + 1);
  if (bytes.size() > kSecretFileMaxBytes) throw ESecretFileError(path, SecretFileProblem::TooLarge);
  if (bytes.contains('\0')) throw ESecretFileError(path, SecretFileProblem::NulByte);

  std::optional<QString> decoded = DecodeUtf8(bytes);
  if (!decoded) throw ESecretFileError(path, SecretFileProblem::NotUtf8);
  QString text = std::move(*decoded);
  if (text.endsWith(QLatin1String("\r\n")))
    text.chop(2);
  else if (text.endsWith(u'\n'))
    text.chop(1);
  if (text.isEmpty()) throw ESecretFileError(path, SecretFileProblem::Empty);
  return text;
}

}  // namespace gardix::platform::core
