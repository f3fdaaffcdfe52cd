/*
 * Keeps a host program's users: opens the users table, logs users in and out, locks the session,
 * changes passwords and shows the administration window. TGardix forwards to TGardixPrivate, which
 * holds the one table and connection its methods share. A search positions that table, and the
 * read or write after it works on the record found, so the search must come first. Attempt judges
 * the password for login, unlocking and confirming alike, so all three count failures and write
 * the trail the same way. The current user is filled only after a login has passed its checks.
 */
#include "gardix/gardix.h"

#include "component/gardix_p.h"
#include "component/gardixinternal.h"

#include <QDateTime>
#include <QLocale>
#include <QScopedValueRollback>
#include <algorithm>
#include <exception>

#include "accounts/AccountState.h"
#include "accounts/Accounts.h"
#include "accounts/Directory.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "component/chngpwd.h"
#include "component/lockdlg.h"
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

// The key is empty only for an empty password, so an empty tablePassword_ means that none was
// given; OpenUsersTable relies on this.
QByteArray TableKeyOf(const QString& plain) {
  const QByteArray utf8 = plain.toUtf8();
  return QByteArray::fromStdString(TableKey(std::string_view(utf8.constData(), utf8.size())));
}

QString& LastTableDirValue() {
  static QString value;
  return value;
}

// The initialiser runs as the program loads and registers the factory; the bool exists only to
// give the lambda a place to run.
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
    // The count goes into the default alias: a count of 2 gives dbUsers2. At run time no default
    // is made up.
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
    // Set while RehashIfOutdated stores a new hash of the same password: the user has changed
    // nothing, so both steps below are skipped.
    if (trailQuiet_) return;
    // actingAs_ goes first: during a forced change the login is not finished, so currentUser_ does
    // not yet name the person writing. With neither set the actor is empty.
    const QString actor = !actingAs_.isEmpty() ? actingAs_ : currentUser_ ? currentUser_->UserName : QString();
    accounts::FollowRecordWrite(beside, write, actor);
    MakeTrail().Record(beside, write, actor);
  });
}

void TGardixPrivate::NoteLogin(accounts::Event event, const QString& subject) { MakeTrailNote(event, subject, {}); }

void TGardixPrivate::MakeTrailNote(accounts::Event event, const QString& subject, const QString& detail) {
  try {
    // A note that cannot be written must not stop a login or logout. The failure is only
    // remembered, and UsersAdm hands it to the administration window.
    MakeTrail().Append(*table_, event, subject, QString(), detail);
  } catch (const std::exception&) {
    trailFailed_ = true;
  }
}

TGardix::~TGardix() = default;

