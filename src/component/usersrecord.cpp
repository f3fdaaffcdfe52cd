#include "component/usersrecord.h"

#include "platform/core/Strings.h"
#include "platform/db/Table.h"

namespace gardix {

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

TUserRecord ReadUserRecord(TTable& table) {
  TUserRecord r;
  r.userName = FieldOf(table, users::kFieldUserName).AsString();
  r.realName = FieldOf(table, users::kFieldRealName).AsString();
  r.passwordHash = FieldOf(table, users::kFieldPassword).AsString();
  r.userId = FieldOf(table, users::kFieldUserId).AsInteger();
  r.access = FieldOf(table, users::kFieldAccess).AsInteger();
  return r;
}

void WriteUserRecord(TTable& table, const TUserRecord& record) {
  FieldOf(table, users::kFieldUserName).SetAsString(record.userName);
  FieldOf(table, users::kFieldRealName).SetAsString(record.realName);
  // Uses the same function as a change of password alone, so the hash is stored in one place only.
  WriteUserPasswordHash(table, record.passwordHash);
  FieldOf(table, users::kFieldAccess).SetAsInteger(record.access);
}

void WriteUserPasswordHash(TTable& table, const QString& passwordHash) {
  FieldOf(table, users::kFieldPassword).SetAsString(passwordHash);
}

QString UserNameOf(TTable& table) { return FieldOf(table, users::kFieldUserName).AsString(); }

bool FindUserByName(TTable& table, const QString& userName) {
  // Nobody's name: none is stored so, and the stores disagree on where such a name
  // ends (the server's stops at a NUL, so "alice<NUL>x" would find alice).
  if (platform::core::HasControlCharacter(userName)) return false;
  const QString byName = ToQString(users::kOrderUserName);
  const QString callers = table.IndexFieldNames();
  if (callers == byName) return table.FindKey({userName});
  table.SetIndexFieldNames(byName);
  bool found = false;
  try {
    found = table.FindKey({userName});
  } catch (...) {
    RestoreOrder(table, callers);
    throw;
  }
  table.SetIndexFieldNames(callers);
  return found;
}

}  // namespace gardix
