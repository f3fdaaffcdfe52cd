#pragma once
// The default database session: table passwords and the registered databases.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace gardix::platform::db {

class TDatabase;

class TSession {
 public:
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // Passwords are raw bytes (a scrambled table password may hold any byte).
  // Opening an encrypted table tries each known non-empty password. Each
  // AddPassword is undone by one RemovePassword, so two holders of one password
  // do not take it from each other.
  void AddPassword(const QByteArray& password);
  void RemovePassword(const QByteArray& password);
  void RemoveAllPasswords();
  const QList<QByteArray>& Passwords() const { return passwords_; }

  // Aliases are named directories; none is predefined.
  bool IsAlias(const QString& name) const;
  void AddStandardAlias(const QString& name, const QString& path);
  void DeleteAlias(const QString& name);
  QString AliasPath(const QString& name) const;

  // Every TDatabase in creation order (it registers itself), temporary ones included;
  // FindDatabase looks among the named ones.
  int DatabaseCount() const { return static_cast<int>(databases_.size()); }
  TDatabase* Databases(int index) const { return databases_.at(index); }
  TDatabase* FindDatabase(const QString& name) const;

  void RegisterDatabase(TDatabase* db);
  void UnregisterDatabase(TDatabase* db);

  // The connected database a table's DatabaseName names: a registered database
  // (connected now if it was not), else a temporary one the session makes for an
  // alias or a directory path. CloseDatabase frees a temporary one no table uses.
  TDatabase* OpenDatabase(const QString& name);
  void CloseDatabase(TDatabase* db);

 private:
  QList<QByteArray> passwords_;
  QList<QPair<QString, QString>> aliases_;
  QList<TDatabase*> databases_;
  std::vector<std::unique_ptr<TDatabase>> temporaries_;
};

TSession& Session();

}  // namespace gardix::platform::db
