// The users-table creation routine: create, rebuild keeping records, family files,
// the session's datasets and the busy cursor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>

#include "common/PasswordHash.h"
#include "common/Scrambler.h"
#include "common/UsersTable.h"
#include "platform/core/Application.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "SetupTestUtil.h"
#include "setup/maketbl.h"
#include "support/users/UsersTableFixture.h"

namespace gardix {
namespace {

using gardix::platform::core::ToQString;

namespace db = platform::db;
using platform::core::Screen;

// Turns a readable password into the key form that the tests hand both to CreateUsersTable and to
// the session's AddPassword. The size is passed explicitly, so a zero byte inside the scrambled
// text would not cut the key short.
QByteArray ScrambledKey(const QString& plain) {
  const std::string s = Scramble(plain.toStdString());
  return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Tells an unencrypted table file by its first 16 bytes: 15 characters and a zero byte, hence the
// explicit length. A file that cannot be opened also gives false, so false means protected just
// where the file is known to exist.
bool IsPlainFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Leaves a one-byte file, replacing the content of an existing one. ASSERT_TRUE needs a void
// function and returns from this helper alone; the calling test goes on.
void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// Gives each test its own temporary directory and an open database pointing at it. The same
// directory can therefore be reached by database name or by path, and the tests use both.
class MakeTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    database_.SetDatabaseName(QStringLiteral("MakeTableTestDb"));
    database_.SetParamValue(QStringLiteral("PATH"), dir_.path());
    database_.Open();
  }
  // Passwords belong to the session and not to the fixture, so without this a key added by one
  // test could open a protected table in the next.
  void TearDown() override { db::Session().RemoveAllPasswords(); }

