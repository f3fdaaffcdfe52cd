#include "gardix/gardix.h"

#include "component/gardix_p.h"
#include "component/gardixinternal.h"

#include <QDateTime>
#include <QLocale>
#include <exception>

#include "accounts/Accounts.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "component/chngpwd.h"
#include "component/gardixres.h"
#include "component/login.h"
#include "component/usersadm.h"
#include "platform/core/Application.h"
#include "platform/core/ComponentClass.h"
#include "platform/core/ConnectionText.h"
#include "gardix/FormReader.h"
#include "platform/core/Strings.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;
using platform::core::Application;
using platform::core::ToQString;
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
  gardix::RegisterComponentClass(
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

QString LastTableDir() { return LastTableDirValue(); }
void SetLastTableDir(const QString& directory) { LastTableDirValue() = directory; }

TGardix::TGardix(QObject* owner) : TComponent(owner), d(std::make_unique<TGardixPrivate>(this)) {}

TGardixPrivate::TGardixPrivate(TGardix* component)
    : q(component), table_(new platform::db::TTable(component)), database_(new platform::db::TDatabase(component)) {
  EnsureMessageTable();
  if (IsDesigning()) {
    const int count = platform::core::CountOwnedOfClass(q->Owner(), QStringLiteral("TGardix"));
    databaseName_ = QStringLiteral("dbUsers") + QString::number(count);
  }
  database_->SetDriverName(QStringLiteral("STANDARD"));
  // Held, not looked up by name: a component built in code has no name, and two
  // components may share one.
  table_->SetDatabase(database_);
  table_->SetTableType(platform::db::TTableType::ttParadox);
  table_->SetIndexFieldNames(ToQString(users::kOrderUserName));
  // Every change of a user, whoever makes it through this table, writes its trail row
  // in the same transaction.
  table_->SetWriteHook([this](platform::db::store::Beside& beside, const platform::db::store::RecordWrite& write) {
    if (trailQuiet_) return;
    MakeTrail().Record(beside, write, currentUser_ ? currentUser_->UserName : QString());
  });
}

void TGardixPrivate::NoteLogin(accounts::Event event, const QString& subject) {
  try {
    MakeTrail().Append(*table_, event, subject, QString());
  } catch (const std::exception&) {
    trailFailed_ = true;
  }
}

TGardix::~TGardix() = default;

TGardixPrivate::~TGardixPrivate() {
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
  d->currentUser_ = std::make_unique<TUser>();
  if (d->autoLogin_) d->AutoLoginOrTerminate();
}

TUser* TGardixPrivate::CurrentUser() {
  if (!currentUser_ && !IsDesigning()) currentUser_ = std::make_unique<TUser>();
  return currentUser_.get();
}

void TGardixPrivate::SetDatabaseName(const QString& value) {
  if (value == databaseName_) return;
  if (!databaseName_.isEmpty() && Session().IsAlias(databaseName_)) Session().DeleteAlias(databaseName_);
  databaseName_ = value;
  Q_EMIT q->databaseNameChanged(value);
  database_->SetConnected(false);
  database_->SetDatabaseName(value);
  database_->SetConnected(true);
}

void TGardixPrivate::SetTableDir(const QString& value) {
  if (value == tableDir_) return;
  tableDir_ = value;
  Q_EMIT q->tableDirChanged(value);
  SetLastTableDir(value);
  // The connection's name may only change while it is closed.
  database_->SetConnected(false);
  if (database_->DatabaseName().isEmpty()) database_->SetDatabaseName(databaseName_);
  database_->Params().clear();
  path_ = useAppDir_ ? platform::core::ExtractFilePath(Application().ExeName()) + value : value;
  database_->Params().append(QStringLiteral("PATH=") + path_);
  database_->SetConnected(true);
  if (!tableName_.isEmpty()) {
    CloseUsersTable();
    OpenUsersTable();
  }
}

QString TGardixPrivate::GetTablePassword() const {
  return QString::fromUtf8(QByteArray::fromStdString(
      TablePasswordOf(std::string_view(tablePassword_.constData(), tablePassword_.size()))));
}

void TGardixPrivate::SetTablePassword(const QString& value) {
  const QByteArray scrambled = TableKeyOf(value);
  if (scrambled == tablePassword_) return;
  Session().RemovePassword(tablePassword_);
  tablePassword_ = scrambled;
  Session().AddPassword(tablePassword_);
  Q_EMIT q->tablePasswordChanged();
}

void TGardixPrivate::SetTableName(const QString& value) {
  if (value == tableName_) return;
  tableName_ = value;
  Q_EMIT q->tableNameChanged(value);
  if (LastTableDir() != tableDir_ && !useAppDir_) SetTableDir(LastTableDir());
  CloseUsersTable();
  OpenUsersTable();
}

void TGardixPrivate::OpenUsersTable() {
  if (table_->Active()) return;
  try {
    database_->Open();  // first: its store decides below whether a failure is silent
    table_->SetTableName(tableName_);
    table_->Open();
  } catch (const std::exception&) {
    if (IsDesigning()) return;
    // A table with a key of its own and no table password given may be a protected one
    // whose password the host gives later: it stays closed, silently, until it is needed.
    // Where the store's own credentials protect it (.pgpass, peer, trust), it has opened
    // with them or not.
    if (tablePassword_.isEmpty() && database_->Connected() &&
        database_->Driver().HasFeature(platform::db::store::Feature::TableKey))
      return;
    RaiseOpenError();
  }
}

platform::db::TTable& TGardixPrivate::OpenedUsersTable() {
  OpenUsersTable();
  if (table_->Active()) return *table_;
  try {
    table_->Open();
  } catch (const std::exception&) {
    RaiseOpenError();
  }
  return *table_;
}

void TGardixPrivate::RaiseOpenError() {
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
  const QString message = FmtStr(LoadStr(SCouldNotOpenTable), {tableName_, platform::core::ShownUri(path_)});
  std::throw_with_nested(EGardixError(cause.isEmpty() ? message : message + QStringLiteral(": ") + cause));
}

void TGardixPrivate::CloseUsersTable() {
  if (table_->Active()) table_->Close();
}

bool TGardixPrivate::FindUser(const QString& userName) {
  return accounts::UsersRecord(*table_).FindByName(userName);
}

bool TGardix::AccessLevelOK(std::int32_t level) {
  const TUser* user = CurrentUser();
  return level >= (user ? user->AccessLevel : users::kLevelNoAccess);
}

void TGardixPrivate::AutoLoginOrTerminate() {
  if (!Login()) Application().Terminate();
}

#if GARDIX_TABLE_OPERATIONS
void TGardix::OpenTable() { d->OpenUsersTable(); }
void TGardix::CloseTable() { d->CloseUsersTable(); }
void TGardix::DoAutoLogin() { d->AutoLoginOrTerminate(); }
#endif

bool TGardixPrivate::Login() {
  TUser* user = CurrentUser();
  if (!user) return false;  // no current user while being designed
  OpenedUsersTable();
  TLogin dialog;
  bool succeeded = false;
  for (int attempt = 1; !succeeded && attempt < 4; ++attempt) {
    if (dialog.ShowModal() == mrCancel) break;
    const QString userName = dialog.TypedUserName();
    const QString password = dialog.TypedPassword();
    accounts::UserRecord record;
    lastRefusal_ = Attempt(userName, password, record);
    if (lastRefusal_ != TLoginRefusal::None) continue;
    TUser accepted;
    accepted.UserName = userName;
    accepted.Password = password;
    accepted.UserId = record.userId;
    accepted.AccessLevel = record.access;
    accepted.RealName = record.realName;
    *user = accepted;
    succeeded = true;
    RehashIfOutdated(password);
  }
  if (succeeded) Q_EMIT q->loggedIn(*user);
  return succeeded;
}

// The count of failures decides first, so that inside a wait no password is checked
// (and no hash computed). A count that cannot be written never turns into a refusal.
TLoginRefusal TGardixPrivate::Attempt(const QString& userName, const QString& password, accounts::UserRecord& record) {
  if (!TableStep([&] { return FindUser(userName); })) {
    NoteLogin(accounts::Event::LoginUnknownUser, accounts::MaskedName(userName));
    Refuse(TLoginRefusal::UnknownUser, userName, 0);
    return TLoginRefusal::UnknownUser;
  }
  // Read the whole record first: the current user changes only on full success.
  accounts::Accounts userAccounts(*table_);
  record = userAccounts.Record().Read();
  const bool isMaster = userName == ToQString(users::kMasterUserName);
  const accounts::Verdict verdict = TableStep([&] { return lockout_.Check(*table_, userName, isMaster); });
  if (verdict.gate != accounts::Gate::Open) {
    const bool locked = verdict.gate == accounts::Gate::Locked;
    NoteLogin(locked ? accounts::Event::LoginLocked : accounts::Event::LoginWaiting, userName);
    const TLoginRefusal why = locked ? TLoginRefusal::Locked : TLoginRefusal::Waiting;
    Refuse(why, userName, verdict.untilMs);
    return why;
  }
  if (!userAccounts.PasswordMatches(record, password)) {
    lockout_.RecordFailure(*table_, userName);
    NoteLogin(accounts::Event::LoginWrongPassword, userName);
    Refuse(TLoginRefusal::WrongPassword, userName, 0);
    return TLoginRefusal::WrongPassword;
  }
  lockout_.RecordSuccess(*table_, userName);
  ReadPreviousLogin(userName);
  NoteLogin(accounts::Event::LoginAccepted, userName);
  return TLoginRefusal::None;
}

void TGardixPrivate::ReadPreviousLogin(const QString& userName) {
  previousLogin_ = TLoginHistory();
  try {
    const accounts::LoginHistory h = accounts::LastLogin(*table_, userName);
    if (h.atMs > 0) previousLogin_.At = QDateTime::fromMSecsSinceEpoch(h.atMs, Qt::UTC);
    previousLogin_.Workstation = h.station;
    previousLogin_.RefusedSince = static_cast<int>(h.refusedSince);
  } catch (const std::exception&) {
  }
}

void TGardixPrivate::Refuse(TLoginRefusal why, const QString& userName, qint64 untilMs) {
  lastRefusal_ = why;  // before the signal: its slot may ask
  switch (why) {
    case TLoginRefusal::UnknownUser: MessageDlg(LoadStr(SInvalidUserName), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::WrongPassword: MessageDlg(LoadStr(SInvalidPassword), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::Locked: MessageDlg(LoadStr(SAccountLocked), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::Waiting: {
      const QDateTime until = QDateTime::fromMSecsSinceEpoch(untilMs).toLocalTime();
      MessageDlg(FmtStr(LoadStr(SLoginWaiting), {QLocale().toString(until, QLocale::ShortFormat)}), mtWarning, {mbOK}, 0);
      break;
    }
    case TLoginRefusal::None: return;
  }
  Q_EMIT q->loginFailed(userName);
}

// Best effort: the login has succeeded whatever happens here.
void TGardixPrivate::RehashIfOutdated(const QString& plainPassword) {
  trailQuiet_ = true;
  try {
    accounts::Accounts(*table_).RehashIfOutdated(plainPassword);
  } catch (const std::exception&) {
  }
  trailQuiet_ = false;
}

void TGardixPrivate::ChangeUserPassword() {
  TUser* user = CurrentUser();
  if (!user) return;  // no current user while being designed
  OpenedUsersTable();
  QString newPassword;
  {
    TMudaPwd dialog;
    dialog.SetCurrentPassword(user->Password);
    if (dialog.ShowModal() == mrOk) newPassword = dialog.TypedNewPassword();
  }
  if (newPassword.isEmpty()) return;

  const bool found = TableStep([&] {
    table_->First();
    return FindUser(user->UserName);
  });
  if (!found) return;
  try {
    accounts::Accounts(*table_).SetPassword(newPassword);
  } catch (const platform::db::EDatabaseError&) {
    // Another program changed the record, or the table is read-only or busy.
    MessageDlg(LoadStr(SPasswordNotChanged), mtInformation, {mbOK}, 0);
    return;
  }
  MessageDlg(LoadStr(SPasswordChanged), mtInformation, {mbOK}, 0);
  user->Password = newPassword;
  Q_EMIT q->passwordChanged();
}

void TGardixPrivate::UsersAdm() {
  OpenedUsersTable();
  TUsersAdministration window;
  // Told once, when the window closes, however it closes.
  const quint64 storedBefore = table_->StoredCount();
  const auto tellHost = [&] {
    if (table_->StoredCount() != storedBefore) Q_EMIT q->usersChanged();
  };
  window.SetAccountRecorder([this] { return MakeTrail(); },
                            [this] { return currentUser_ ? currentUser_->UserName : QString(); },
                            trailFailed_ || lockout_.BookkeepingFailed());
  try {
    window.Call(onShowAcessLevels_, *table_);
  } catch (...) {
    tellHost();
    throw;
  }
  tellHost();
}

}  // namespace gardix

namespace gardix {

bool TGardix::UseAppDir() const { return d->useAppDir_; }
void TGardix::SetUseAppDir(bool value) {
  if (value == d->useAppDir_) return;
  d->useAppDir_ = value;
  Q_EMIT useAppDirChanged(value);
}
bool TGardix::AutoLogin() const { return d->autoLogin_; }
void TGardix::SetAutoLogin(bool value) {
  if (value == d->autoLogin_) return;
  d->autoLogin_ = value;
  Q_EMIT autoLoginChanged(value);
}
QString TGardix::DatabaseName() const { return d->databaseName_; }
void TGardix::SetDatabaseName(const QString& value) { d->SetDatabaseName(value); }
QString TGardix::TableDir() const { return d->tableDir_; }
void TGardix::SetTableDir(const QString& value) { d->SetTableDir(value); }
QString TGardix::GetTablePassword() const { return d->GetTablePassword(); }
void TGardix::SetTablePassword(const QString& value) { d->SetTablePassword(value); }
QString TGardix::TableName() const { return d->tableName_; }
void TGardix::SetTableName(const QString& value) { d->SetTableName(value); }
TNotifyEvent TGardix::OnShowAcessLevels() const { return d->onShowAcessLevels_; }
void TGardix::SetOnShowAcessLevels(TNotifyEvent handler) {
  d->onShowAcessLevels_ = std::move(handler);
  Q_EMIT onShowAcessLevelsChanged();
}

TUser* TGardix::CurrentUser() { return d->CurrentUser(); }
TLoginRefusal TGardix::LastLoginRefusal() const { return d->lastRefusal_; }
TLoginHistory TGardix::PreviousLogin() const { return d->previousLogin_; }
bool TGardix::Login() { return d->Login(); }
void TGardix::ChangeUserPassword() { d->ChangeUserPassword(); }
void TGardix::UsersAdm() { d->UsersAdm(); }

}  // namespace gardix
