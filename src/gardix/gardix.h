#pragma once
// TGardix binds a host form to one users table: it owns the connection and the
// table object, hands the table password to the session, and keeps the current user.
#include <QObject>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>

#include "gardix/Component.h"
#include "gardix/Events.h"
#include "gardix/Exception.h"
#include "gardix/gardix_export.h"

namespace gardix {

class TGardixPrivate;

// Raised at run time when the users table cannot be opened; the message says why.
class GARDIX_EXPORT EGardixError : public Exception {
 public:
  using Exception::Exception;
};

// The logged-in user. Password is the plain text, kept to check the old
// password when the user changes it.
class GARDIX_EXPORT TUser {
 public:
  QString UserName;  // empty until a login succeeds
  QString RealName;
  std::int32_t UserId = 0;
  // -1 (master) to 9; 10 (no access) until a login succeeds. A smaller level grants more.
  std::int32_t AccessLevel = 10;
  QString Password;
};

// The directory last given to any TGardix's TableDir (or picked by a designer
// tool); a component whose own TableDir differs takes it when its TableName is set.
GARDIX_EXPORT QString LastTableDir();
GARDIX_EXPORT void SetLastTableDir(const QString& directory);

// The current user's login before the one just accepted, from the table's audit trail.
struct TLoginHistory {
  QDateTime At;         // invalid: none recorded (a first login, or a table without a trail)
  QString Workstation;  // the machine it was made from
  int RefusedSince = 0; // refused attempts for this user name between the two logins
};

// Why the login dialog refused an attempt (TGardix::LastLoginRefusal).
enum class TLoginRefusal {
  None,
  UnknownUser,
  WrongPassword,
  Waiting,  // too many failed logins: the attempt was not checked, try again later
  Locked,   // too many failed logins: an administrator must unlock the user
  Disabled, // the password was right, but an administrator disabled the account
  Expired,  // the password was right, but the account's last day has passed
  ChangeRefused,  // the password was right, but the user gave up choosing his own
  DirectoryUnavailable,  // a directory user: the directory could not be reached or trusted
};

// The login and access-level component. A host owns one (as a Qt child of its main
// window), names its users table by TablePassword, TableDir and TableName (in this
// order: setting TableName opens the table), or reads it from a stored form, and
// then calls Login. Its signals tell the host what the user did in its windows.
class GARDIX_EXPORT TGardix : public TComponent {
  Q_OBJECT
  // Stored forms assign these through their setters in this order.
  Q_PROPERTY(bool UseAppDir READ UseAppDir WRITE SetUseAppDir NOTIFY useAppDirChanged)
  Q_PROPERTY(bool AutoLogin READ AutoLogin WRITE SetAutoLogin NOTIFY autoLoginChanged)
  Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName NOTIFY databaseNameChanged)
  Q_PROPERTY(QString TableDir READ TableDir WRITE SetTableDir NOTIFY tableDirChanged)
  // Never written to a stored form: a form names where the host keeps it.
  Q_PROPERTY(QString TablePassword READ GetTablePassword WRITE SetTablePassword NOTIFY tablePasswordChanged
                 STORED false)
  Q_PROPERTY(QString TableName READ TableName WRITE SetTableName NOTIFY tableNameChanged)
  Q_PROPERTY(gardix::TNotifyEvent OnShowAcessLevels READ OnShowAcessLevels WRITE SetOnShowAcessLevels NOTIFY
                 onShowAcessLevelsChanged)
  Q_PROPERTY(int IdleLockMinutes READ IdleLockMinutes WRITE SetIdleLockMinutes NOTIFY idleLockMinutesChanged)

 public:
  explicit TGardix(QObject* owner = nullptr);
  ~TGardix() override;

  // Called by the form reader after the stored properties: logs in when AutoLogin is set.
  void Loaded() override;