  QString PathOf(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  // Hidden files are listed too, so a leftover work file would show up in the comparisons. The
  // result is sorted by name, and expected lists must be in that order.
  QStringList Files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  // The user names in the table, and whether it opened at all.
  QStringList UserNames(const QString& tableName) {
    // Returns one "name#number" entry per record, so comparing two lists checks the user numbers
    // as well as the names. A protected table needs its key in the session first; otherwise Open
    // throws.
    db::TTable t;
    t.SetDatabaseName(dir_.path());
    t.SetTableName(tableName);
    t.Open();
    QStringList names;
    for (; !t.Eof(); t.Next()) {
      names << t.FieldByName(ToQString(users::kFieldUserName)).AsString() + QLatin1Char('#') +
                   t.FieldByName(ToQString(users::kFieldUserId)).AsString();
    }
    return names;
  }

  // Declared before database_, so it is destroyed after it: the directory still exists while the
  // database object goes away.
  QTemporaryDir dir_;
  db::TDatabase database_;
};

TEST_F(MakeTableTest, CreatesTheUsersTableWithOrWithoutPassword) {
  for (const QString& password : {QString(), QStringLiteral("segredo")}) {
    SCOPED_TRACE(password.toStdString());
    // A separate name per pass keeps the second pass a creation and not a rebuild of the first
    // table.
    const QString name = password.isEmpty() ? QStringLiteral("OPEN") : QStringLiteral("CLOSED");
    const QByteArray key = password.isEmpty() ? QByteArray() : ScrambledKey(password);
    const QList<QByteArray> before = db::Session().Passwords();

    CreateUsersTable(database_, name, key);

    // The key is expected at the end of the list, after the passwords already there; without a
    // password the list must stay as it was.
    QList<QByteArray> expected = before;
    if (!key.isEmpty()) expected << key;
    EXPECT_EQ(db::Session().Passwords(), expected) << "only a given password reaches the session";
    EXPECT_EQ(IsPlainFile(PathOf(name + ".DB")), password.isEmpty());

    const db::CRTblDesc d = db::ReadTableDescriptor(dir_.path(), name);
    EXPECT_EQ(d.bProtected, !password.isEmpty());
    EXPECT_EQ(d.OptParam("LANGDRIVER"), "intl850");
    EXPECT_EQ(d.szTblType, "PARADOX");
    struct FieldRow {
      const char* name;
      std::uint16_t type, subType;
      std::int16_t units;
    };
    const FieldRow fields[] = {{"User Name", db::fldZSTRING, 0, 10},
                               {"Real Name", db::fldZSTRING, 0, 40},
                               {"Password", db::fldZSTRING, 0, 128},
                               {"UserId", db::fldINT32, db::fldstAUTOINC, 1},
                               {"Access", db::fldINT32, 0, 1}};
    // A wrong count has to end the test here, because the loop below indexes five entries.
    ASSERT_EQ(d.pfldDesc.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(d.pfldDesc[i].szName, fields[i].name);
      // Field numbers in the descriptor count from 0, while the key fields of the indexes below
      // count from 1.
      EXPECT_EQ(d.pfldDesc[i].iFldNum, i);
      EXPECT_EQ(d.pfldDesc[i].iFldType, fields[i].type);
      EXPECT_EQ(d.pfldDesc[i].iSubType, fields[i].subType);
      EXPECT_EQ(d.pfldDesc[i].iUnits1, fields[i].units);
    }
    struct IndexRow {
      const char* name;
      std::uint16_t id;
      std::vector<std::uint16_t> keys;
      std::uint16_t keyLen, restrNum;
      std::uint8_t flags;
    };
    // Key {5, 1} means Access, then User Name: 4 bytes for the integer plus 10 characters give the
    // length 14. The restriction numbers 1 to 3 follow the position in the list; the index ids do
    // not, as 257 comes before 256.
    const IndexRow indexes[] = {{"", 0, {1}, 10, 1, 0x16},
                                {"by Access Level", 257, {5, 1}, 14, 2, 0x90},
                                {"by Real Name", 256, {2}, 40, 3, 0x90}};
    ASSERT_EQ(d.pidxDesc.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const db::IDXDesc& x = d.pidxDesc[i];
      EXPECT_EQ(x.szName, indexes[i].name);
      EXPECT_EQ(x.iIndexId, indexes[i].id);
      // Just the first iFldsInKey entries of the key array are compared; what follows them is not
      // part of the key.
      EXPECT_EQ(std::vector<std::uint16_t>(x.aiKeyFld.begin(), x.aiKeyFld.begin() + x.iFldsInKey), indexes[i].keys);
      EXPECT_EQ(x.iKeyLen, indexes[i].keyLen);
      EXPECT_EQ(x.iRestrNum, indexes[i].restrNum);
      EXPECT_EQ(x.iBlockSize, 2048);
      EXPECT_EQ(x.Flags(), indexes[i].flags);
      EXPECT_FALSE(x.bOutofDate);
    }
  }
}

TEST_F(MakeTableTest, SecondRunKeepsRecordsAndProtectionAndDeletesFamilyFiles) {
  test::MakeUsersTable(dir_.path(), QStringLiteral("USERS"), QStringLiteral("novo"), QStringLiteral("mpw123"),
                       {{"ann", "Ann", "a1"}, {"bob", "Bob", "b1", 3}});
  // The fixture leaves no password behind in the session, so the key must be added before the
  // records can be read.
  db::Session().AddPassword(ScrambledKey(QStringLiteral("novo")));
  const QStringList before = UserNames(QStringLiteral("USERS"));
  // With the session emptied, the rebuild has to work from the key passed to it.
  db::Session().RemoveAllPasswords();
  // The two users given plus the master record that the fixture adds.
  ASSERT_EQ(before.size(), 3);
  // Files sharing the table's base name, one in lower case to show that case does not matter. The
  // next list holds near misses: another base name, another extension, no dot, and a second
  // extension after DB.
  const QStringList family{"USERS.PX", "USERS.X01", "USERS.Y01", "USERS.VAL", "users.xg1"};
  const QStringList others{"OTHER.PX", "USERS.TXT", "USERSX01", "USERS.DB.bak"};
  for (const QString& f : family + others) Touch(PathOf(f));

  // A rebuild refused for another password leaves every file, the family files too.
  const QStringList all = Files();
  const QByteArray table = test::FileBytes(PathOf("USERS.DB"));
  try {
    CreateUsersTable(database_, QStringLiteral("USERS"), ScrambledKey(QStringLiteral("velho")));
    ADD_FAILURE() << "rebuilt with another password";
  } catch (const db::EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), db::DBIERR_INVALIDPASSWORD);
  }
  EXPECT_EQ(Files(), all);
  // Compared inside EXPECT_TRUE so that a mismatch does not print the whole binary file.
  EXPECT_TRUE(test::FileBytes(PathOf("USERS.DB")) == table);

