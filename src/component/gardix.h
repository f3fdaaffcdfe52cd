#pragma once
// TGardix binds a host form to one users table: it owns the connection and the
// table object, hands the table password to the session, and keeps the current user.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "common/UsersTable.h"
#include "platform/core/Component.h"
#include "platform/core/Events.h"
#include "platform/core/Exception.h"
#include "gardix_export.h"

namespace gardix::platform::db {
class TDatabase;
class TTable;
}  // namespace gardix::platform::db

namespace gardix {

// Raised at run time when the users table cannot be opened.
class GARDIX_EXPORT EGardixError : public platform::core::Exception {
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
  std::int32_t AccessLevel = users::kLevelNoAccess;
  QString Password;
};

// Stores the hash of `plainPassword` in the users record that is current in
// `table` (found by the caller, or being inserted): starts an edit unless the
// record is already being edited or inserted, sets "Password" and posts. On any
// failure (hashing, a read-only or busy table, a record another program changed)
// the pending edit or insert is cancelled, so the table is left browsing with the
// record as stored, and the exception reaches the caller.
void WritePasswordHash(platform::db::TTable& table, const QString& plainPassword);

// The directory last given to any TGardix's TableDir (or picked by a designer
// tool); a component whose own TableDir differs takes it when its TableName is set.
GARDIX_EXPORT QString LastTableDir();
GARDIX_EXPORT void SetLastTableDir(const QString& directory);

// The login and access-level component. A host owns one (as a Qt child of its main
// window), names its users table by TablePassword, TableDir and TableName (in this
// order: setting TableName opens the table), or reads it from a stored form, and
// then calls Login.
class GARDIX_EXPORT TGardix : public platform::core::TComponent {
  Q_OBJECT
  // Stored forms assign these through their setters in this order.
  Q_PROPERTY(bool UseAppDir READ UseAppDir WRITE SetUseAppDir)
  Q_PROPERTY(bool AutoLogin READ AutoLogin WRITE SetAutoLogin)
  Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
  Q_PROPERTY(QString TableDir READ TableDir WRITE SetTableDir)
  // Never written to a stored form: a form names where the host keeps it.
  Q_PROPERTY(QString TablePassword READ GetTablePassword WRITE SetTablePassword STORED false)
  Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
  Q_PROPERTY(gardix::platform::core::TNotifyEvent OnShowAcessLevels READ OnShowAcessLevels WRITE
                 SetOnShowAcessLevels)

 public:
  explicit TGardix(QObject* owner = nullptr);
  ~TGardix() override;

  // Called by the form reader after the stored properties: logs in when AutoLogin is set.
  void Loaded() override;

  // TableDir is relative to the program's own directory.
  bool UseAppDir() const { return useAppDir_; }
  void SetUseAppDir(bool value) { useAppDir_ = value; }
  // Loaded() logs in at once, and a failed login ends the application.
  bool AutoLogin() const { return autoLogin_; }
  void SetAutoLogin(bool value) { autoLogin_ = value; }
  // The name of the component's connection to the table's directory.
  QString DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const QString& value);
  // The users table's directory; changing it reopens a named table.
  QString TableDir() const { return tableDir_; }
  void SetTableDir(const QString& value);
  QString GetTablePassword() const;
  // The table password, the table's encryption key; kept only scrambled.
  void SetTablePassword(const QString& value);
  // The users table's file name ("USERS" and "USERS.DB" are one table). Setting it
  // opens the table; EGardixError says why when that fails.
  QString TableName() const { return tableName_; }
  void SetTableName(const QString& value);
  // Called by the users administration window's access levels button: the host
  // shows what each level opens.
  platform::core::TNotifyEvent OnShowAcessLevels() const { return onShowAcessLevels_; }
  void SetOnShowAcessLevels(platform::core::TNotifyEvent handler) {
    onShowAcessLevels_ = std::move(handler);
  }

#if GARDIX_TABLE_OPERATIONS  // gardix4 only; gardix3 keeps them inside the package
  void OpenTable();
  void CloseTable();
  // Login, and end the application when it fails.
  void DoAutoLogin();
#endif

  // Up to three prompts; true when a user name and password were accepted. A table
  // that cannot be opened or read (busy, a lost server) raises EGardixError saying why.
  bool Login();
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

  // The objects the users administration works on.
  platform::db::TTable& UsersTable() { return *table_; }
  platform::db::TDatabase& UsersDatabase() { return *database_; }

 private:
  friend class TGardixInternal;

  // What OpenTable, CloseTable and DoAutoLogin do; in every build, never exported.
  GARDIX_NO_EXPORT void OpenUsersTable();
  GARDIX_NO_EXPORT void CloseUsersTable();
  GARDIX_NO_EXPORT void AutoLoginOrTerminate();
  // Makes the record of `userName` current, searching by user name whatever order
  // the table has; the table keeps its order.
  bool FindUser(const QString& userName);
  void RehashIfOutdated(const QString& plainPassword);
  [[noreturn]] void RaiseOpenError();

  std::unique_ptr<TUser> currentUser_;
  QString databaseName_;
  QString tableDir_;
  QString tableName_;
  QByteArray tablePassword_;  // scrambled; the plain text is never kept
  // Owned components (Qt children): they take this one's designing state and go
  // with it. The destructor closes them; QObject then deletes them in creation
  // order, the table before its database.
  platform::db::TTable* table_;
  platform::db::TDatabase* database_;
  bool useAppDir_ = false;
  bool autoLogin_ = false;
  platform::core::TNotifyEvent onShowAcessLevels_;
};

}  // namespace gardix
