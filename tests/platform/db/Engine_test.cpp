// The engine: table files, descriptors, passwords, rebuilds and damaged files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>
#include <sqlite3.h>

#include "DbTestTables.h"
#include "common/TableKey.h"
#include "platform/db/file/Store.h"
#include "platform/db/store/StoreDriver.h"
#include "platform/db/file/TableFile.h"
#include "support/ChildProcess.h"

namespace gardix::test {
namespace {

using db::CRTblDesc;
using db::EDBEngineError;

// The length is given because the text holds a zero byte, at which a plain C string would end: the
// key is k, 0, e, y, 0xff, five bytes. Tests also use left(4) of it, a near miss that lacks just
// the last byte.
const QByteArray kKey1("k\0ey\xff", 5);  // any byte, zero included
const QByteArray kKey2("second");

// The 16 compared bytes are the 15 characters of the text and the zero that ends it, which open a
// SQLite 3 file. An encrypted table does not show them, so this tells the two kinds apart without
// a key.
bool IsPlainSQLite(const QByteArray& bytes) { return bytes.startsWith(QByteArray("SQLite format 3\0", 16)); }

// Fixture for both kinds of test here. A TEST_F on it keeps the default store_, File, so it may
// look at files directly; a TEST_P goes through OnEachStore, which sets store_ first. The helpers
// hide the difference between the stores, so that one test body can state the same expectations
// for both.
class EngineTest : public TableTest {
 protected:
  // On the server the table password is the role's: the tests connect as a role that needs one.
  void SetUp() override {
    // Must come before the base SetUp, which builds uri_ from role_: with role_ still empty, the
    // server tests would connect as the superuser. The file store does not use it.
    role_ = QLatin1String(PgCluster::kPasswordRole);
    TableTest::SetUp();
  }
  // On the server a table password is TableKey of the role's password, so tests add Key1() to the
  // session even where the descriptor they create has none.
  QByteArray Key1() const { return OnServer() ? QByteArray::fromStdString(TableKey(PgCluster::kPassword)) : kKey1; }
  // Differs from Key1() on both stores, so it stands for a well-formed but wrong password.
  QByteArray Key2() const { return OnServer() ? QByteArray::fromStdString(TableKey("not it")) : kKey2; }
  // What a failed operation must leave as it was: the file's bytes, or on the server the
  // table's descriptor, indexes and records.
  QString Snapshot(const QString& file) const {
    // Hex keeps every byte, zeros included, so two snapshots are equal only if the files are, and
    // a mismatch can be printed as text.
    if (!OnServer()) return QString::fromLatin1(FileBytes(PathOf(file)).toHex());
    // Drops the three characters of ".DB": "PEOPLE.DB" becomes the server's table name "PEOPLE".
    // Callers must therefore pass the name with its extension.
    const QString table = file.chopped(3);
    // Asked as the superuser, so that the result depends neither on the role's rights nor on the
    // passwords in the session. Both aggregates are ordered, since otherwise the same table could
    // give two different texts.
    return cluster_->Query(
        adminUri_,
        QStringLiteral("SELECT concat_ws('|', obj_description(to_regclass('\"%1\"'), 'pg_class'), "
                       "(SELECT string_agg(indexdef, ';' ORDER BY indexname) FROM pg_indexes WHERE tablename = '%1'), "
                       "(SELECT string_agg(t::text, ';' ORDER BY t.gardix_rowid) FROM \"%1\" t))")
            .arg(table));
  }
  // The table files in the directory, or the tables in the server database.
  QStringList Tables() const {
    // On the server Dir() is a URI, so the directory listing is used for the file store only.
    if (!OnServer()) return DirEntries();
    // The ".DB" is added to each name so that tests can compare both stores with one list. Without
    // tables string_agg gives null, and SkipEmptyParts then keeps an empty answer from becoming a
    // list of one empty name.
    return cluster_->Query(adminUri_, QStringLiteral("SELECT string_agg(tablename || '.DB', ',' ORDER BY tablename) "
                                                     "FROM pg_tables WHERE schemaname = 'public'"))
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
  }
  db::DBIResult Rebuild(const CRTblDesc& desc) {
    // Returns the engine code instead of raising it, so that tests can compare failures with
    // EXPECT_EQ. The password the rebuild uses is the one in the descriptor.
    return db::DbiDoRestructure(database_.Handle(), 1, desc, nullptr, nullptr, nullptr, false);
  }
  // A rebuild to new indexes and password with the fields kept, as the setup does it.
  db::DBIResult Rebuild(const std::string& name, const QByteArray& password) {
    CRTblDesc d = PeopleDesc(name, password);
    // The count of zero is what says "keep the fields": pfldDesc still lists all five.
    d.iFldCount = 0;
    return Rebuild(d);
  }
  // Opens a table object of its own on each call, so the passwords known to the session at that
  // moment decide whether it succeeds. Failures to open are raised to the caller, which can wrap
  // the call in EngineCode. An empty order leaves the default one, by "Name" in these tables.
  QStringList Names(const QString& table, const QString& order = {}) {
    db::TTable t;
    Bind(t, Dir(), table);
    // Set before Open, so the table opens in this order and Walk starts at its first record.
    t.SetIndexFieldNames(order);
    t.Open();
    return Walk(t, QStringLiteral("Name"));
  }
  // Hidden files are listed too, because the engine's temporaries start with a dot; without the
  // flag, the checks that nothing is left behind would miss them.
  QStringList DirEntries() const { return QDir(Dir()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

// The cases that hold for both stores.
using EngineOnEachStoreTest = OnEachStore<EngineTest>;
// TEST_P builds class names out of the fixture's name, so it needs the plain alias above rather
// than the template. StoreName makes the runs end in "File" and "Server".
INSTANTIATE_TEST_SUITE_P(Stores, EngineOnEachStoreTest, ::testing::Values(Store::File, Store::Server), StoreName);

TEST_P(EngineOnEachStoreTest, DescriptorReadBackIsTheOneCreated) {
  Create("PEOPLE", Key1());
  // Create does not tell the session the password, and reading the descriptor back needs it.
  db::Session().AddPassword(Key1());
  const CRTblDesc made = PeopleDesc("PEOPLE", Key1());
  const CRTblDesc read = db::ReadTableDescriptor(Dir(), QStringLiteral("PEOPLE"));

  // The table is created under the bare name; the file store reports it with its extension, the
  // server store without.
  EXPECT_EQ(read.szTblName, OnServer() ? "PEOPLE" : "PEOPLE.DB");
  EXPECT_EQ(read.szTblType, "PARADOX");
  EXPECT_TRUE(read.bProtected);
  EXPECT_TRUE(read.szPassword.empty()) << "a descriptor never carries the key";
  EXPECT_EQ(read.OptParam("LANGDRIVER"), "intl850");
  // An ASSERT, because the loop below indexes the list: with fewer fields it would read past the
  // end. The index count below is guarded for the same reason.
  ASSERT_EQ(read.iFldCount, 5);
  for (int i = 0; i < 5; ++i) {
    const db::FLDDesc& a = made.pfldDesc[i];
    const db::FLDDesc& b = read.pfldDesc[i];
    EXPECT_EQ(b.szName, a.szName);
    EXPECT_EQ(b.iFldNum, a.iFldNum);
    EXPECT_EQ(b.iFldType, a.iFldType);
    EXPECT_EQ(b.iSubType, a.iSubType);
    EXPECT_EQ(b.iUnits1, a.iUnits1);
    EXPECT_EQ(b.iUnits2, a.iUnits2);
  }
  ASSERT_EQ(read.iIdxCount, 3);
  for (int i = 0; i < 3; ++i) {
    const db::IDXDesc& a = made.pidxDesc[i];
    const db::IDXDesc& b = read.pidxDesc[i];
    EXPECT_EQ(b.szName, a.szName);
    EXPECT_EQ(b.iIndexId, a.iIndexId);
    EXPECT_EQ(b.iFldsInKey, a.iFldsInKey);
    EXPECT_EQ(b.aiKeyFld, a.aiKeyFld);
    EXPECT_EQ(b.iKeyLen, a.iKeyLen);
    EXPECT_EQ(b.iBlockSize, a.iBlockSize);
    EXPECT_EQ(b.iRestrNum, a.iRestrNum);
    EXPECT_EQ(b.Flags(), a.Flags());
  }
  // The loop compares two results of Flags(), so an error made alike on both sides would go
  // unseen. The literals pin the bits themselves: 0x16 is primary, unique and maintained; 0x90 is
  // maintained and case-insensitive.
  EXPECT_EQ(read.pidxDesc[0].Flags(), 0x16);
  EXPECT_EQ(read.pidxDesc[1].Flags(), 0x90);
}

// A later format is refused as such, not taken for damage; an unknown one is damage.
TEST_P(EngineOnEachStoreTest, DescriptorOfAnotherFormatIsRefusedByKind) {
  struct Case {
    int format;
    db::DBIResult expected;
    const char* detail;
  };
  // Tables are created with format 1, so 2 stands for a later format and 0 for one that never came
  // before it.
  const QList<Case> cases{{2, db::DBIERR_NEWERFORMAT, "made by a newer version of Gardix"},
                          {0, db::DBIERR_HEADERCORRUPT, "is not a table or is damaged"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string name = "FORMAT" + std::to_string(c.format);
    // A plain file, so that the test can write into it; on the server the role's password.
    const QByteArray key = OnServer() ? Key1() : QByteArray();
    Create(name, key);
    if (!key.isEmpty()) db::Session().AddPassword(key);
    // An SQL expression for the file store, where SQLite does the replacing inside the UPDATE. For
    // format 2 it turns "format":1 in the body into "format":2. The server branch makes the same
    // change in C++.
    const QString setFormat = QStringLiteral("replace(body, '\"format\":1', '\"format\":%1')").arg(c.format);
    if (OnServer()) {
      const QString table = QString::fromStdString(name);
      const QString body = cluster_->Query(adminUri_, QStringLiteral("SELECT obj_description('\"%1\"'::regclass, "
                                                                     "'pg_class')").arg(table));
      QString changed = body;
      changed.replace(QStringLiteral("\"format\":1"), QStringLiteral("\"format\":%1").arg(c.format));
      // Stops the test if the text to replace was not found; otherwise an unchanged descriptor
      // would be written back and the case would test nothing.
      ASSERT_NE(changed, body);
      // The server store keeps the descriptor in the table's comment, which is what
      // obj_description read above.
      cluster_->Exec(adminUri_, QStringLiteral("COMMENT ON TABLE \"%1\" IS '%2'").arg(table, changed));
    } else {
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open(PathOf(QString::fromStdString(name + ".DB")).toUtf8().constData(), &raw), SQLITE_OK);
      const QByteArray sql = QStringLiteral("UPDATE gardix_descriptor SET body = %1").arg(setFormat).toUtf8();
      const int rc = sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr);
      // Closed before the result is checked, since a failing ASSERT returns at once and would
      // leave the connection open.
      sqlite3_close(raw);
      ASSERT_EQ(rc, SQLITE_OK);
    }
    db::TTable t;
    Bind(t, Dir(), QString::fromStdString(name));
    try {
      t.Open();
      // ADD_FAILURE rather than FAIL, which would return and skip the remaining case.
      ADD_FAILURE() << "opened";
    } catch (const EDBEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.expected);
      EXPECT_TRUE(e.Detail().contains(QLatin1String(c.detail))) << e.Detail().toStdString();
    }
  }
}

// Creating under any of the three spellings must find the table already there, and the refused
// attempts must leave one file, still empty and readable. The last check needs a file system on
// which PEOPLE.DB and people.DB are different files.
TEST_F(EngineTest, BareNameAndDbExtensionAreOneTable) {
  Create("PEOPLE");
  for (const char* name : {"PEOPLE", "PEOPLE.DB", "PEOPLE.db"}) {
    EXPECT_EQ(db::DbiCreateTable(database_.Handle(), false, PeopleDesc(name)), db::DBIERR_FILEEXISTS) << name;
  }
  EXPECT_EQ(DirEntries(), QStringList{QStringLiteral("PEOPLE.DB")});
  EXPECT_EQ(Names(QStringLiteral("PEOPLE.DB")), QStringList{});
  db::TTable viaExtension;
  Bind(viaExtension, Dir(), QStringLiteral("people.DB"));  // another file: only the extension ignores case
  EXPECT_EQ(EngineCode([&] { viaExtension.Open(); }), db::DBIERR_NOSUCHTABLE);
}

TEST_P(EngineOnEachStoreTest, TableNamesWithADirectoryPartAreRefused) {
  // Covers parent and sub directories with either slash, the empty name and control characters (a
  // line feed and 0x7f). No password is added, so on the server a bad name must be refused before
  // a missing password is reported.
  for (const char* name : {"../PEOPLE", "sub/PEOPLE", "sub\\PEOPLE", "..", "", "PEO\nPLE", "PEOPLE\x7f"}) {
    EXPECT_EQ(db::DbiCreateTable(database_.Handle(), false, PeopleDesc(name)), db::DBIERR_INVALIDPARAM) << name;
    db::TTable t;
    Bind(t, Dir(), QString::fromStdString(name));
    EXPECT_THROW(t.Open(), db::EDatabaseError) << name;
    EXPECT_FALSE(t.Active());
  }
  // Nothing may have been created under some altered form of a refused name either.
  EXPECT_TRUE(Tables().isEmpty());
}

TEST_P(EngineOnEachStoreTest, CheckRaisesTheMessageWithTheFailureDetail) {
  if (OnServer()) db::Session().AddPassword(Key1());  // the role needs its password
  Create("PEOPLE");
  // Kept as a DbiStatus, not as the bare DBIResult used elsewhere, because it goes on to Check,
  // whose message must name the table as well as give the code's text.
  const db::DbiStatus rc = db::DbiCreateTable(database_.Handle(), false, PeopleDesc("PEOPLE"));
  try {
    db::Check(rc);
    FAIL() << "Check raised nothing";
  } catch (const EDBEngineError& e) {
    // The number is written out to pin its value: it is the code for a table that already exists,
    // which BareNameAndDbExtensionAreOneTable checks by its name, DBIERR_FILEEXISTS.
    EXPECT_EQ(e.ErrorCode(), 0x3301u);
    EXPECT_TRUE(e.Message().startsWith(db::DbiErrorMessage(0x3301))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(OnServer() ? QStringLiteral("\"PEOPLE\" at ") : QStringLiteral("PEOPLE.DB")))
        << e.Message().toStdString();
  }
  // A default status means success, and Check must let it pass.
  EXPECT_NO_THROW(db::Check(db::DbiStatus()));
}

TEST_F(EngineTest, DirectoryIsAbsoluteWithTrailingSeparator) {
  std::string dir;
  ASSERT_EQ(db::DbiGetDirectory(database_.Handle(), false, dir), db::DBIERR_NONE);
  EXPECT_EQ(QString::fromStdString(dir), QDir(Dir()).absolutePath() + QLatin1Char('/'));
  database_.Close();
  // A handle belongs to an open connection: asking for one after Close raises instead of returning
  // a stale or null handle.
  EXPECT_THROW(database_.Handle(), db::EDatabaseError);
}

// Where a database points chooses its store; a path that changes while connected
// changes it too.
TEST_F(EngineTest, LocationChoosesTheStore) {
  struct Case {
    QString path;
    bool folder;
    QString location;
  };
  const QString uri = QStringLiteral("postgresql://localhost/users");
  // A server is recognised by its scheme in any letter case, and its URI is kept as written.
  // "postgresql.d" only starts like one, so it is a folder, resolved against the current
  // directory. "sub/../" is reduced to the test directory although "sub" was never created.
  const QList<Case> cases{{uri, false, uri},
                          {QStringLiteral("Postgres://db.example/x"), false, QStringLiteral("Postgres://db.example/x")},
                          {PathOf(QStringLiteral("sub/../")), true, QDir(Dir()).absolutePath() + QLatin1Char('/')},
                          {QStringLiteral("postgresql.d"), true, QDir::current().absoluteFilePath(
                                                                      QStringLiteral("postgresql.d/"))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    database_.SetParamValue(QStringLiteral("PATH"), c.path);
    // Fetched anew after each change of PATH, as the driver may be another one. The database is
    // not opened at these places, so no server has to answer there.
    const db::store::StoreDriver& driver = database_.Driver();
    EXPECT_EQ(driver.Where(), c.folder ? db::store::Place::Folder : db::store::Place::Server);
    EXPECT_EQ(driver.Location(), c.location);
    // These four features belong to folders alone, so the expected value is the same flag that
    // tells the two places apart.
    for (const auto feature : {db::store::Feature::TableKey, db::store::Feature::FormatUpgrade,
                               db::store::Feature::CreateLocation, db::store::Feature::FamilyFiles})
      EXPECT_EQ(driver.HasFeature(feature), c.folder) << static_cast<int>(feature);
  }
}

// A server table has no protection of its own: the role's password opens it.
TEST_P(EngineOnEachStoreTest, RebuildKeepsRecordsNumberingAndProtection) {
  // The plain table is tried on the file store only; the server run needs its password throughout
  // and so makes just "SECRET".
  const QList<QByteArray> keys = OnServer() ? QList<QByteArray>{Key1()} : QList<QByteArray>{QByteArray(), Key1()};
  for (const QByteArray& key : keys) {
    SCOPED_TRACE(key.toHex().toStdString());
    const std::string name = key.isEmpty() ? "PLAIN" : "SECRET";
    const QString table = QString::fromStdString(name);
    Fill(name, {{"ann", "Ann", 1}, {"bob", "Bob", 2}, {"cid", "Cid", 3}}, key);
    {
      db::TTable t;
      Bind(t, Dir(), table);
      // Last in the default order by "Name" is "cid", the record that was given Id 3.
      t.Open();
      t.Last();
      t.Delete();  // number 3 stays used
    }
    db::Session().RemoveAllPasswords();
    db::Session().AddPassword(Key2());  // a password the session knows plays no part
    // The session holds only the wrong password here, so success shows that the rebuild took the
    // key from its descriptor.
    const db::DBIResult rc = Rebuild(name, key);
    ASSERT_EQ(rc, db::DBIERR_NONE) << db::DbiErrorMessage(rc).toStdString();
    if (!OnServer()) {
      EXPECT_EQ(IsPlainSQLite(FileBytes(PathOf(table + ".DB"))), key.isEmpty());
    }

    db::Session().AddPassword(key);
    EXPECT_EQ(Names(table), (QStringList{"ann", "bob"}));
    // Reads through a secondary index, to show that the rebuild filled the indexes as well as the
    // records.
    EXPECT_EQ(Names(table, QStringLiteral("Level;Name")), (QStringList{"ann", "bob"}));
    db::TTable t;
    Bind(t, Dir(), table);
    t.Open();
    Add(t, {"dan", "Dan", 4});
    // Ids 1 to 3 were handed out and 3 was deleted. Counting on from the highest remaining Id
    // would give 3 again; 4 shows that the counter itself survived the rebuild.
    EXPECT_EQ(t.FieldByName(QStringLiteral("Id")).AsInteger(), 4) << "numbers already handed out are not reused";
  }
  EXPECT_EQ(Tables(), OnServer() ? QStringList{"SECRET.DB"} : (QStringList{"PLAIN.DB", "SECRET.DB"}))
      << "rebuilt in place, nothing left beside";
}

TEST_P(EngineOnEachStoreTest, RebuildChangesTheIndexesOthersSeeAtOnce) {
  Fill("PEOPLE", {{"ann", "Same", 1}, {"bob", "Other", 2}}, Key1());
  db::TTable reader;
  Bind(reader, Dir(), QStringLiteral("PEOPLE"));
  // Stays open across both rebuilds below, which is the point of the test: others need not close
  // the table first.
  reader.Open();
  CRTblDesc d = PeopleDesc("PEOPLE", Key1());
  d.iFldCount = 0;
  // Makes "by Real" unique. The present values "Same" and "Other" differ, so this rebuild can
  // succeed.
  d.pidxDesc[2].bUnique = true;
  ASSERT_EQ(Rebuild(d), db::DBIERR_NONE);
  // The table object opened before reads the rebuilt file and sees the new unique index.
  ASSERT_TRUE(reader.FindKey({"ann"}));
  EXPECT_EQ(reader.FieldByName(QStringLiteral("Real")).AsString(), "Same");
  db::TTable writer;
  Bind(writer, Dir(), QStringLiteral("PEOPLE"));
  writer.Open();
  // "same" collides with "Same" because the index ignores case. The key "cid" is new, so the
  // violation can come only from the rebuilt index.
  EXPECT_EQ(EngineCode([&] { Add(writer, {"cid", "same", 3}); }), db::DBIERR_KEYVIOL);

  // An order whose index a later rebuild drops reads as "rebuilt; open it again". The
  // server can still serve that order (unindexed): it reads on.
  db::TTable byReal;
  Bind(byReal, Dir(), QStringLiteral("PEOPLE"));
  byReal.SetIndexFieldNames(QStringLiteral("Real"));
  byReal.Open();
  // Drops "by Real", the last index. The index list, the list of operations and the count describe
  // the same entries and must shrink together.
  d.pidxDesc.pop_back();
  d.pecrIdxOp.pop_back();
  d.iIdxCount = 2;
  ASSERT_EQ(Rebuild(d), db::DBIERR_NONE);
  EXPECT_EQ(EngineCode([&] { byReal.Refresh(); }), OnServer() ? db::DBIERR_NONE : db::DBIERR_RECCHANGED);
  EXPECT_TRUE(reader.FindKey({"bob"})) << "an order the rebuild kept reads on";
}

TEST_P(EngineOnEachStoreTest, FailedRebuildLeavesTheOldTableIntact) {
  // Both records have the Real value "Same", which a unique index on that field must refuse. Fill
  // also leaves Key1() in the session; on the server the next Fill, which gives no password,
  // depends on that.
  Fill("PEOPLE", {{"ann", "Same", 1}, {"bob", "Same", 2}}, Key1());
  Fill("PLAIN", {{"ann", "Ann", 1}});
  struct Case {
    const char* what;
    QString table;
    std::function<db::DBIResult()> rebuild;
    db::DBIResult expected;
    bool fileOnly = false;  // the server has no plain tables, and read-only is a role's right
  };
  // Each case runs one rebuild and names the table whose state must not change. The lambdas run
  // later, in the loop, and capture by reference, which works because the list lives only within
  // this test.
  const std::vector<Case> cases{
      {"a unique index the records violate", "PEOPLE.DB",
       [&] {
         CRTblDesc d = PeopleDesc("PEOPLE", Key1());
         d.iFldCount = 0;
         d.pidxDesc[2].bUnique = true;  // "by Real" on two records "Same"
         return Rebuild(d);
       },
       db::DBIERR_KEYVIOL},
      {"an index on a field that does not exist", "PEOPLE.DB",
       [&] {
         CRTblDesc d = PeopleDesc("PEOPLE", Key1());
         d.iFldCount = 0;
         // Key fields are numbered from 1, as in {5, 1} for "Level;Name", so with five fields 9
         // names none.
         d.pidxDesc[2].aiKeyFld[0] = 9;
         return Rebuild(d);
       },
       db::DBIERR_INVALIDPARAM},
      {"another password, though the session knows the right one", "PEOPLE.DB",
       [&] { return Rebuild("PEOPLE", Key2()); },
       db::DBIERR_INVALIDPASSWORD},
      {"no password for an encrypted table", "PEOPLE.DB",
       [&] { return Rebuild("PEOPLE", {}); },
       db::DBIERR_INVALIDPASSWORD},
      {"a password for a plain table", "PLAIN.DB",
       [&] { return Rebuild("PLAIN", Key1()); },
       db::DBIERR_INVALIDPASSWORD, true},
      {"a read-only table file", "PEOPLE.DB",
       [&] {
         const QString file = PathOf("PEOPLE.DB");
         const auto perms = QFile::permissions(file);
         QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
         const db::DBIResult rc = Rebuild("PEOPLE", Key1());
         // The rights are put back before returning, whatever the rebuild gave, so the next case
         // and the closing check do not meet a read-only file.
         QFile::setPermissions(file, perms);
         return rc;
       },
       db::DBIERR_NOTSUFFTABLERIGHTS, true},
      {"a table that is not there", "PEOPLE.DB",
       [&] { return Rebuild("NOBODY", Key1()); },
       db::DBIERR_NOSUCHTABLE},
  };
  for (const Case& c : cases) {
    if (c.fileOnly && OnServer()) continue;
    SCOPED_TRACE(c.what);
    // Taken for each case anew. For the missing table it is "PEOPLE" that is watched, as a
    // bystander that must not be touched.
    const QString before = Snapshot(c.table);
    EXPECT_EQ(c.rebuild(), c.expected);
    EXPECT_EQ(Snapshot(c.table), before);
    EXPECT_EQ(Tables(), (QStringList{"PEOPLE.DB", "PLAIN.DB"})) << "no file of the rebuild stays behind";
  }
  // Equal snapshots show that nothing changed; this shows that the table still opens and reads as
  // well.
  EXPECT_EQ(Names(QStringLiteral("PEOPLE")), (QStringList{"ann", "bob"}));
}

TEST_F(EngineTest, ChangeTableKeyInEveryDirection) {
  Fill("PEOPLE", {{"ann", "Ann", 1}, {"bob", "Bob", 2}});
  const QByteArray none;
  struct Step {
    QByteArray from;
    QByteArray to;
  };
  // The steps form a chain and must keep this order: each starts from the key the one before it
  // set. Together they encrypt a plain table, change its key and decrypt it again.
  for (const Step& step : {Step{none, kKey1}, Step{kKey1, kKey2}, Step{kKey2, none}}) {
    SCOPED_TRACE(step.from.toHex().toStdString() + " -> " + step.to.toHex().toStdString());
    const db::DBIResult rc = db::DbiChangeTableKey(database_.Handle(), "PEOPLE", step.from, step.to);
    ASSERT_EQ(rc, db::DBIERR_NONE) << db::DbiErrorMessage(rc).toStdString();
    EXPECT_EQ(IsPlainSQLite(FileBytes(PathOf("PEOPLE.DB"))), step.to.isEmpty());
    EXPECT_EQ(DirEntries(), QStringList{QStringLiteral("PEOPLE.DB")});
    db::Session().RemoveAllPasswords();
    // The old key is tried only when one key replaces another. In the first step there was no old
    // key, and after the last the table is plain and opens whatever the session knows.
    if (!step.from.isEmpty() && !step.to.isEmpty()) {
      db::Session().AddPassword(step.from);
      EXPECT_EQ(EngineCode([&] { Names(QStringLiteral("PEOPLE")); }), db::DBIERR_INVALIDPASSWORD);
    }
    db::Session().AddPassword(step.to);
    EXPECT_EQ(Names(QStringLiteral("PEOPLE")), (QStringList{"ann", "bob"}));
    // The order by "Real" uses a secondary index, so the indexes too must be readable under the
    // new key.
    EXPECT_EQ(Names(QStringLiteral("PEOPLE"), QStringLiteral("Real")), (QStringList{"ann", "bob"}));
  }
}

// New tables take the current cipher settings; every connection refuses what only a
// hostile file would need, and zeroes what it deletes.
TEST_F(EngineTest, NewTablesAreCurrentAndConnectionsAreGuarded) {
  Fill("SECRET", {{"ann", "Ann", 1}}, kKey1);
  const QString path = PathOf("SECRET.DB");
  db::store::OpenedTable t = db::store::OpenTableFile(path, {kKey1});
  EXPECT_EQ(t.format, db::sql::CipherFormat::Current);
  // The right key with the older cipher settings. Creating the connection is not where this fails:
  // it shows at the first read, hence the query on the next line.
  db::sql::Connection old(path, SQLITE_OPEN_READONLY, kKey1, db::sql::CipherFormat::Version3);
  EXPECT_NE(old.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master")), SQLITE_OK);

  EXPECT_EQ(t.conn.Scalar(QStringLiteral("PRAGMA secure_delete")), 1);
  t.conn.TryExec(QStringLiteral("PRAGMA writable_schema = ON"));
  EXPECT_NE(t.conn.TryExec(
                QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE x (y)' WHERE name = 'records'")),
            SQLITE_OK);
  EXPECT_NE(t.conn.TryExec(QStringLiteral("SELECT load_extension('libm.so.6')")), SQLITE_OK);
}

TEST_F(EngineTest, ChangeTableKeyWithAWrongCurrentKeyChangesNothing) {
  Fill("PLAIN", {{"ann", "Ann", 1}});
  Fill("SECRET", {{"ann", "Ann", 1}}, kKey1);
  struct Case {
    const char* table;
    QByteArray current;
  };
  // In turn: a key for a plain table, no key for an encrypted one, another key, and the right key
  // without its last byte. The new key is valid each time, so only the current one can be the
  // reason for refusal.
  for (const Case& c : {Case{"PLAIN", kKey1}, Case{"SECRET", {}}, Case{"SECRET", kKey2}, Case{"SECRET", kKey1.left(4)}}) {
    SCOPED_TRACE(std::string(c.table) + " " + c.current.toHex().toStdString());
    const QString file = PathOf(QString::fromLatin1(c.table) + ".DB");
    const QByteArray before = FileBytes(file);
    EXPECT_EQ(db::DbiChangeTableKey(database_.Handle(), c.table, c.current, kKey2), db::DBIERR_INVALIDPASSWORD);
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(DirEntries(), (QStringList{"PLAIN.DB", "SECRET.DB"}));
  }
}

TEST_P(EngineOnEachStoreTest, WrongOrMissingPasswordNeverOpensTheTable) {
  Fill("PEOPLE", {{"ann", "Ann", 1}}, Key1());
  // In turn: no password at all, an empty one, a wrong one, and the first four bytes of the right
  // one. The descriptor must be as closed as the records, so both ways in are tried.
  for (const QList<QByteArray>& known : {QList<QByteArray>{}, QList<QByteArray>{QByteArray()},
                                         QList<QByteArray>{Key2()}, QList<QByteArray>{Key1().left(4)}}) {
    // Also removes the right password, which Fill added to the session.
    db::Session().RemoveAllPasswords();
    for (const QByteArray& k : known) db::Session().AddPassword(k);
    db::TTable t;
    Bind(t, Dir(), QStringLiteral("PEOPLE"));
    EXPECT_EQ(EngineCode([&] { t.Open(); }), db::DBIERR_INVALIDPASSWORD);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(EngineCode([&] { db::ReadTableDescriptor(Dir(), QStringLiteral("PEOPLE")); }),
              db::DBIERR_INVALIDPASSWORD);
  }
  db::Session().AddPassword(Key2());
  db::Session().AddPassword(Key1());  // any of the known passwords may be the one
  EXPECT_EQ(Names(QStringLiteral("PEOPLE")), QStringList{"ann"});
}

// The session counts how often a password was added. Here the count for Key1() goes 1, 2, 1, 0,
// and the table must open until it reaches 0. Names opens the table afresh each time, so it sees
// the current count.
TEST_P(EngineOnEachStoreTest, EachHolderOfAPasswordRemovesOnlyItsOwn) {
  Fill("PEOPLE", {{"ann", "Ann", 1}}, Key1());  // the session now holds Key1() once
  db::Session().AddPassword(Key1());             // a second holder
  db::Session().RemovePassword(Key1());          // the first one lets go
  EXPECT_EQ(Names(QStringLiteral("PEOPLE")), QStringList{"ann"});
  db::Session().RemovePassword(Key1());
  EXPECT_EQ(EngineCode([&] { Names(QStringLiteral("PEOPLE")); }), db::DBIERR_INVALIDPASSWORD);
}

TEST_F(EngineTest, PlainTableOpensWhateverPasswordsTheSessionKnows) {
  Fill("PEOPLE", {{"ann", "Ann", 1}});
  EXPECT_TRUE(IsPlainSQLite(FileBytes(PathOf("PEOPLE.DB"))));
  db::Session().AddPassword(kKey1);
  EXPECT_EQ(Names(QStringLiteral("PEOPLE")), QStringList{"ann"});
}

TEST_F(EngineTest, DamagedFilesRaiseEngineErrors) {
  QList<Person> many;
  // Names run from "u0000" to "u0119"; 120 records spread the table over several pages, so that
  // damage can be done beyond the first one.
  for (int i = 0; i < 120; ++i) many << Person{QStringLiteral("u%1").arg(i, 4, 10, QLatin1Char('0')), "Real", 1};
  Fill("PLAIN", many);
  Fill("SECRET", many, kKey1);
  const QByteArray plain = FileBytes(PathOf("PLAIN.DB"));
  const QByteArray secret = FileBytes(PathOf("SECRET.DB"));
  // The case that cuts the file keeps half of it, rounded down to whole 4096-byte pages: 20480
  // bytes give 10240 and then 8192. Above 8192 at least one page remains, so that case differs
  // from the empty file.
  ASSERT_GT(plain.size(), 8192);

  QByteArray noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  QByteArray foreign;  // a SQLite file of someone else
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(PathOf("foreign.sqlite").toUtf8().constData(), &raw), SQLITE_OK);
    // The table has the engine's own name, "records", so the file is refused for its missing
    // descriptor and not merely for lacking a table of that name.
    sqlite3_exec(raw, "CREATE TABLE records (x); INSERT INTO records VALUES (1), (2);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    foreign = FileBytes(PathOf("foreign.sqlite"));
  }
  QByteArray tampered = secret;
  // Inverts 100 bytes near the end of the file; inverting changes each of them for certain. The
  // start stays whole, so the right key is still accepted and the result must be damage, not a
  // wrong password.
  for (int i = tampered.size() - 600; i < tampered.size() - 500; ++i) tampered[i] = static_cast<char>(~tampered[i]);

  struct Case {
    const char* what;
    QByteArray bytes;
    db::DBIResult expected;
  };
  const QList<Case> cases{
      {"empty file", {}, db::DBIERR_HEADERCORRUPT},
      {"a line of text", "USERS TABLE\n", db::DBIERR_HEADERCORRUPT},
      {"random bytes (as good as encrypted with an unknown key)", noise, db::DBIERR_INVALIDPASSWORD},
      {"plain table cut short", plain.left(plain.size() / 2 / 4096 * 4096), db::DBIERR_HEADERCORRUPT},
      {"plain table with its header damaged", QByteArray(100, 'x') + plain.mid(100), db::DBIERR_HEADERCORRUPT},
      {"SQLite file without a table descriptor", foreign, db::DBIERR_HEADERCORRUPT},
      {"encrypted table with a damaged page", tampered, db::DBIERR_HEADERCORRUPT},
  };
  // Needed for the damaged encrypted table, which could otherwise only report a wrong password.
  // The random bytes must still do so with this key known.
  db::Session().AddPassword(kKey1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile f(PathOf("BROKEN.DB"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    // Made inside the loop, so the table is closed before the next case overwrites the same file.
    db::TTable t;
    Bind(t, Dir(), QStringLiteral("BROKEN"));
    // Whether opening or reading finds the damage, it is reported and no record is made up.
    const db::DBIResult code = EngineCode([&] {
      // Damage in a later page may not show on opening. Counting and then walking the records in
      // all three orders reads the secondary indexes too, and EngineCode returns the first error
      // raised.
      t.Open();
      t.RecordCount();
      for (const char* order : {"Name", "Real", "Level;Name"}) {
        t.SetIndexFieldNames(QString::fromLatin1(order));
        for (t.First(); !t.Eof(); t.Next()) {
        }
      }
    });
    EXPECT_EQ(code, c.expected);
  }
}

TEST_F(EngineTest, CreateIntoAMissingDirectoryFails) {
  database_.Close();
  database_.SetParamValue(QStringLiteral("PATH"), PathOf("missing"));
  database_.Open();  // connecting does not look at the directory
  // Creating reports that the directory cannot be used, while opening below reports only that
  // there is no such table.
  EXPECT_EQ(db::DbiCreateTable(database_.Handle(), false, PeopleDesc("PEOPLE")), db::DBIERR_OSACCESS);
  db::TTable t;
  t.SetDatabaseName(PathOf("missing"));
  t.SetTableName(QStringLiteral("PEOPLE"));
  EXPECT_EQ(EngineCode([&] { t.Open(); }), db::DBIERR_NOSUCHTABLE);
}

// A program making a table file's temporary holds it until it is killed.
const ChildScenario kMakesTemporary{"db-makes-temporary", [] {
  // The object stays in scope while the program waits, and a killed process runs no destructors,
  // so the file is left behind as after a crash.
  db::store::TempFile temp(QDir(ChildArgument("DIR")).filePath(QStringLiteral("PEOPLE.DB")));
  QFile journal(temp.Path() + QStringLiteral("-journal"));
  journal.open(QIODevice::WriteOnly);
  journal.write("half written");
  journal.close();
  // Sent only once both files exist, so the test that waits for this line can count them without a
  // race.
  ChildSays("made");
  ChildHears();  // killed while waiting here
  return 0;
}};

TEST_F(EngineTest, TemporariesOfAKilledProgramGoAtTheNextOpenButNotWhileItLives) {
  Fill("PEOPLE", {{"ann", "Ann", 1}});
  RunningChild maker("db-makes-temporary", {{"DIR", Dir()}});
  ASSERT_TRUE(maker.WaitForLine("made")) << maker.Output().toStdString();
  // The table, the temporary and its journal.
  ASSERT_EQ(DirEntries().size(), 3);
  EXPECT_EQ(Names(QStringLiteral("PEOPLE")), QStringList{"ann"});
  EXPECT_EQ(DirEntries().size(), 3) << "a living program's temporary stays";
  // A rebuild clears leftovers just as opening does, and must spare the living program's files in
  // the same way.
  EXPECT_EQ(Rebuild("PEOPLE", {}), db::DBIERR_NONE);
  EXPECT_EQ(DirEntries().size(), 3);

  maker.Kill();
  struct Case {
    const char* what;
    std::function<void()> next;
  };
  // Each way in must clear up by itself. The first case also meets the files of the killed
  // program; the later ones find only those the loop makes.
  const Case cases[] = {
      {"open", [&] { Names(QStringLiteral("PEOPLE")); }},
      {"rebuild", [&] { EXPECT_EQ(Rebuild("PEOPLE", {}), db::DBIERR_NONE); }},
      {"create", [&] { EXPECT_EQ(db::DbiCreateTable(database_.Handle(), false, PeopleDesc("OTHER")), db::DBIERR_NONE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 2; ++i) {  // a leftover temporary and an orphaned journal
      // No process holds either file. The journal has another number than the temporary, so it
      // must be removed without a matching .tmp beside it. Each file is closed at the end of its
      // turn, before the engine looks.
      QFile leftover(PathOf(i == 0 ? ".gardix-00000000000000ab.tmp" : ".gardix-00000000000000cd.tmp-journal"));
      ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    c.next();
    for (const QString& name : DirEntries()) EXPECT_FALSE(name.startsWith(".gardix-")) << name.toStdString();
  }
}

}  // namespace
}  // namespace gardix::test