  const QByteArray key = ScrambledKey(QStringLiteral("novo"));
  // Here the name carries its extension, and it must still mean the existing table: the file list
  // below has USERS.DB and no second table.
  CreateUsersTable(database_, QStringLiteral("USERS.DB"), key);

  QStringList expectedFiles = others;
  expectedFiles << "USERS.DB";
  expectedFiles.sort();
  EXPECT_EQ(Files(), expectedFiles);
  EXPECT_FALSE(IsPlainFile(PathOf("USERS.DB")));
  // Readable without another AddPassword, since the routine has put the key into the session.
  EXPECT_EQ(UserNames(QStringLiteral("USERS")), before) << "same records, same numbers";
  // Emptied again so that the refusal below comes from the table's own protection.
  db::Session().RemoveAllPasswords();
  db::TTable locked;
  locked.SetDatabaseName(dir_.path());
  locked.SetTableName(QStringLiteral("USERS"));
  try {
    locked.Open();
    ADD_FAILURE() << "opened without its password";
  } catch (const db::EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), db::DBIERR_INVALIDPASSWORD);
  }
  // Once more with the password it has now: nothing changes.
  CreateUsersTable(database_, QStringLiteral("USERS"), key);
  EXPECT_EQ(UserNames(QStringLiteral("USERS")), before);
}

TEST_F(MakeTableTest, OpenDatasetsAreOpenAgainAfterwards) {
  test::MakeUsersTable(dir_.path(), QStringLiteral("USERS"), QString(), QStringLiteral("mpw123"), {});
  test::MakeUsersTable(dir_.path(), QStringLiteral("STAFF"), QString(), QStringLiteral("mpw123"), {});
  // A table whose name is one of the users table's family masks: deleted, so it cannot reopen.
  test::MakeUsersTable(dir_.path(), QStringLiteral("USERS.X01"), QString(), QStringLiteral("mpw123"), {});

  db::TTable byDatabase, byPath, doomed;
  byDatabase.SetDatabaseName(database_.DatabaseName());
  byDatabase.SetTableName(QStringLiteral("USERS"));
  byPath.SetDatabaseName(dir_.path());
  byPath.SetTableName(QStringLiteral("STAFF"));
  doomed.SetDatabaseName(dir_.path());
  doomed.SetTableName(QStringLiteral("USERS.X01"));
  db::TDataSource source;
  source.SetDataSet(&byPath);
  QList<platform::core::TCursor> cursorWhenShown;
  // Notes the screen cursor at each change notice, which records both how often the controls are
  // told and whether the routine is still busy then.
  QObject::connect(&source, &db::TDataSource::DataChange, [&] { cursorWhenShown << Screen().Cursor(); });
  for (db::TTable* t : {&byDatabase, &byPath, &doomed}) t->Open();
  byPath.SetIndexFieldNames(ToQString(users::kOrderRealName));
  // Drops the notices caused by opening and by setting the order, leaving those of the routine
  // itself.
  cursorWhenShown.clear();

  CreateUsersTable(database_, QStringLiteral("USERS"), QByteArray());

  EXPECT_TRUE(byDatabase.Active());
  EXPECT_TRUE(byPath.Active());
  // STAFF is not the table being rebuilt, yet it is closed and reopened with the others, and its
  // chosen order has to survive that.
  EXPECT_EQ(byPath.IndexFieldNames(), ToQString(users::kOrderRealName));
  EXPECT_FALSE(doomed.Active());
  for (db::TTable* t : {&byDatabase, &byPath, &doomed}) EXPECT_FALSE(t->ControlsDisabled());
  EXPECT_EQ(cursorWhenShown, QList<platform::core::TCursor>{platform::core::crHourGlass})
      << "controls hear of the reopened table once, while the routine still runs";
}

