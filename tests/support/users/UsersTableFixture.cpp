/*
 * Builds a users table with the setup routine and fills it through the table layer. MakeUsersTable
 * scrambles the table password into a key, opens a uniquely named database on the directory,
 * creates the table, then opens it by name and appends the master record ahead of the caller's
 * rows. A guard object spans all of this and restores the session's passwords on the way out.
 */
#include "support/users/UsersTableFixture.h"

#include <QUuid>

#include "common/PasswordHash.h"
#include "common/Scrambler.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "setup/maketbl.h"

namespace gardix::test {

namespace {

using gardix::platform::core::ToQString;

namespace db = platform::db;

void AppendUser(db::TTable& table, const UserRow& user) {
  table.Insert();
  table.FieldByName(ToQString(users::kFieldUserName)).SetAsString(user.userName);
  table.FieldByName(ToQString(users::kFieldRealName)).SetAsString(user.realName);
  table.FieldByName(ToQString(users::kFieldPassword))
      .SetAsString(QString::fromStdString(HashPassword(user.password.toStdString())));
  table.FieldByName(ToQString(users::kFieldAccess)).SetAsInteger(user.access);
  table.Post();
}

}  // namespace

void MakeUsersTable(const QString& dir, const QString& tableName, const QString& tablePassword,
                    const QString& masterPassword, const std::vector<UserRow>& users) {
  const std::string scrambled = tablePassword.isEmpty() ? std::string() : Scramble(tablePassword.toStdString());
  const QByteArray key(scrambled.data(), static_cast<qsizetype>(scrambled.size()));
  // CreateUsersTable hands the password to the session; what it added is taken back.
  struct SessionPasswordsKept {
    QByteArray key;
    // A count, not a yes or no, because the key may already be there: with one copy before and two
    // after, exactly one is removed.
    qsizetype before = db::Session().Passwords().count(key);
    // The guard is declared before the database and the table, so it is destroyed after them, also
    // when an exception leaves the function.
    ~SessionPasswordsKept() {
      while (db::Session().Passwords().count(key) > before) db::Session().RemovePassword(key);
    }
  } kept{key};

  db::TDatabase database;
  // The UUID keeps the name from clashing with another fixture's database.
  database.SetDatabaseName(QStringLiteral("gardix-fixture-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
  database.SetParamValue(QStringLiteral("PATH"), dir);
  database.Open();
  CreateUsersTable(database, tableName, key);

  db::TTable table;
  table.SetDatabaseName(database.DatabaseName());
  table.SetTableName(tableName);
  table.Open();
  AppendUser(table, {ToQString(users::kMasterUserName), ToQString(users::kMasterUserName), masterPassword, users::kLevelMaster});
  for (const UserRow& user : users) AppendUser(table, user);
  table.Close();
}

}  // namespace gardix::test
