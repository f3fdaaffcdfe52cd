// The account rules as a user meets them at the login, on both stores: a password
// someone else set is changed first, a disabled or expired account is refused after
// its password, a session signs out, locks when idle and confirms who is there.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>

#include "accounts/AccountState.h"
#include "accounts/Accounts.h"
#include "accounts/Lockout.h"
#include "accounts/Policy.h"
#include "accounts/Trail.h"
#include "component/ComponentTestSupport.h"
#include "support/PgCluster.h"

namespace gardix::test {
namespace {

using accounts::Event;
using platform::db::TTable;

// 2027-01-04 12:00 UTC, moved by the tests.
qint64 clockMs = 1'798'977'600'000;

// The bool parameter picks the store: false keeps the one the base fixture provides, true puts the
// table on a PostgreSQL database. The component reads its time from clockMs, which is added to and
// not set back, so a test may count on differences and on the day it derives from clockMs, not on
// the starting value.
class AccountRulesTest : public UsersTableTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // where_ and tablePassword_ have to be filled in before the base SetUp(), since Gardix() is
    // already in use right after it.
    if (GetParam()) {
      PgCluster* cluster = PgCluster::Get();
      // Skips only when the reason says there is no PostgreSQL. A cluster that is missing for
      // another reason falls through to the assertion and fails, so a broken server does not pass
      // as an absent one.
      if (!cluster && PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
        GTEST_SKIP() << PgCluster::Why().toStdString();
      ASSERT_NE(cluster, nullptr) << PgCluster::Why().toStdString();
      // SetUp() runs once per test, so each server test asks for a database of its own and meets
      // no trail rows or counted failures from another.
      where_ = cluster->UriAs(cluster->NewDatabase(), QLatin1String(PgCluster::kPasswordRole));
      tablePassword_ = QLatin1String(PgCluster::kPassword);
    }
    UsersTableTest::SetUp();
    // The lambda reads the global anew at each call, so adding to clockMs moves the component's
    // time without any waiting.
    TGardixInternal::SetClock(Gardix(), [] { return clockMs; });
    accounts::Policy policy;
    policy.password = accounts::kNewTablePasswords;
    accounts::WritePolicy(Table(), policy);
  }

  // Opens before handing out the reference, so a test can reach the table at a point where the
  // component has it closed.
  TTable& Table() {
    TGardixInternal::OpenTable(Gardix());
    return TGardixInternal::UsersTable(Gardix());
  }
  // The rows about one user. The callers take back() as the newest, so they rely on ReadTrail
  // giving the oldest first.
  std::vector<accounts::TrailRow> Rows(const QString& subject) {
    accounts::TrailQuery q;
    q.subject = subject;
    return accounts::ReadTrail(Table(), q);
  }
  // With no rows it returns a null string, which makes the comparison with an event name fail
  // plainly where back() on an empty vector would be undefined.
  QString LastEvent(const QString& subject) {
    const auto rows = Rows(subject);
    return rows.empty() ? QString() : rows.back().event;
  }
  void SetPasswordOf(const QString& user, const QString& password) {
    ASSERT_TRUE(accounts::UsersRecord(Table()).FindByName(user));
    accounts::Accounts(Table()).SetPassword(password, accounts::kNewTablePasswords);
  }
};

// Names the two runs File and Server, which would otherwise show up as 0 and 1.
INSTANTIATE_TEST_SUITE_P(Stores, AccountRulesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "File"; });

