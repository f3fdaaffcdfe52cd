#pragma once
// One record of the users table and the only code that knows its fields: the
// component, the administration window, the setup program and the demo read and
// write users through it.
#include <QString>
#include <cstdint>

#include "common/UsersTable.h"

namespace gardix {

namespace platform::db {
class TTable;
}

struct TUserRecord {
  QString userName;
  QString realName;
  QString passwordHash;  // the stored form (an Argon2id PHC string), never the plain password
  std::int32_t userId = 0;  // the table numbers records itself; never written
  std::int32_t access = users::kLevelNoAccess;
};

// The current record of an open table.
TUserRecord ReadUserRecord(platform::db::TTable& table);
// Sets every field but the user id in the record being edited or inserted.
void WriteUserRecord(platform::db::TTable& table, const TUserRecord& record);
// Sets only the stored password of the record being edited or inserted.
void WriteUserPasswordHash(platform::db::TTable& table, const QString& passwordHash);
// The name of the record being edited, or of the current record.
QString UserNameOf(platform::db::TTable& table);

// Finds `userName` in the user-name order and makes it current; the table keeps the
// order it had on every exit, also when the search throws. A name holding a control
// character is never found.
bool FindUserByName(platform::db::TTable& table, const QString& userName);

}  // namespace gardix
