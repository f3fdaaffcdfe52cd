// Two table objects, and two programs, on one table: no update is lost, a busy
// table is waited for and then reported.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>

#include "DbTestTables.h"

namespace gardix::test {
namespace {

const QByteArray kKey("shared\0key", 10);

// The second program: this test binary started again with GARDIX_DB_CHILD set. It
// changes one record's "Real" and exits 0, or prints the error and exits 2.
int ChildMain() {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  try {
    db::Session().AddPassword(QByteArray::fromHex(env.value("GARDIX_DB_KEY").toLatin1()));
    db::TTable t;
    t.SetDatabaseName(env.value("GARDIX_DB_DIR"));
    t.SetTableName(QStringLiteral("PEOPLE"));
    t.Open();
    if (!t.FindKey({env.value("GARDIX_DB_NAME")})) throw db::EDatabaseError(QStringLiteral("no such record"));
    t.Edit();
    t.FieldByName(QStringLiteral("Real")).SetAsString(env.value("GARDIX_DB_REAL"));
    t.Post();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}

// Runs before main() so the child never starts the test runner.
const bool kIsChild = [] {
  if (std::getenv("GARDIX_DB_CHILD") == nullptr) return false;
  std::exit(ChildMain());
}();

class ConcurrencyTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    Fill("PEOPLE", {{"ann", "Ann", 1}, {"bob", "Bob", 2}}, kKey);
    for (db::TTable* t : {&a_, &b_}) {
      Bind(*t, Dir(), QStringLiteral("PEOPLE"));
      t->Open();
    }
  }
  static QString Real(db::TTable& t) { return t.FieldByName(QStringLiteral("Real")).AsString(); }
  static void EditReal(db::TTable& t, const QString& name, const QString& real) {
    ASSERT_TRUE(t.FindKey({name}));
    t.Edit();
    t.FieldByName(QStringLiteral("Real")).SetAsString(real);
  }

  db::TTable a_;
  db::TTable b_;
};

TEST_F(ConcurrencyTest, APostOverAChangedRecordFailsAndKeepsTheTypedValues) {
  EditReal(a_, "ann", "from A");
  EditReal(b_, "ann", "from B");
  b_.Post();
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  EXPECT_EQ(a_.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(Real(a_), "from A");
  a_.Cancel();
  a_.Refresh();
  EXPECT_EQ(Real(a_), "from B");
  // After a re-read the edit goes through.
  EditReal(a_, "ann", "from A again");
  a_.Post();
  b_.Refresh();
  EXPECT_EQ(Real(b_), "from A again");
}

TEST_F(ConcurrencyTest, APostOverADeletedRecordFails) {
  EditReal(a_, "bob", "from A");
  ASSERT_TRUE(b_.FindKey({"bob"}));
  b_.Delete();
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  EXPECT_EQ(a_.State(), db::TDataSetState::dsEdit);
  a_.Cancel();
  a_.Refresh();
  EXPECT_EQ(a_.RecordCount(), 1);
  // Deleting what another program deleted is reported as well.
  a_.First();
  b_.First();
  b_.Delete();
  EXPECT_EQ(EngineCode([&] { a_.Delete(); }), db::DBIERR_RECCHANGED);
}

TEST_F(ConcurrencyTest, AnotherProgramsChangeIsNotOverwritten) {
  EditReal(a_, "ann", "from A");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GARDIX_DB_CHILD", "1");
  env.insert("GARDIX_DB_DIR", Dir());
  env.insert("GARDIX_DB_KEY", QString::fromLatin1(kKey.toHex()));
  env.insert("GARDIX_DB_NAME", "ann");
  env.insert("GARDIX_DB_REAL", "from the other program");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {});
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  EXPECT_EQ(Real(a_), "from A");
  a_.Cancel();
  a_.Refresh();
  EXPECT_EQ(Real(a_), "from the other program");
}

TEST_F(ConcurrencyTest, ABusyTableIsWaitedForThenReported) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(PathOf("PEOPLE.DB").toUtf8().constData(), &other), SQLITE_OK);
  sqlite3_key(other, kKey.constData(), static_cast<int>(kKey.size()));
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  EditReal(a_, "ann", "from A");
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_LOCKED);
  EXPECT_GE(waited.elapsed(), 4000) << "a busy table is waited for a few seconds first";
  EXPECT_EQ(a_.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(Real(a_), "from A");
  EXPECT_EQ(a_.FieldByName("Name").AsString(), "ann") << "reading goes on while another program writes";

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  a_.Post();
  b_.Refresh();
  ASSERT_TRUE(b_.FindKey({"ann"}));
  EXPECT_EQ(Real(b_), "from A");
}

TEST_F(ConcurrencyTest, ATableRebuiltMeanwhileRefusesWritesUntilReopened) {
  db::CRTblDesc d = PeopleDesc("PEOPLE", kKey);
  d.iFldCount = 0;
  ASSERT_EQ(db::DbiDoRestructure(database_.Handle(), 1, d, nullptr, nullptr, nullptr, false), db::DBIERR_NONE);
  EditReal(a_, "ann", "lost?");
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  a_.Cancel();
  a_.Close();
  a_.Open();
  EditReal(a_, "ann", "kept");
  a_.Post();
  db::TTable fresh;
  Bind(fresh, Dir(), QStringLiteral("PEOPLE"));
  fresh.Open();
  ASSERT_TRUE(fresh.FindKey({"ann"}));
  EXPECT_EQ(Real(fresh), "kept");
}

}  // namespace
}  // namespace gardix::test
