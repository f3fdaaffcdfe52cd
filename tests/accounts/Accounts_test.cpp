// Setting a user's password: stored, or the record left as it was.
#include "accounts/Accounts.h"

#include <gtest/gtest.h>

#include "accounts/AccountState.h"
#include "accounts/AccountsTestSupport.h"
#include "common/PasswordHash.h"
#include "platform/db/Table.h"

namespace gardix::test {
namespace {

using AccountsTest = UsersTableTest;

// The cases share one table and run in order: the first changes alice's record, and the last
// starts from that changed record.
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
    // Stored reads through a table of its own, so it sees what was posted and not the edit buffer
    // of table_. For carol there is nothing yet.
    const auto before = Stored(name);
    if (c.insert) {
      table_.Insert();
      table_.FieldByName(QStringLiteral("User Name")).SetAsString(name);
    } else {
      // The record is only found, not put into edit mode, so SetPassword has to start the edit and
      // post it itself.
      ASSERT_TRUE(table_.FindKey({name}));
    }
    if (c.succeeds) {
      accounts.SetPassword(QStringLiteral("n3w pw"));
    } else {
      EXPECT_THROW(accounts.SetPassword(QStringLiteral("n3w pw")), platform::db::EDBEngineError);
    }
    // This holds after a failure too: the refused insert must not stay pending, or the table would
    // be left in insert mode.
    EXPECT_EQ(table_.State(), platform::db::TDataSetState::dsBrowse);
    const auto after = Stored(name);
    ASSERT_TRUE(after.has_value());
    if (c.succeeds) {
      EXPECT_TRUE(VerifyPassword(after->passwordHash.toStdString(), "n3w pw"));
    } else {
      ASSERT_TRUE(before.has_value());
      // The stored texts are compared because alice already has "n3w pw" from the first case, so
      // verifying that password would succeed whether or not the record was touched.
      EXPECT_EQ(after->passwordHash, before->passwordHash);
    }
  }
}

// A password is compared in its NFKC form under rules that normalise; one stored
// before they did still logs in as typed and is rewritten in the compared form.
TEST_F(AccountsTest, UnderRulesThatNormaliseEqualFormsMatchAndAnOlderHashIsRewritten) {
  // NFKC turns the single ligature character into "fi" and the full-width letters into plain ones,
  // so both strings have the same compared form but different bytes.
  const QString typed = QStringLiteral("\uFB01sh and chips for \uFF34\uFF37\uFF2F");  // "ﬁsh ... ＴＷＯ"
  const QString plain = QStringLiteral("fish and chips for TWO");
  const accounts::PasswordPolicy rules = accounts::kNewTablePasswords;
  table_.Open();
  accounts::Accounts accounts(table_);
  ASSERT_TRUE(table_.FindKey({QStringLiteral("alice")}));
  table_.Edit();
  // Written straight into the record, because SetPassword under these rules would not store the
  // form as typed.
  accounts.Record().SetPasswordHash(accounts::HashOf(typed));  // as the old rules stored it
  table_.Post();

  // The stored hash is of the typed form, so a match needs that form to be tried as well as the
  // normalised one. The plain spelling has no such second form and fails until the rewrite.
  EXPECT_TRUE(accounts.PasswordMatches(accounts.Record().Read(), typed, rules));
  EXPECT_FALSE(accounts.PasswordMatches(accounts.Record().Read(), plain, rules)) << "not rewritten yet";
  // Works on the table's current record, which is still alice after the Post. It needs the typed
  // password, since a new hash can't be made from the old one.
  accounts.RehashIfOutdated(typed, rules);
  const accounts::UserRecord after = *Stored(QStringLiteral("alice"));
  EXPECT_TRUE(VerifyPassword(after.passwordHash.toStdString(), plain.toStdString()));
  EXPECT_TRUE(accounts.PasswordMatches(after, plain, rules));
  EXPECT_TRUE(accounts.PasswordMatches(after, typed, rules));
  EXPECT_FALSE(accounts.PasswordMatches(after, typed, {})) << "the old rules compare exactly";

  // A disabled account keeps its mark through a new password.
  table_.Edit();
  accounts.Record().SetPasswordHash(accounts::WithDisabled(after.passwordHash, true));
  table_.Post();
  accounts.SetPassword(QStringLiteral("another long passphrase"), rules);
  const QString stored = Stored(QStringLiteral("alice"))->passwordHash;
  EXPECT_TRUE(accounts::ParsePasswordField(stored).Disabled());
  // PasswordMatches looks at the hash behind the mark and is true for a disabled account, so a
  // login has to check Disabled() separately.
  EXPECT_TRUE(accounts.PasswordMatches(*Stored(QStringLiteral("alice")), QStringLiteral("another long passphrase"), rules));
}

}  // namespace
}  // namespace gardix::test
