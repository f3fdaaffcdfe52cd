/*
 * Turns the failures of reading a password file into Portuguese texts and settles which initial
 * password the master record gets. InitialMasterPassword takes the value from the first source
 * that is set and checks it afterwards, so the length rule holds alike for a file, the
 * environment, the stored setting and the default. What is refused here leaves as
 * ESetupConfigError.
 */
#include "setup/settings.h"

#include <QSettings>
#include <string>

#include "common/PasswordHash.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "setup/messages.h"

namespace gardix {

QString PasswordFileMessage(const platform::core::ESecretFileError& error) {
  using platform::core::SecretFileProblem;
  const QString path = error.Path();
  switch (error.Problem()) {
    case SecretFileProblem::Unreadable:
      return QStringLiteral("Não foi possível ler o arquivo de senha %1: %2")
          .arg(path, SystemErrorText(error.ErrorNumber(), error.Detail()));
    case SecretFileProblem::Empty: return QStringLiteral("O arquivo de senha %1 está vazio.").arg(path);
    case SecretFileProblem::TooLarge:
      return QStringLiteral("O arquivo de senha %1 tem mais de %2 bytes.")
          .arg(path)
          .arg(platform::core::kSecretFileMaxBytes);
    case SecretFileProblem::NotUtf8: return QStringLiteral("O arquivo de senha %1 não é texto UTF-8.").arg(path);
    case SecretFileProblem::NulByte: return QStringLiteral("O arquivo de senha %1 contém um byte nulo.").arg(path);
    case SecretFileProblem::NothingArrived:
      return QStringLiteral("Nada chegou do arquivo de senha %1 em %2 s: é um pipe cujo programa não escreveu "
                            "nada nem o fechou.")
          .arg(path, error.Detail());
  }
  // Reached when a problem has no case above. The switch has no default, so a compiler that checks
  // enum switches can point out the missing case.
  return QString::fromUtf8(error.what());
}

QString ReadPasswordFile(const QString& path) {
  try {
    return platform::core::ReadSecretFile(path);
  } catch (const platform::core::ESecretFileError& e) {
    throw ESetupConfigError(PasswordFileMessage(e));
  }
}

namespace {

QString ConfiguredMasterPassword(const QString& optionFile) {
  // A file that is refused ends the search with an exception; the sources below are not tried in
  // its place.
  if (!optionFile.isEmpty()) return ReadPasswordFile(optionFile);
  // A variable that is set but empty still counts as set: the empty text goes on to the length
  // check and does not fall through to the settings.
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
