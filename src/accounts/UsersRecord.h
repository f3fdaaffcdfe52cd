#pragma once
// One record of the users table and the only code that knows its fields: the
// component, the administration window, the setup program and the demo read and
// write users through it.
#include <QString>
#include <cstdint>
#include <optional>

#include "common/UsersTable.h"

namespace gardix::platform::db {
class TTable;
}

namespace gardix::accounts {

struct UserRecord {
  QString userName;
  QString realName;
  QString passwordHash;  // the stored form (an Argon2id PHC string), never the plain password
  std::int32_t userId = 0;  // the table numbers records itself; never written
  std::int32_t access = users::kLevelNoAccess;
};

// The fields of the record that is current in `table`, or being edited or inserted
// there. The table stays the caller's: its position, order and state are left as
// they are, except by FindByName.
class UsersRecord {
 public:
  explicit UsersRecord(platform::db::TTable& table) : table_(table) {}

  UserRecord Read() const;
  // Sets every field but the user id; the record must be in edit or insert.
  void Write(const UserRecord& record);

  QString UserName() const;
  // None when the field is empty (a record being inserted).
  std::optional<std::int32_t> Access() const;
  void SetAccess(std::int32_t level);
  void SetPasswordHash(const QString& passwordHash);

  // Finds `userName` in the user-name order and makes it current; the table keeps the
  // order it had on every exit, also when the search throws. A name holding a control
  // character is never found.
  bool FindByName(const QString& userName);

 private:
  platform::db::TTable& table_;
};

}  // namespace gardix::accounts
