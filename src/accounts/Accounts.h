#pragma once
// The account rules over the users table: a user's password is hashed, checked
// and kept at the current cost here and nowhere else, for the component and the
// setup program alike.
#include <QString>

#include "accounts/Policy.h"
#include "accounts/UsersRecord.h"

namespace gardix::accounts {

// The stored form of `plain`. Throws std::runtime_error when it cannot be made
// (out of memory). Setup hashes before its table exists, so this stands alone.
QString HashOf(const QString& plain);
// The stored form of a password a person typed, under the table's rules.
QString HashOf(const QString& typed, const PasswordPolicy& rules);

class Accounts {
 public:
  explicit Accounts(platform::db::TTable& table) : table_(table), record_(table) {}

  UsersRecord& Record() { return record_; }

  // Whether `typed` is the user's password: compared in the rules' form, or as typed
  // for a hash stored before the table's rules normalised. A mark this build does not
  // know lets no password match; a disabled mark does not stop the match (the caller
  // tells a disabled account apart after the check).
  bool PasswordMatches(const UserRecord& user, const QString& typed, const PasswordPolicy& rules = {}) const;

  // Stores the hash of `typed` (in the rules' form) in the record that is current
  // (found by the caller, or being edited or inserted) and posts; the field's marks
  // stay. On any failure (hashing, a read-only or busy table, a record another
  // program changed) the pending edit or insert is cancelled, so the table is left
  // browsing with the record as stored, and the exception reaches the caller.
  void SetPassword(const QString& typed, const PasswordPolicy& rules = {});

  // After `typed` matched the current record: a hash made with an older cost, or of
  // the password before the rules normalised it, is rewritten while the password is
  // at hand. Fails as SetPassword does.
  void RehashIfOutdated(const QString& typed, const PasswordPolicy& rules = {});

  // Inserts `user`, its password already in stored form, and posts; a refused post
  // cancels the insert and reaches the caller.
  void Add(const UserRecord& user);

 private:
  platform::db::TTable& table_;
  UsersRecord record_;
};

}  // namespace gardix::accounts
