/*
 * Splits the marks off a stored password field and joins them on again, and keeps one state row
 * per user (must change, last day) in the accounts table beside the users. A missing row or table
 * reads as the defaults, and writing the defaults deletes the row instead of storing it. Functions
 * that take a Beside work inside the caller's write, while those that take a TTable open a read or
 * write of their own. FollowRecordWrite compares a record before and after its write and drops,
 * moves or refreshes the state row to match.
 */
#include "accounts/AccountState.h"

#include "accounts/AccountTables.h"
#include "accounts/Policy.h"
#include "common/UsersTable.h"
#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::core::ToQString;
using platform::db::store::Beside;
using platform::db::store::RecordWrite;

namespace {

const QString kDisabled = QStringLiteral("disabled");
const QString kDirectory = QStringLiteral("directory");
constexpr QChar kMarkEdge = QLatin1Char('!');
constexpr QChar kMarkSeparator = QLatin1Char(',');

// A null day becomes an empty text, which QDate::fromString reads back as an invalid day, that is,
// no end.
QString DayText(const QDate& day) { return day.isValid() ? day.toString(Qt::ISODate) : QString(); }

// The statement names the accounts table, so callers check Has(kAccounts) first.
void DeleteState(Beside& beside, const QString& userName) {
  tables::Run(beside, QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(beside.Name(tables::kAccounts)), {userName});
}

// Empty when the table or the row is missing, which FollowRecordWrite must tell apart from a
// stored state; other callers turn it into the defaults.
std::optional<AccountState> StateInside(Beside& beside, const QString& userName) {
  if (!beside.Has(tables::kAccounts)) return std::nullopt;
  auto& st = beside.Link().Prepared(
      QStringLiteral("SELECT must_change, valid_until FROM %1 WHERE name = ?").arg(beside.Name(tables::kAccounts)));
  st.Bind({userName});
  std::optional<AccountState> found;
  if (st.Step()) found = AccountState{st.Value(0).toLongLong() != 0, QDate::fromString(st.Value(1).toString(), Qt::ISODate)};
  st.Reset();
  return found;
}

}  // namespace

bool PasswordField::Disabled() const { return marks.contains(kDisabled); }

// True for a field without marks.
bool PasswordField::OnlyKnownMarks() const {
  for (const QString& m : marks) {
    if (m != kDisabled && m != kDirectory) return false;
  }
  return true;
}

PasswordField ParsePasswordField(const QString& stored) {
  if (!stored.startsWith(kMarkEdge)) return {{}, stored};
  // The search starts at 1 so as not to find the opening mark itself. For "!disabled!abc" end is
  // 9: mid(1, 8) gives "disabled" and mid(10) gives "abc".
  const qsizetype end = stored.indexOf(kMarkEdge, 1);
  // An opening mark without its end: nothing a hash check accepts, so an unknown mark.
  if (end < 0) return {{stored}, QString()};
  return {stored.mid(1, end - 1).split(kMarkSeparator, Qt::SkipEmptyParts), stored.mid(end + 1)};
}

QString StoredForm(const PasswordField& field) {
  // Without marks the hash stands alone, so taking away the last mark brings back the plain form.
  if (field.marks.isEmpty()) return field.hash;
  return kMarkEdge + field.marks.join(kMarkSeparator) + kMarkEdge + field.hash;
}

QString WithDisabled(const QString& stored, bool disabled) {
  PasswordField field = ParsePasswordField(stored);
  // Removing before adding keeps a single disabled mark however often this runs. Other marks stay:
  // "!directory!h" becomes "!disabled,directory!h".
  field.marks.removeAll(kDisabled);
  if (disabled) field.marks.prepend(kDisabled);
  return StoredForm(field);
}

// The last day itself still counts: valid until the 10th, the account is expired from the 11th on.
// Without a valid day it never expires.
bool Expired(const AccountState& state, const QDate& today) { return state.validUntil.isValid() && today > state.validUntil; }

AccountState ReadAccountState(platform::db::TTable& table, const QString& userName) {
  AccountState state;
  table.ReadBeside([&](Beside& beside) { state = StateInside(beside, userName).value_or(AccountState{}); });
  return state;
}

