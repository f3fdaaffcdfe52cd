#include "accounts/Accounts.h"

#include "common/PasswordHash.h"
#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::core::ToQString;
using platform::core::ToUtf8;

QString HashOf(const QString& plain) { return ToQString(HashPassword(ToUtf8(plain))); }

bool Accounts::PasswordMatches(const UserRecord& user, const QString& plain) const {
  return VerifyPassword(ToUtf8(user.passwordHash), ToUtf8(plain));
}

void Accounts::SetPassword(const QString& plain) {
  try {
    const QString hash = HashOf(plain);
    table_.Edit();  // keeps an edit or insert already under way
    record_.SetPasswordHash(hash);
    table_.Post();
  } catch (...) {
    table_.Cancel();
    throw;
  }
}

void Accounts::RehashIfOutdated(const QString& plain) {
  if (NeedsRehash(ToUtf8(record_.Read().passwordHash))) SetPassword(plain);
}

void Accounts::Add(const UserRecord& user) {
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
