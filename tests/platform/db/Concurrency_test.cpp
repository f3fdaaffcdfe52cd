// Two table objects, and two programs, on one table: no update is lost, a busy
// table is waited for and then reported.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include "DbTestTables.h"
#include "platform/db/file/Sql.h"
#include "platform/db/TableCursor.h"
#include "support/ChildProcess.h"
#include "support/ScopedSetting.h"

namespace gardix::test {
namespace {

// Ten bytes with a NUL as the seventh. The length is given because a constructor that looked for
// the end itself would stop at "shared".
const QByteArray kKey("shared\0key", 10);

// The key travels as hex digits, so its NUL byte reaches the child as ordinary text, and ChildKey
// turns the digits back into the same bytes. An empty key becomes an empty string and comes back
// empty, which is how a plain table is passed.
ChildArguments TableArguments(const QString& dir, const QByteArray& key) {
  return {{"DIR", dir}, {"KEY", QString::fromLatin1(key.toHex())}};
}

QByteArray ChildKey() { return QByteArray::fromHex(ChildArgument("KEY").toLatin1()); }

// Runs a child's work; an exception is printed and gives exit status 2.
int Reported(const std::function<void()>& work) {
  try {
    work();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}

// In a child: `t` open on the test's table.
void OpenPeopleInChild(db::TTable& t) {
  // The table object is given no key of its own, so the password has to be in the session before
  // Open. DIR is whatever the fixture's Dir() returned: a directory for the file store, a
  // connection string for the server.
  db::Session().AddPassword(ChildKey());
  t.SetDatabaseName(ChildArgument("DIR"));
  t.SetTableName(QStringLiteral("PEOPLE"));
  t.Open();
}

// Another program changes one record's "Real".
const ChildScenario kEditReal{"db-edit-real", [] {
  return Reported([] {
    db::TTable t;
    OpenPeopleInChild(t);
    // A missing record ends the child with status 2. Going on would edit whichever record happens
    // to be current, and the parent would take exit status 0 for the change it asked for.
    if (!t.FindKey({ChildArgument("NAME")})) throw db::EDatabaseError(QStringLiteral("no such record"));
    t.Edit();
    t.FieldByName(QStringLiteral("Real")).SetAsString(ChildArgument("REAL"));
    t.Post();
  });
}};

// Another program holds the table file locked exclusively until told to let go.
const ChildScenario kHoldExclusive{"db-hold-exclusive", [] {
  // The engine's connection, so that the key is derived as the test program derives it.
  return Reported([] {
    db::sql::Connection conn(QDir(ChildArgument("DIR")).filePath(QStringLiteral("PEOPLE.DB")), SQLITE_OPEN_READWRITE,
                             ChildKey());
    sqlite3_busy_timeout(conn.Handle(), 5000);  // outwaits the test's readers, whatever wait it inherited
    // An exclusive transaction keeps readers out as well as writers, unlike the immediate one in
    // OtherWriter.
    if (conn.TryExec(QStringLiteral("BEGIN EXCLUSIVE")) != SQLITE_OK) throw std::runtime_error("no exclusive lock");
    // Said only after the lock is held: parents wait for this line before they touch the table.
    // The child then blocks until the parent sends "release", and the rollback lets go without
    // having written anything.
    ChildSays("locked");
    ChildHears();
    conn.TryExec(QStringLiteral("ROLLBACK"));
  });
}};

// Two table objects open on one table of two records, ann and bob. Each has its own position and
// its own pending edit, so a test can start an edit in one and change the same record through the
// other before the first posts.
class ConcurrencyTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // A fatal failure or a skip in the base SetUp ends only that function, so it has to be asked
    // about here; otherwise the tables would be filled and opened regardless.
    if (Stopped()) return;
    Fill("PEOPLE", {{"ann", "Ann", 1}, {"bob", "Bob", 2}}, kKey);
    for (db::TTable* t : {&a_, &b_}) {
      Bind(*t, Dir(), QStringLiteral("PEOPLE"));
      t->Open();
    }
  }
  static QString Real(db::TTable& t) { return t.FieldByName(QStringLiteral("Real")).AsString(); }
  // Leaves the table in edit state with the new value typed and not posted. The caller decides
  // when to Post, which is what lets two edits of one record overlap. A failed ASSERT_TRUE returns
  // from this helper only, not from the test that called it.
  static void EditReal(db::TTable& t, const QString& name, const QString& real) {
    ASSERT_TRUE(t.FindKey({name}));
    t.Edit();
    t.FieldByName(QStringLiteral("Real")).SetAsString(real);
  }

