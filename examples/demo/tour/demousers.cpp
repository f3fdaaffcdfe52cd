/*
 * Opens a users table with its password and adds those of kDemoUsers it lacks, hashing their
 * passwords under the table's own rules. The password reaches the engine through the session, so
 * it is lent before the table is opened and withdrawn on return or exception alike.
 */
#include "demousers.h"

#include "accounts/Accounts.h"
#include "common/TableKey.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

namespace demo {

namespace {

namespace db = gardix::platform::db;

// Lends the table password to the session for the lifetime of the object.
class SessionPassword {
 public:
  explicit SessionPassword(const QString& plain)
      : key_(QByteArray::fromStdString(gardix::TableKey(plain.toUtf8().toStdString()))) {
    db::Session().AddPassword(key_);
  }
  ~SessionPassword() { db::Session().RemovePassword(key_); }
  SessionPassword(const SessionPassword&) = delete;
  SessionPassword& operator=(const SessionPassword&) = delete;

 private:
  // Kept so that the destructor withdraws exactly the key that was added.
  QByteArray key_;
};

}  // namespace

int AddDemoUsers(const QString& directory, const QString& tableName, const QString& tablePassword) {
  // Declared before the table, so it is destroyed after it.
  const SessionPassword password(tablePassword);
  db::TTable table;
  table.SetDatabaseName(directory);
  table.SetTableName(tableName);
  table.Open();
  gardix::accounts::Accounts users(table);
  const gardix::accounts::PasswordPolicy rules = gardix::accounts::PasswordRulesOf(gardix::accounts::ReadPolicy(table));
  int added = 0;
  for (const DemoUser& u : kDemoUsers) {
    // An existing user keeps password and level; with one of three present, the result is 2.
    if (users.Record().FindByName(QString::fromUtf8(u.userName))) continue;
    gardix::accounts::UserRecord record;
    record.userName = QString::fromUtf8(u.userName);
    record.realName = QString::fromUtf8(u.realName);
    record.passwordHash = gardix::accounts::HashOf(QString::fromUtf8(u.password), rules);
    record.access = u.access;
    users.Add(record);
    ++added;
  }
  table.Close();
  return added;
}

}  // namespace demo
