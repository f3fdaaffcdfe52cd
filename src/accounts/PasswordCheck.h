#pragma once
// Whether a password a person chooses meets the table's rules, and the one form in
// which every path (login, change, New User, the data page, setup) hashes and
// compares it.
#include <QString>

#include "accounts/Policy.h"

namespace gardix::accounts {

// The form `typed` is hashed and compared in: NFKC under rules that normalise, else
// exactly as typed.
QString ComparedForm(const PasswordPolicy& rules, const QString& typed);

// The length the rules count: code points of the compared form when they normalise,
// else UTF-16 units as typed.
int CountedLength(const PasswordPolicy& rules, const QString& typed);

enum class PasswordProblem {
  None,
  TooShort,            // below minLength
  TooLong,             // above maxLength as typed
  TooLongNormalized,   // within maxLength as typed, above it once normalised
  HoldsUserName,
  HoldsRealName,
  HoldsTableName,
  DictionaryWord,      // the dictionary's verdict: a word, a reversed word, too simple a pattern
  DictionaryMissing,   // the dictionary check is on but its dictionary cannot be read
};

// Who the password is for, so that it does not hold the person's own names.
struct PasswordOwner {
  QString userName;
  QString realName;
  QString tableName;
};

// The first problem of `typed` as a new password under `rules`, or None.
PasswordProblem CheckNewPassword(const PasswordPolicy& rules, const QString& typed, const PasswordOwner& owner);

}  // namespace gardix::accounts
