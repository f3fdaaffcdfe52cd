#pragma once
// The default database session: table passwords and the registered databases.
#include <QByteArray>
#include <QList>
#include <QString>

namespace gardix::platform::db {

class TDatabase;

class TSession {
 public:
  // Passwords are raw bytes (a scrambled table password may hold any byte).
  // Opening an encrypted table tries each known non-empty password.
  void AddPassword(const QByteArray& password);
  void RemovePassword(const QByteArray& password);
  void RemoveAllPasswords();
  const QList<QByteArray>& Passwords() const { return passwords_; }

  // Aliases are named directories; none is predefined.
  bool IsAlias(const QString& name) const;
  void AddStandardAlias(const QString& name, const QString& path);
  void DeleteAlias(const QString& name);
  QString AliasPath(const QString& name) const;

  // Registered (named) databases in registration order; TDatabase registers itself.
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TDatabase* Databases(int index) const { return databases_.at(index); }
  TDatabase* FindDatabase(const QString& name) const;

  void RegisterDatabase(TDatabase* db);
  void UnregisterDatabase(TDatabase* db);

 private:
  QList<QByteArray> passwords_;
  QList<QPair<QString, QString>> aliases_;
  QList<TDatabase*> databases_;
};

TSession& Session();

}  // namespace gardix::platform::db
