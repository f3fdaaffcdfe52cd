// Setting a user's password: stored, or the record left as it was.
#include "accounts/Accounts.h"

#include <gtest/gtest.h>

#include "accounts/AccountsTestSupport.h"
#include "common/PasswordHash.h"
#include "platform/db/Table.h"

namespace gardix::test {
namespace {

using AccountsTest = UsersTableTest;

TEST_F(AccountsTest, SettingAPasswordStoresItsHashOrLeavesTheRecordAsStored) {
  struct Case {
    const char* label;
    const char* userName;
    bool insert;
    bool succeeds;
  };
  const Case cases[] = {
      {"a found record", "alice", false, true},
      {"a record being inserted", "carol", true, true},
      {"an insert under a name that exists", "alice", true, false},
  };
  table_.Open();
  accounts::Accounts accounts(table_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString name = QString::fromUtf8(c.userName);
    const auto before = Stored(name);
    if (c.insert) {
      table_.Insert();
      table_.FieldByName(QStringLiteral("User Name")).SetAsString(name);
    } else {
      ASSERT_TRUE(table_.FindKey({name}));
    }
    if (c.succeeds) {
      accounts.SetPassword(QStringLiteral("n3w pw"));
    } else {
      EXPECT_THROW(accounts.SetPassword(QStringLiteral("n3w pw")), platform::db::EDBEngineError);
    }
    EXPECT_EQ(table_.State(), platform::db::TDataSetState::dsBrowse);
    const auto after = Stored(name);
    ASSERT_TRUE(after.has_value());
    if (c.succeeds) {
      EXPECT_TRUE(VerifyPassword(after->passwordHash.toStdString(), "n3w pw"));
    } else {
      ASSERT_TRUE(before.has_value());
      EXPECT_EQ(after->passwordHash, before->passwordHash);
    }
  }
}

}  // namespace
}  // namespace gardix::test