  db::TTable a_;
  db::TTable b_;
};

// The cases that hold for both stores.
using BothStoresTest = OnEachStore<ConcurrencyTest>;
INSTANTIATE_TEST_SUITE_P(Stores, BothStoresTest, ::testing::Values(Store::File, Store::Server), StoreName);

// Another program in the middle of a write transaction on the table (a record of it
// locked, on the server) until Release.
class OtherWriter {
 public:
  OtherWriter(bool server, const QString& where) {
    if (server) {
      // For the server, `where` is a connection string. The SELECT has no WHERE clause, so FOR
      // UPDATE locks all the records of the table until the transaction ends; plain reads of them
      // still go through.
      pg_ = PQconnectdb(where.toUtf8().constData());
      Check(PQstatus(pg_) == CONNECTION_OK);
      for (const char* sql : {"BEGIN", "SELECT 1 FROM \"PEOPLE\" FOR UPDATE"}) {
        PGresult* res = PQexec(pg_, sql);
        // Both statuses are accepted because BEGIN answers with PGRES_COMMAND_OK and the SELECT
        // with PGRES_TUPLES_OK.
        Check(PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK);
        PQclear(res);
      }
      return;
    }
    lite_ = std::make_unique<db::sql::Connection>(QDir(where).filePath(QStringLiteral("PEOPLE.DB")),
                                                  SQLITE_OPEN_READWRITE, kKey);
    // IMMEDIATE takes the write lock at once but still lets others read. With EXCLUSIVE the test
    // could not look for its record while this transaction is open.
    Check(lite_->TryExec(QStringLiteral("BEGIN IMMEDIATE")) == SQLITE_OK);
  }
  ~OtherWriter() { Release(); }
  // Runs once from the test and again from the destructor. The second run finds lite_ empty and
  // pg_ null, which PQfinish accepts. On the server no ROLLBACK is sent: closing the connection
  // ends the transaction and frees its row locks.
  void Release() {
    if (lite_) lite_->TryExec(QStringLiteral("ROLLBACK"));
    lite_.reset();
    PQfinish(pg_);
    pg_ = nullptr;
  }

