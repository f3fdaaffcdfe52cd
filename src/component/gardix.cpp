#include "component/gardix.h"

#include <QLineEdit>
#include <exception>
#include <string>

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "component/chngpwd.h"
#include "component/gardixres.h"
#include "component/login.h"
#include "component/usersadm.h"
#include "platform/core/Application.h"
#include "platform/core/FormReader.h"
#include "platform/core/Strings.h"
#include "platform/db/Database.h"
#include "platform/db/ServerStore.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;
using platform::core::Application;
using platform::core::ToQString;
using platform::core::ToUtf8;
using platform::db::Session;

namespace {

QByteArray TableKeyOf(const QString& plain) {
  const QByteArray utf8 = plain.toUtf8();
  return QByteArray::fromStdString(TableKey(std::string_view(utf8.constData(), utf8.size())));
}

QString& LastTableDirValue() {
  static QString value;
  return value;
}

const bool kRegistered = [] {
  platform::core::RegisterComponentClass(
      QStringLiteral("TGardix"), [](QObject* owner) { return new TGardix(owner); });
  return true;
}();

// A failure of the table layer while looking a user up (a busy table, a lost server)
// reaches the host as the EGardixError it is told to catch, naming its cause.
template <typename Fn>
auto TableStep(Fn&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const platform::db::EDatabaseError& e) {
    std::throw_with_nested(EGardixError(QString::fromUtf8(e.what())));
  }
}

}  // namespace

void WritePasswordHash(platform::db::TTable& table, const QString& plainPassword) {
  try {
    const QString hash = ToQString(HashPassword(ToUtf8(plainPassword)));
    table.Edit();  // keeps an edit or insert already under way
    table.FieldByName(ToQString(users::kFieldPassword)).SetAsString(hash);
    table.Post();
  } catch (...) {
    table.Cancel();
    throw;
  }
}

QString LastTableDir() { return LastTableDirValue(); }
void SetLastTableDir(const QString& directory) { LastTableDirValue() = directory; }

TGardix::TGardix(QObject* owner)
    : TComponent(owner), table_(new platform::db::TTable(this)), database_(new platform::db::TDatabase(this)) {
  EnsureMessageTable();
  if (IsDesigning()) {
    const int count = platform::core::CountOwnedOfClass(owner, QStringLiteral("TGardix"));
    databaseName_ = QStringLiteral("dbUsers") + QString::number(count);
  }
  database_->SetDriverName(QStringLiteral("STANDARD"));
  table_->SetTableType(platform::db::TTableType::ttParadox);
  table_->SetIndexFieldNames(ToQString(users::kOrderUserName));
}

TGardix::~TGardix() {
  // A failing step skips the rest; nothing may escape a destructor.
  try {
    CloseUsersTable();
    database_->SetConnected(false);
    database_->SetDatabaseName(QString());
    Session().RemovePassword(tablePassword_);
    if (!IsDesigning()) currentUser_.reset();
  } catch (...) {
  }
}

void TGardix::Loaded() {
  TComponent::Loaded();
  if (IsDesigning()) return;
  currentUser_ = std::make_unique<TUser>();
  if (autoLogin_) AutoLoginOrTerminate();
}

TUser* TGardix::CurrentUser() {
  if (!currentUser_ && !IsDesigning()) currentUser_ = std::make_unique<TUser>();
  return currentUser_.get();
}

void TGardix::SetDatabaseName(const QString& value) {
  if (value == databaseName_) return;
  if (!databaseName_.isEmpty() && Session().IsAlias(databaseName_)) Session().DeleteAlias(databaseName_);
  databaseName_ = value;
  database_->SetConnected(false);
  database_->SetDatabaseName(value);
  database_->SetConnected(true);
}

void TGardix::SetTableDir(const QString& value) {
  if (value == tableDir_) return;
  tableDir_ = value;
  SetLastTableDir(value);
  // The connection's name may only change while it is closed.
  database_->SetConnected(false);
  if (database_->DatabaseName().isEmpty()) database_->SetDatabaseName(databaseName_);
  database_->Params().clear();
  const QString path =
      useAppDir_ ? platform::core::ExtractFilePath(Application().ExeName()) + value : value;
  database_->Params().append(QStringLiteral("PATH=") + path);
  database_->SetConnected(true);
  if (!tableName_.isEmpty()) {
    CloseUsersTable();
    OpenUsersTable();
  }
}

QString TGardix::GetTablePassword() const {
  return QString::fromUtf8(QByteArray::fromStdString(
      TablePasswordOf(std::string_view(tablePassword_.constData(), tablePassword_.size()))));
}

void TGardix::SetTablePassword(const QString& value) {
  const QByteArray scrambled = TableKeyOf(value);
  if (scrambled == tablePassword_) return;
  Session().RemovePassword(tablePassword_);
  tablePassword_ = scrambled;
  Session().AddPassword(tablePassword_);
}

void TGardix::SetTableName(const QString& value) {
  if (value == tableName_) return;
  tableName_ = value;
  if (LastTableDir() != tableDir_ && !useAppDir_) SetTableDir(LastTableDir());
  CloseUsersTable();
  OpenUsersTable();
}