  // TableDir is relative to the program's own directory.
  bool UseAppDir() const;
  void SetUseAppDir(bool value);
  // Loaded() logs in at once, and a failed login ends the application.
  bool AutoLogin() const;
  void SetAutoLogin(bool value);
  // The name of the component's connection to the table's directory.
  QString DatabaseName() const;
  void SetDatabaseName(const QString& value);
  // The users table's directory; changing it reopens a named table.
  QString TableDir() const;
  void SetTableDir(const QString& value);
  QString GetTablePassword() const;
  // The table password, the table's encryption key; kept only scrambled. Empty (or
  // never set) means the table has none: a table made without one opens. A protected
  // table then stays closed without a word until Login, ChangeUserPassword or
  // UsersAdm needs it; they raise EGardixError saying no table password was given.
  void SetTablePassword(const QString& value);
  // The users table's file name ("USERS" and "USERS.DB" are one table). Setting it
  // opens the table; EGardixError says why when that fails.
  QString TableName() const;
  void SetTableName(const QString& value);
  // Called by the users administration window's access levels button: the host
  // shows what each level opens.
  TNotifyEvent OnShowAcessLevels() const;
  void SetOnShowAcessLevels(TNotifyEvent handler);
  // After this many minutes without keyboard or mouse input anywhere in the host, a
  // logged-in user's session locks (LockSession). 0, the default: never.
  int IdleLockMinutes() const;
  void SetIdleLockMinutes(int minutes);

#if GARDIX_TABLE_OPERATIONS  // gardix4 only; gardix3 keeps them inside the package
  void OpenTable();
  void CloseTable();
  // Login, and end the application when it fails.
  void DoAutoLogin();
#endif

  // Up to three prompts; true when a user name and password were accepted. A table
  // that cannot be opened or read (busy, a lost server) raises EGardixError saying why.
  bool Login();
  // Why the last attempt of the login dialog was refused (None after an accepted one);
  // a loginFailed slot reads it to tell a locked user from a wrong password.
  TLoginRefusal LastLoginRefusal() const;
  // After an accepted login: the one before it, for the host to show ("last login …").
  TLoginHistory PreviousLogin() const;
  // The current user becomes the one before any login (no access); loggedOut tells
  // the host. Nothing happens when nobody is logged in.
  void Logout();
  // A modal dialog over the host's windows asks the current user's password until it
  // is given (failures count as failed logins); "Another user" logs out and shows the
  // login dialog. Nothing happens when nobody is logged in.
  void LockSession();
  // Asks the current user's password again (up to three tries, as a login); true when
  // it was given. False when nobody is logged in or the user cancels.
  bool ConfirmIdentity();
  // A smaller level grants more: true when `level` is at or above the current user's.
  bool AccessLevelOK(std::int32_t level);
  // A failed write is reported in a message box; a table that cannot be read raises
  // EGardixError saying why.
  void ChangeUserPassword();
  // Opens the users administration window on the component's table (opened first
  // when closed). It checks no access level: the host decides who may call it.
  void UsersAdm();

  // At run time there is always one (created on first need when the component was
  // built in code and never loaded); null while the component is being designed.
  TUser* CurrentUser();

 Q_SIGNALS:
  // A login accepted `user` (the current user, now filled in).
  void loggedIn(const gardix::TUser& user);
  // The login dialog refused `userName` (unknown, a wrong password, or too many failed
  // logins: see LastLoginRefusal); sent after each refused attempt, before the dialog
  // asks again.
  void loginFailed(const QString& userName);
  // Logout made the current user the one before any login (also "Another user" in
  // the lock dialog).
  void loggedOut();
  // The current user changed their password (ChangeUserPassword stored it).
  void passwordChanged();
  // The users administration window stored a change (a user added, changed or
  // deleted); sent once when the window closes.
  void usersChanged();
  // The property of the same name changed.
  void useAppDirChanged(bool useAppDir);
  // The property of the same name changed.
  void autoLoginChanged(bool autoLogin);
  // The property of the same name changed.
  void databaseNameChanged(const QString& databaseName);
  // The property of the same name changed, also when setting TableName took the last
  // table directory.
  void tableDirChanged(const QString& tableDir);
  // The table password changed; the signal does not carry it.
  void tablePasswordChanged();
  // The property of the same name changed.
  void tableNameChanged(const QString& tableName);
  // The property of the same name changed.
  void onShowAcessLevelsChanged();
  // The property of the same name changed.
  void idleLockMinutesChanged(int minutes);

 private:
  friend class TGardixPrivate;
  const std::unique_ptr<TGardixPrivate> d;
};

}  // namespace gardix