std::map<QString, AccountState> StoredAccountStates(platform::db::TTable& table) {
  std::map<QString, AccountState> states;
  table.ReadBeside([&](Beside& beside) {
    // No table means no states, so the map stays empty.
    if (!beside.Has(tables::kAccounts)) return;
    auto& st = beside.Link().Prepared(
        QStringLiteral("SELECT name, must_change, valid_until FROM %1").arg(beside.Name(tables::kAccounts)));
    st.Bind({});
    while (st.Step()) {
      states[st.Value(0).toString()] =
          AccountState{st.Value(1).toLongLong() != 0, QDate::fromString(st.Value(2).toString(), Qt::ISODate)};
    }
    st.Reset();
  });
  return states;
}

void WriteAccountStateInside(Beside& beside, const QString& userName, const AccountState& state) {
  // Defaults are never stored: an existing row goes, and a missing table is not made just to hold
  // nothing.
  if (state == AccountState{}) {
    if (beside.Has(tables::kAccounts)) DeleteState(beside, userName);
    return;
  }
  tables::CreateAccounts(beside);
  // Name is the primary key, so a second write for the same user replaces both values in his row.
  tables::Run(beside,
              QStringLiteral("INSERT INTO %1 (name, must_change, valid_until) VALUES (?, ?, ?) "
                             "ON CONFLICT (name) DO UPDATE SET must_change = excluded.must_change, "
                             "valid_until = excluded.valid_until")
                  .arg(beside.Name(tables::kAccounts)),
              {userName, state.mustChange ? 1 : 0, DayText(state.validUntil)});
}

void WriteAccountState(platform::db::TTable& table, const QString& userName, const AccountState& state) {
  table.WriteBeside([&](Beside& beside) { WriteAccountStateInside(beside, userName, state); });
}

bool SetValidUntilRecorded(platform::db::TTable& table, const Trail& trail, const QString& userName,
                           const QString& actor, const QDate& day) {
  bool changed = false;
  table.WriteBeside([&](Beside& beside) {
    AccountState state = StateInside(beside, userName).value_or(AccountState{});
    // Nothing is written and no trail row added when the day stays the same, which includes null
    // to null.
    if (state.validUntil == day) return;
    state.validUntil = day;
    // The state was read in this same write, so must_change is carried over unchanged.
    WriteAccountStateInside(beside, userName, state);
    if (beside.Has(tables::kTrail))
      Trail(trail).AppendInside(beside, Event::AccountChanged, userName, actor, QStringLiteral("valid_until=") + DayText(day));
    changed = true;
  });
  return changed;
}

// `state` gathers what to store under the new name; if it is still empty at the end, the state
// table is left alone.
void FollowRecordWrite(Beside& beside, const RecordWrite& w, const QString& actor) {
  const QString name = ToQString(users::kFieldUserName), password = ToQString(users::kFieldPassword);
  const QString before = w.Before(name);
  const QString after = w.After(name);
  if (w.kind == RecordWrite::Kind::Delete) {
    if (beside.Has(tables::kAccounts)) DeleteState(beside, before);
    return;
  }
  std::optional<AccountState> state;
  // A new user starts afresh, whatever an older build left under his name.
  if (w.kind == RecordWrite::Kind::Insert && beside.Has(tables::kAccounts)) state = AccountState{};
  // A rename lifts the row off the old name here, and the last line stores it under the new one.
  if (w.kind == RecordWrite::Kind::Update && before != after && beside.Has(tables::kAccounts)) {
    state = StateInside(beside, before);
    DeleteState(beside, before);
  }
  // Only the hashes are compared, so adding or removing a mark, as in disabling an account, does
  // not count as setting a password.
  const bool passwordSet = w.kind == RecordWrite::Kind::Insert ||
                           ParsePasswordField(w.Before(password)).hash != ParsePasswordField(w.After(password)).hash;
  if (passwordSet) {
    // An update without a rename has loaded nothing yet; reading the row now keeps its valid_until
    // when mustChange is rewritten.
    if (!state) state = StateInside(beside, after);
    const std::optional<Policy> policy = ReadPolicyInside(beside);
    // The directory owns a directory user's password: nobody here makes him change it.
    const bool inDirectory = ParsePasswordField(w.After(password)).marks.contains(kDirectory);
    // The actor is compared with the name after the write. With no stored policy nobody is made to
    // change.
    const bool mustChange = actor != after && policy && policy->password.mustChange && !inDirectory;
    // With no row and nothing to demand, stop before a state table is made for it.
    if (!state && !mustChange) return;
    if (!state) state = AccountState{};
    // Assigned either way, so a user who sets his own password clears an earlier demand.
    state->mustChange = mustChange;
  }
  if (state) WriteAccountStateInside(beside, after, *state);
}

}  // namespace gardix::accounts
