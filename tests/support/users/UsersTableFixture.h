#pragma once
// Users tables for tests, made by the setup routine in a directory of the test's.
#include <QString>
#include <vector>

namespace gardix::test {

struct UserRow {
  QString userName;
  QString realName;
  QString password;  // plain; stored hashed
  int access = 10;
};

// Creates <dir>/<tableName> with CreateUsersTable (table password given in plain
// form, "" for none), writes the master record with `masterPassword` and then `users`.
// Leaves the session's passwords as it found them.
void MakeUsersTable(const QString& dir, const QString& tableName, const QString& tablePassword,
                    const QString& masterPassword, const std::vector<UserRow>& users);

}  // namespace gardix::test