 private:
  static void Check(bool ok) {
    if (!ok) throw std::runtime_error("the other writer could not start");
  }
  std::unique_ptr<db::sql::Connection> lite_;
  PGconn* pg_ = nullptr;
};

TEST_P(BothStoresTest, APostOverAChangedRecordFailsAndKeepsTheTypedValues) {
  // Both edits start from "Ann". B posts first, so at A's Post the stored record is no longer the
  // one A read, and the post is refused instead of replacing "from B".
  EditReal(a_, "ann", "from A");
  EditReal(b_, "ann", "from B");
  b_.Post();
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  EXPECT_EQ(a_.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(Real(a_), "from A");
  // The refused post left the edit open. Cancel drops the typed "from A", and only then can
  // Refresh bring in what B stored.
  a_.Cancel();
  a_.Refresh();
  EXPECT_EQ(Real(a_), "from B");
  // After a re-read the edit goes through.
  EditReal(a_, "ann", "from A again");
  a_.Post();
  b_.Refresh();
  EXPECT_EQ(Real(b_), "from A again");
}

TEST_P(BothStoresTest, APostOverADeletedRecordFails) {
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
  // With bob gone, both First calls land on ann. B deletes it while A still shows it as current,
  // so A's Delete is aimed at a record that no longer exists.
  b_.First();
  b_.Delete();
  EXPECT_EQ(EngineCode([&] { a_.Delete(); }), db::DBIERR_RECCHANGED);
}

TEST_P(BothStoresTest, AnotherProgramsChangeIsNotOverwritten) {
  // The edit is opened before the child starts, so the child's change falls between A's read and
  // A's Post. The child's exit status 0 also shows that an open edit does not block another
  // program's write.
  EditReal(a_, "ann", "from A");
  ChildArguments args = TableArguments(Dir(), kKey);
  args.insert("NAME", "ann");
  args.insert("REAL", "from the other program");
  const ChildResult child = RunChild("db-edit-real", args);
  ASSERT_TRUE(child.finished && child.exitCode == 0) << child.output.toStdString();

  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  EXPECT_EQ(Real(a_), "from A");
  a_.Cancel();
  a_.Refresh();
  EXPECT_EQ(Real(a_), "from the other program");
}

// The wait is a setting (a few seconds in the product): a second here, set before the
// table objects connect, since the server takes it per connection.
class BusyTableTest : public OnEachStore<ConcurrencyTest> {
 protected:
  // As a member it is in place once the fixture is constructed, thus before SetUp opens a_ and b_,
  // and it lives as long as the fixture does.
  const ShortBusyWait wait_{1000};
};
INSTANTIATE_TEST_SUITE_P(Stores, BusyTableTest, ::testing::Values(Store::File, Store::Server), StoreName);

TEST_P(BusyTableTest, ABusyTableIsWaitedForThenReported) {
  // The lock is taken before the edit begins. FindKey and Edit still work under it, so the first
  // call that meets the lock is Post.
  OtherWriter other(OnServer(), Dir());

  EditReal(a_, "ann", "from A");
  QElapsedTimer waited;
  waited.start();
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_LOCKED);
  // Four fifths of the timeout leaves room for coarse timers: with a wait of 1000 ms the post must
  // have taken at least 800 ms. A post that failed at once would not pass.
  EXPECT_GE(waited.elapsed(), db::sql::BusyTimeoutMs() * 4 / 5) << "a busy table is waited for first";
  EXPECT_EQ(a_.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(Real(a_), "from A");
  EXPECT_EQ(a_.FieldByName("Name").AsString(), "ann") << "reading goes on while another program writes";

  other.Release();
  // Nothing is typed again: the failed post kept the edit open with its value, so calling Post
  // once more is enough after the lock is gone.
  a_.Post();
  b_.Refresh();
  ASSERT_TRUE(b_.FindKey({"ann"}));
  EXPECT_EQ(Real(b_), "from A");
}

TEST_P(BothStoresTest, ATableRebuiltMeanwhileRefusesWritesUntilReopened) {
  // A field count of 0 gives the rebuild no new field list; the records and the fields used below
  // come through it. Both a_ and b_ stay open meanwhile and so still refer to the table as it was
  // before.
  db::CRTblDesc d = PeopleDesc("PEOPLE", kKey);
  d.iFldCount = 0;
  ASSERT_EQ(db::DbiDoRestructure(database_.Handle(), 1, d, nullptr, nullptr, nullptr, false), db::DBIERR_NONE);
  // Finding and editing the record still work after the rebuild. The refusal comes at Post, and it
  // lasts for this object until Close and Open make it take up the rebuilt table.
  EditReal(a_, "ann", "lost?");
  EXPECT_EQ(EngineCode([&] { a_.Post(); }), db::DBIERR_RECCHANGED);
  a_.Cancel();
  a_.Close();
  a_.Open();
  EditReal(a_, "ann", "kept");
  a_.Post();
  // A newly opened object reads the record from the store, so "kept" cannot come from values still
  // held in a_.
  db::TTable fresh;
  Bind(fresh, Dir(), QStringLiteral("PEOPLE"));
  fresh.Open();
  ASSERT_TRUE(fresh.FindKey({"ann"}));
  EXPECT_EQ(Real(fresh), "kept");
}

// ---- a failed operation leaves the table object as it was ----

// Every read and write of the table fails until Lift: on the file, another program
// holds it locked; on the server, its connections are ended and no new one is let in.
class Outage {
 public:
  // A null cluster selects the file store. There the constructor returns only after the child has
  // said "locked", so the next operation on the table is certain to meet the lock.
  Outage(PgCluster* cluster, const QString& adminUri, const QString& dir) : cluster_(cluster), adminUri_(adminUri) {
    if (!cluster_) {
      holder_ = std::make_unique<RunningChild>("db-hold-exclusive", TableArguments(dir, kKey));
      if (!holder_->WaitForLine("locked")) throw std::runtime_error(holder_->Output().toStdString());
      return;
    }
    // New connections are shut out first and the existing ones ended second; the other way round a
    // client could reconnect in between. Both statements run from the maintenance database, since
    // PostgreSQL refuses to disallow connections to the database one is connected to.
    cluster_->Exec(Maintenance(), QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(Name()));
    cluster_->Exec(Maintenance(), QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                                 "WHERE datname = '%1'").arg(Name()));
  }
  ~Outage() { Lift(); }
  // Called by the test and again by the destructor, which covers a test that leaves early.
  // Clearing holder_ and cluster_ makes the second call do nothing. Finish waits for the child to
  // end, so the file lock is gone on return.
  void Lift() {
    if (holder_) {
      holder_->Send("release");
      holder_->Finish();
      holder_.reset();
    }
    if (cluster_) {
      cluster_->Exec(Maintenance(), QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(Name()));
      cluster_ = nullptr;
    }
  }

 private:
  QString Name() const { return adminUri_.section(QLatin1Char('/'), 3).section(QLatin1Char('?'), 0, 0); }
  QString Maintenance() const {
    // The name is replaced together with its "@/" and "?" so that the same word elsewhere in the
    // URI, such as in a path among the options, stays untouched. It relies on an empty host and a
    // '?' after the name: a URI of another form would come back unchanged.
    return QString(adminUri_).replace(QStringLiteral("@/") + Name() + QLatin1Char('?'), QStringLiteral("@/postgres?"));
  }
  // Null for the file store, and null again after Lift.
  PgCluster* cluster_;
  QString adminUri_;
  std::unique_ptr<RunningChild> holder_;
};

class FailedOperationTest : public OnEachStore<ConcurrencyTest> {
 protected:
  void SetUp() override {
    // Set before the base SetUp because that opens the tables, and the server takes the wait per
    // connection. At 200 ms the twelve cases of the test stay short although each may wait out a
    // busy table.
    qputenv("GARDIX_BUSY_TIMEOUT_MS", "200");
    OnEachStore<ConcurrencyTest>::SetUp();
  }
  void TearDown() override {
    qunsetenv("GARDIX_BUSY_TIMEOUT_MS");
    OnEachStore<ConcurrencyTest>::TearDown();
  }
};
INSTANTIATE_TEST_SUITE_P(Stores, FailedOperationTest, ::testing::Values(Store::File, Store::Server), StoreName);

// Order, filter, position and what is being edited change together or not at all,
// and once the store is back the next operation works.
TEST_P(FailedOperationTest, AFailedOperationLeavesTheTableObjectAsItWas) {
  // Together with ann (level 1) and bob (level 2) there are five records. The filter [Level] <= 5
  // hides cid with 9, and by "Real" the rest run Abe, Ann, Bob, Dora, which is eve, ann, bob, dan.
  for (const Person& p : {Person{"cid", "Carl", 9}, Person{"dan", "Dora", 3}, Person{"eve", "Abe", 4}}) Add(a_, p);
  const QString filter = QStringLiteral("[Level] <= 5");
  a_.SetIndexFieldNames(QStringLiteral("Real"));
  a_.SetFilter(filter);
  a_.SetFiltered(true);
  const auto setField = [](db::TTable& t, const char* field, const QString& value) {
    t.FieldByName(QString::fromLatin1(field)).SetAsString(value);
  };
  struct Case {
    const char* what;
    std::function<void(db::TTable&)> op;
    db::TDataSetState state;  // after the failure
  };
  // The state is the one expected after the failure. Most operations end in browse state; the two
  // posts must stay in edit and insert state, since leaving them would throw away the typed
  // values.
  const std::vector<Case> cases{
      {"order", [](db::TTable& t) { t.SetIndexFieldNames(QStringLiteral("Level;Name")); }, db::TDataSetState::dsBrowse},
      {"filter", [](db::TTable& t) { t.SetFilter(QStringLiteral("[Level] >= 3")); }, db::TDataSetState::dsBrowse},
      {"unfilter", [](db::TTable& t) { t.SetFiltered(false); }, db::TDataSetState::dsBrowse},
      {"first", [](db::TTable& t) { t.First(); }, db::TDataSetState::dsBrowse},
      {"last", [](db::TTable& t) { t.Last(); }, db::TDataSetState::dsBrowse},
      {"next", [](db::TTable& t) { t.Next(); }, db::TDataSetState::dsBrowse},
      {"prior", [](db::TTable& t) { t.Prior(); }, db::TDataSetState::dsBrowse},
      {"find", [](db::TTable& t) { t.FindKey({QStringLiteral("Dora")}); }, db::TDataSetState::dsBrowse},
      {"refresh", [](db::TTable& t) { t.Refresh(); }, db::TDataSetState::dsBrowse},
      {"post an edit", [&](db::TTable& t) { t.Edit(); setField(t, "Real", "Bobby"); t.Post(); },
       db::TDataSetState::dsEdit},
      {"post an insert", [&](db::TTable& t) { t.Insert(); setField(t, "Name", "fay"); setField(t, "Real", "Fay"); t.Post(); },
       db::TDataSetState::dsInsert},
      {"delete", [](db::TTable& t) { t.Delete(); }, db::TDataSetState::dsBrowse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from Bob, the third of the four visible records, so First, Last, Next,
    // Prior and the search for Dora would all move if they succeeded. This has to happen before
    // the outage, as the search reads the store.
    ASSERT_TRUE(a_.FindKey({QStringLiteral("Bob")}));
    Outage outage(OnServer() ? cluster_ : nullptr, adminUri_, Dir());
    EXPECT_THROW(c.op(a_), db::EDBEngineError);
    outage.Lift();

    EXPECT_EQ(a_.State(), c.state);
    // Ends the edit or insert that the two post cases left open, so the checks below are the same
    // for each case. After the cancelled insert the current record must be bob again, not the
    // blank new one.
    a_.Cancel();
    EXPECT_EQ(a_.IndexFieldNames(), QStringLiteral("Real"));
    EXPECT_EQ(a_.Filter(), filter);
    EXPECT_TRUE(a_.Filtered());
    EXPECT_EQ(a_.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("bob"));
    EXPECT_EQ(Real(a_), QStringLiteral("Bob"));
    // FindKey searches the fields of the current order. "dora" is a value of "Real", not of
    // "Name", so it is found only if the order really stayed as it was; the lower case shows that
    // the search ignores case.
    ASSERT_TRUE(a_.FindKey({QStringLiteral("dora")})) << "the search uses the order's index";
    EXPECT_EQ(a_.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("dan"));
    a_.First();
    // Lists the visible records in order: cid would appear if the failed "unfilter" had taken
    // effect, and the sequence would differ if the failed change of order had.
    EXPECT_EQ(Walk(a_, QStringLiteral("Name")), QStringList({"eve", "ann", "bob", "dan"}));
  }
}

// ---- a post at the worst moment ----

QString& HolderDir() {
  // The hook takes no arguments, so the test hands it the directory through this static, and gets
  // the child it started back through Holder().
  static QString dir;
  return dir;
}

std::unique_ptr<RunningChild>& Holder() {
  static std::unique_ptr<RunningChild> holder;
  return holder;
}

// Armed as the engine's hook: right after the commit, another program locks the file.
void LockFromAnotherProgramOnce() {
  // Disarmed before anything else, so a later commit in the same test does not start a second
  // holder. The test arms it anew for each case.
  db::test_hooks::afterWriteCommit = nullptr;
  Holder() = std::make_unique<RunningChild>("db-hold-exclusive", TableArguments(HolderDir(), kKey));
  // Until the child reports its lock the hook does not return, so whatever the post still does
  // after its commit runs against a locked file.
  ASSERT_TRUE(Holder()->WaitForLine("locked")) << Holder()->Output().toStdString();
}

TEST_F(ConcurrencyTest, APostCommittedJustBeforeAnotherProgramLocksTheTableIsASuccess) {
  HolderDir() = Dir();
  struct Case {
    const char* what;
    std::function<void()> post;
    const char* name;
  };
  const std::vector<Case> cases{
      {"edit", [&] { EditReal(a_, "ann", "stored"); a_.Post(); }, "ann"},
      {"insert", [&] { Add(a_, {"cid", "stored", 3}); }, "cid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::test_hooks::afterWriteCommit = &LockFromAnotherProgramOnce;
    // The record is already stored when the lock arrives. An error here would tell the caller that
    // nothing was written, and a caller who then repeated the insert would be adding a record that
    // exists.
    EXPECT_NO_THROW(c.post());
    EXPECT_EQ(a_.State(), db::TDataSetState::dsBrowse);
    // Read while the other program still holds the file, so the value has to be in the table
    // object already.
    EXPECT_EQ(Real(a_), "stored") << "the written record is the current one";
    // Shows that the hook ran. Without it the case would also pass when no lock was ever taken.
    ASSERT_TRUE(Holder());
    Holder()->Send("release");
    // The child must have ended before b_ reads the file again, or the refresh would meet its
    // lock.
    const ChildResult holder = Holder()->Finish();
    Holder().reset();
    ASSERT_EQ(holder.exitCode, 0) << holder.output.toStdString();
    b_.Refresh();
    ASSERT_TRUE(b_.FindKey({c.name}));
    EXPECT_EQ(Real(b_), "stored");
  }
}

// ---- another program holds the lock: busy, not a bad key or a bad file ----

TEST_F(ConcurrencyTest, ATableLockedByAnotherProgramIsReportedBusyOnOpen) {
  const ShortBusyWait wait;
  Fill("OTHER", {{"ann", "Ann", 1}});
  struct Case {
    const char* what;
    QByteArray key;
    QString file;
  };
  // The encrypted case copies PEOPLE.DB with its two records, the plain one OTHER.DB with its
  // single record. Each copy goes into a directory of its own under the name PEOPLE.DB, because
  // that is the file the holding child opens.
  for (const Case& c : {Case{"encrypted", kKey, "PEOPLE.DB"}, Case{"plain", {}, "OTHER.DB"}}) {
    SCOPED_TRACE(c.what);
    const QString dir = QDir(Dir()).filePath(c.what);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(PathOf(c.file), QDir(dir).filePath("PEOPLE.DB")));
    RunningChild holder("db-hold-exclusive", TableArguments(dir, c.key));
    ASSERT_TRUE(holder.WaitForLine("locked")) << holder.Output().toStdString();
    db::TTable t;
    Bind(t, dir, QStringLiteral("PEOPLE"));
    EXPECT_EQ(EngineCode([&] { t.Open(); }), db::DBIERR_LOCKED);
    holder.Send("release");
    EXPECT_EQ(holder.Finish().exitCode, 0);
    // The same object is opened again after its refused open, so the refusal must leave nothing
    // behind that hinders a second try.
    t.Open();
    EXPECT_EQ(t.RecordCount(), c.key.isEmpty() ? 1 : 2);
  }
}

// ---- rebuilds and key changes under programs that hold the table ----

TEST_P(BothStoresTest, AHostOpenAcrossARebuildReadsTheCurrentRecordsOnly) {
  db::CRTblDesc d = PeopleDesc("PEOPLE", kKey);
  d.iFldCount = 0;
  ASSERT_EQ(db::DbiDoRestructure(database_.Handle(), 1, d, nullptr, nullptr, nullptr, false), db::DBIERR_NONE);
  // The child opens the table after the rebuild and changes the new one, while a_ has been open
  // since before it. Finding "Ann" here would mean that a_ still reads the old records.
  ChildArguments args = TableArguments(Dir(), kKey);
  args.insert("NAME", "ann");
  args.insert("REAL", "changed after");
  const ChildResult child = RunChild("db-edit-real", args);
  ASSERT_TRUE(child.finished && child.exitCode == 0) << child.output.toStdString();
  ASSERT_TRUE(a_.FindKey({"ann"}));
  EXPECT_EQ(Real(a_), "changed after");
}

TEST_F(ConcurrencyTest, AHostOpenAcrossAKeyChangeIsToldToOpenAgain) {
  // An empty new key makes the table plain. Unlike after a rebuild with the same key, the open
  // objects may not go on reading: both a search and a count must be refused until the table is
  // opened again.
  ASSERT_EQ(db::DbiChangeTableKey(database_.Handle(), "PEOPLE", kKey, {}), db::DBIERR_NONE);
  for (const auto& read : std::vector<std::function<void()>>{[&] { a_.FindKey({"ann"}); }, [&] { a_.RecordCount(); }}) {
    try {
      read();
      ADD_FAILURE() << "read through the replaced file";
    } catch (const db::EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), db::DBIERR_RECCHANGED);
      EXPECT_TRUE(e.Message().contains("rebuilt by another program; open it again")) << e.Message().toStdString();
    }
  }
  a_.Close();
  a_.Open();
  EXPECT_EQ(a_.RecordCount(), 2);
}