TEST_F(MakeTableTest, CursorIsDefaultAfterSuccessAndAfterAnError) {
  test::MakeUsersTable(dir_.path(), QStringLiteral("GUARDED"), QStringLiteral("first"), QStringLiteral("mpw123"), {});
  db::TTable open;
  open.SetDatabaseName(dir_.path());
  open.SetTableName(QStringLiteral("GUARDED"));
  db::Session().AddPassword(ScrambledKey(QStringLiteral("first")));
  // Stays open through all the cases, while its key is removed from the session right after. The
  // loop checks that its controls are enabled again, not that it is active.
  open.Open();
  db::Session().RemoveAllPasswords();

  struct Case {
    const char* what;
    QString table;
    QString password;
    db::DBIResult raised;
  };
  const Case cases[] = {
      {"a new table", QStringLiteral("FRESH"), QStringLiteral("pw"), db::DBIERR_NONE},
      {"a table with another password", QStringLiteral("GUARDED"), QStringLiteral("second"),
       db::DBIERR_INVALIDPASSWORD},
      {"a name with a directory", QStringLiteral("../ESCAPE"), QString(), db::DBIERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db::DBIResult raised = db::DBIERR_NONE;
    try {
      // No password is passed as an empty key, not as a scrambled empty text.
      CreateUsersTable(database_, c.table, c.password.isEmpty() ? QByteArray() : ScrambledKey(c.password));
    } catch (const db::EDBEngineError& e) {
      raised = e.ErrorCode();
    }
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(Screen().Cursor(), platform::core::crDefault);
    EXPECT_FALSE(open.ControlsDisabled());
  }
  // The refused name would have landed in the parent of the temporary directory.
  EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath("../ESCAPE.DB")));
}

TEST_F(MakeTableTest, DeleteFilesByMaskDeletesEveryMatchIgnoringCase) {
  for (const char* f : {"A.X01", "a.x02", "A.Y01", "A.XYZ", "B.X01", "A.X", "AX01", "A.X001"}) Touch(PathOf(f));
  // Each question mark stands for exactly one character: A.X01, a.x02 and A.XYZ go, while A.X is
  // too short and A.X001 too long.
  DeleteFilesByMask(PathOf("A.X??"));
  EXPECT_EQ(Files(), (QStringList{"A.X", "A.X001", "A.Y01", "AX01", "B.X01"}));
  // The star also matches nothing, so A.X goes along with A.X001 and B.X01; AX01 stays because it
  // has no dot.
  DeleteFilesByMask(PathOf("*.X*"));
  EXPECT_EQ(Files(), (QStringList{"A.Y01", "AX01"}));
  DeleteFilesByMask(PathOf("NOTHING.*"));  // no match is no error
  EXPECT_EQ(Files(), (QStringList{"A.Y01", "AX01"}));
}

TEST_F(MakeTableTest, FixtureWritesMasterAndUsersWithHashedPasswords) {
  const QList<QByteArray> before = db::Session().Passwords();
  test::MakeUsersTable(dir_.path(), QStringLiteral("USERS"), QStringLiteral("tpw"), QStringLiteral("mpw123"),
                       {{"ann", "Ann Smith", "a1", 4}});
  EXPECT_EQ(db::Session().Passwords(), before);
  db::Session().AddPassword(ScrambledKey(QStringLiteral("tpw")));
  db::TTable t;
  t.SetDatabaseName(dir_.path());
  t.SetTableName(QStringLiteral("USERS"));
  t.Open();
  struct Row {
    const char* name;
    const char* real;
    const char* password;
    int access;
  };
  // The master record is not in the list passed to the fixture: it takes the separate master
  // password and gets access -1.
  for (const Row& r : {Row{"master", "master", "mpw123", -1}, Row{"ann", "Ann Smith", "a1", 4}}) {
    SCOPED_TRACE(r.name);
    // Moves to the record by user name; the checks below read the current record, so a miss must
    // stop the test.
    ASSERT_TRUE(t.FindKey({QString::fromLatin1(r.name)}));
    EXPECT_EQ(t.FieldByName(ToQString(users::kFieldRealName)).AsString(), r.real);
    EXPECT_EQ(t.FieldByName(ToQString(users::kFieldAccess)).AsInteger(), r.access);
    const std::string stored = t.FieldByName(ToQString(users::kFieldPassword)).AsString().toStdString();
    // The stored text must differ from the password and still verify against it, which a plain
    // copy would fail at the first check.
    EXPECT_NE(stored, r.password);
    EXPECT_TRUE(VerifyPassword(stored, r.password));
  }
}

}  // namespace
}  // namespace gardix
