// Eight programs failing logins and writing the trail at once, on either store: no
// failure is lost and the trail's chain holds.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include "accounts/Lockout.h"
#include "accounts/Trail.h"
#include "common/TableKey.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "support/ChildProcess.h"
#include "support/PgCluster.h"
#include "support/users/UsersTableFixture.h"

namespace gardix::test {
namespace {

// Starts child processes that record failures or append trail rows on one users table, then counts
// and verifies from the parent what they left. The two scenarios are the children's code, picked
// by name; the place and password of the table come as arguments. Lines exchanged with the parent
// set the pace: "ready" and "go" make the children start together, "writing" tells that rows exist
// before the kill. Each test runs once on a table file and once on a PostgreSQL server.
constexpr int kPrograms = 8;
constexpr int kFailuresEach = 10;

// Parent and children derive the key from the same password, so rows appended by different
// processes form one chain that a single key verifies.
QByteArray KeyOf(const QString& password) {
  return QByteArray::fromStdString(TableKey(password.toUtf8().toStdString()));
}

void OpenUsers(platform::db::TTable& table, const QString& where, const QString& password) {
  // The key must be in the session before Open, and each process has a session of its own.
  platform::db::Session().AddPassword(KeyOf(password));
  table.SetDatabaseName(where);
  table.SetTableName(QStringLiteral("USERS"));
  table.Open();
}

const ChildScenario kFailLogins{"accounts-fail-logins", [] {
  try {
    platform::db::TTable table;
    OpenUsers(table, ChildArgument("WHERE"), ChildArgument("PASSWORD"));
    accounts::Lockout lockout;
    accounts::Trail trail(KeyOf(ChildArgument("PASSWORD")));
    ChildSays("ready");
    // Waits for the parent's line, so that opening the table is over in every child before the
    // first failure is recorded.
    ChildHears();
    for (int i = 0; i < kFailuresEach; ++i) {
      // Exit code 3 means a failure that was not counted, 2 an exception whose text was sent to
      // the parent.
      if (!lockout.RecordFailure(table, QStringLiteral("alice"))) return 3;
      // The result is not looked at here: a lost row shows in the parent's count of rows.
      trail.Append(table, accounts::Event::LoginWrongPassword, QStringLiteral("alice"), QString());
    }
    return 0;
  } catch (const std::exception& e) {
    ChildSays(e.what());
    return 2;
  }
}};

// Appends until killed.
const ChildScenario kAppendForever{"accounts-append-forever", [] {
  try {
    platform::db::TTable table;
    OpenUsers(table, ChildArgument("WHERE"), ChildArgument("PASSWORD"));
    accounts::Trail trail(KeyOf(ChildArgument("PASSWORD")));
    for (int i = 0;; ++i) {
      trail.Append(table, accounts::Event::LoginWrongPassword, QStringLiteral("alice"), QString());
      // Said after the sixth append, so the parent can rely on at least six rows from each child.
      if (i == 5) ChildSays("writing");
      QThread::msleep(2);  // as logins come, not back to back: the file's lock is not fair
    }
  } catch (const std::exception& e) {
    ChildSays(e.what());
    return 2;
  }
}};

class WorkstationsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      PgCluster* cluster = PgCluster::Get();
      // A machine without PostgreSQL skips the server run; a cluster that fails for another reason
      // fails the test below.
      if (!cluster && PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
        GTEST_SKIP() << PgCluster::Why().toStdString();
      ASSERT_NE(cluster, nullptr) << PgCluster::Why().toStdString();
      where_ = cluster->UriAs(cluster->NewDatabase(), QLatin1String(PgCluster::kPasswordRole));
      password_ = QLatin1String(PgCluster::kPassword);
    } else {
      ASSERT_TRUE(dir_.isValid());
      where_ = dir_.path();
      password_ = QStringLiteral("table pw");
    }
    MakeUsersTable(where_, QStringLiteral("USERS"), password_, QStringLiteral("mpw123"),
                   {{"alice", "Alice", "Secret1", 5}});
    OpenUsers(table_, where_, password_);
    accounts::Policy policy;
    // Far above the 80 failures recorded, so alice does not get locked.
    policy.lockout.lockAfter = 1000;
    accounts::WritePolicy(table_, policy);
  }
  QTemporaryDir dir_;
  QString where_;
  QString password_;
  platform::db::TTable table_;
};
INSTANTIATE_TEST_SUITE_P(Stores, WorkstationsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Server" : "File"; });

TEST_P(WorkstationsTest, EightProgramsFailingAtOnceLoseNoCountAndKeepTheChain) {
  std::vector<std::unique_ptr<RunningChild>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(std::make_unique<RunningChild>(
        "accounts-fail-logins", ChildArguments{{"WHERE", where_}, {"PASSWORD", password_}}));
  }
  // All children must be ready before the first "go", or the early ones could finish before the
  // others start and nothing would collide.
  for (auto& p : programs) ASSERT_TRUE(p->WaitForLine(QStringLiteral("ready"))) << p->Output().toStdString();
  for (auto& p : programs) p->Send(QStringLiteral("go"));
  for (auto& p : programs) {
    const ChildResult r = p->Finish(120000);
    ASSERT_TRUE(r.finished) << r.output.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
  }
  // 8 programs with 10 failures each make 80. Two programs that both read 41 and both wrote 42
  // would leave the count short.
  EXPECT_EQ(accounts::StoredFailures(table_)[QStringLiteral("alice")].failures, kPrograms * kFailuresEach);
  EXPECT_EQ(accounts::ReadTrail(table_, {}).size(), static_cast<std::size_t>(kPrograms * kFailuresEach));
  const accounts::Verification v = accounts::VerifyTrail(table_, KeyOf(password_));
  EXPECT_EQ(v.broken, std::nullopt) << v.why.toStdString();
}

// kill -9 in the middle of appends: every committed row stays, and the chain holds.
TEST_P(WorkstationsTest, ProgramsKilledWhileWritingTheTrailNeverBreakTheChain) {
  std::vector<std::unique_ptr<RunningChild>> programs;
  for (int i = 0; i < 3; ++i) {
    programs.push_back(std::make_unique<RunningChild>(
        "accounts-append-forever", ChildArguments{{"WHERE", where_}, {"PASSWORD", password_}}));
  }
  for (auto& p : programs) ASSERT_TRUE(p->WaitForLine(QStringLiteral("writing"))) << p->Output().toStdString();
  for (auto& p : programs) p->Kill();
  // Read after the kills and compared with the verified rows below, so nothing may append in
  // between.
  const std::size_t rows = accounts::ReadTrail(table_, {}).size();
  // Three children with six rows each before they said "writing".
  EXPECT_GE(rows, 18u);
  const accounts::Verification v = accounts::VerifyTrail(table_, KeyOf(password_));
  EXPECT_EQ(v.broken, std::nullopt) << v.why.toStdString();
  EXPECT_EQ(v.rows, static_cast<qint64>(rows));
  // A new Trail object has seen none of the earlier rows, so it must continue from the last one
  // stored in the table, whichever killed program wrote it.
  accounts::Trail(KeyOf(password_)).Append(table_, accounts::Event::LoginAccepted, QStringLiteral("alice"), QString());
  EXPECT_EQ(accounts::VerifyTrail(table_, KeyOf(password_)).broken, std::nullopt) << "the next append chains on";
}

}  // namespace
}  // namespace gardix::test
