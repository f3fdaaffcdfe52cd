#pragma once
// The account rules over the users table: a user's password is hashed, checked
// and kept at the current cost here and nowhere else, for the component and the
// setup program alike.
#include <QString>

#include "accounts/UsersRecord.h"

namespace gardix::accounts {

// The stored form of `plain`. Throws std::runtime_error when it cannot be made
// (out of memory). Setup hashes before its table exists, so this stands alone.
QString HashOf(const QString& plain);

class Accounts {
 public:
  explicit Accounts(platform::db::TTable& table) : table_(table), record_(table) {}

  UsersRecord& Record() { return record_; }

  bool PasswordMatches(const UserRecord& user, const QString& plain) const;

  // Stores the hash of `plain` in the record that is current (found by the caller,
  // or being edited or inserted) and posts. On any failure (hashing, a read-only or
  // busy table, a record another program changed) the pending edit or insert is
  // cancelled, so the table is left browsing with the record as stored, and the
  // exception reaches the caller.
  void SetPassword(const QString& plain);

  // After `plain` matched the current record: a hash made with an older cost is
  // rewritten while the plain password is at hand. Fails as SetPassword does.
  void RehashIfOutdated(const QString& plain);

  // Inserts `user`, its password already in stored form, and posts; a refused post
  // cancels the insert and reaches the caller.
  void Add(const UserRecord& user);

 private:
  platform::db::TTable& table_;
  UsersRecord record_;
};

}  // namespace gardix::accounts
