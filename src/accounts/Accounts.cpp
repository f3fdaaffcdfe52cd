/*
 * Hashes and checks passwords and writes them to the current record of the users table. The marks
 * in front of a stored hash are split off before a check and put back when a new hash is stored.
 * Writes go through edit or insert and then Post, with Cancel on an exception.
 */
#include "accounts/Accounts.h"

#include "accounts/AccountState.h"
#include "accounts/PasswordCheck.h"
#include "common/PasswordHash.h"
#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::core::ToQString;
using platform::core::ToUtf8;

QString HashOf(const QString& plain) { return ToQString(HashPassword(ToUtf8(plain))); }

QString HashOf(const QString& typed, const PasswordPolicy& rules) { return HashOf(ComparedForm(rules, typed)); }

namespace {

bool Verifies(const QString& hash, const QString& plain) { return VerifyPassword(ToUtf8(hash), ToUtf8(plain)); }

}  // namespace

bool Accounts::PasswordMatches(const UserRecord& user, const QString& typed, const PasswordPolicy& rules) const {
  const PasswordField field = ParsePasswordField(user.passwordHash);
  // An unknown mark or an empty hash refuses every password, before any hash work.
  if (!field.OnlyKnownMarks() || field.hash.isEmpty()) return false;
  const QString compared = ComparedForm(rules, typed);
  // The second try accepts a hash made from the text exactly as typed, when ComparedForm changes
  // that text.
  return Verifies(field.hash, compared) || (compared != typed && Verifies(field.hash, typed));
}

void Accounts::SetPassword(const QString& typed, const PasswordPolicy& rules) {
  try {
    const QString hash = HashOf(typed, rules);
    table_.Edit();  // keeps an edit or insert already under way
    // Only the hash is replaced, so a disabled account stays disabled after a new password.
    PasswordField field = ParsePasswordField(record_.Read().passwordHash);
    field.hash = hash;
    record_.SetPasswordHash(StoredForm(field));
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

void Accounts::RehashIfOutdated(const QString& typed, const PasswordPolicy& rules) {
  const QString hash = ParsePasswordField(record_.Read().passwordHash).hash;
  const QString compared = ComparedForm(rules, typed);
  // Call it only after `typed` has matched, since it becomes the stored password. The second test
  // catches a match that held only for the text as typed.
  if (NeedsRehash(ToUtf8(hash)) || (compared != typed && !Verifies(hash, compared))) SetPassword(typed, rules);
}

void Accounts::Add(const UserRecord& user) {
  // Stands outside the try, so Cancel runs only once the insert has begun.
  table_.Insert();
  try {
    record_.Write(user);
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

}  // namespace gardix::accounts