TEST_P(AccountRulesTest, APasswordSomeoneElseSetOpensOnlyTheChangeOfIt) {
  // Sets mustChange and gives no last day, so the pending change is the only thing standing
  // between alice and her login.
  accounts::WriteAccountState(Table(), "alice", {true, QDate()});
  // Cancel: no login, no failure counted, the trail says the change was refused.
  {
    GuiDriver driver;
    // Steps are queued first and played in order while Login() runs its dialogs: the login itself,
    // then the dialog for the change.
    QueueLogin(driver, "alice", "Secret1");
    driver.OnDialog([](QWidget* d) {
      EXPECT_TRUE(ControlText(d, "lblReason").startsWith("Your password was set by someone else"));
      GuiDriver::Click(d, "CancelBtn");
    });
    EXPECT_FALSE(Gardix().Login());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    EXPECT_EQ(Gardix().LastLoginRefusal(), TLoginRefusal::ChangeRefused);
    EXPECT_EQ(Gardix().CurrentUser()->UserName, QString());
    // The password was right, so backing out of the change must not count towards locking alice
    // out.
    EXPECT_TRUE(accounts::StoredFailures(Table()).empty());
    EXPECT_EQ(LastEvent("alice"), accounts::EventName(Event::ChangeRefused));
  }
  // The old password again, then one the rules refuse, then one they take.
  const QString chosen = QStringLiteral("cobalt-river-morning");
  GuiDriver driver;
  QueueLogin(driver, "alice", "Secret1");
  // One dialog: each refusal's box is answered inside the click on OK, and it stays.
  driver.OnDialog([&](QWidget* d) {
    GuiDriver::Retype(d, "SenhaAntiga", "Secret1");
    GuiDriver::Type(d, "Password1", QString(70, QChar(u'x')));
    EXPECT_EQ(ControlText(d, "Password1").size(), 64) << "the edit takes the policy's most";
    // Three tries in one dialog. "Secret1" equals the old password and is also under 15
    // characters, so its box shows that the comparison with the old one comes first. "short one"
    // has 9 characters and fails on length; the chosen one has 20 and is taken.
    for (const QString& typed : {QStringLiteral("Secret1"), QStringLiteral("short one"), chosen}) {
      GuiDriver::Retype(d, "Password1", typed);
      GuiDriver::Retype(d, "Password2", typed);
      GuiDriver::Click(d, "OKBtn");
    }
  });
  // Two refusals and the final "Password changed" make three boxes.
  for (int box = 0; box < 3; ++box) driver.Answer(platform::ui::mrOk);
  EXPECT_TRUE(Gardix().Login());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  EXPECT_EQ(driver.BoxTexts(), QStringList({"The new password must differ from the old one.",
                                            "The password must have at least 15 characters.", "Password changed"}));
  EXPECT_EQ(Gardix().CurrentUser()->UserName, "alice");
  EXPECT_EQ(Gardix().CurrentUser()->Password, chosen);
  EXPECT_FALSE(accounts::ReadAccountState(Table(), "alice").mustChange);
  const auto rows = Rows("alice");
  ASSERT_GE(rows.size(), 2u);
  // The change is recorded before the login is accepted: the session starts only once the new
  // password is stored. The actor is alice, as she made this change herself.
  EXPECT_EQ(rows[rows.size() - 2].event, accounts::EventName(Event::PasswordChanged));
  EXPECT_EQ(rows[rows.size() - 2].actor, "alice");
  EXPECT_EQ(rows.back().event, accounts::EventName(Event::LoginAccepted));
  // A newly made component knows nothing of the session above, so it can only learn from the store
  // that no change is pending.
  EXPECT_TRUE(LogIn(*MakeGardix(Dir(), tablePassword_), "alice", chosen)) << "no second change";
}

