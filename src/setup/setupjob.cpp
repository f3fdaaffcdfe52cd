#include "setup/setupjob.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <exception>
#include <utility>

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "component/usersrecord.h"
#include "platform/core/Strings.h"
#include "platform/db/Engine.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/Sql.h"
#include "platform/db/Store.h"
#include "platform/db/StoreDriver.h"
#include "platform/db/Table.h"
#include "setup/maketbl.h"

namespace gardix {

namespace db = platform::db;

namespace {

using gardix::platform::core::ToQString;

constexpr int kSettlePollMs = 50;

// The session forgets, when the run ends, every table password the run handed to
// it: a later run opens its table with its own password only.
class SessionPasswordsRestored {
 public:
  SessionPasswordsRestored() : before_(db::Session().Passwords()) {}
  ~SessionPasswordsRestored() {
    QList<QByteArray> added = db::Session().Passwords();
    for (const QByteArray& password : before_) added.removeOne(password);
    for (const QByteArray& password : added) db::Session().RemovePassword(password);
  }
  SessionPasswordsRestored(const SessionPasswordsRestored&) = delete;
  SessionPasswordsRestored& operator=(const SessionPasswordsRestored&) = delete;

 private:
  QList<QByteArray> before_;
};

// A connection URI in the directory field names a table on a database server.
bool OnServer(const SetupInput& input) { return !db::store::ConnectStore(input.directory)->HasFolder(); }

QByteArray KeyOf(const QString& tablePassword) {
  return QByteArray::fromStdString(TableKey(tablePassword.toUtf8().toStdString()));
}

enum class Protection { AsGiven, HasPassword, OtherPassword, NoPassword };

struct TableState {
  Protection protection = Protection::AsGiven;
  bool oldFormat = false;  // opened, in the earlier engine's format
};

// Opens the table with `key` alone (none: only a plain table opens).
TableState StateOf(const QString& path, const QByteArray& key) {
  try {
    const db::store::OpenedTable opened =
        db::store::OpenTableFile(path, key.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{key});
    if (opened.key != key) return {Protection::NoPassword};
    return {Protection::AsGiven, opened.format == db::sql::CipherFormat::Version3};
  } catch (const db::EDBEngineError& e) {
    if (e.ErrorCode() != db::DBIERR_INVALIDPASSWORD) throw;
    return {key.isEmpty() ? Protection::HasPassword : Protection::OtherPassword};
  }
}

bool HasMasterRecord(const QString& directory, const QString& tableName) {
  db::TTable table;
  table.SetDatabaseName(directory);
  table.SetTableName(tableName);
  table.SetIndexFieldNames(ToQString(users::kOrderUserName));
  table.Open();
  return FindUserByName(table, ToQString(users::kMasterUserName));
}

QString RefusalMessage(SetupProblem problem, const QString& tableName) {
  switch (problem) {
    case SetupProblem::TableHasPassword: return TableHasPasswordMessage(tableName);
    case SetupProblem::TableHasNoPassword: return TableHasNoPasswordMessage(tableName);
    default: return WrongTablePasswordMessage(tableName);
  }
}

SetupProblem ProblemOf(Protection protection) {
  switch (protection) {
    case Protection::HasPassword: return SetupProblem::TableHasPassword;
    case Protection::NoPassword: return SetupProblem::TableHasNoPassword;
    default: return SetupProblem::WrongTablePassword;
  }
}

}  // namespace

SetupJob::SetupJob(QString initialMasterPassword)
    : masterPassword_(std::move(initialMasterPassword)) {
  db_.SetDatabaseName(QStringLiteral("SetupdbUsers"));
  db_.SetDriverName(QStringLiteral("STANDARD"));
}

SetupOutcome SetupJob::Run(const SetupInput& input, SetupPrompts& prompts) {
  if (!Check(input, prompts)) return SetupOutcome::Stopped;
  const SessionPasswordsRestored restored;
  const QByteArray key = KeyOf(input.tablePassword);
  try {
    Connect(input.directory);
    const QString path = OnServer(input) ? QString() : db::store::TableFilePath(db_.Directory(), input.tableName);
    const bool fresh = !path.isEmpty() && !QFileInfo::exists(path);
    if (const std::optional<SetupOutcome> settled = SettleExisting(input, key, prompts)) return *settled;
    // Hashed before the table exists: another run that finds it waits only for the insert.
    const QString masterHash = QString::fromStdString(HashPassword(masterPassword_.toUtf8().toStdString()));
    try {
      CreateUsersTable(db_, input.tableName, key, !fresh);
    } catch (const db::EDBEngineError& e) {
      if (!fresh || e.ErrorCode() != db::DBIERR_FILEEXISTS) throw;
      return MadeMeanwhile(input, prompts);
    }
    db::Session().AddPassword(key);
    WriteMasterRecordOrUndo(input, masterHash, fresh ? path : QString());
  } catch (const db::EDBEngineError& e) {
    // Another run wrote the master record between our check and our write.
    if (e.ErrorCode() != db::DBIERR_KEYVIOL) return Failed(e, input, prompts);
    prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
    return SetupOutcome::Stopped;
  } catch (const std::exception& e) {
    return Failed(e, input, prompts);
  }
  prompts.Success(QString::fromUtf8(setup_text::kCreated));
  return SetupOutcome::Created;
}

SetupOutcome SetupJob::Failed(const std::exception& error, const SetupInput& input, SetupPrompts& prompts) const {
  prompts.Error(SetupProblem::StepFailed, StepFailedMessage(error, input.tableName, OnServer(input)));
  return SetupOutcome::Failed;
}

// Another run made the table between our check and our creation: it is that run's,
// and is left to it. Its master record follows at once; we wait for it a moment.
SetupOutcome SetupJob::MadeMeanwhile(const SetupInput& input, SetupPrompts& prompts) {
  const QDeadlineTimer deadline(db::sql::BusyTimeoutMs());
  while (!HasMasterRecord(input.directory, input.tableName)) {
    if (deadline.hasExpired()) {
      prompts.Error(SetupProblem::AlreadySetUp, BeingMadeMessage(input.tableName));
      return SetupOutcome::Stopped;
    }
    QThread::msleep(kSettlePollMs);
  }
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return SetupOutcome::Stopped;
}

// A table this run made (`madePath`) goes again when its master record cannot be
// written (a full disk): no table is left that nobody can log in to.
void SetupJob::WriteMasterRecordOrUndo(const SetupInput& input, const QString& masterHash,
                                       const QString& madePath) const {
  const quint64 made = madePath.isEmpty() ? 0 : db::store::FileId(madePath);
  try {
    WriteMasterRecord(input, masterHash);
  } catch (const db::EDBEngineError& e) {
    if (made != 0 && e.ErrorCode() != db::DBIERR_KEYVIOL && db::store::FileId(madePath) == made) {
      QFile::remove(madePath + QStringLiteral("-journal"));
      QFile::remove(madePath);
    }
    throw;
  }
}

SetupOutcome SetupJob::ChangeTablePassword(const SetupInput& input, const QString& newPassword,
                                           SetupPrompts& prompts) {
  if (!CheckNames(input, prompts)) return SetupOutcome::Stopped;
  try {
    if (!ConnectToExisting(input, prompts)) return SetupOutcome::Stopped;
    const QByteArray current = KeyOf(input.tablePassword);
    return ChangeKey(input.tableName, current, KeyOf(newPassword), prompts);
  } catch (const std::exception& e) {
    prompts.Error(SetupProblem::StepFailed, StepFailedMessage(e, input.tableName));
    return SetupOutcome::Failed;
  }
}

SetupOutcome SetupJob::UpgradeTable(const SetupInput& input, SetupPrompts& prompts) {
  if (!CheckNames(input, prompts)) return SetupOutcome::Stopped;
  try {
    if (!ConnectToExisting(input, prompts)) return SetupOutcome::Stopped;
    return Upgrade(input.tableName, KeyOf(input.tablePassword), prompts);
  } catch (const std::exception& e) {
    prompts.Error(SetupProblem::StepFailed, StepFailedMessage(e, input.tableName));
    return SetupOutcome::Failed;
  }
}

// The table must be there and open with exactly the password given for it.
bool SetupJob::ConnectToExisting(const SetupInput& input, SetupPrompts& prompts) {
  Connect(input.directory);
  const QString path = db::store::TableFilePath(db_.Directory(), input.tableName);
  if (!QFileInfo::exists(path)) {
    prompts.Error(SetupProblem::NoTable, NoTableMessage(input.tableName, input.directory));
    return false;
  }
  if (const Protection protection = StateOf(path, KeyOf(input.tablePassword)).protection;
      protection != Protection::AsGiven) {
    prompts.Error(ProblemOf(protection), RefusalMessage(ProblemOf(protection), input.tableName));
    return false;
  }
  return true;
}

// Texts are only tested for emptiness: blanks count as filled in, nothing is trimmed.
// Every refusal of the input comes before the first question.
bool SetupJob::CheckNames(const SetupInput& input, SetupPrompts& prompts) const {
  const auto refuse = [&prompts](SetupProblem problem, const QString& message) {
    prompts.Error(problem, message);
    return false;
  };
  if (input.directory.isEmpty()) return refuse(SetupProblem::Input, QString::fromUtf8(setup_text::kMissingDirectory));
  if (input.tableName.isEmpty()) return refuse(SetupProblem::Input, QString::fromUtf8(setup_text::kMissingTableName));
  if (!IsBareTableName(input.tableName))
    return refuse(SetupProblem::TableName, BadTableNameMessage(input.tableName));
  if (!OnServer(input) && !TableNameFits(input.tableName))
    return refuse(SetupProblem::TableName, TableNameTooLongMessage(input.tableName));
  if (OnServer(input)) return true;
  const QFileInfo directory(input.directory);
  if (directory.exists() && !directory.isDir())
    return refuse(SetupProblem::Directory, NotADirectoryMessage(input.directory));
  return true;
}

// On a server the password is the role's: without one, libpq's own sources apply
// (~/.pgpass, PGPASSWORD, peer or trust), and there is no folder to make.
bool SetupJob::Check(const SetupInput& input, SetupPrompts& prompts) const {
  if (!CheckNames(input, prompts)) return false;
  // Refused before any question: no answer would make the name usable.
  if (const QString other = db::store::ConnectStore(input.directory)->TableInOtherCase(input.tableName);
      !other.isEmpty()) {
    prompts.Error(SetupProblem::TableInOtherCase, TableInOtherCaseMessage(input.tableName, other));
    return false;
  }
  if (OnServer(input)) return true;
  if (input.tablePassword.isEmpty() &&
      !prompts.Confirm(SetupQuestion::ContinueWithoutPassword, QString::fromUtf8(setup_text::kMissingPassword))) {
    return false;
  }
  return CheckDirectory(input.directory, prompts);
}

bool SetupJob::CheckDirectory(const QString& directory, SetupPrompts& prompts) const {
  if (QFileInfo(directory).isDir()) return true;
  if (!prompts.Confirm(SetupQuestion::CreateDirectory, MissingDirectoryQuestion(directory))) return false;
  if (QDir().mkpath(directory)) return true;
  prompts.Error(SetupProblem::Directory, CannotCreateDirectoryMessage(directory));
  return false;
}

std::optional<SetupOutcome> SetupJob::SettleExisting(const SetupInput& input, const QByteArray& key,
                                                     SetupPrompts& prompts) {
  if (OnServer(input)) return SettleExistingOnServer(input, key, prompts);
  const QString path = db::store::TableFilePath(db_.Directory(), input.tableName);
  if (!QFileInfo::exists(path)) return std::nullopt;
  const TableState state = StateOf(path, key);
  if (state.protection != Protection::AsGiven)
    return OfferPasswordChange(input, key, state.protection != Protection::NoPassword,
                               ProblemOf(state.protection), prompts);
  db::Session().AddPassword(key);
  if (state.oldFormat &&
      prompts.Confirm(SetupQuestion::UpgradeTable, UpgradeTableQuestion(input.tableName))) {
    const SetupOutcome upgraded = Upgrade(input.tableName, key, prompts);
    if (HasMasterRecord(input.directory, input.tableName)) return upgraded;
  }
  if (!HasMasterRecord(input.directory, input.tableName)) return std::nullopt;
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return SetupOutcome::Stopped;
}

// A server table has no protection of its own to settle: the role's password either
// connects (and the table is read) or the run fails with the server's reason.
std::optional<SetupOutcome> SetupJob::SettleExistingOnServer(const SetupInput& input, const QByteArray& key,
                                                             SetupPrompts& prompts) {
  if (!key.isEmpty()) db::Session().AddPassword(key);
  try {
    if (!HasMasterRecord(input.directory, input.tableName)) return std::nullopt;
  } catch (const db::EDBEngineError& e) {
    if (e.ErrorCode() != db::DBIERR_NOSUCHTABLE) throw;
    return std::nullopt;
  }
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return SetupOutcome::Stopped;
}

// The question names the change; a table with a password changes only with it.
SetupOutcome SetupJob::OfferPasswordChange(const SetupInput& input, const QByteArray& key, bool hasPassword,
                                           SetupProblem problem, SetupPrompts& prompts) {
  if (!prompts.Confirm(SetupQuestion::ChangeTablePassword,
                       ChangePasswordQuestion(input.tableName, hasPassword, !key.isEmpty()))) {
    prompts.Error(problem, RefusalMessage(problem, input.tableName));
    return SetupOutcome::Stopped;
  }
  std::optional<QString> current = QString();
  if (hasPassword) current = prompts.CurrentTablePassword(input.tableName);
  if (!current) return SetupOutcome::Stopped;
  return ChangeKey(input.tableName, KeyOf(*current), key, prompts);
}

SetupOutcome SetupJob::ChangeKey(const QString& tableName, const QByteArray& current, const QByteArray& next,
                                 SetupPrompts& prompts) {
  if (current == next) {
    prompts.Success(PasswordUnchangedMessage(tableName, !next.isEmpty()));
    return SetupOutcome::PasswordChanged;
  }
  const db::DbiStatus result = db::DbiChangeTableKey(db_.Handle(), tableName.toStdString(), current, next);
  if (result == db::DBIERR_INVALIDPASSWORD) {
    prompts.Error(SetupProblem::WrongTablePassword, CurrentPasswordRefusedMessage(tableName));
    return SetupOutcome::Stopped;
  }
  db::Check(result);
  prompts.Success(PasswordChangedMessage(tableName, !current.isEmpty(), !next.isEmpty()));
  return SetupOutcome::PasswordChanged;
}

SetupOutcome SetupJob::Upgrade(const QString& tableName, const QByteArray& key, SetupPrompts& prompts) {
  bool upgraded = false;
  db::Check(db::DbiUpgradeTable(db_.Handle(), tableName.toStdString(), key, upgraded));
  prompts.Success(upgraded ? TableUpgradedMessage(tableName) : TableAlreadyCurrentMessage(tableName, !key.isEmpty()));
  return SetupOutcome::Upgraded;
}

void SetupJob::Connect(const QString& directory) {
  db_.SetConnected(false);
  db_.SetParamValue(QStringLiteral("PATH"), directory);
  db_.SetConnected(true);
}

// Opened by path, not through db_, as a program that only knows the directory would.
void SetupJob::WriteMasterRecord(const SetupInput& input, const QString& masterHash) const {
  TUserRecord master;
  master.userName = master.realName = ToQString(users::kMasterUserName);
  master.passwordHash = masterHash;
  master.access = users::kLevelMaster;
  db::TTable table;
  table.SetDatabaseName(input.directory);
  table.SetTableName(input.tableName);
  table.Open();
  table.Insert();
  WriteUserRecord(table, master);
  table.Post();
  table.Close();
}

}  // namespace gardix