TGardixPrivate::~TGardixPrivate() {
  // A failing step skips the rest; nothing may escape a destructor.
  try {
    // The table closes before its connection, and the key leaves the session only after this
    // component's table no longer needs it.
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
  // Covers a component built in code, which may be used without Loaded having run. While designing
  // the result is null, and callers must test for it.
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
  // Remembered for the whole program, so that a component given only a table name can take this
  // directory in SetTableName.
  SetLastTableDir(value);
  // The connection's name may only change while it is closed.
  database_->SetConnected(false);
  if (database_->DatabaseName().isEmpty()) database_->SetDatabaseName(databaseName_);
  database_->Params().clear();
  // The value is appended with no separator of its own, so it depends on ExtractFilePath keeping
  // the trailing one: /opt/app/ and data give /opt/app/data.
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
  // Compared as keys, so setting the same password again leaves the session alone. The old key is
  // removed while tablePassword_ still holds it. An open table is not reopened; the new key serves
  // the next opening.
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
  // tableName_ is already the new one here, because SetTableDir opens the table itself when a name
  // is set. The last directory is taken over only without useAppDir_, as it would otherwise be
  // appended to the program's own path.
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
  // The first try may fail in silence; the second, made only if the table is still closed, reports
  // its failure. Callers about to use the table come through here, so a table password not yet
  // given shows up now rather than when the name was set.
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
    // Rethrowing is how the error's text is read without passing it in. With no exception being
    // handled this line would end the program, so call this method only from a catch block.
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
  // Leaves the table on the record found; the reads and writes that follow a successful call act
  // on that record.
  return accounts::UsersRecord(*table_).FindByName(userName);
}

bool TGardix::AccessLevelOK(std::int32_t level) {
  const TUser* user = CurrentUser();
  // A lower number means more rights. A user at level 3 passes for 5 and is refused for 2; the
  // master at -1 passes for 0 to 9. With no user object the level counts as 10, so 0 to 9 are all
  // refused.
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

accounts::PasswordPolicy TGardixPrivate::PasswordRules() {
  return TableStep([&] { return accounts::PasswordRulesOf(accounts::ReadPolicy(*table_)); });
}

// A directory's passwords follow its own rules, which may allow more than the table's.
accounts::PasswordPolicy TGardixPrivate::EntryRules(accounts::PasswordPolicy rules) {
  // Widens only what the dialogs let the user type. Attempt and ForcedChange still get the table's
  // own rules.
  if (TableStep([&] { return accounts::ReadDirectory(*table_).has_value(); }))
    rules.maxLength = std::max(rules.maxLength, accounts::kLongestPasswordLimit);
  return rules;
}

accounts::PasswordOwner TGardixPrivate::OwnerOf(const QString& userName, const QString& realName) const {
  return {userName, realName, tableName_};
}

bool TGardixPrivate::Login() {
  TUser* user = CurrentUser();
  if (!user) return false;  // no current user while being designed
  OpenedUsersTable();
  const accounts::PasswordPolicy rules = PasswordRules();
  TLogin dialog;
  dialog.SetPasswordRules(EntryRules(rules));
  bool succeeded = false;
  // Three tries at most. A refusal goes round again with the same dialog; a cancel, or a forced
  // change not carried out, ends the login at once.
  for (int attempt = 1; !succeeded && attempt < 4; ++attempt) {
    if (dialog.ShowModal() == mrCancel) break;
    const QString userName = dialog.TypedUserName();
    QString password = dialog.TypedPassword();
    accounts::UserRecord record;
    bool mustChange = false;
    lastRefusal_ = Attempt(userName, password, rules, record, mustChange);
    if (lastRefusal_ != TLoginRefusal::None) continue;
    if (mustChange) {
      const std::optional<QString> chosen = ForcedChange(userName, password, rules, record);
      if (!chosen) return false;
      password = *chosen;
    }
    // Read before LoginAccepted is noted, so that this login cannot be taken for the previous one.
    ReadPreviousLogin(userName);
    NoteLogin(accounts::Event::LoginAccepted, userName);
    TUser accepted;
    accepted.UserName = userName;
    accepted.Password = password;
    accepted.UserId = record.userId;
    accepted.AccessLevel = record.access;
    accepted.RealName = record.realName;
    *user = accepted;
    succeeded = true;
    // After a forced change the hash was written moments ago, and a directory account's password
    // is not checked against one here, so neither needs a new hash.
    if (!mustChange && !accounts::IsDirectoryAccount(record.passwordHash)) RehashIfOutdated(password, rules);
  }
  if (succeeded) Q_EMIT q->loggedIn(*user);
  return succeeded;
}

// The count of failures decides first, so that inside a wait no password is checked
// (and no hash computed). A count that cannot be written never turns into a refusal.
// A disabled or expired account is told only to whoever knows its password.
TLoginRefusal TGardixPrivate::Attempt(const QString& userName, const QString& password,
                                      const accounts::PasswordPolicy& rules, accounts::UserRecord& record,
                                      bool& mustChange) {
  if (!TableStep([&] { return FindUser(userName); })) {
    // The typed name belongs to no user, so the trail gets it masked. No failure is counted, as
    // there is no account to count it against.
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
  if (accounts::IsDirectoryAccount(record.passwordHash)) {
    // A directory account never reaches PasswordMatches. On success DirectoryRefusal may have
    // changed the real name and level in record, which Login then uses.
    if (const std::optional<TLoginRefusal> why = DirectoryRefusal(userName, password, record)) return *why;
  } else if (!userAccounts.PasswordMatches(record, password, rules)) {
    lockout_.RecordFailure(*table_, userName);
    NoteLogin(accounts::Event::LoginWrongPassword, userName);
    Refuse(TLoginRefusal::WrongPassword, userName, 0);
    return TLoginRefusal::WrongPassword;
  }
  // The password was right, so this is recorded even if the account turns out disabled or expired
  // below; those refusals are not failures of the password.
  lockout_.RecordSuccess(*table_, userName);
  const accounts::AccountState state = TableStep([&] { return accounts::ReadAccountState(*table_, userName); });
  const bool disabled = accounts::ParsePasswordField(record.passwordHash).Disabled();
  const QDate today = QDateTime::fromMSecsSinceEpoch(clock_()).date();
  if (disabled || accounts::Expired(state, today)) {
    NoteLogin(disabled ? accounts::Event::LoginDisabled : accounts::Event::LoginExpired, userName);
    const TLoginRefusal why = disabled ? TLoginRefusal::Disabled : TLoginRefusal::Expired;
    Refuse(why, userName, 0);
    return why;
  }
  mustChange = state.mustChange;
  return TLoginRefusal::None;
}

// A refused bind is a wrong password, and counts; a directory that cannot be asked is
// said as such and counts nothing. Never a fallback to another password.
std::optional<TLoginRefusal> TGardixPrivate::DirectoryRefusal(const QString& userName, const QString& password,
                                                              accounts::UserRecord& record) {
  namespace directory = platform::directory;
  const std::optional<accounts::DirectorySetup> setup = TableStep([&] { return accounts::ReadDirectory(*table_); });
  // Does by itself what Refuse does for other refusals, because its message can carry the server
  // and the detail; Refuse stays silent for DirectoryUnavailable. The failure count is left alone.
  const auto unavailable = [&](const QString& message, const QString& detail) {
    MakeTrailNote(accounts::Event::LoginDirectoryFailed, userName, detail);
    lastRefusal_ = TLoginRefusal::DirectoryUnavailable;
    MessageDlg(message, mtWarning, {mbOK}, 0);
    Q_EMIT q->loginFailed(userName);
    return TLoginRefusal::DirectoryUnavailable;
  };
  if (!setup) return unavailable(LoadStr(SDirectoryNotSet), QStringLiteral("no directory set"));
  const directory::BindOutcome outcome = directory::Authenticate(setup->settings, userName, password);
  const QString uri = setup->settings.uri;
  switch (outcome.result) {
    case directory::BindResult::Accepted: break;
    case directory::BindResult::Refused:
    case directory::BindResult::EmptyPassword:
      lockout_.RecordFailure(*table_, userName);
      MakeTrailNote(accounts::Event::LoginWrongPassword, userName, QStringLiteral("directory: ") + outcome.detail);
      Refuse(TLoginRefusal::WrongPassword, userName, 0);
      return TLoginRefusal::WrongPassword;
    case directory::BindResult::Unreachable:
      return unavailable(FmtStr(LoadStr(SDirectoryUnreachable), {uri, outcome.detail}),
                         QStringLiteral("unreachable: ") + outcome.detail);
    case directory::BindResult::Untrusted:
    case directory::BindResult::Unprotected:
      return unavailable(FmtStr(LoadStr(SDirectoryUntrusted), {uri, outcome.detail}),
                         QStringLiteral("untrusted: ") + outcome.detail);
    case directory::BindResult::Failed:
      return unavailable(FmtStr(LoadStr(SDirectoryFailed), {uri, outcome.detail}),
                         QStringLiteral("failed: ") + outcome.detail);
  }
  // These changes stay in memory: Login copies them to the current user, and nothing here writes
  // them to the table. A real name stored in the table wins over the directory's.
  if (record.realName.isEmpty()) record.realName = outcome.realName;
  record.access = accounts::LevelFromGroups(outcome.groups, setup->levels, record.access);
  return std::nullopt;
}

std::optional<QString> TGardixPrivate::ForcedChange(const QString& userName, const QString& password,
                                                    const accounts::PasswordPolicy& rules,
                                                    const accounts::UserRecord& record) {
  QString chosen;
  {
    TMudaPwd dialog;
    dialog.SetCurrentPassword(password);
    dialog.SetRules(rules, OwnerOf(userName, record.realName));
    dialog.SetReason(LoadStr(SMustChangePassword));
    if (dialog.ShowModal() == mrOk) chosen = dialog.TypedNewPassword();
  }
  if (chosen.isEmpty()) {
    lastRefusal_ = TLoginRefusal::ChangeRefused;
    NoteLogin(accounts::Event::ChangeRefused, userName);
    return std::nullopt;
  }
  actingAs_ = userName;  // his own change: it takes the mark away
  bool stored = false;
  try {
    stored = FindUser(userName);  // gone if another program deleted him meanwhile
    if (stored) accounts::Accounts(*table_).SetPassword(chosen, rules);
  } catch (const std::exception&) {
    stored = false;
  }
  // Reached on failure too, since the catch above swallows the error; a name left here would sign
  // later changes with the wrong user.
  actingAs_.clear();
  if (!stored) {
    lastRefusal_ = TLoginRefusal::ChangeRefused;
    MessageDlg(LoadStr(SPasswordNotChanged), mtInformation, {mbOK}, 0);
    return std::nullopt;
  }
  MessageDlg(LoadStr(SPasswordChanged), mtInformation, {mbOK}, 0);
  return chosen;
}

void TGardixPrivate::Logout() {
  if (!LoggedIn()) return;
  // Copied first, because the next step wipes it and the trail still needs it.
  const QString name = currentUser_->UserName;
  *currentUser_ = TUser();
  previousLogin_ = TLoginHistory();
  NoteLogin(accounts::Event::LoggedOut, name);
  Q_EMIT q->loggedOut();
}

// A table that cannot be read refuses, saying why; nothing escapes to the event loop
// that ran the idle check.
bool TGardixPrivate::CurrentPasswordAccepted(const QString& typed, const accounts::PasswordPolicy& rules) {
  try {
    // Going through Attempt makes a wrong password count as it does at login. The record and
    // mustChange are dropped: the current user keeps the level he logged in with, and a due change
    // waits for the next login.
    accounts::UserRecord record;
    bool mustChange = false;
    lastRefusal_ = Attempt(currentUser_->UserName, typed, rules, record, mustChange);
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
    return false;
  }
  return lastRefusal_ == TLoginRefusal::None;
}

void TGardixPrivate::LockSession() {
  if (locked_ || !LoggedIn() || IsDesigning()) return;
  // Keeps the idle check from opening a second lock over the first. It stays set through the login
  // below and is restored on every way out.
  const QScopedValueRollback<bool> locked(locked_, true);
  NoteLogin(accounts::Event::SessionLocked, currentUser_->UserName);
  accounts::PasswordPolicy rules;
  try {
    rules = PasswordRules();
  } catch (const std::exception&) {
  }
  TLockDlg dialog(TLockDlg::Purpose::Unlock, currentUser_->UserName);
  try {
    dialog.SetPasswordRules(EntryRules(rules));
  } catch (const std::exception&) {
    dialog.SetPasswordRules(rules);
  }
  // No limit of tries here. Only the right password or the choice of another user leaves the loop;
  // closing the dialog just shows it again.
  for (;;) {
    const int answer = dialog.ShowModal();
    if (answer == TLockDlg::kAnotherUser) break;
    if (answer == mrOk && CurrentPasswordAccepted(dialog.TypedPassword(), rules)) return;
    dialog.ClearPassword();
  }
  // What the user left open must not serve the next one.
  if (UsersAdministration) UsersAdministration->CloseForAnotherUser();
  Logout();
  try {
    Login();
  } catch (const std::exception& e) {
    MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
  }
}

bool TGardixPrivate::ConfirmIdentity() {
  if (!LoggedIn()) return false;
  const accounts::PasswordPolicy rules = PasswordRules();
  TLockDlg dialog(TLockDlg::Purpose::Confirm, currentUser_->UserName);
  dialog.SetPasswordRules(EntryRules(rules));
  // Three tries, each wrong one counted by Attempt. Unlike in LockSession, a cancel ends it with
  // false, and rules that cannot be read reach the host as an error.
  for (int attempt = 1; attempt < 4; ++attempt) {
    if (dialog.ShowModal() != mrOk) return false;
    if (CurrentPasswordAccepted(dialog.TypedPassword(), rules)) return true;
    dialog.ClearPassword();
  }
  return false;
}

void TGardixPrivate::ReadPreviousLogin(const QString& userName) {
  // Emptied first, so a failed read leaves no history rather than another user's. A time of 0
  // leaves At unset, as no earlier login is known.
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
  // untilMs is read only for Waiting. Disabled and Expired share one message, but the host can
  // tell them apart through LastLoginRefusal. The last three cases show no message and send no
  // signal.
  switch (why) {
    case TLoginRefusal::UnknownUser: MessageDlg(LoadStr(SInvalidUserName), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::WrongPassword: MessageDlg(LoadStr(SInvalidPassword), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::Locked: MessageDlg(LoadStr(SAccountLocked), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::Disabled:
    case TLoginRefusal::Expired: MessageDlg(LoadStr(SAccountDisabled), mtWarning, {mbOK}, 0); break;
    case TLoginRefusal::Waiting: {
      const QDateTime until = QDateTime::fromMSecsSinceEpoch(untilMs).toLocalTime();
      MessageDlg(FmtStr(LoadStr(SLoginWaiting), {QLocale().toString(until, QLocale::ShortFormat)}), mtWarning, {mbOK}, 0);
      break;
    }
    case TLoginRefusal::None:
    case TLoginRefusal::ChangeRefused:
    case TLoginRefusal::DirectoryUnavailable: return;
  }
  Q_EMIT q->loginFailed(userName);
}

// Best effort: the login has succeeded whatever happens here.
void TGardixPrivate::RehashIfOutdated(const QString& plainPassword, const accounts::PasswordPolicy& rules) {
  trailQuiet_ = true;
  try {
    accounts::Accounts(*table_).RehashIfOutdated(plainPassword, rules);
  } catch (const std::exception&) {
  }
  trailQuiet_ = false;
}

void TGardixPrivate::ChangeUserPassword() {
  TUser* user = CurrentUser();
  if (!user) return;  // no current user while being designed
  OpenedUsersTable();
  // A directory's password cannot be changed here, so the user is told before any dialog. A user
  // no longer in the table gives false and ends quietly at the second search.
  const bool inDirectory = TableStep([&] {
    return FindUser(user->UserName) && accounts::IsDirectoryAccount(accounts::UsersRecord(*table_).Read().passwordHash);
  });
  if (inDirectory) return (void)MessageDlg(LoadStr(SDirectoryPasswordElsewhere), mtInformation, {mbOK}, 0);
  const accounts::PasswordPolicy rules = PasswordRules();
  QString newPassword;
  {
    TMudaPwd dialog;
    dialog.SetCurrentPassword(user->Password);
    dialog.SetRules(rules, OwnerOf(user->UserName, user->RealName));
    if (dialog.ShowModal() == mrOk) newPassword = dialog.TypedNewPassword();
  }
  if (newPassword.isEmpty()) return;

  // Searched again, because the dialog may have been open for long: the record may be gone or the
  // table may stand elsewhere.
  const bool found = TableStep([&] {
    table_->First();
    return FindUser(user->UserName);
  });
  if (!found) return;
  try {
    accounts::Accounts(*table_).SetPassword(newPassword, rules);
  } catch (const platform::db::EDatabaseError&) {
    // Another program changed the record, or the table is read-only or busy.
    MessageDlg(LoadStr(SPasswordNotChanged), mtInformation, {mbOK}, 0);
    return;
  }
  MessageDlg(LoadStr(SPasswordChanged), mtInformation, {mbOK}, 0);
  // Only after the table has taken it: the next change compares the old entry with this copy.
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
  // The window gets functions, not values, so it asks for the trail and the user's name at the
  // time it needs them. The last argument tells it whether earlier trail or lockout bookkeeping
  // failed.
  window.SetAccountRecorder([this] { return MakeTrail(); },
                            [this] { return currentUser_ ? currentUser_->UserName : QString(); },
                            trailFailed_ || lockout_.BookkeepingFailed());
  try {
    window.Call(onShowAcessLevels_, *table_);
  } catch (...) {
    // An error still reaches the host, but after usersChanged, since records may have been stored
    // before it occurred.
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
  // The flag is read when a directory or table name is set. Changing it does not move a table
  // already opened, so set it before TableDir.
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
void TGardix::Logout() { d->Logout(); }
void TGardix::LockSession() { d->LockSession(); }
bool TGardix::ConfirmIdentity() { return d->ConfirmIdentity(); }
int TGardix::IdleLockMinutes() const { return d->idleLockMinutes_; }
void TGardix::SetIdleLockMinutes(int minutes) {
  // Negative values mean 0: -5 on a component already at 0 changes nothing and sends no signal.
  minutes = std::max(minutes, 0);
  if (minutes == d->idleLockMinutes_) return;
  d->idleLockMinutes_ = minutes;
  // Watched only at run time: a component being designed locks nobody.
  if (!IsDesigning()) d->idleWatch_.SetMinutes(minutes);
  Q_EMIT idleLockMinutesChanged(minutes);
}
void TGardix::ChangeUserPassword() { d->ChangeUserPassword(); }
void TGardix::UsersAdm() { d->UsersAdm(); }

}  // namespace gardix
