// The component on a users table of the server store: TableDir is the database's URI
// and the table password is the server role's password.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "accounts/Policy.h"
#include "accounts/Trail.h"
#include "common/PasswordHash.h"
#include "component/gardixinternal.h"
#include "component/ComponentTestSupport.h"
#include "gardix/gardix.h"
#include "platform/db/Errors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "support/PgCluster.h"
#include "support/ScopedSetting.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using namespace gardix::test;

namespace {

class ServerUsersTableTest : public UsersTableTest {
 protected:
  void SetUp() override {
    PgCluster* cluster = PgCluster::Get();
    if (!cluster && PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
      GTEST_SKIP() << PgCluster::Why().toStdString();
    ASSERT_NE(cluster, nullptr) << PgCluster::Why().toStdString();
    trusted_ = cluster->NewDatabase();
    where_ = cluster->UriAs(trusted_, QLatin1String(PgCluster::kPasswordRole));
    tablePassword_ = QLatin1String(PgCluster::kPassword);
    UsersTableTest::SetUp();
  }
  QString trusted_;  // the same database as a role the server trusts
};

TEST_F(ServerUsersTableTest, ALoginAndAPasswordChangeWorkOnTheServerTable) {
  ASSERT_TRUE(LogIn(Gardix(), "alice", "Secret1"));
  EXPECT_EQ(Gardix().CurrentUser()->RealName, "Alice Liddell");

  GuiDriver driver;
  driver.OnDialog([](QWidget* d) {
    GuiDriver::Type(d, "SenhaAntiga", "Secret1");
    GuiDriver::Type(d, "Password1", "NewOne7");
    GuiDriver::Type(d, "Password2", "NewOne7");
    GuiDriver::Click(d, "OKBtn");
  });
  driver.Answer(platform::ui::mrOk);
  Gardix().ChangeUserPassword();
  EXPECT_EQ(driver.BoxTexts(), QStringList{QStringLiteral("Password changed")});
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  const std::string hash = Stored("alice").passwordHash.toStdString();
  EXPECT_TRUE(VerifyPassword(hash, "NewOne7"));
  EXPECT_FALSE(VerifyPassword(hash, "Secret1"));

  // Another workstation's component logs in with the new password.
  auto other = MakeGardix(Dir(), tablePassword_);
  EXPECT_TRUE(LogIn(*other, "alice", "NewOne7"));
}

// The server's text ends at a NUL: "alice<NUL>x" must not find alice there either.
TEST_F(ServerUsersTableTest, ANameHoldingAControlCharacterFindsNobody) {
  ExpectControlCharacterNamesFindNobody(Gardix());
}

TEST_F(ServerUsersTableTest, AWrongTablePasswordIsTheWrongPasswordError) {
  gardix_.reset();  // its password leaves the session with it
  try {
    MakeGardix(Dir(), QStringLiteral("not it"));
    FAIL() << "the table opened with a wrong role password";
  } catch (const EGardixError& e) {
    EXPECT_TRUE(e.Message().contains(platform::db::DbiErrorMessage(platform::db::DBIERR_INVALIDPASSWORD)))
        << e.Message().toStdString();
  }
}

TEST_F(ServerUsersTableTest, WithoutATablePasswordTheServersOwnCredentialsDecide) {
  gardix_.reset();
  auto trusted = MakeGardix(trusted_, QString());
  EXPECT_TRUE(LogIn(*trusted, "alice", "Secret1"));
  trusted.reset();
  try {
    MakeGardix(Dir(), QString());
    FAIL() << "a role that must give its password opened the table without one";
  } catch (const EGardixError& e) {
    EXPECT_TRUE(e.Message().contains(platform::db::DbiErrorMessage(platform::db::DBIERR_INVALIDPASSWORD)))
        << e.Message().toStdString();
  }
}

class ServerBusyUsersTableTest : public ServerUsersTableTest {
 protected:
  const ShortBusyWait wait_;  // set before the component connects: the server takes it per connection
};

// The users table held by another program past the busy wait: Login ends with the
// EGardixError a host catches, saying the table is busy, not with a stray exception.
// A dropped connection is made anew by the next login.
TEST_F(ServerBusyUsersTableTest, ABusyTableIsAnEGardixErrorAndADroppedConnectionIsMadeAnew) {
  PgCluster* cluster = PgCluster::Get();
  PGconn* holder = PQconnectdb(trusted_.toUtf8().constData());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  PQclear(PQexec(holder, "BEGIN; LOCK TABLE \"USERS\" IN ACCESS EXCLUSIVE MODE"));
  try {
    LogIn(Gardix(), "alice", "Secret1");
    ADD_FAILURE() << "a login read a table held by another program";
  } catch (const EGardixError& e) {
    EXPECT_TRUE(e.Message().contains(platform::db::DbiErrorMessage(platform::db::DBIERR_LOCKED)))
        << e.Message().toStdString();
  }
  PQclear(PQexec(holder, "COMMIT"));
  PQfinish(holder);

  cluster->Exec(trusted_, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                         "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
  EXPECT_TRUE(LogIn(Gardix(), "alice", "Secret1"));
}

// The issue a user met: the server gone while the list's order changed left the table
// reading in the new order under the old name, and every later login found nobody.
TEST_F(ServerUsersTableTest, AnOrderChangeRefusedWhileTheServerIsGoneBreaksNoLaterLogin) {
  PgCluster* cluster = PgCluster::Get();
  const QString name = trusted_.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0);
  const QString maintenance = QString(trusted_).replace(QStringLiteral("/%1?").arg(name), QStringLiteral("/postgres?"));
  const auto allow = [&](bool allowed) {
    cluster->Exec(maintenance, QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2").arg(name, allowed ? "true" : "false"));
    if (!allowed)
      cluster->Exec(maintenance,
                    QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'").arg(name));
  };
  GuiDriver driver;
  driver.OnDialog([&](QWidget* w) {
    auto* index = static_cast<platform::ui::TComboBox*>(GuiDriver::Find(w, "cbIndice"));
    allow(false);
    index->setCurrentIndex(1);
    emit index->activated(1);
    EXPECT_EQ(index->ItemIndex(), 0) << "the box shows the order in force";
    allow(true);
    GuiDriver::Click(w, "sbExit");
  });
  driver.Answer(platform::ui::mrOk);
  Gardix().UsersAdm();
  EXPECT_TRUE(driver.AllStepsRun());
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].type, platform::ui::mtError);
  EXPECT_TRUE(LogIn(Gardix(), "alice", "Secret1"));
}

}  // namespace

// One login attempt (a refused one then cancelled), and why it was refused.
TLoginRefusal FailOnce(TGardix& gardix, const QString& userName, const QString& password) {
  GuiDriver driver;
  QueueLogin(driver, userName, password);
  driver.Answer(platform::ui::mrOk);
  driver.OnDialog([](QWidget* dialog) { GuiDriver::Click(dialog, "CancelBtn"); });
  EXPECT_FALSE(gardix.Login());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  return gardix.LastLoginRefusal();
}

// Failed logins count for every workstation on the server's clock; a workstation role
// with INSERT and SELECT alone on the trail appends to it and can change no row.
TEST_F(ServerUsersTableTest, FailuresCountForEveryWorkstationAndTheTrailIsAppendOnlyForThem) {
  TGardixInternal::OpenTable(Gardix());
  accounts::Policy policy;
  policy.lockout.threshold = 2;
  accounts::WritePolicy(TGardixInternal::UsersTable(Gardix()), policy);
  auto other = MakeGardix(Dir(), tablePassword_);
  EXPECT_EQ(FailOnce(Gardix(), "alice", "wrong"), TLoginRefusal::WrongPassword);
  EXPECT_EQ(FailOnce(*other, "alice", "wrong"), TLoginRefusal::WrongPassword);
  EXPECT_EQ(FailOnce(Gardix(), "alice", "Secret1"), TLoginRefusal::Waiting) << "the right password, unchecked";

  PgCluster* cluster = PgCluster::Get();
  cluster->Exec(trusted_, QStringLiteral("CREATE ROLE gardix_station LOGIN; "
                                         "GRANT SELECT ON \"USERS\", \"USERS_gardix_policy\", \"USERS_gardix_accounts\" TO gardix_station; "
                                         "GRANT SELECT, INSERT, UPDATE, DELETE ON \"USERS_gardix_logins\" TO gardix_station; "
                                         "GRANT SELECT, INSERT ON \"USERS_gardix_trail\" TO gardix_station"));
  const QString station = cluster->UriAs(trusted_, QStringLiteral("gardix_station"));
  auto workstation = MakeGardix(station, QString());
  EXPECT_TRUE(LogIn(*workstation, "bob", "Bob2"));
  EXPECT_FALSE(TGardixInternal::TrailFailed(*workstation));
  const std::vector<accounts::TrailRow> rows = accounts::ReadTrail(TGardixInternal::UsersTable(Gardix()), {});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().event, accounts::EventName(accounts::Event::LoginAccepted));
  EXPECT_EQ(rows.back().subject, "bob");

