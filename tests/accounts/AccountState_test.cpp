// An account's marks in its stored password field and its state beside the users.
#include "accounts/AccountState.h"

#include <gtest/gtest.h>

#include "accounts/Accounts.h"
#include "accounts/AccountsTestSupport.h"
#include "accounts/Policy.h"
#include "common/PasswordHash.h"
#include "platform/db/Table.h"

#include <optional>

namespace gardix::test {
namespace {

using accounts::AccountState;
using accounts::ParsePasswordField;

// It starts with $ and not with !, so it counts as a field without marks. It is only split and
// joined here; no password is checked against it.
const QString kHash = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA");

// Marks are a comma-separated list between two exclamation marks, and whatever follows is the
// hash. "!directory,disabled!" gives two marks and an empty hash.
TEST(PasswordFieldTest, MarksStandInFrontOfTheHashAndComeOffAgain) {
  struct Case {
    QString stored;
    QStringList marks;
    QString hash;
    bool disabled, known;
  };
  // The last two rows show why Disabled() alone is not enough to judge a field: both give false
  // there, and only OnlyKnownMarks() tells that something wasn't understood. With no closing mark
  // the whole text becomes one unknown mark and the hash stays empty, while an unknown but closed
  // mark keeps its hash.
  const Case cases[] = {
      {kHash, {}, kHash, false, true},
      {"!disabled!" + kHash, {"disabled"}, kHash, true, true},
      {"!directory!", {"directory"}, "", false, true},
      {"!directory,disabled!", {"directory", "disabled"}, "", true, true},
      {"!frozen!" + kHash, {"frozen"}, kHash, false, false},  // a newer build's mark
      {"!disabled" + kHash, {"!disabled" + kHash}, "", false, false},  // no end: nothing verifies
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    const accounts::PasswordField f = ParsePasswordField(c.stored);
    EXPECT_EQ(f.marks, c.marks);
    EXPECT_EQ(f.hash, c.hash);
    EXPECT_EQ(f.Disabled(), c.disabled);
    EXPECT_EQ(f.OnlyKnownMarks(), c.known);
  }
  EXPECT_EQ(accounts::WithDisabled(kHash, true), "!disabled!" + kHash);
  EXPECT_EQ(accounts::WithDisabled("!disabled!" + kHash, false), kHash);
  // The new mark goes in front of those already there, and the next line shows that disabling
  // twice adds no second mark.
  EXPECT_EQ(accounts::WithDisabled("!directory!", true), QStringLiteral("!disabled,directory!"));
  EXPECT_EQ(accounts::WithDisabled("!disabled!" + kHash, true), "!disabled!" + kHash);
}

// The stored form of a disabled account is what an older build hands to its hash check
// whole: it must fail there, while this build still tells the right password apart.
TEST(PasswordFieldTest, AnOlderBuildsCheckRefusesADisabledAccount) {
  // A real hash is needed here, so that the first check passes and the mark alone explains why the
  // second one fails.
  const QString hash = accounts::HashOf(QStringLiteral("right one"));
  const QString disabled = accounts::WithDisabled(hash, true);
  EXPECT_TRUE(VerifyPassword(hash.toStdString(), "right one"));
  EXPECT_FALSE(VerifyPassword(disabled.toStdString(), "right one")) << "the previous build's verifier";
  // A field with a mark and no hash must not accept even an empty password.
  EXPECT_FALSE(VerifyPassword("!directory!", ""));
  EXPECT_TRUE(ParsePasswordField(disabled).Disabled());
}

// The fixture names the table but leaves it closed, so each test opens it first.
class AccountStateTest : public UsersTableTest {};

// Reading a user without a row gives the default state, and writing the default state removes the
// row. A missing row and a default state therefore mean the same, and the count goes from one back
// to none.
TEST_F(AccountStateTest, StateIsKeptPerUserAndTheDefaultsLeaveNoRow) {
  table_.Open();
  EXPECT_EQ(accounts::ReadAccountState(table_, "alice"), AccountState{});
  const AccountState set{true, QDate(2027, 3, 31)};
  accounts::WriteAccountState(table_, "alice", set);
  EXPECT_EQ(accounts::ReadAccountState(table_, "alice"), set);
  EXPECT_EQ(accounts::ReadPolicy(table_), std::nullopt) << "a state brings no policy (nor its waits)";
  EXPECT_EQ(accounts::ReadAccountState(table_, "bob"), AccountState{});
  EXPECT_EQ(accounts::StoredAccountStates(table_).size(), 1u);
  accounts::WriteAccountState(table_, "alice", {});
  EXPECT_TRUE(accounts::StoredAccountStates(table_).empty());

  EXPECT_FALSE(accounts::Expired(set, QDate(2027, 3, 31))) << "the last day still logs in";
  EXPECT_TRUE(accounts::Expired(set, QDate(2027, 4, 1)));
  // The default state doesn't expire, even at a date this far off.
  EXPECT_FALSE(accounts::Expired({}, QDate(9999, 1, 1)));
}

// Goes through three stages: no policy stored, a default policy, then one with its own password
// rules. The first two must both read as PasswordPolicy{}, so a table without such rules isn't
// held to the stricter set.
TEST_F(AccountStateTest, ThePasswordRulesAreStoredWithThePolicyAndOlderTablesKeepTheOldOnes) {
  table_.Open();
  EXPECT_EQ(accounts::PasswordRulesOf(accounts::ReadPolicy(table_)), accounts::PasswordPolicy{})
      << "no account tables";
  accounts::WritePolicy(table_, accounts::Policy{});
  EXPECT_EQ(accounts::ReadPolicy(table_)->password, accounts::PasswordPolicy{}) << "no password rows: the old rules";
  accounts::Policy p;
  p.password = accounts::kNewTablePasswords;
  // Set on top of the constant, so the round trip covers a value chosen by the caller. This write
  // also has to replace the policy stored above.
  p.password.minLength = 20;
  accounts::WritePolicy(table_, p);
  EXPECT_EQ(accounts::ReadPolicy(table_), p);
}

// Only the two lengths vary. A minimum of 1 with a maximum of 10 passes, while a maximum of 9 is
// refused; so are a minimum of 0, a minimum of 20 above a maximum of 15, and a maximum one past
// the limit.
TEST(PolicyProblemTest, RulesThatWouldLetNobodyChooseOrTypeAPasswordAreRefused) {
  struct Case {
    int min, max;
    bool refused;
  };
  const Case cases[] = {{15, 64, false}, {1, 10, false}, {0, 64, true}, {20, 15, true},
                        {1, 9, true} /* the initial master password's 10 */, {15, accounts::kLongestPasswordLimit + 1, true}};
  for (const Case& c : cases) {
    accounts::Policy p;
    p.password = accounts::kNewTablePasswords;
    p.password.minLength = c.min;
    p.password.maxLength = c.max;
    // PolicyProblem returns an empty text for acceptable rules, so a text that isn't empty means
    // refused.
    EXPECT_EQ(!accounts::PolicyProblem(p).isEmpty(), c.refused) << c.min << ".." << c.max;
  }
}

}  // namespace
}  // namespace gardix::test
