// What only the server store has: the connection URI, the server's own errors, and
// rights that belong to roles.
#include <libpq-fe.h>

#include <QProcess>
#include <chrono>
#include <thread>

#include "DbTestTables.h"
#include "common/TableKey.h"
#include "platform/db/store/StoreDriver.h"

namespace gardix::test {
namespace {

// Drives PEOPLE on a PostgreSQL test cluster through TTable and checks the engine code, message or
// rows that come out of refused addresses, wrong passwords, hostile text and cut connections.
// SetUp chooses the server store, lets the base fixture prepare, then fills two rows. The
// fixture's tests act through a TTable bound to a URI and compare with Records(), which asks the
// server directly as adminUri_ and so shows what was really written. Passwords are held by
// db::Session(), outside the table objects, so a test that depends on them clears them before
// adding its own. The first test needs no server: it judges addresses alone.
class ServerStoreTest : public TableTest {
 protected:
  void SetUp() override {
    // Chosen before the base SetUp runs, so that what it prepares is for the server.
    store_ = Store::Server;
    TableTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone; without this
    // check Fill would still run.
    if (Stopped()) return;
    // Later expectations count from these two rows: Records() starts as "ann=Ann,bob=Bob".
    Fill("PEOPLE", {{"ann", "Ann", 1}, {"bob", "Bob", 2}});
  }
  // Opens PEOPLE at `where` with the session's passwords; the engine code it raised.
  static db::DBIResult OpenCode(const QString& where, const QString& table = QStringLiteral("PEOPLE")) {
    db::TTable t;
    Bind(t, where, table);
    // Gives DBIERR_NONE when Open raises nothing, so one comparison covers success and failure.
    return EngineCode([&] { t.Open(); });
  }
  // Rows come in the order they were entered, which keeps the string stable. A row whose Real is
  // NULL would drop out of it, since || with NULL is NULL and string_agg skips that.
  QString Records() const {
    return cluster_->Query(adminUri_, QStringLiteral("SELECT string_agg(\"Name\" || '=' || \"Real\", ',' ORDER BY "
                                                     "gardix_rowid) FROM \"PEOPLE\""));
  }
};

// A server on another machine reached without its certificate and name checked is open
// to tampering on the way; this machine's socket or loopback is not. Nothing connects.
TEST(ServerConnectionRisk, AnotherMachineWithoutVerifyFullIsOpenToTampering) {
  struct Case {
    const char* uri;
    const char* pgsslmode;  // the environment's, "" for none
    // What OpenToTampering() must answer for this address and environment.
    bool open;
  };
  // The URI's own sslmode outranks PGSSLMODE: with verify-full in the environment, a URI saying
  // prefer is still open, while one that says nothing is not. One remote host in a list is enough,
  // and a remote hostaddr counts although the host part is empty.
  const Case cases[] = {
      {"postgresql://clerk@/gardix?host=/run/postgresql", "", false},
      {"postgresql://clerk@localhost/gardix", "", false},
      {"postgresql://clerk@127.0.0.1:5433/gardix", "", false},
      {"postgresql://clerk@[::1]/gardix", "", false},
      {"postgresql://clerk@db.example.org/gardix", "", true},
      {"postgresql://clerk@db.example.org/gardix?sslmode=require", "", true},
      {"postgresql://clerk@db.example.org/gardix?sslmode=verify-ca", "", true},
      {"postgresql://clerk@db.example.org/gardix?sslmode=verify-full", "", false},
      {"postgresql://clerk@db.example.org/gardix", "verify-full", false},
      {"postgresql://clerk@db.example.org/gardix?sslmode=prefer", "verify-full", true},
      {"postgresql://clerk@localhost,db.example.org/gardix", "", true},
      {"postgresql://clerk@/gardix?hostaddr=192.0.2.7", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uri) + " PGSSLMODE=" + c.pgsslmode);
    // An empty string means the variable is removed, not set to nothing; that also clears a value
    // inherited from the shell.
    if (*c.pgsslmode) {
      qputenv("PGSSLMODE", c.pgsslmode);
    } else {
      qunsetenv("PGSSLMODE");
    }
    // The store is made after the variable is set, because the answer for a URI without sslmode
    // depends on it.
    EXPECT_EQ(db::store::ConnectStore(QString::fromLatin1(c.uri))->OpenToTampering(), c.open);
  }
  // The environment belongs to the whole process, and libpq reads PGSSLMODE for connections that
  // name no sslmode, so a leftover value would reach later tests.
  qunsetenv("PGSSLMODE");
  EXPECT_FALSE(db::store::ConnectStore(QStringLiteral("/var/lib/gardix"))->OpenToTampering()) << "a folder";
}

TEST_F(ServerStoreTest, ConnectionFailuresAreEngineErrorsThatNameTheirCause) {
  // Begins the option list of the URIs written out below. Cases built on uri_ append with '&', so
  // uri_ must already contain a '?'.
  const QString host = QStringLiteral("?host=") + cluster_->SocketDir();
  const QString clerk = cluster_->UriAs(uri_, QLatin1String(PgCluster::kPasswordRole));
  // A plain table without the store's own columns, such as gardix_rowid: it exists, yet must be
  // refused as no table of this program.
  cluster_->Exec(adminUri_, QStringLiteral("CREATE TABLE \"NOTOURS\" (x integer)"));
  struct Case {
    const char* what;
    QString where;
    QString table;
    QByteArray password;
    db::DBIResult expected;
  };
  // The session has to hold the TableKey of the role's password, not its plain text.
  const QByteArray right = QByteArray::fromStdString(TableKey(PgCluster::kPassword));
  // The case that succeeds uses the same address as the two password failures, which shows that
  // those fail for the password and nothing else.
  const QList<Case> cases{
      {"a password in the URI", QStringLiteral("postgresql://postgres:secret@/x") + host, "PEOPLE", {},
       db::DBIERR_INVALIDPARAM},
      {"a password as a URI option", uri_ + QStringLiteral("&password=secret"), "PEOPLE", {}, db::DBIERR_INVALIDPARAM},
      {"an SSL key's password as a URI option", uri_ + QStringLiteral("&sslpassword=secret"), "PEOPLE", {},
       db::DBIERR_INVALIDPARAM},
      {"a password in a URI libpq cannot read", QStringLiteral("postgresql://postgres:secret%zz@/x") + host, "PEOPLE",
       {}, db::DBIERR_INVALIDPARAM},
      {"a URI libpq cannot read", QStringLiteral("postgresql://[::1/x"), "PEOPLE", {}, db::DBIERR_INVALIDPARAM},
      {"no server there", QStringLiteral("postgresql://postgres@/x?host=/nonexistent-gardix"), "PEOPLE", {},
       db::DBIERR_OSACCESS},
      {"no such database", QStringLiteral("postgresql://postgres@/nodb") + host, "PEOPLE", {}, db::DBIERR_OSACCESS},
      {"a wrong role password", clerk, "PEOPLE", "wrong", db::DBIERR_INVALIDPASSWORD},
      {"no role password", clerk, "PEOPLE", {}, db::DBIERR_INVALIDPASSWORD},
      {"no such table", uri_, "NOBODY", {}, db::DBIERR_NOSUCHTABLE},
      {"a table of somebody else's", uri_, "NOTOURS", {}, db::DBIERR_HEADERCORRUPT},
      {"a role with no right to read it", cluster_->UriAs(uri_, QLatin1String(PgCluster::kReadOnlyRole)), "PEOPLE",
       QByteArray::fromStdString(TableKey(PgCluster::kReadOnlyPassword)), db::DBIERR_NOTSUFFTABLERIGHTS},
      {"the right role password", clerk, "PEOPLE", right, db::DBIERR_NONE},
  };
  // Without this grant the right password would still end in DBIERR_NOTSUFFTABLERIGHTS. The
  // read-only role gets no grant, which is what its case needs.
  cluster_->Exec(adminUri_, QStringLiteral("GRANT ALL ON \"PEOPLE\" TO ") + PgCluster::kPasswordRole);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Passwords outlast a table, so one added for an earlier case could otherwise open or spoil
    // the next.
    db::Session().RemoveAllPasswords();
    if (!c.password.isEmpty()) db::Session().AddPassword(c.password);
    db::TTable t;
    Bind(t, c.where, c.table);
    try {
      t.Open();
      // Reached when Open raised nothing, so a case that expects an error fails here.
      EXPECT_EQ(c.expected, db::DBIERR_NONE);
    } catch (const db::EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.expected) << e.Message().toStdString();
      // Matters for the URI with %zz above all: libpq quotes the token it cannot decode, and that
      // token holds the password.
      EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << "a refused URI's password is never shown";
      // libpq ends its error texts with a newline. This looks for one turned into the visible
      // characters \x0a, the next check for a raw one.
      EXPECT_FALSE(e.Message().contains(QStringLiteral("\\x0a"))) << e.Message().toStdString();
      EXPECT_FALSE(e.Message().contains(QLatin1Char('\n')) || e.Message().contains(QLatin1Char('\t')))
          << "one line: " << e.Message().toStdString();
      // With no password to send, libpq gives up by itself and there is no SQLSTATE from the
      // server to compare.
      if (c.expected == db::DBIERR_INVALIDPASSWORD && !c.password.isEmpty()) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("28P01")) << e.Message().toStdString();
      }
    }
  }
}