// Inserts COUNT records "w<i>", reopening when told the table was replaced; prints
// "ok w<i>" or "failed w<i> <code>" for each.
const ChildScenario kWriter{"db-writer", [] {
  // One password is enough for the whole run: the parent switches the table between this key and
  // no key at all.
  db::Session().AddPassword(ChildKey());
  db::TTable t;
  t.SetDatabaseName(ChildArgument("DIR"));
  t.SetTableName(QStringLiteral("PEOPLE"));
  const int count = ChildArgument("COUNT").toInt();
  for (int i = 0; i < count; ++i) {
    const QByteArray name = "w" + QByteArray::number(i);
    try {
      // Open stands inside the try so that a refused open counts as the failure of this record.
      // The loop then goes on to the next name without retrying, so each record gives exactly one
      // "ok" or "failed" line.
      if (!t.Active()) t.Open();
      t.Insert();
      t.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromLatin1(name));
      t.Post();
      ChildSays(("ok " + name).constData());
    } catch (const db::EDBEngineError& e) {
      // Open itself may have thrown, and then there is no insert to cancel.
      if (t.Active()) t.Cancel();
      // The code is printed in hexadecimal as the third word, where the parent compares it as
      // text; the message with its own blanks comes after it.
      ChildSays(("failed " + name + " " + QByteArray::number(e.ErrorCode(), 16) + " " + e.what()).constData());
      // Closing makes the next round open the replaced table. After a busy error the table stays
      // open, as it is still the right one.
      if (e.ErrorCode() == db::DBIERR_RECCHANGED) t.Close();
    }
  }
  ChildSays("done");
  return 0;
}};