void TGardix::OpenUsersTable() {
  if (table_->Active()) return;
  try {
    table_->SetTableName(tableName_);
    // A connection without a name cannot be found by name: open by its directory.
    const QString databaseName = database_->DatabaseName();
    table_->SetDatabaseName(databaseName.isEmpty() ? database_->ParamValue(QStringLiteral("PATH")) : databaseName);
    // Without a table password a file table stays closed, silently; a server table
    // may still open with the server's own credentials (.pgpass, peer, trust).
    if (!tablePassword_.isEmpty() || database_->OnServer()) table_->Open();
  } catch (const std::exception&) {
    if (IsDesigning()) return;
    RaiseOpenError();
  }
}

void TGardix::RaiseOpenError() {
  if (tableName_.isEmpty()) throw EGardixError(FmtStr(LoadStr(SMissingTableName), {Name()}));
  if (tableDir_.isEmpty() && !useAppDir_)
    throw EGardixError(FmtStr(LoadStr(SMissingTableDir), {Name()}));
  // Called while the table layer's error is handled: its text says why (wrong password,
  // no file, damaged, busy, no right), and it stays reachable as the nested exception.
  QString cause;
  try {
    throw;
  } catch (const std::exception& e) {
    cause = QString::fromUtf8(e.what());
  } catch (...) {
  }
  const QString message = FmtStr(LoadStr(SCouldNotOpenTable),
                                 {tableName_, platform::db::server::ShownUri(database_->ParamValue(QStringLiteral("PATH")))});
  std::throw_with_nested(EGardixError(cause.isEmpty() ? message : message + QStringLiteral(": ") + cause));
}

void TGardix::CloseUsersTable() {
  if (table_->Active()) table_->Close();
}

bool TGardix::FindUser(const QString& userName) {
  const QString order = ToQString(users::kOrderUserName);
  const QString callersOrder = table_->IndexFieldNames();
  if (callersOrder == order) return table_->FindKey({userName});
  table_->SetIndexFieldNames(order);
  bool found = false;
  try {
    found = table_->FindKey({userName});
  } catch (...) {
    table_->SetIndexFieldNames(callersOrder);
    throw;
  }
  table_->SetIndexFieldNames(callersOrder);
  return found;
}

bool TGardix::AccessLevelOK(std::int32_t level) {
  const TUser* user = CurrentUser();
  return level >= (user ? user->AccessLevel : users::kLevelNoAccess);
}

void TGardix::AutoLoginOrTerminate() {
  if (!Login()) Application().Terminate();
}

#if GARDIX_TABLE_OPERATIONS
void TGardix::OpenTable() { OpenUsersTable(); }
void TGardix::CloseTable() { CloseUsersTable(); }
void TGardix::DoAutoLogin() { AutoLoginOrTerminate(); }
#endif

bool TGardix::Login() {
  TUser* user = CurrentUser();
  if (!user) return false;  // no current user while being designed
  OpenUsersTable();
  TLogin dialog;
  bool succeeded = false;
  for (int attempt = 1; !succeeded && attempt < 4; ++attempt) {
    if (dialog.ShowModal() == mrCancel) break;
    const QString userName = dialog.Usuario()->text();
    const QString password = dialog.Senha()->text();
    if (!TableStep([&] { return FindUser(userName); })) {
      MessageDlg(LoadStr(SInvalidUserName), mtWarning, {mbOK}, 0);
      continue;
    }
    const std::string storedHash = ToUtf8(table_->FieldByName(ToQString(users::kFieldPassword)).AsString());
    if (!VerifyPassword(storedHash, ToUtf8(password))) {
      MessageDlg(LoadStr(SInvalidPassword), mtWarning, {mbOK}, 0);
      continue;
    }
    // Read the whole record first: the current user changes only on full success.
    TUser accepted;
    accepted.UserName = userName;
    accepted.Password = password;
    accepted.UserId = table_->FieldByName(ToQString(users::kFieldUserId)).AsInteger();
    accepted.AccessLevel = table_->FieldByName(ToQString(users::kFieldAccess)).AsInteger();
    accepted.RealName = table_->FieldByName(ToQString(users::kFieldRealName)).AsString();
    *user = accepted;
    succeeded = true;
    if (NeedsRehash(storedHash)) RehashIfOutdated(password);
  }
  return succeeded;
}

// Upgrades a hash made with an older cost while the plain password is at hand.
// Best effort: the login has succeeded whatever happens here.
void TGardix::RehashIfOutdated(const QString& plainPassword) {
  try {
    WritePasswordHash(*table_, plainPassword);
  } catch (const std::exception&) {
  }
}

void TGardix::ChangeUserPassword() {
  TUser* user = CurrentUser();
  if (!user) return;  // no current user while being designed
  QString newPassword;
  {
    TMudaPwd dialog;
    dialog.SetCurrentPassword(user->Password);
    if (dialog.ShowModal() == mrOk) newPassword = dialog.Password1()->text();
  }
  if (newPassword.isEmpty()) return;

  const bool found = TableStep([&] {
    table_->First();
    return FindUser(user->UserName);
  });
  if (!found) return;
  try {
    WritePasswordHash(*table_, newPassword);
  } catch (const platform::db::EDatabaseError&) {
    // Another program changed the record, or the table is read-only or busy.
    MessageDlg(LoadStr(SPasswordNotChanged), mtInformation, {mbOK}, 0);
    return;
  }
  MessageDlg(LoadStr(SPasswordChanged), mtInformation, {mbOK}, 0);
  user->Password = newPassword;
}

void TGardix::UsersAdm() {
  OpenUsersTable();
  TUsersAdministration window;
  window.Call(onShowAcessLevels_, *table_);
}

}  // namespace gardix
