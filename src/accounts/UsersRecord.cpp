#include "accounts/UsersRecord.h"

#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix::accounts {

using platform::core::ToQString;
using platform::db::TField;
using platform::db::TTable;

namespace {

TField& FieldOf(TTable& table, std::string_view name) { return table.FieldByName(ToQString(name)); }

// Puts `order` back; on a path that is already failing a second failure must not
// replace the first.
void RestoreOrder(TTable& table, const QString& order) noexcept {
  try {
    table.SetIndexFieldNames(order);
  } catch (...) {
  }
}

}  // namespace

UserRecord UsersRecord::Read() const {
  UserRecord r;
  r.userName = FieldOf(table_, users::kFieldUserName).AsString();
  r.realName = FieldOf(table_, users::kFieldRealName).AsString();
  r.passwordHash = FieldOf(table_, users::kFieldPassword).AsString();
  r.userId = FieldOf(table_, users::kFieldUserId).AsInteger();
  r.access = FieldOf(table_, users::kFieldAccess).AsInteger();
  return r;
}

void UsersRecord::Write(const UserRecord& record) {
  FieldOf(table_, users::kFieldUserName).SetAsString(record.userName);
  FieldOf(table_, users::kFieldRealName).SetAsString(record.realName);
  SetPasswordHash(record.passwordHash);
  SetAccess(record.access);
}

QString UsersRecord::UserName() const { return FieldOf(table_, users::kFieldUserName).AsString(); }

std::optional<std::int32_t> UsersRecord::Access() const {
  const TField& access = FieldOf(table_, users::kFieldAccess);
  if (access.IsNull()) return std::nullopt;
  return access.AsInteger();
}

void UsersRecord::SetAccess(std::int32_t level) { FieldOf(table_, users::kFieldAccess).SetAsInteger(level); }

void UsersRecord::SetPasswordHash(const QString& passwordHash) {
  FieldOf(table_, users::kFieldPassword).SetAsString(passwordHash);
}

bool UsersRecord::FindByName(const QString& userName) {
  // Nobody's name: none is stored so, and the stores disagree on where such a name
  // ends (the server's stops at a NUL, so "alice<NUL>x" would find alice).
  if (platform::core::HasControlCharacter(userName)) return false;
  const QString byName = ToQString(users::kOrderUserName);
  const QString callers = table_.IndexFieldNames();
  if (callers == byName) return table_.FindKey({userName});
  table_.SetIndexFieldNames(byName);
  bool found = false;
  try {
    found = table_.FindKey({userName});
  } catch (...) {
    RestoreOrder(table_, callers);
    throw;
  }
  table_.SetIndexFieldNames(callers);
  return found;
}

}  // namespace gardix::accounts