TEST_F(ServerStoreTest, ATableThatExistsIsNotCreatedAgainAndKeysAreTheServersBusiness) {
  const QString before = Records();
  EXPECT_EQ(db::DbiCreateTable(database_.Handle(), false, PeopleDesc("PEOPLE")), db::DBIERR_FILEEXISTS);
  EXPECT_EQ(db::DbiCreateTable(database_.Handle(), false, PeopleDesc("people.DB")), db::DBIERR_NONE)
      << "server names count letter case";
  // A key for a single table is refused rather than silently ignored, and the rows stay as they
  // were.
  EXPECT_EQ(db::DbiChangeTableKey(database_.Handle(), "PEOPLE", {}, "new"), db::DBIERR_INVALIDPARAM);
  EXPECT_EQ(Records(), before);
  EXPECT_EQ(OpenCode(Dir()), db::DBIERR_NONE);
}

TEST_F(ServerStoreTest, FiltersAndSearchesAreBoundNeverPasted) {
  db::TTable t;
  Bind(t, Dir(), QStringLiteral("PEOPLE"));
  t.Open();
  // A quote that would end a text, a double quote that would end a name, and the parameter marks
  // of SQLite and PostgreSQL.
  for (const char* hostile : {"x' OR '1'='1", "x\"; DROP TABLE \"PEOPLE\"; --", "?", "$1"}) {
    SCOPED_TRACE(hostile);
    QString quoted = QString::fromUtf8(hostile);
    // The filter language doubles a quote inside a text, as SQL does; FindKey and the fields below
    // take the raw string.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    t.SetFilter(QStringLiteral("[Name] = '%1' OR [Real] = '%1'").arg(quoted));
    t.SetFiltered(true);
    // No record holds this text yet. Were it read as SQL, '1'='1' would match every row.
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetFiltered(false);
    EXPECT_FALSE(t.FindKey({QString::fromUtf8(hostile)}));
    t.Insert();
    // Cut to ten characters for the key field: "x' OR '1'='1" becomes "x' OR '1'=". The four
    // shortened names still differ, so no post hits a key violation.
    t.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromUtf8(hostile).left(10));
    t.FieldByName(QStringLiteral("Real")).SetAsString(QString::fromUtf8(hostile));
    t.Post();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Real")).AsString(), QString::fromUtf8(hostile));
  }
  // Two rows from SetUp and one from each of the four rounds; the table is still there to be
  // counted.
  EXPECT_EQ(t.RecordCount(), 6);
}

