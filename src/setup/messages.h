#pragma once
// The setup program's texts, in Portuguese like its window, engine errors included.
#include <QString>
#include <exception>

#include "accounts/Directory.h"
#include "accounts/Policy.h"
#include "platform/db/store/StoreDriver.h"

namespace gardix {

namespace setup_text {
inline constexpr char kMissingDirectory[] = "Falta diretório";
inline constexpr char kMissingTableName[] = "Falta nome para a tabela";
inline constexpr char kMissingPassword[] = "Falta password, continuar?";
inline constexpr char kCreated[] = "Tabela de usuários criada com sucesso.";
inline constexpr char kOpenToTampering[] =
    "A conexão com o servidor não está protegida contra adulteração: acrescente sslmode=verify-full ao URI "
    "(e, se o certificado do servidor não for de uma autoridade do sistema, sslrootcert=ARQUIVO).";
}  // namespace setup_text

// "Diretório <dir> não existe, criar diretório?", the directory exactly as typed.
QString MissingDirectoryQuestion(const QString& directory);
QString NotADirectoryMessage(const QString& directory);
QString CannotCreateDirectoryMessage(const QString& directory);

// A table name is a file name: no directory part and no control character.
bool IsBareTableName(const QString& tableName);
QString BadTableNameMessage(const QString& tableName);
// A name of `bytes` where the store takes at most `limit` (see StoreDriver::NameTooLong).
QString TableNameTooLongMessage(qsizetype bytes, qsizetype limit);

// `tableName` is not there but `existing` is, a name that differs only in letter case:
// a new table beside it would not be the one its programs open.
QString TableInOtherCaseMessage(const QString& tableName, const QString& existing);

// An existing table whose protection is not the one given for this run.
QString TableHasPasswordMessage(const QString& tableName);
QString WrongTablePasswordMessage(const QString& tableName);
QString TableHasNoPasswordMessage(const QString& tableName);
// The master record is there: the table was set up before and is left as it is.
QString AlreadySetUpMessage(const QString& tableName);

// Another program made the table a moment ago and has not written its master record yet.
QString BeingMadeMessage(const QString& tableName);
// A password change names a table that is not there.
QString NoTableMessage(const QString& tableName, const QString& directory);
// The question that names the change before anything is written: `hasPassword` is
// the table's state, `givingPassword` what was typed for it now.
QString ChangePasswordQuestion(const QString& tableName, bool hasPassword, bool givingPassword);
QString CurrentPasswordRefusedMessage(const QString& tableName);
QString PasswordChangedMessage(const QString& tableName, bool hadPassword, bool hasPassword);
// The new password is the one the table has.
QString PasswordUnchangedMessage(const QString& tableName, bool hasPassword);

// An encrypted table in the format of the earlier engine (SQLCipher 3): converting it is
// asked for by name, since programs built on that engine no longer open it afterwards.
QString UpgradeTableQuestion(const QString& tableName);
QString TableUpgradedMessage(const QString& tableName, bool converted, bool accountTablesAdded);
// Nothing to convert: the table is in the current format, or has no password (plain SQLite).
QString TableAlreadyCurrentMessage(const QString& tableName, bool hasPassword);

// A failed step: engine errors by their code, in Portuguese; anything else as it reads.
// For a table on a server the reason the server or libpq gave follows, since the code
// alone does not tell an unreachable server from a refused URI.
QString StepFailedMessage(const std::exception& error, const QString& tableName, platform::db::store::Place where);

// The system's reason for a failed file operation: the common causes in Portuguese,
// others as the system words them (`systemText`).
QString SystemErrorText(int error, const QString& systemText);

// Control characters shown as \xNN, so a message never drives the terminal.
QString Printable(const QString& text);

// The account policy and the failed-login count (--policy, --unlock).
QString NoAccountTablesMessage(const QString& tableName);
QString AddAccountTablesQuestion(const QString& tableName);
QString BadPolicyMessage(const QString& problem);
QString PolicyText(const QString& tableName, const accounts::Policy& policy, bool changed);
QString NoUserMessage(const QString& tableName, const QString& userName);
QString UnlockedMessage(const QString& userName, qint64 failures);
QString MasterStaysEnabledMessage();
// `already`: the account was so before the run.
QString DisabledMessage(const QString& userName, bool disabled, bool already);
QString ShorterLongestPasswordMessage(int before, int now);
QString BadDirectoryMessage(const QString& problem);
QString DefaultMasterPasswordKeptMessage();
// The table's directory setting (none: the table has no directory).
QString DirectoryText(const QString& tableName, const std::optional<accounts::DirectorySetup>& setup, bool changed);
// The audit trail (--audit).
QString TrailBrokenMessage(const QString& tableName, qint64 row, qint64 rowsChecked);
QString TrailHoldsMessage(const QString& tableName, qint64 rows);
QString TrailPrunedMessage(const QString& tableName, qint64 removed, int days);
QString TrailNotWrittenMessage(const QString& tableName);

}  // namespace gardix
