#pragma once
// What an account is besides its record's fields: marks in front of the stored hash
// that every build's password check fails on (a disabled account), and the state
// newer builds keep beside the users (docs/formats.md, "12. Account marks and state").
#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "accounts/Trail.h"
#include "platform/db/store/RecordWrite.h"

namespace gardix::platform::db {
class TTable;
}

namespace gardix::accounts {

// The stored password field: "!mark[,mark…]!" then the hash (which may be empty), or
// the hash alone. An older build hands the whole field to its hash check, which
// fails on anything but a PHC string.
struct PasswordField {
  QStringList marks;
  QString hash;

  bool Disabled() const;
  // No mark that this build does not know: a newer build's mark keeps the account shut.
  bool OnlyKnownMarks() const;
};

PasswordField ParsePasswordField(const QString& stored);
QString StoredForm(const PasswordField& field);
// `stored` with the disabled mark added or taken away; the hash is kept.
QString WithDisabled(const QString& stored, bool disabled);

struct AccountState {
  bool mustChange = false;  // the password was set by someone else
  QDate validUntil;         // the last day a login is accepted; null: no end
  friend bool operator==(const AccountState&, const AccountState&) = default;
};

// Past its last day by `today` (the workstation's calendar).
bool Expired(const AccountState& state, const QDate& today);

// The state of `userName`; the defaults when the table keeps none for him.
AccountState ReadAccountState(platform::db::TTable& table, const QString& userName);
// Every user's state that differs from the defaults.
std::map<QString, AccountState> StoredAccountStates(platform::db::TTable& table);
// Stores `state` in a write of its own, making the state table when it is missing.
void WriteAccountState(platform::db::TTable& table, const QString& userName, const AccountState& state);
void WriteAccountStateInside(platform::db::store::Beside& beside, const QString& userName, const AccountState& state);

// Sets the last day of `userName` (null: none) with its trail row, in one write; false
// when it was already so.
bool SetValidUntilRecorded(platform::db::TTable& table, const Trail& trail, const QString& userName,
                           const QString& actor, const QDate& day);

// For the users table's write hook: a user renamed takes his state along, a user
// deleted leaves none behind, and a password set by `actor` for someone else is marked
// to be changed when the policy says so (set by the user himself, the mark goes).
void FollowRecordWrite(platform::db::store::Beside& beside, const platform::db::store::RecordWrite& write,
                       const QString& actor);

}  // namespace gardix::accounts