TEST_F(ConcurrencyTest, WritersDuringRebuildsAndKeyChangesLoseNothingAndAreToldTheTruth) {
  a_.Close();
  b_.Close();
  ChildArguments args = TableArguments(Dir(), kKey);
  args.insert("COUNT", "400");
  RunningChild writer("db-writer", args);
  QByteArray key = kKey;
  int rounds = 0;
  // At least four rounds run even if the writer finishes early, and the limit further down ends
  // the loop should the writer hang.
  while (writer.Running() || rounds < 4) {
    db::CRTblDesc d = PeopleDesc("PEOPLE", key);
    d.iFldCount = 0;
    const db::DBIResult rebuilt = db::DbiDoRestructure(database_.Handle(), 1, d, nullptr, nullptr, nullptr, false);
    EXPECT_TRUE(rebuilt == db::DBIERR_NONE || rebuilt == db::DBIERR_LOCKED) << std::hex << rebuilt;
    const QByteArray next = key.isEmpty() ? kKey : QByteArray();
    const db::DBIResult changed = db::DbiChangeTableKey(database_.Handle(), "PEOPLE", key, next);
    EXPECT_TRUE(changed == db::DBIERR_NONE || changed == db::DBIERR_LOCKED) << std::hex << changed;
    // Moves on only when the change succeeded. After a busy result the table still has the old
    // key, and the next rebuild has to name the key the table really has.
    if (changed == db::DBIERR_NONE) key = next;
    ++rounds;
    if (rounds > 1000) break;
  }
  const ChildResult done = writer.Finish();
  ASSERT_EQ(done.exitCode, 0) << done.output.toStdString();
  const QStringList lines = writer.Lines();
  ASSERT_FALSE(lines.isEmpty());
  ASSERT_EQ(lines.last(), "done");

  // The last change may have left the table encrypted or plain, depending on how many succeeded,
  // so the password is offered in either case.
  db::Session().AddPassword(kKey);
  db::TTable check;
  Bind(check, Dir(), QStringLiteral("PEOPLE"));
  check.Open();
  int ok = 0, failed = 0;
  for (const QString& line : lines) {
    const QStringList parts = line.split(QLatin1Char(' '));
    // Skips the closing "done". A line such as "failed w7 2802 ..." splits into the outcome, the
    // record's name and the code.
    if (parts.size() < 2) continue;
    SCOPED_TRACE(line.toStdString());
    if (parts[0] == "ok") {
      ++ok;
      EXPECT_TRUE(check.FindKey({parts[1]})) << "reported stored, so it is there";
    } else {
      ++failed;
      EXPECT_FALSE(check.FindKey({parts[1]})) << "reported failed, so it changed nothing";
      EXPECT_TRUE(parts[2] == "2802" || parts[2] == "2801") << "only 'rebuilt, open again' or busy";
    }
  }
  // Each insert must have been reported once; a missing line would mean a record whose fate the
  // writer was not told.
  EXPECT_EQ(ok + failed, 400);
  db::sql::Connection conn(PathOf("PEOPLE.DB"), SQLITE_OPEN_READONLY, key);
  db::sql::Statement integrity(conn.Handle(), QStringLiteral("PRAGMA integrity_check"));
  ASSERT_TRUE(integrity.Step());
  EXPECT_EQ(integrity.Value(0).toString(), "ok");
  // Ends the statement's read before the connection is used for the counts.
  integrity.Reset();
  EXPECT_EQ(conn.Scalar(QStringLiteral("SELECT n FROM gardix_count")), conn.Scalar(QStringLiteral("SELECT count(*) FROM records")))
      << "the kept count survives rebuilds and key changes";
  // Rules out a run in which every post was refused, which would satisfy the checks above without
  // storing anything.
  EXPECT_GT(ok, 0);
  std::printf("%d rounds of rebuild and key change; %d posts stored, %d refused\n", rounds, ok, failed);
}