// The server's backends of the test database but the caller's.
void TerminateOthers(PgCluster& cluster, const QString& uri) {
  // Leaving out pg_backend_pid() keeps the query from ending its own connection.
  cluster.Exec(uri, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
}

// A connection the server ended (terminated, restarted) is made anew by the next
// operation: the program goes on without being restarted.
TEST_F(ServerStoreTest, TheNextOperationAfterADroppedConnectionConnectsAgain) {
  db::TTable t;
  Bind(t, Dir(), QStringLiteral("PEOPLE"));
  t.Open();
  // Makes sure the table has a working connection before it is cut.
  ASSERT_TRUE(t.FindKey({QStringLiteral("bob")}));
  TerminateOthers(*cluster_, adminUri_);
  EXPECT_TRUE(t.FindKey({QStringLiteral("ann")}));
  cluster_->Restart();
  EXPECT_TRUE(t.FindKey({QStringLiteral("bob")}));
  // The restart ended the connection again, so this edit is written through one made since.
  t.Edit();
  t.FieldByName(QStringLiteral("Real")).SetAsString(QStringLiteral("Robert"));
  t.Post();
  EXPECT_EQ(Records(), QStringLiteral("ann=Ann,bob=Robert"));
}

// A post whose connection is cut while it waits fails (nothing of it is written) and
// succeeds when tried again.
TEST_F(ServerStoreTest, APostCutOffFromTheServerFailsAndCanBeTriedAgain) {
  db::TTable t;
  Bind(t, Dir(), QStringLiteral("PEOPLE"));
  t.Open();
  ASSERT_TRUE(t.FindKey({QStringLiteral("ann")}));
  // A connection of its own, so the lock is independent of the store. It waits for no lock, and so
  // the cutter's condition does not match it.
  PGconn* holder = PQconnectdb(adminUri_.toUtf8().constData());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  // ACCESS EXCLUSIVE conflicts with every other lock mode, so the post has to wait. The
  // transaction stays open, and the lock held, until the COMMIT below.
  PQclear(PQexec(holder, "BEGIN; LOCK TABLE \"PEOPLE\" IN ACCESS EXCLUSIVE MODE"));
  // Cuts the post's connection once it waits for the lock.
  std::thread cutter([this] {
    // Up to 200 looks with 20 ms between them, about four seconds of waiting in all.
    for (int i = 0; i < 200; ++i) {
      if (cluster_->Query(adminUri_, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                    "current_database() AND wait_event_type = 'Lock'")) != u"0") {
        cluster_->Exec(adminUri_, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                 "datname = current_database() AND wait_event_type = 'Lock'"));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  t.Edit();
  t.FieldByName(QStringLiteral("Real")).SetAsString(QStringLiteral("Annie"));
  // Blocks this thread until the connection is cut, which is why the cutting is done from another.
  EXPECT_THROW(t.Post(), db::EDBEngineError);
  // A std::thread still joinable when destroyed ends the program.
  cutter.join();
  // Releases the lock before Records(), whose SELECT would otherwise wait for it.
  PQclear(PQexec(holder, "COMMIT"));
  PQfinish(holder);
  EXPECT_EQ(Records(), QStringLiteral("ann=Ann,bob=Bob"));
  // The failed post left the record in edit with "Annie" in it, so Post alone is enough.
  t.Post();
  EXPECT_EQ(Records(), QStringLiteral("ann=Annie,bob=Bob"));
}

// A wrong role password is told by its SQLSTATE, whatever language the server speaks.
TEST_F(ServerStoreTest, AWrongRolePasswordIsRecognisedWhateverTheServersLanguage) {
  QProcess locales;
  locales.start(QStringLiteral("locale"), {QStringLiteral("-a")});
  locales.waitForFinished();
  if (!QString::fromLocal8Bit(locales.readAll()).contains(QStringLiteral("de_DE.utf8"), Qt::CaseInsensitive))
    GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
  // ALTER SYSTEM needs a superuser and applies to the whole cluster, not just the test database.
  const QString postgres = QStringLiteral("postgresql://postgres@/postgres?host=") + cluster_->SocketDir();
  // Puts the language back however the test ends. The setting is stored in the server's
  // configuration, so it would otherwise stay for later tests on this cluster. Declared before the
  // change so that leaving at any later point undoes it.
  struct Messages {
    PgCluster& cluster;
    QString uri;
    ~Messages() {
      cluster.Exec(uri, QStringLiteral("ALTER SYSTEM RESET lc_messages"));
      cluster.Exec(uri, QStringLiteral("SELECT pg_reload_conf()"));
    }
  } restored{*cluster_, postgres};
  cluster_->Exec(postgres, QStringLiteral("ALTER SYSTEM SET lc_messages = 'de_DE.UTF-8'"));
  // Sent apart from ALTER SYSTEM, which cannot run inside a transaction block, as commands sent
  // together would. The reload makes new connections use the language.
  cluster_->Exec(postgres, QStringLiteral("SELECT pg_reload_conf()"));

  db::Session().RemoveAllPasswords();
  db::Session().AddPassword("wrong");
  db::TTable t;
  Bind(t, cluster_->UriAs(uri_, QLatin1String(PgCluster::kPasswordRole)), QStringLiteral("PEOPLE"));
  try {
    t.Open();
    ADD_FAILURE() << "a wrong password opened the table";
  } catch (const db::EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), db::DBIERR_INVALIDPASSWORD) << e.Message().toStdString();
    EXPECT_EQ(e.SqlState(), QStringLiteral("28P01"));
    // Proves the language really changed; had the server stayed English, the checks above would
    // pass without testing anything new.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Passwort-Authentifizierung"))) << "the server spoke German: "
                                                                                    << e.Message().toStdString();
  }
}

}  // namespace
}  // namespace gardix::test
