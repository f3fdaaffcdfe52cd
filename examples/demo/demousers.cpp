/*
 * Adds the demo's users to an existing encrypted users table and returns how many were new. The
 * table password is lent to the session first, because opening the table depends on it, and is
 * taken back on every way out, exceptions included.
 */
#include "demousers.h"

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

namespace demo {

namespace {

using gardix::platform::core::ToQString;

namespace db = gardix::platform::db;
namespace users = gardix::users;

// Lends the table password to the session for the lifetime of the object.
class SessionPassword {
 public:
  // Keeps the derived key, not the plain password, so the destructor removes exactly what was
  // added.
  explicit SessionPassword(const QString& plain)
      : key_(QByteArray::fromStdString(gardix::TableKey(plain.toUtf8().toStdString()))) {
    db::Session().AddPassword(key_);
  }
  ~SessionPassword() { db::Session().RemovePassword(key_); }
  SessionPassword(const SessionPassword&) = delete;
  SessionPassword& operator=(const SessionPassword&) = delete;

 private:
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
  int added = 0;
  for (const DemoUser& u : kDemoUsers) {
    // A user already there is left untouched, password and level included; a second run therefore
    // returns 0.
    if (table.FindKey({QString::fromUtf8(u.userName)})) continue;
    table.Insert();
    table.FieldByName(ToQString(users::kFieldUserName)).SetAsString(QString::fromUtf8(u.userName));
    table.FieldByName(ToQString(users::kFieldRealName)).SetAsString(QString::fromUtf8(u.realName));
    table.FieldByName(ToQString(users::kFieldPassword))
        .SetAsString(QString::fromStdString(gardix::HashPassword(u.password)));
    table.FieldByName(ToQString(users::kFieldAccess)).SetAsInteger(u.access);
    table.Post();
    ++added;
  }
  table.Close();
  return added;
}

}  // namespace demo