// Another program commits COUNT transactions on the plain table's file, each growing it.
const ChildScenario kGrower{"db-grower", [] {
  sqlite3* db = nullptr;
  const QByteArray path = QDir(ChildArgument("DIR")).filePath(QStringLiteral("PEOPLE.DB")).toUtf8();
  // Opened through SQLite directly and without a key, so the table must be plain by then. Exit
  // statuses 2, 3 and 4 tell a failed open, preparation and insert apart.
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 2;
  sqlite3_busy_timeout(db, 5000);
  // Without syncs its commits are short and frequent: the reader is not starved out.
  if (sqlite3_exec(db, "PRAGMA synchronous = OFF; CREATE TABLE filler (x)", nullptr, nullptr, nullptr) != SQLITE_OK)
    return 3;
  ChildSays("growing");
  for (int i = ChildArgument("COUNT").toInt(); i > 0; --i) {
    // Outside an explicit transaction each INSERT commits by itself, so a COUNT of 3000 gives 3000
    // separate moments at which the file grows.
    if (sqlite3_exec(db, "INSERT INTO filler VALUES (randomblob(3000))", nullptr, nullptr, nullptr) != SQLITE_OK)
      return 4;
  }
  sqlite3_close(db);
  return 0;
}};

// Each commit writes the header's new page count before the pages it counts: a
// look at the file outside the engine's lock would call it cut short.
TEST_F(ConcurrencyTest, APlainTableOpenedWhileAnotherProgramGrowsItIsNeverCalledDamaged) {
  a_.Close();
  b_.Close();
  ASSERT_EQ(db::DbiChangeTableKey(database_.Handle(), "PEOPLE", kKey, {}), db::DBIERR_NONE);
  RunningChild grower("db-grower", {{"DIR", Dir()}, {"COUNT", "3000"}});
  ASSERT_TRUE(grower.WaitForLine(QStringLiteral("growing"))) << grower.Output().toStdString();
  int opened = 0;
  // A new table object per round, because it is the open that examines the file. Busy is an
  // acceptable answer; any other error fails the test, and at least one open has to succeed.
  while (grower.Running()) {
    db::TTable t;
    Bind(t, Dir(), QStringLiteral("PEOPLE"));
    try {
      t.Open();
      ++opened;
    } catch (const db::EDBEngineError& e) {
      ASSERT_EQ(e.ErrorCode(), db::DBIERR_LOCKED) << e.Message().toStdString();
    }
  }
  EXPECT_EQ(grower.Finish().exitCode, 0);
  EXPECT_GT(opened, 0);
}

