// Eight workstations on one server table at once, each a process of its own as in an
// office: they log in, change their passwords and all raise one shared counter,
// retrying as a user would when told the record changed or the table is busy.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "component/ComponentTestSupport.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/ui/Dialogs.h"
#include "support/ChildProcess.h"
#include "support/PgCluster.h"

namespace gardix::test {
namespace {

namespace db = platform::db;

// The test creates one table, starts a child process per workstation and waits for them all before
// it reads the result. Each child runs the kWorkstation scenario: log in, change the password,
// raise the counter kRaisesEach times, then log in again with the new password. Parent and
// children share only the database, the arguments passed at the start and the lines a child says.
// Both sides work out user names and passwords from the workstation number, so these rules must
// stay the same for both.
constexpr int kWorkstations = 8;
constexpr int kRaisesEach = 25;
// The counter is an ordinary user row whose Access field holds the number.
const QString kCounter = QStringLiteral("counter");

// Workstation 3 starts with "opw3" and changes to "npw3".
QString Password(int workstation, bool changed) {
  return QStringLiteral("%1pw%2").arg(changed ? QStringLiteral("n") : QStringLiteral("o")).arg(workstation);
}

// Throws instead of using a test assertion because it runs in the child, where the scenario's
// catch turns the exception into exit code 2.
void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// The login dialog as the user answers it; false when the component refused.
bool ChildLogIn(TGardix& gardix, const QString& user, const QString& password) {
  // The answers must be queued before Login is called, since the call comes back only with the
  // outcome.
  GuiDriver driver;
  QueueLogin(driver, user, password);
  const bool accepted = gardix.Login();
  Require(driver.Errors().isEmpty(), "the login dialog did not behave");
  return accepted;
}

void ChangeOwnPassword(TGardix& gardix, const QString& from, const QString& to) {
  GuiDriver driver;
  driver.OnDialog([&](QWidget* d) {
    GuiDriver::Type(d, "SenhaAntiga", from);
    GuiDriver::Type(d, "Password1", to);
    GuiDriver::Type(d, "Password2", to);
    GuiDriver::Click(d, "OKBtn");
  });
  driver.Answer(platform::ui::mrOk);
  gardix.ChangeUserPassword();
  Require(driver.Errors().isEmpty(), "the password dialog did not behave");
  // Success means exactly one message box with this text; any other list of boxes ends up in the
  // error, joined by "|".
  const QStringList boxes = driver.BoxTexts();
  if (boxes != QStringList{QStringLiteral("Password changed")})
    throw std::runtime_error("password change: " + boxes.join(u'|').toStdString());
}

// Raises the counter once, retrying on the two errors a user is told to try again
// after; the number of retries it took.
int RaiseCounter(db::TTable& table) {
  for (int retries = 0; retries < 1000; ++retries) {
    try {
      // Search, Edit and read are all repeated on each try, so the sum never builds on the value
      // that lost. If two stations read 41 and one posts 42, the other is refused and must come
      // back to post 43.
      Require(table.FindKey({kCounter}), "no counter record");
      table.Edit();
      db::TField& access = table.FieldByName(QStringLiteral("Access"));
      access.SetAsInteger(access.AsInteger() + 1);
      table.Post();
      return retries;
    } catch (const db::EDBEngineError& e) {
      if (e.ErrorCode() != db::DBIERR_RECCHANGED && e.ErrorCode() != db::DBIERR_LOCKED) throw;
      // Drops the pending edit before the next pass searches again.
      table.Cancel();
    }
  }
  throw std::runtime_error("the counter stayed out of reach for 1000 tries");
}

const ChildScenario kWorkstation{"workstation", [] {
  try {
    const QString where = ChildArgument("URI");
    const QString rolePassword = ChildArgument("ROLE_PASSWORD");
    const int me = ChildArgument("N").toInt();
    const QString user = QStringLiteral("w%1").arg(me);
    auto gardix = MakeGardix(where, rolePassword);
    Require(ChildLogIn(*gardix, user, Password(me, false)), "login refused");
    // Needs the login above: the dialog asks for the old and new password but not for a user.
    ChangeOwnPassword(*gardix, Password(me, false), Password(me, true));

    db::TTable table;
    table.SetDatabaseName(where);
    table.SetTableName(kTableName);
    // Puts the user name first in the key, which is what FindKey is given in RaiseCounter.
    table.SetIndexFieldNames(QStringLiteral("User Name"));
    table.Open();
    int retries = 0;
    for (int i = 0; i < kRaisesEach; ++i) retries += RaiseCounter(table);
    table.Close();

    auto again = MakeGardix(where, rolePassword);
    Require(ChildLogIn(*again, user, Password(me, true)), "the new password does not log in");
    // The parent looks for the prefix "retries " and reads the number after its 8 characters, so
    // the two must change together.
    ChildSays(QStringLiteral("retries %1").arg(retries).toUtf8().constData());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "workstation failed: %s\n", e.what());
    return 2;
  }
}};

TEST(Workstations, EightProcessesOnOneServerTableLoseNothing) {
  PgCluster* cluster = PgCluster::Get();
  // Only a missing PostgreSQL skips the test; a cluster that is absent for another reason fails at
  // the assertion below.
  if (!cluster && PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
    GTEST_SKIP() << PgCluster::Why().toStdString();
  ASSERT_NE(cluster, nullptr) << PgCluster::Why().toStdString();
  const QString where = cluster->UriAs(cluster->NewDatabase(), QLatin1String(PgCluster::kPasswordRole));
  const QString rolePassword = QLatin1String(PgCluster::kPassword);
  std::vector<UserRow> users{{kCounter, QStringLiteral("Shared counter"), QStringLiteral("c0unter"), 0}};
  for (int i = 0; i < kWorkstations; ++i)
    users.push_back({QStringLiteral("w%1").arg(i), QStringLiteral("Workstation %1").arg(i), Password(i, false), 5});
  MakeUsersTable(where, kTableName, rolePassword, kMasterPassword, users);

  std::vector<std::unique_ptr<RunningChild>> stations;
  // All children are started before the first Finish; waiting inside this loop would run them one
  // after another and leave nothing to collide.
  for (int i = 0; i < kWorkstations; ++i) {
    stations.push_back(std::make_unique<RunningChild>(
        "workstation", ChildArguments{{"URI", where}, {"ROLE_PASSWORD", rolePassword}, {"N", QString::number(i)}}));
  }
  int retries = 0;
  for (int i = 0; i < kWorkstations; ++i) {
    const ChildResult done = stations[i]->Finish(240000);
    EXPECT_TRUE(done.finished && done.exitCode == 0) << "workstation " << i << ": " << done.output.toStdString();
    for (const QString& line : stations[i]->Lines())
      if (line.startsWith(QStringLiteral("retries "))) retries += line.mid(8).toInt();
  }
  std::printf("retries after a changed record or a busy table: %d\n", retries);

  const QByteArray key = QByteArray::fromStdString(TableKey(rolePassword.toStdString()));
  // The children's sessions are their own, so this process needs the key before it can read the
  // table. The checks that follow do not stop the test, so the key is taken out again even when
  // they fail.
  db::Session().AddPassword(key);
  // The row starts at 0, so 8 stations with 25 raises each must leave 200; a lost update would
  // leave less.
  EXPECT_EQ(ReadStoredUser(where, kCounter).value_or(StoredUser{}).access, kWorkstations * kRaisesEach);
  for (int i = 0; i < kWorkstations; ++i) {
    const std::string hash = ReadStoredUser(where, QStringLiteral("w%1").arg(i)).value_or(StoredUser{}).passwordHash.toStdString();
    EXPECT_TRUE(VerifyPassword(hash, Password(i, true).toStdString())) << "w" << i;
  }
  db::Session().RemovePassword(key);
}

}  // namespace
}  // namespace gardix::test
