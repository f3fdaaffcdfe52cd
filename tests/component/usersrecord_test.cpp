// The users record and the order-keeping search by user name.
#include "component/usersrecord.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "platform/db/Table.h"
#include "support/users/UsersTableFixture.h"

namespace gardix::test {
namespace {

// Each test gets a new temporary directory with a two-row USERS table, and a table_ that is named
// but left closed, so the test itself chooses when and in which order to open it. One test sends a
// record through WriteUserRecord and fetches it back with FindUserByName and ReadUserRecord. The
// other runs the search under several index orders and compares IndexFieldNames afterwards.
class UsersRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    MakeUsersTable(dir_.path(), QStringLiteral("USERS"), QString(), QStringLiteral("mpw123"),
                   {{"alice", "Alice Liddell", "Secret1", 5}, {"bob", "Bob Builder", "Bob2", 3}});
    table_.SetDatabaseName(dir_.path());
    table_.SetTableName(QStringLiteral("USERS"));
  }

  // Declared before table_ so that it is destroyed after it: the directory must outlast the table
  // opened in it.
  QTemporaryDir dir_;
  platform::db::TTable table_;
};

TEST_F(UsersRecordTest, WrittenRecordReadsBackWithTheNumberTheTableGave) {
  table_.Open();
  TUserRecord written;
  written.userName = QStringLiteral("carol");
  written.realName = QStringLiteral("Carol Ann");
  written.passwordHash = QStringLiteral("$argon2id$stored-form");
  written.access = 7;
  table_.Insert();
  WriteUserRecord(table_, written);
  table_.Post();

  ASSERT_TRUE(FindUserByName(table_, written.userName));
  const TUserRecord read = ReadUserRecord(table_);
  EXPECT_EQ(read.userName, written.userName);
  EXPECT_EQ(read.realName, written.realName);
  EXPECT_EQ(read.passwordHash, written.passwordHash);
  EXPECT_EQ(read.access, written.access);
  // The test sets no userId, so it can ask only for a positive number and not for a particular
  // one.
  EXPECT_GT(read.userId, 0);
  EXPECT_EQ(UserNameOf(table_), written.userName);
}

// Found, not found, or failing (a closed table): the caller's order stays.
TEST_F(UsersRecordTest, SearchByNameKeepsTheTablesOrderOnEveryExit) {
  struct Case {
    const char* order;
    bool open;
    const char* name;
    std::optional<bool> found;  // none: the search throws
  };
  const Case cases[] = {{"Real Name", true, "bob", true},
                        {"Access;User Name", true, "nobody", false},
                        {"User Name", true, "alice", true},
                        {"Real Name", false, "bob", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " " + c.name);
    // One table serves all the cases, so it is closed before its order changes; the last case then
    // leaves it closed to make the search throw.
    table_.Close();
    table_.SetIndexFieldNames(QString::fromLatin1(c.order));
    if (c.open) table_.Open();
    // Asks whether an answer is expected at all, not whether it is true: "nobody" holds false and
    // still takes this branch.
    if (c.found) {
      EXPECT_EQ(FindUserByName(table_, QString::fromLatin1(c.name)), *c.found);
      if (*c.found) {
        EXPECT_EQ(UserNameOf(table_), QString::fromLatin1(c.name));
      }
    } else {
      EXPECT_THROW(FindUserByName(table_, QString::fromLatin1(c.name)), platform::db::EDatabaseError);
    }
    EXPECT_EQ(table_.IndexFieldNames(), QString::fromLatin1(c.order));
  }
}

}  // namespace
}  // namespace gardix::test
