#include "setup/settings.h"

#include <QFile>
#include <QSettings>
#include <string>

#include "common/PasswordHash.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"

namespace gardix {

QString ReadPasswordFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ESetupConfigError(QStringLiteral("Não foi possível ler o arquivo de senha %1: %2")
                                .arg(path, file.errorString()));
  }
  QByteArray bytes = file.readAll();
  if (bytes.endsWith('\n')) bytes.chop(1);
  if (bytes.endsWith('\r')) bytes.chop(1);
  return QString::fromUtf8(bytes);
}

namespace {

QString ConfiguredMasterPassword(const QString& optionFile) {
  if (!optionFile.isEmpty()) return ReadPasswordFile(optionFile);
  if (qEnvironmentVariableIsSet(kMasterPasswordEnv)) return qEnvironmentVariable(kMasterPasswordEnv);
  const QSettings settings(QStringLiteral("Gardix"), QStringLiteral("gardixsetup"));
  const QVariant configured = settings.value(QString::fromLatin1(kMasterPasswordSettingsKey));
  if (configured.isValid()) return configured.toString();
  return QString::fromUtf8(kDefaultInitialMasterPassword);
}

}  // namespace

QString InitialMasterPassword(const QString& optionFile) {
  const QString password = ConfiguredMasterPassword(optionFile);
  if (!IsAcceptablePlainPassword(platform::core::Utf16View(password))) {
    throw ESetupConfigError(
        QStringLiteral("A senha inicial do master deve ter de 1 a %1 caracteres.")
            .arg(users::kPlainPasswordMaxLength));
  }
  return password;
}

}  // namespace gardix
