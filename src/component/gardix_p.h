#pragma once
// TGardix's state and the steps behind its operations. Not installed: a host sees
// only the pointer, so the package may change what is here without breaking hosts.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

#include "accounts/Lockout.h"
#include "accounts/PasswordCheck.h"
#include "accounts/Trail.h"
#include "accounts/UsersRecord.h"
#include "component/idlewatch.h"
#include "gardix/gardix.h"

namespace gardix {

namespace platform::db {
class TDatabase;
class TTable;
}  // namespace platform::db

class TGardixPrivate {
 public:
  // Makes the owned table and database connection (Qt children of `component`).
  explicit TGardixPrivate(TGardix* component);
  // Closes the table, disconnects and forgets the table password; never throws.
  ~TGardixPrivate();
  TGardixPrivate(const TGardixPrivate&) = delete;
  TGardixPrivate& operator=(const TGardixPrivate&) = delete;

  static TGardixPrivate& Of(TGardix& component) { return *component.d; }

  void SetDatabaseName(const QString& value);
  void SetTableDir(const QString& value);
  QString GetTablePassword() const;
  void SetTablePassword(const QString& value);
  void SetTableName(const QString& value);

  // What OpenTable, CloseTable and DoAutoLogin do, in every build.
  void OpenUsersTable();
  void CloseUsersTable();
  void AutoLoginOrTerminate();
  // The table, opened now when it is closed; EGardixError says why it cannot be.
  platform::db::TTable& OpenedUsersTable();

  TUser* CurrentUser();
  bool Login();
  void Logout();
  // Asks the current user's password until it is given or he chooses another user.
  void LockSession();
  bool ConfirmIdentity();
  bool LoggedIn() const { return currentUser_ && !currentUser_->UserName.isEmpty(); }
  // The password of the current user, checked as a login checks it (failures count).
  bool CurrentPasswordAccepted(const QString& typed, const accounts::PasswordPolicy& rules);
  void ChangeUserPassword();
  void UsersAdm();

  // Makes the record of `userName` current, searching by user name whatever order
  // the table has; the table keeps its order.
  bool FindUser(const QString& userName);
  void RehashIfOutdated(const QString& plainPassword, const accounts::PasswordPolicy& rules);
  [[noreturn]] void RaiseOpenError();
  // One attempt of the dialog: the refusal, or None when the password was accepted.
  TLoginRefusal Attempt(const QString& userName, const QString& password, const accounts::PasswordPolicy& rules,
                        accounts::UserRecord& record, bool& mustChange);
  // The change a user whose password someone else set makes before his login counts:
  // his new password once stored, or none when he gave up or it could not be stored.
  std::optional<QString> ForcedChange(const QString& userName, const QString& password,
                                      const accounts::PasswordPolicy& rules, const accounts::UserRecord& record);
  accounts::PasswordPolicy PasswordRules();
  // What the entries of the login, the lock and the confirmation take.
  accounts::PasswordPolicy EntryRules(accounts::PasswordPolicy rules);
  // A directory user's password, checked by a bind; his real name and level may come
  // from the directory. None when the directory accepted it.
  std::optional<TLoginRefusal> DirectoryRefusal(const QString& userName, const QString& password,
                                                accounts::UserRecord& record);
  accounts::PasswordOwner OwnerOf(const QString& userName, const QString& realName) const;
  void Refuse(TLoginRefusal why, const QString& userName, qint64 untilMs);
  void ReadPreviousLogin(const QString& userName);
  accounts::Trail MakeTrail() const { return accounts::Trail(tablePassword_, clock_); }
  // A login's own row (nobody acted on the user but the user). Best effort: a row that
  // cannot be written never changes what the login decided.
  void NoteLogin(accounts::Event event, const QString& subject);
  void MakeTrailNote(accounts::Event event, const QString& subject, const QString& detail);

  bool IsDesigning() const { return q->IsDesigning(); }
  QString Name() const { return q->Name(); }

  TGardix* const q;
  std::unique_ptr<TUser> currentUser_;
  QString databaseName_;
  QString tableDir_;
  QString path_;  // what the database's "PATH=" holds: TableDir, under the executable's directory with UseAppDir
  QString tableName_;
  QByteArray tablePassword_;  // scrambled; the plain text is never kept
  // Owned components (Qt children of the component): they take its designing state
  // and go with it. The destructor closes them; QObject then deletes them in
  // creation order, the table before its database.
  platform::db::TTable* table_;
  platform::db::TDatabase* database_;
  // Failed logins of this table, counted beside it; on its own only when the table
  // cannot be written.
  accounts::Lockout lockout_;
  accounts::Clock clock_ = accounts::SystemClockMs;
  TLoginRefusal lastRefusal_ = TLoginRefusal::None;
  TLoginHistory previousLogin_;
  bool trailQuiet_ = false;   // a rehash at login writes no row
  QString actingAs_;          // who writes while no user is current yet (a change at login)
  bool trailFailed_ = false;  // a row could not be written (said once, by the administration window)
  TIdleWatch idleWatch_{[this] { return clock_(); }, [this] { LockSession(); }};
  int idleLockMinutes_ = 0;
  bool locked_ = false;
  bool useAppDir_ = false;
  bool autoLogin_ = false;
  TNotifyEvent onShowAcessLevels_;
};

}  // namespace gardix
