// The users record and the order-keeping search by user name.
#include "accounts/UsersRecord.h"

#include <gtest/gtest.h>

#include <optional>

#include "accounts/AccountsTestSupport.h"
#include "platform/db/Table.h"

namespace gardix::test {
namespace {

using accounts::UserRecord;
using accounts::UsersRecord;

using UsersRecordTest = UsersTableTest;

// Writes a user through UsersRecord and reads it back, then searches by name while the table
// stands in various orders. UsersRecord works on the test's own table object: the caller does
// Insert and Post, and Write fills the fields in between. FindByName moves that table to the
// record that Read and UserName then take their values from.
TEST_F(UsersRecordTest, WrittenRecordReadsBackWithTheNumberTheTableGave) {
  table_.Open();
  UsersRecord gateway(table_);
  UserRecord written;
  written.userName = QStringLiteral("carol");
  written.realName = QStringLiteral("Carol Ann");
  written.passwordHash = QStringLiteral("$argon2id$stored-form");
  written.access = 7;
  table_.Insert();
  gateway.Write(written);
  table_.Post();

  ASSERT_TRUE(gateway.FindByName(written.userName));
  const UserRecord read = gateway.Read();
  EXPECT_EQ(read.userName, written.userName);
  EXPECT_EQ(read.realName, written.realName);
  EXPECT_EQ(read.passwordHash, written.passwordHash);
  EXPECT_EQ(read.access, written.access);
  // The written record leaves userId alone, so a positive number here was given by the table.
  EXPECT_GT(read.userId, 0);
  EXPECT_EQ(gateway.UserName(), written.userName);
}

// Found, not found, or failing (a closed table): the caller's order stays.
TEST_F(UsersRecordTest, SearchByNameKeepsTheTablesOrderOnEveryExit) {
  struct Case {
    const char* order;
    bool open;
    const char* name;
    std::optional<bool> found;  // none: the search throws
  };
  // The third case already stands in the order a search by name needs, so restoring must not
  // depend on having changed it.
  const Case cases[] = {{"Real Name", true, "bob", true},
                        {"Access;User Name", true, "nobody", false},
                        {"User Name", true, "alice", true},
                        {"Real Name", false, "bob", std::nullopt}};
  UsersRecord gateway(table_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + c.name);
    // Closed first, so that no case inherits an open table from the one before, and the last one
    // really searches a closed table.
    table_.Close();
    table_.SetIndexFieldNames(QString::fromLatin1(c.order));
    if (c.open) table_.Open();
    if (c.found) {
      EXPECT_EQ(gateway.FindByName(QString::fromLatin1(c.name)), *c.found);
      if (*c.found) {
        EXPECT_EQ(gateway.UserName(), QString::fromLatin1(c.name));
      }
    } else {
      EXPECT_THROW(gateway.FindByName(QString::fromLatin1(c.name)), platform::db::EDatabaseError);
    }
    // Also reached after the exception, where the order must have been put back too.
    EXPECT_EQ(table_.IndexFieldNames(), QString::fromLatin1(c.order));
  }
}

}  // namespace
}  // namespace gardix::test
