// Failed logins limited across every program on a table: the rule, and the count kept
// beside the users table.
#include "accounts/Lockout.h"

#include <gtest/gtest.h>

#include "accounts/AccountsTestSupport.h"
#include "accounts/Trail.h"
#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"

namespace gardix::test {
namespace {

using accounts::FailureState;
using accounts::Gate;
using accounts::Judge;
using accounts::LockoutPolicy;

// Checks the lockout rule first as a bare calculation and then as a count kept in a real users
// table. Judge gets invented failure states and a fixed time. The fixture tests go through Check,
// RecordFailure, RecordSuccess and UnlockRecorded and look at what StoredFailures holds
// afterwards. Time stands still unless a test moves now_. A policy has to be written before
// failures count, because on a table without account tables RecordFailure stores nothing.
constexpr qint64 kNow = 1'800'000'000'000;
constexpr qint64 kSecond = 1000;

TEST(LockoutRuleTest, WaitsDoubleFromTheThresholdToTheCapThenLockAllButMaster) {
  const LockoutPolicy policy;  // 5 failures, 30 s doubling, at most 900 s, locked after 100
  struct Case {
    const char* what;
    qint64 failures;
    // Negative puts the last failure after kNow, as a program with a fast clock would have stored
    // it.
    qint64 agoMs;  // of the last failure
    bool master;
    Gate gate;
    // Compared only when the gate is Waiting; the zeros in the other rows are fillers.
    qint64 untilMs;  // from now, when waiting
  };
  // The wait is 30 s times 2 to the power (failures - 5): the 6th gives 60 s, the 9th 480 s, and
  // the 10th would give 960 s, so the cap of 900 s applies. At 5000 failures the power no longer
  // fits an integer, so the cap must hold without computing it.
  const Case cases[] = {
      {"no failure", 0, 0, false, Gate::Open, 0},
      {"below the threshold", 4, 0, false, Gate::Open, 0},
      {"the 5th failure: 30 s", 5, 0, false, Gate::Waiting, 30 * kSecond},
      {"the 5th, 10 s ago", 5, 10 * kSecond, false, Gate::Waiting, 20 * kSecond},
      {"the 5th, 30 s ago: checked again", 5, 30 * kSecond, false, Gate::Open, 0},
      {"the 6th: 60 s", 6, 0, false, Gate::Waiting, 60 * kSecond},
      {"the 9th: 480 s", 9, 0, false, Gate::Waiting, 480 * kSecond},
      {"the 10th: capped at 900 s", 10, 0, false, Gate::Waiting, 900 * kSecond},
      {"the 99th: still capped", 99, 0, false, Gate::Waiting, 900 * kSecond},
      {"the 100th: locked", 100, 0, false, Gate::Locked, 0},
      {"locked a day later too", 150, 86400 * kSecond, false, Gate::Locked, 0},
      {"master is only delayed", 100, 0, true, Gate::Waiting, 900 * kSecond},
      {"master, far past any doubling", 5000, 0, true, Gate::Waiting, 900 * kSecond},
      {"master after the longest wait", 5000, 900 * kSecond, true, Gate::Open, 0},
      {"another clock a day ahead: no longer than the wait", 6, -86400 * kSecond, false, Gate::Waiting,
       60 * kSecond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const accounts::Verdict v = Judge(policy, FailureState{c.failures, kNow - c.agoMs}, kNow, c.master);
    EXPECT_EQ(v.gate, c.gate);
    if (c.gate == Gate::Waiting) {
      EXPECT_EQ(v.untilMs - kNow, c.untilMs);
    }
  }
  // Switched off, the policy opens the gate even at 1000 failures, ten times the count that locks.
  LockoutPolicy off;
  off.on = false;
  EXPECT_EQ(Judge(off, FailureState{1000, kNow}, kNow, false).gate, Gate::Open);
}

class LockoutTest : public UsersTableTest {
 protected:
  void SetUp() override {
    UsersTableTest::SetUp();
    table_.Open();
  }
  // The clock reads now_ through this at each call, so a Lockout made earlier follows later
  // changes of now_, and it must not outlive the fixture.
  accounts::Lockout Counting() {
    return accounts::Lockout([this] { return now_; });
  }
  qint64 now_ = kNow;
};

TEST_F(LockoutTest, ATableWithoutAccountTablesCountsNothing) {
  accounts::Lockout lockout = Counting();
  // Ten rounds are twice the default threshold: a count kept anywhere, even in the Lockout object,
  // would close the gate in the sixth round.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(lockout.Check(table_, QStringLiteral("alice"), false).gate, Gate::Open);
    EXPECT_TRUE(lockout.RecordFailure(table_, QStringLiteral("alice")));
  }
  // Neither checking nor recording may create the account tables as a side effect.
  EXPECT_FALSE(accounts::HasAccountTables(table_));
  EXPECT_TRUE(accounts::StoredFailures(table_).empty());
  accounts::Trail trail{QByteArray()};
  EXPECT_FALSE(accounts::UnlockRecorded(table_, trail, QStringLiteral("alice"), QString()));
}

TEST_F(LockoutTest, FailuresAreCountedForEveryProgramAndASuccessOrUnlockStartsAgain) {
  accounts::WritePolicy(table_, accounts::Policy{});
  accounts::Lockout here = Counting();
  accounts::Lockout there = Counting();  // another program on the same table
  const QString alice = QStringLiteral("alice");
  // One object records three failures and the other two, so neither reaches 5 alone; the Waiting
  // below can only come from the shared count.
  for (int i = 0; i < 5; ++i) {
    accounts::Lockout& program = i % 2 ? there : here;
    ASSERT_EQ(program.Check(table_, alice, false).gate, Gate::Open) << i;
    EXPECT_TRUE(program.RecordFailure(table_, alice));
  }
  EXPECT_EQ(accounts::StoredFailures(table_)[alice], (FailureState{5, kNow}));
  EXPECT_EQ(there.Check(table_, alice, false).gate, Gate::Waiting);
  EXPECT_EQ(here.Check(table_, QStringLiteral("bob"), false).gate, Gate::Open) << "per user name";
  // Exactly the wait after the 5th failure: the gate opens at the end of the wait, not after it.
  now_ += 30 * kSecond;
  ASSERT_EQ(here.Check(table_, alice, false).gate, Gate::Open);
  EXPECT_TRUE(here.RecordSuccess(table_, alice));
  EXPECT_EQ(accounts::StoredFailures(table_).count(alice), 0u);

  // No Check comes between these, so RecordFailure counts also while the gate is closed.
  for (int i = 0; i < 7; ++i) here.RecordFailure(table_, alice);
  EXPECT_EQ(there.Check(table_, alice, false).gate, Gate::Waiting);
  accounts::Trail trail{QByteArray()};
  qint64 had = 0;
  EXPECT_TRUE(accounts::UnlockRecorded(table_, trail, alice, QStringLiteral("admin"), &had));
  EXPECT_EQ(had, 7);
  // now_ has not moved since the seven failures, so the gate is open because of the unlock and not
  // because a wait ran out.
  EXPECT_EQ(there.Check(table_, alice, false).gate, Gate::Open);
}

// The count lives in the table file: it goes with the table when its password changes
// (the file is written anew then).
TEST_F(LockoutTest, TheCountGoesWithTheTableWhenItsPasswordChanges) {
  accounts::Policy policy;
  // Values unlike the defaults, so that a policy lost with the old file cannot pass for the one
  // written here.
  policy.lockout.threshold = 2;
  policy.lockout.lockAfter = 3;
  accounts::WritePolicy(table_, policy);
  accounts::Lockout lockout = Counting();
  ASSERT_EQ(lockout.Check(table_, QStringLiteral("bob"), false).gate, Gate::Open);
  lockout.RecordFailure(table_, QStringLiteral("bob"));
  table_.Close();

  platform::db::TDatabase database;
  database.SetDatabaseName(QStringLiteral("keyed"));
  database.SetParamValue(QStringLiteral("PATH"), dir_.path());
  database.SetConnected(true);
  const QByteArray key("a new key");
  ASSERT_EQ(platform::db::DbiChangeTableKey(database.Handle(), "USERS", {}, key), platform::db::DBIERR_NONE);
  // The session must know the new key before the table is opened again.
  platform::db::Session().AddPassword(key);
  table_.Open();
  EXPECT_EQ(accounts::ReadPolicy(table_), policy);
  EXPECT_EQ(accounts::StoredFailures(table_)[QStringLiteral("bob")].failures, 1);
  platform::db::Session().RemovePassword(key);
}

}  // namespace
}  // namespace gardix::test
