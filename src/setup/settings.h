#pragma once
// The setup program's one setting, the initial master password, and the password
// files the command line takes instead of plain arguments.
#include <QString>

#include "gardix/Exception.h"

#include "platform/core/SecretFile.h"

namespace gardix {

// The master record's first password when nothing else is configured. The
// administrator changes it at the first login.
inline constexpr char kDefaultInitialMasterPassword[] = "gardix";
inline constexpr char kMasterPasswordEnv[] = "GARDIX_MASTER_PASSWORD";
// QSettings("Gardix", "gardixsetup"), key:
inline constexpr char kMasterPasswordSettingsKey[] = "initialMasterPassword";

class ESetupConfigError : public gardix::Exception {
 public:
  using Exception::Exception;
};

// The text of a password file by the rules of ReadSecretFile. Raises
// ESetupConfigError with PasswordFileMessage when the file is refused.
QString ReadPasswordFile(const QString& path);
// What is wrong with a refused password file, naming the file.
QString PasswordFileMessage(const platform::core::ESecretFileError& error);

// The first that is set of: the file `optionFile` (when not empty), the environment
// variable, the configuration entry, the default. Raises ESetupConfigError when the
// value is not 1 to 10 characters or the file cannot be read.
QString InitialMasterPassword(const QString& optionFile = QString());

}  // namespace gardix
