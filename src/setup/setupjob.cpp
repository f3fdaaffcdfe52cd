#include "setup/setupjob.h"

#include <QDir>
#include <exception>
#include <utility>

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "setup/maketbl.h"

namespace gardix {

namespace db = platform::db;

namespace {

using gardix::platform::core::ToQString;

}  // namespace

QString MissingDirectoryQuestion(const QString& directory) {
  return QStringLiteral("Diretório ") + directory + QStringLiteral(" não existe, criar diretório?");
}

bool IsBareTableName(const QString& tableName) {
  return !tableName.contains(u'/') && !tableName.contains(u'\\') && tableName != u"." &&
         tableName != u"..";
}

QString BadTableNameMessage(const QString& tableName) {
  return QStringLiteral("Nome da tabela inválido: \"%1\". Informe só o nome do arquivo, sem "
                        "diretório (por exemplo USERS ou USERS.DB).")
      .arg(tableName);
}

SetupJob::SetupJob(QString initialMasterPassword)
    : masterPassword_(std::move(initialMasterPassword)) {
  db_.SetDatabaseName(QStringLiteral("SetupdbUsers"));
  db_.SetDriverName(QStringLiteral("STANDARD"));
}

SetupOutcome SetupJob::Run(const SetupInput& input, SetupPrompts& prompts) {
  if (!Check(input, prompts)) return SetupOutcome::Stopped;
  try {
    Create(input);
  } catch (const std::exception& e) {
    prompts.Error(QString::fromUtf8(e.what()));
    return SetupOutcome::Failed;
  }
  prompts.Success(QString::fromUtf8(setup_text::kCreated));
  return SetupOutcome::Created;
}

// Texts are only tested for emptiness: blanks count as filled in, nothing is trimmed.
bool SetupJob::Check(const SetupInput& input, SetupPrompts& prompts) const {
  if (input.directory.isEmpty()) {
    prompts.Error(QString::fromUtf8(setup_text::kMissingDirectory));
    return false;
  }
  if (input.tableName.isEmpty()) {
    prompts.Error(QString::fromUtf8(setup_text::kMissingTableName));
    return false;
  }
  if (!IsBareTableName(input.tableName)) {
    prompts.Error(BadTableNameMessage(input.tableName));
    return false;
  }
  if (input.tablePassword.isEmpty() &&
      !prompts.Confirm(SetupQuestion::ContinueWithoutPassword,
                       QString::fromUtf8(setup_text::kMissingPassword))) {
    return false;
  }
  if (!QDir(input.directory).exists()) {
    if (!prompts.Confirm(SetupQuestion::CreateDirectory, MissingDirectoryQuestion(input.directory)))
      return false;
    // A directory that cannot be made is reported by the engine in the next steps.
    QDir().mkpath(input.directory);
  }
  return true;
}

void SetupJob::Create(const SetupInput& input) {
  db_.SetConnected(false);
  db_.SetParamValue(QStringLiteral("PATH"), input.directory);
  db_.SetConnected(true);

  const QByteArray key = QByteArray::fromStdString(TableKey(input.tablePassword.toUtf8().toStdString()));
  CreateUsersTable(db_, input.tableName, key);
  db::Session().AddPassword(key);

  WriteMasterRecord(input);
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