// Inserts a record and deletes it again, COUNT times.
const ChildScenario kInsertDelete{"db-insert-delete", [] {
  return Reported([] {
    db::TTable t;
    OpenPeopleInChild(t);
    const int count = ChildArgument("COUNT").toInt();
    for (int i = 0; i < count; ++i) {
      t.Insert();
      t.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("w%1").arg(i));
      t.Post();
      // Deletes the record just posted, which relies on Post leaving it current. If another record
      // were current, ann or bob would go and the parent's counts would fall below their range.
      t.Delete();
    }
  });
}};

TEST_F(ConcurrencyTest, TheCountIsNeverWrongWhileAnotherProgramInsertsAndDeletes) {
  // The filter leaves bob and, for a moment, the other program's record: 1 or 2 where the
  // unfiltered a_ sees 2 or 3. Both ways of counting are thus watched during the same changes.
  b_.SetFilter(QStringLiteral("[Name]<>'ann'"));
  b_.SetFiltered(true);
  ChildArguments args = TableArguments(Dir(), kKey);
  args.insert("COUNT", "300");
  RunningChild other("db-insert-delete", args);
  db::sql::Connection raw(PathOf("PEOPLE.DB"), SQLITE_OPEN_READONLY, kKey);
  int reads = 0;
  while (other.Running()) {
    const int all = a_.RecordCount();
    const int filtered = b_.RecordCount();
    ASSERT_TRUE(all == 2 || all == 3) << all;
    ASSERT_TRUE(filtered == 1 || filtered == 2) << filtered;
    // One transaction makes both queries see the same state of the file. Without it the other
    // program could commit between them, and the two numbers would differ although each was right.
    raw.Exec(QStringLiteral("BEGIN"));
    ASSERT_EQ(raw.Scalar(QStringLiteral("SELECT n FROM gardix_count")),
              raw.Scalar(QStringLiteral("SELECT count(*) FROM records")));
    raw.Exec(QStringLiteral("COMMIT"));
    ++reads;
  }
  const ChildResult done = other.Finish();
  ASSERT_EQ(done.exitCode, 0) << done.output.toStdString();
  EXPECT_EQ(a_.RecordCount(), 2);
  EXPECT_EQ(b_.RecordCount(), 1);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace gardix::test
