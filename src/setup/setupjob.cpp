#include "setup/setupjob.h"

#include <QDir>
#include <QFileInfo>
#include <exception>
#include <utility>

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/Store.h"
#include "platform/db/Table.h"
#include "setup/maketbl.h"

namespace gardix {

namespace db = platform::db;

namespace {

using gardix::platform::core::ToQString;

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

QByteArray KeyOf(const QString& tablePassword) {
  return QByteArray::fromStdString(TableKey(tablePassword.toUtf8().toStdString()));
}

enum class Protection { AsGiven, HasPassword, OtherPassword, NoPassword };

// Opens the table with `key` alone (none: only a plain table opens).
Protection ProtectionOf(const QString& path, const QByteArray& key) {
  try {
    const db::store::OpenedTable opened =
        db::store::OpenTableFile(path, key.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{key});
    return opened.key == key ? Protection::AsGiven : Protection::NoPassword;
  } catch (const db::EDBEngineError& e) {
    if (e.ErrorCode() != db::DBIERR_INVALIDPASSWORD) throw;
    return key.isEmpty() ? Protection::HasPassword : Protection::OtherPassword;
  }
}

bool HasMasterRecord(const QString& directory, const QString& tableName) {
  db::TTable table;
  table.SetDatabaseName(directory);
  table.SetTableName(tableName);
  table.SetIndexFieldNames(ToQString(users::kOrderUserName));
  table.Open();
  return table.FindKey({ToQString(users::kMasterUserName)});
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
    if (!MayRebuild(input, key, prompts)) return SetupOutcome::Stopped;
    CreateUsersTable(db_, input.tableName, key);
    db::Session().AddPassword(key);
    WriteMasterRecord(input);
  } catch (const std::exception& e) {
    prompts.Error(SetupProblem::StepFailed, StepFailedMessage(e, input.tableName));
    return SetupOutcome::Failed;
  }
  prompts.Success(QString::fromUtf8(setup_text::kCreated));
  return SetupOutcome::Created;
}

// Texts are only tested for emptiness: blanks count as filled in, nothing is trimmed.
// Every refusal of the input comes before the first question.
bool SetupJob::Check(const SetupInput& input, SetupPrompts& prompts) const {
  const auto refuse = [&prompts](SetupProblem problem, const QString& message) {
    prompts.Error(problem, message);
    return false;
  };
  if (input.directory.isEmpty()) return refuse(SetupProblem::Input, QString::fromUtf8(setup_text::kMissingDirectory));
  if (input.tableName.isEmpty()) return refuse(SetupProblem::Input, QString::fromUtf8(setup_text::kMissingTableName));
  if (!IsBareTableName(input.tableName)) return refuse(SetupProblem::Input, BadTableNameMessage(input.tableName));
  const QFileInfo directory(input.directory);
  if (directory.exists() && !directory.isDir())
    return refuse(SetupProblem::Directory, NotADirectoryMessage(input.directory));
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

bool SetupJob::MayRebuild(const SetupInput& input, const QByteArray& key, SetupPrompts& prompts) {
  const QString path = db::store::TableFilePath(db_.Directory(), input.tableName);
  if (!QFileInfo::exists(path)) return true;
  switch (ProtectionOf(path, key)) {
    case Protection::AsGiven: break;
    case Protection::HasPassword:
      prompts.Error(SetupProblem::TableHasPassword, TableHasPasswordMessage(input.tableName));
      return false;
    case Protection::OtherPassword:
      prompts.Error(SetupProblem::WrongTablePassword, WrongTablePasswordMessage(input.tableName));
      return false;
    case Protection::NoPassword:
      prompts.Error(SetupProblem::TableHasNoPassword, TableHasNoPasswordMessage(input.tableName));
      return false;
  }
  db::Session().AddPassword(key);
  if (!HasMasterRecord(input.directory, input.tableName)) return true;
  prompts.Error(SetupProblem::AlreadySetUp, AlreadySetUpMessage(input.tableName));
  return false;
}

void SetupJob::Connect(const QString& directory) {
  db_.SetConnected(false);
  db_.SetParamValue(QStringLiteral("PATH"), directory);
  db_.SetConnected(true);
}

// Opened by path, not through db_, as a program that only knows the directory would.
void SetupJob::WriteMasterRecord(const SetupInput& input) const {
  const std::string hash = HashPassword(masterPassword_.toUtf8().toStdString());
  db::TTable table;
  table.SetDatabaseName(input.directory);
  table.SetTableName(input.tableName);
  table.Open();
  table.Insert();
  table.FieldByName(ToQString(users::kFieldUserName)).SetAsString(ToQString(users::kMasterUserName));
  table.FieldByName(ToQString(users::kFieldRealName)).SetAsString(ToQString(users::kMasterUserName));
  table.FieldByName(ToQString(users::kFieldPassword)).SetAsString(QString::fromStdString(hash));
  table.FieldByName(ToQString(users::kFieldAccess)).SetAsInteger(users::kLevelMaster);
  table.Post();
  table.Close();
}

}  // namespace gardix