TEST_P(AccountRulesTest, ADisabledOrExpiredAccountIsRefusedOnlyToItsOwnPassword) {
  struct Case {
    const char* label;
    bool disabled;
    QDate validUntil;
    const char* password;
    TLoginRefusal refusal;
    QString box;
    Event event;
  };
  // The day comes from the component's own clock, so "yesterday" and "today" hold whenever the
  // test runs.
  const QDate today = QDateTime::fromMSecsSinceEpoch(clockMs).date();
  // A wrong password on a disabled account gets the ordinary "Invalid password", so only someone
  // who knows the password learns of the disabling. Expired and disabled share one text; the
  // refusal code and the trail tell them apart. The last day itself still counts as valid.
  const Case cases[] = {
      {"disabled", true, {}, "Secret1", TLoginRefusal::Disabled, "This account is disabled.", Event::LoginDisabled},
      {"disabled, wrong password", true, {}, "nope", TLoginRefusal::WrongPassword, "Invalid password",
       Event::LoginWrongPassword},
      {"past its last day", false, today.addDays(-1), "Secret1", TLoginRefusal::Expired, "This account is disabled.",
       Event::LoginExpired},
      {"on its last day", false, today, "Secret1", TLoginRefusal::None, "", Event::LoginAccepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TTable& table = Table();
    ASSERT_TRUE(accounts::UsersRecord(table).FindByName("alice"));
    // The disabled mark lives in the password field beside the hash. WithDisabled() sets or clears
    // it on the present value, so "Secret1" still opens the account in the last case.
    const QString stored = accounts::UsersRecord(table).Read().passwordHash;
    table.Edit();
    accounts::UsersRecord(table).SetPasswordHash(accounts::WithDisabled(stored, c.disabled));
    table.Post();
    accounts::WriteAccountState(table, "alice", {false, c.validUntil});
    GuiDriver driver;
    QueueLogin(driver, "alice", c.password);
    // A refused login shows its box and goes back to the login dialog, which has to be cancelled
    // before Login() returns. An accepted one shows neither, so nothing is queued.
    if (c.refusal != TLoginRefusal::None) {
      driver.Answer(platform::ui::mrOk);
      driver.OnDialog([](QWidget* d) { GuiDriver::Click(d, "CancelBtn"); });
    }
    EXPECT_EQ(Gardix().Login(), c.refusal == TLoginRefusal::None);
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    EXPECT_EQ(Gardix().LastLoginRefusal(), c.refusal);
    EXPECT_EQ(driver.BoxTexts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
    EXPECT_EQ(LastEvent("alice"), accounts::EventName(c.event));
    // The second case leaves a failure stored for alice and the third expects none, so the count
    // must be gone after a right password even though that login is refused as expired.
    EXPECT_EQ(accounts::StoredFailures(Table()).count("alice"), c.refusal == TLoginRefusal::WrongPassword ? 1u : 0u)
        << "only a wrong password counts";
    Gardix().Logout();
  }
}

TEST_P(AccountRulesTest, LogoutLeavesNobodyWithAccessAndTellsTheHostOnce) {
  QSignalSpy loggedOut(&Gardix(), &TGardix::loggedOut);
  Gardix().Logout();
  // The signal reports the end of a session, not the call: the count goes 0, 1 and stays 1 over
  // three calls to Logout().
  EXPECT_EQ(loggedOut.count(), 0) << "nobody was logged in";
  ASSERT_TRUE(LogIn(Gardix(), "bob", "Bob2"));
  ASSERT_TRUE(Gardix().AccessLevelOK(3));
  Gardix().Logout();
  EXPECT_EQ(loggedOut.count(), 1);
  EXPECT_EQ(Gardix().CurrentUser()->UserName, QString());
  // Lower numbers are the stronger levels, so 9 asks for less than the 3 bob passed, and it is
  // still refused when nobody is logged in.
  EXPECT_FALSE(Gardix().AccessLevelOK(9));
  EXPECT_EQ(LastEvent("bob"), accounts::EventName(Event::LoggedOut));
  Gardix().Logout();
  EXPECT_EQ(loggedOut.count(), 1);
}

// The blocks build on each other: bob is logged in for the first two, alice takes over in the
// third and bob returns in the fourth. CheckIdle() is called by hand after each move of the clock,
// so the test does not wait for a timer.
TEST_P(AccountRulesTest, AnIdleSessionLocksAndOpensOnlyToItsUsersPassword) {
  Gardix().SetIdleLockMinutes(5);
  ASSERT_TRUE(LogIn(Gardix(), "bob", "Bob2"));
  bool shown = false;
  {  // input keeps it open: four minutes, a key, four more
    GuiDriver driver;
    // These two steps are not meant to run. They are the way out if the lock does appear, so that
    // the test fails on shown and does not hang in an open dialog.
    driver.OnDialog([&](QWidget* d) {
      shown = true;
      GuiDriver::Click(d, "OtherBtn");
    });
    driver.OnDialog([](QWidget* d) { GuiDriver::Click(d, "CancelBtn"); });
    clockMs += 4 * 60'000;
    TGardixInternal::CheckIdle(Gardix());
    // A plain widget the component has no part in: input elsewhere in the application counts as
    // activity too. sendEvent() delivers at once, before the clock moves on.
    QWidget somewhere;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&somewhere, &key);
    // Eight minutes have passed since the login, over the limit of five, but only four since the
    // key.
    clockMs += 4 * 60'000;
    TGardixInternal::CheckIdle(Gardix());
    EXPECT_FALSE(shown);
  }
  {  // five minutes without input: a wrong password counts, the right one opens
    GuiDriver driver;
    driver.OnDialog([](QWidget* d) {
      EXPECT_EQ(ControlText(d, "lblLine"), "bob's session is locked. Type the password to go on.");
      GuiDriver::Type(d, "Senha", "wrong");
      GuiDriver::Click(d, "OKBtn");
    });
    driver.Answer(platform::ui::mrOk);
    driver.OnDialog([](QWidget* d) {
      GuiDriver::Key(d, Qt::Key_Escape);  // no way past the lock but the password or another user
      EXPECT_TRUE(d->isVisible());
      GuiDriver::Type(d, "Senha", "Bob2");
      GuiDriver::Click(d, "OKBtn");
    });
    // The last input was the key in the block above, so 4 + 5 = 9 minutes are idle by now.
    clockMs += 5 * 60'000;
    TGardixInternal::CheckIdle(Gardix());
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    EXPECT_EQ(driver.BoxTexts(), QStringList{"Invalid password"});
    EXPECT_EQ(Gardix().CurrentUser()->UserName, "bob");
    const auto rows = Rows("bob");
    ASSERT_GE(rows.size(), 2u);
    // Unlocking writes no row of its own, so the wrong password stays the last one, directly after
    // the lock.
    EXPECT_EQ(rows[rows.size() - 2].event, accounts::EventName(Event::SessionLocked));
    EXPECT_EQ(rows.back().event, accounts::EventName(Event::LoginWrongPassword));
  }
  {  // "Another user" signs bob out and asks for a login
    GuiDriver driver;
    driver.OnDialog([](QWidget* d) { GuiDriver::Click(d, "OtherBtn"); });
    QueueLogin(driver, "alice", "Secret1");
    // The clock has stood still since bob typed his password, so the idle time is exactly the
    // limit, and reaching it is enough to lock.
    clockMs += 5 * 60'000;
    TGardixInternal::CheckIdle(Gardix());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    EXPECT_EQ(Gardix().CurrentUser()->UserName, "alice");
    EXPECT_EQ(LastEvent("bob"), accounts::EventName(Event::LoggedOut));
  }
  {  // the administration window alice left open closes before the next user logs in
    GuiDriver driver;
    // Starts as true so that the check below fails if the window's step never runs.
    bool stillOpen = true;
    // Runs inside UsersAdm(), with the window open. CheckIdle() plays the two steps queued after
    // this one, the lock and bob's login, before it returns, and only then is the window looked
    // at.
    driver.OnDialog([&](QWidget* window) {
      clockMs += 5 * 60'000;
      TGardixInternal::CheckIdle(Gardix());
      stillOpen = window->isVisible();
    });
    driver.OnDialog([](QWidget* d) { GuiDriver::Click(d, "OtherBtn"); });
    QueueLogin(driver, "bob", "Bob2");
    Gardix().UsersAdm();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(Gardix().CurrentUser()->UserName, "bob");
  }
  Gardix().SetIdleLockMinutes(0);
  shown = false;
  GuiDriver driver;
  driver.OnDialog([&](QWidget* d) {
    shown = true;
    GuiDriver::Click(d, "OtherBtn");
  });
  driver.OnDialog([](QWidget* d) { GuiDriver::Click(d, "CancelBtn"); });
  // An hour, twelve times the earlier limit.
  clockMs += 60 * 60'000;
  TGardixInternal::CheckIdle(Gardix());
  EXPECT_FALSE(shown) << "0 is off";
}

TEST_P(AccountRulesTest, ConfirmIdentityTakesOnlyTheCurrentUsersPassword) {
  // No driver exists yet, so this has to return without showing a dialog.
  EXPECT_FALSE(Gardix().ConfirmIdentity()) << "nobody to confirm";
  ASSERT_TRUE(LogIn(Gardix(), "bob", "Bob2"));
  {
    GuiDriver driver;
    driver.OnDialog([](QWidget* d) {
      // A valid password, but of another account: the check is tied to the current user and does
      // not search the table for a match.
      GuiDriver::Type(d, "Senha", "Secret1");  // alice's
      GuiDriver::Click(d, "OKBtn");
    });
    driver.Answer(platform::ui::mrOk);
    driver.OnDialog([](QWidget* d) {
      GuiDriver::Type(d, "Senha", "Bob2");
      GuiDriver::Click(d, "OKBtn");
    });
    EXPECT_TRUE(Gardix().ConfirmIdentity());
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
  GuiDriver driver;
  // Escape closes this dialog, unlike the lock, because declining to confirm leaves the session as
  // it was.
  driver.OnDialog([](QWidget* d) { GuiDriver::Key(d, Qt::Key_Escape); });
  EXPECT_FALSE(Gardix().ConfirmIdentity());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  EXPECT_EQ(Gardix().CurrentUser()->UserName, "bob") << "a refusal signs nobody out";
}

}  // namespace
}  // namespace gardix::test