  PGconn* conn = PQconnectdb(station.toUtf8().constData());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  for (const char* change : {"UPDATE \"USERS_gardix_trail\" SET detail = 'x'", "DELETE FROM \"USERS_gardix_trail\""}) {
    PGresult* result = PQexec(conn, change);
    EXPECT_EQ(PQresultStatus(result), PGRES_FATAL_ERROR) << change;
    EXPECT_STREQ(PQresultErrorField(result, PG_DIAG_SQLSTATE), "42501") << change;
    PQclear(result);
  }
  PQfinish(conn);
}

// A role that may only read: the right password still logs in, a wrong one is still
// wrong, and the component says that it could not keep its bookkeeping.
TEST_F(ServerUsersTableTest, ARoleThatMayOnlyReadLogsInAndCountsInMemory) {
  TGardixInternal::OpenTable(Gardix());
  accounts::Policy policy;
  policy.lockout.threshold = 2;
  accounts::WritePolicy(TGardixInternal::UsersTable(Gardix()), policy);
  accounts::Lockout().RecordFailure(TGardixInternal::UsersTable(Gardix()), QStringLiteral("alice"));
  PgCluster* cluster = PgCluster::Get();
  cluster->Exec(trusted_, QStringLiteral("CREATE ROLE gardix_looker LOGIN; GRANT SELECT ON \"USERS\", "
                                         "\"USERS_gardix_policy\", \"USERS_gardix_logins\", "
                                         "\"USERS_gardix_trail\", \"USERS_gardix_accounts\" TO gardix_looker"));
  auto looker = MakeGardix(cluster->UriAs(trusted_, QStringLiteral("gardix_looker")), QString());
  EXPECT_TRUE(LogIn(*looker, "bob", "Bob2"));
  EXPECT_TRUE(TGardixInternal::TrailFailed(*looker));
  // One failure stored before, one counted here: the count goes on from the table's.
  EXPECT_EQ(FailOnce(*looker, "alice", "wrong"), TLoginRefusal::WrongPassword);
  EXPECT_TRUE(TGardixInternal::Lockout(*looker).BookkeepingFailed());
  EXPECT_EQ(FailOnce(*looker, "alice", "Secret1"), TLoginRefusal::Waiting) << "counted in memory";
}

