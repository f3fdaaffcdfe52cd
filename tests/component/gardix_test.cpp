/*
 * Configures TGardix components against real table files in temporary directories and checks how
 * the property setters, the opening of the table, the session's passwords and the login fit
 * together. MakeUsersTable writes a table, the setters prepare a component, and TGardixInternal
 * reaches the table and database that the component owns. Order matters: SetTableName opens the
 * table, so the directory and password are given before it. The last table directory, the
 * session's passwords and its databases are shared between components, so tests reset the
 * directory, use fresh database names or compare with counts taken beforehand. GuiDriver plays the
 * user and records a dialog nobody queued as an error.
 */
#include "gardix/gardix.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>
#include <utility>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <exception>
#include <functional>

#include "common/Scrambler.h"
#include "common/TableKey.h"
#include "component/ComponentTestSupport.h"
#include "gardix/FormReader.h"
#include "platform/db/Database.h"
#include "platform/db/Engine.h"
#include "platform/db/Session.h"
#include "platform/db/file/Sql.h"
#include "platform/db/Table.h"
#include "setup/setupjob.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/ScopedSetting.h"
#include "testing/GuiDriver.h"

using namespace gardix;
using namespace gardix::test;
using gardix::TComponent;
using platform::db::Session;

namespace {

// Gives the bytes under which the session should hold a table password. The text goes through
// UTF-8 first, so a letter such as "ä" is scrambled as two bytes.
QByteArray ScrambledBytes(const QString& plain) {
  return QByteArray::fromStdString(Scramble(plain.toUtf8().toStdString()));
}

// Counts up across all tests of the process: the first call gives "dbGardixTest1", the next
// "dbGardixTest2". No two components then meet under one name unless a test wants that.
QString UniqueDatabaseName() {
  static int serial = 0;
  return QStringLiteral("dbGardixTest%1").arg(++serial);
}

// Reads the directory the database really connects to, which may differ from TableDir: under
// UseAppDir a TableDir of "data" becomes a full path here.
QString PathOf(TGardix& gardix) { return TGardixInternal::UsersDatabase(gardix).ParamValue(QStringLiteral("PATH")); }

// Another program holds the users table locked exclusively until told to let go.
const ChildScenario kHoldTable{"gardix-hold-table", [] {
  // The child opens the file without a TGardix, so it has to derive the key from the plain
  // password itself.
  const QByteArray key = QByteArray::fromStdString(TableKey(ChildArgument("PASSWORD").toStdString()));
  platform::db::sql::Connection conn(ChildArgument("PATH"), SQLITE_OPEN_READWRITE, key);
  // SQLite takes the lock at this statement; a plain BEGIN would put it off until the first
  // access. "locked" is therefore reported only once the lock is held.
  conn.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
  ChildSays("locked");
  // Waits for the parent. The transaction is never committed, so the lock lasts until the
  // connection is closed on return.
  ChildHears();
  return 0;
}};

// Answers every question of the setup routine with Yes and keeps what it reports.
class YesPrompts : public SetupPrompts {
 public:
  // Only the text is kept; a test prints it when the setup job does not end as expected.
  void Error(SetupProblem, const QString& message) override { errors << message; }
  bool Confirm(SetupQuestion, const QString&) override { return true; }
  void Success(const QString&) override {}
  void Warn(const QString&) override {}
  // Offers no password for a table that already exists; the job is run here in an empty directory,
  // where there is none.
  std::optional<QString> CurrentTablePassword(const QString&) override { return std::nullopt; }
  QStringList errors;
};

// Gives each test its own directory with a password-protected users table. Components are locals
// of the test bodies, so they are gone before the directory is removed.
class TGardixTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    MakeUsersTable(dir_.path(), kTableName, kTablePassword, kMasterPassword, SampleUsers());
    SetLastTableDir(QString());  // no pickup from components of earlier tests
  }
  QTemporaryDir dir_;
};

}  // namespace

// Names are numbered per form while it is being designed. AutoLogin is set and Loaded called, the
// pair that logs in at run time, yet no user appears.
TEST(TGardixDesign, ComponentsDroppedOnADesignedFormAreNumberedAndNeverLogIn) {
  TComponent form;
  form.SetDesigning(true);
  TGardix first(&form);
  TGardix second(&form);
  EXPECT_EQ(first.DatabaseName(), "dbUsers1");
  EXPECT_EQ(second.DatabaseName(), "dbUsers2");

  GuiDriver driver;  // a login prompt here would be recorded as an error
  second.SetAutoLogin(true);
  second.Loaded();
  EXPECT_EQ(second.CurrentUser(), nullptr);
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();

  // Without a designing owner the component counts as running, and its database name stays empty
  // until the host gives one.
  TGardix atRunTime;
  EXPECT_TRUE(atRunTime.DatabaseName().isEmpty());
}

// Runs every case twice, at run time and under a designing owner. The table must stay closed both
// times; only the run-time pass may raise.
TEST_F(TGardixTableTest, OpenFailuresNameTheMissingPropertyAtRunTimeAndAreSilentInTheDesigner) {
  struct Case {
    const char* label;
    bool useAppDir;
    QString tableDir;  // "" = never assigned
    QString password;
    QString tableName;  // "" = never assigned
    QString runTimeMessage;
    // Left empty where the component itself finds the property missing: no engine text follows,
    // and the whole message is compared.
    QString cause = {};  // the engine's text after the component's message
  };
  const QString dir = dir_.path();
  const QString missing = dir + "/missing";
  // In the last case UseAppDir is on but no directory was given, so the expected message has
  // nothing after "in ".
  const Case cases[] = {
      {"no table name", false, dir, kTablePassword, "", "Missing property TableName in Gardix"},
      {"no table directory", false, "", kTablePassword, kTableName,
       "Missing property Tabledir in Gardix"},
      {"directory without the table", false, missing, kTablePassword, kTableName,
       "Could not open table USERS in " + missing, "Table does not exist"},
      {"wrong table password", false, dir, "wrong", kTableName, "Could not open table USERS in " + dir,
       "Wrong or missing table password"},
      {"application directory never given", true, "", kTablePassword, kTableName,
       "Could not open table USERS in ", "Table does not exist"},
  };
  for (const Case& c : cases) {
    for (const bool designing : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (designing ? " (designing)" : ""));
      // A pass that sets a directory leaves it behind as the last one. Without this reset the "no
      // table directory" case would pick it up and fail for another reason.
      SetLastTableDir(QString());
      TComponent form;
      form.SetDesigning(designing);
      TGardix gardix(&form);
      // The name appears in the messages, as in "Missing property TableName in Gardix".
      gardix.SetName(QStringLiteral("Gardix"));
      gardix.SetUseAppDir(c.useAppDir);
      gardix.SetDatabaseName(UniqueDatabaseName());
      // The setters are inside the call because SetTableName may already raise. The explicit
      // OpenTable covers the case in which no name is ever assigned.
      const auto configure = [&] {
        if (!c.tableDir.isEmpty()) gardix.SetTableDir(c.tableDir);
        gardix.SetTablePassword(c.password);
        if (!c.tableName.isEmpty()) gardix.SetTableName(c.tableName);
        TGardixInternal::OpenTable(gardix);
      };
      if (designing) {
        EXPECT_NO_THROW(configure());
      } else {
        try {
          configure();
          ADD_FAILURE() << "no EGardixError";
        } catch (const EGardixError& e) {
          if (c.cause.isEmpty()) {
            EXPECT_EQ(e.Message(), c.runTimeMessage);
          } else {
            // Only the start is compared, so the message may go on after the engine's cause.
            EXPECT_TRUE(e.Message().startsWith(c.runTimeMessage + ": " + c.cause)) << e.Message().toStdString();
          }
        }
      }
      EXPECT_FALSE(TGardixInternal::UsersTable(gardix).Active());
    }
  }
}

// A password that was never given is not an error while the properties are being set: the table
// just stays closed. A wrong one raises, as the test of the open failures shows.
TEST_F(TGardixTableTest, AProtectedTableOpensOnlyOnceItsTablePasswordIsGiven) {
  TGardix gardix;
  gardix.SetDatabaseName(UniqueDatabaseName());
  gardix.SetTableDir(dir_.path());
  gardix.SetTableName(kTableName);
  EXPECT_NO_THROW(TGardixInternal::OpenTable(gardix));
  EXPECT_FALSE(TGardixInternal::UsersTable(gardix).Active());
  gardix.SetTablePassword(kTablePassword);
  EXPECT_FALSE(TGardixInternal::UsersTable(gardix).Active()) << "the password setter does not open";
  // The name was set before the password, so nothing else triggers the opening and it has to be
  // asked for.
  TGardixInternal::OpenTable(gardix);
  EXPECT_TRUE(TGardixInternal::UsersTable(gardix).Active());
  EXPECT_EQ(TGardixInternal::UsersTable(gardix).IndexFieldNames(), "User Name");
}

// A table made without a table password: the host leaves TablePassword unset, sets
// it empty, or gives any text; each logs in.
TEST(TGardixPlainTable, OpensWithAnEmptyOrUnsetTablePassword) {
  QTemporaryDir dir;
  MakeUsersTable(dir.path(), kTableName, QString(), kMasterPassword, SampleUsers());
  // Three passes: the setter never called, called with an empty text, and called with a text the
  // table does not need.
  for (const std::optional<QString>& password : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("anything"))}) {
    SCOPED_TRACE(password ? "\"" + password->toStdString() + "\"" : std::string("unset"));
    SetLastTableDir(QString());
    TGardix gardix;
    gardix.SetDatabaseName(UniqueDatabaseName());
    if (password) gardix.SetTablePassword(*password);
    gardix.SetTableDir(dir.path());
    // No OpenTable follows: setting the name, with the directory known, is enough to open an
    // unprotected table.
    gardix.SetTableName(kTableName);
    EXPECT_TRUE(TGardixInternal::UsersTable(gardix).Active());
    EXPECT_TRUE(LogIn(gardix, "alice", "Secret1"));
    // A component nobody logged in to has level 10, so 5 shows that the level came from alice's
    // record.
    EXPECT_EQ(gardix.CurrentUser()->AccessLevel, 5);
  }
}

// Whatever keeps the table closed, the operations that need it say why before any
// dialog opens, as the component's own error; the access check reads no table.
TEST_F(TGardixTableTest, OperationsOnATableThatCannotOpenRaiseEGardixErrorWithTheCause) {
  struct Case {
    const char* label;
    QString password;
    bool fileGone;
    QString cause;
  };
  const Case cases[] = {{"no table password", QString(), false, "no table password was given"},
                        {"file gone", kTablePassword, true, "Table does not exist"}};
  const std::pair<const char*, std::function<void(TGardix&)>> operations[] = {
      {"Login", [](TGardix& g) { g.Login(); }},
      {"ChangeUserPassword", [](TGardix& g) { g.ChangeUserPassword(); }},
      {"UsersAdm", [](TGardix& g) { g.UsersAdm(); }}};
  const QString file = dir_.path() + "/USERS.DB";
  for (const Case& c : cases) {
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(std::string(c.label) + ", " + name);
      // With an empty password this returns a component whose table is closed and raises nothing;
      // the error has to come from the operation.
      auto gardix = MakeGardix(dir_.path(), c.password);
      // The component opened its table while being made. It is closed first so that the operation
      // has to open it again and finds the file gone.
      if (c.fileGone) {
        TGardixInternal::CloseTable(*gardix);
        ASSERT_TRUE(QFile::rename(file, file + ".away"));
      }
      GuiDriver driver;  // any dialog or box would be recorded as an error
      try {
        operation(*gardix);
        ADD_FAILURE() << "no EGardixError";
      } catch (const EGardixError& e) {
        // The directory is part of the expected text, and the cause is looked for anywhere behind
        // it.
        EXPECT_TRUE(e.Message().startsWith("Could not open table USERS in " + dir_.path())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(c.cause)) << e.Message().toStdString();
      }
      EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
      EXPECT_TRUE(driver.Boxes().empty());
      // Nobody is logged in, so the fresh user's level 10 decides: it does not satisfy a demand
      // for 9 but does satisfy 10.
      EXPECT_FALSE(gardix->AccessLevelOK(9));
      EXPECT_TRUE(gardix->AccessLevelOK(10));
      if (c.fileGone) {
        // The file is moved back because the next operation starts with MakeGardix, which has to
        // find it again.
        ASSERT_TRUE(QFile::rename(file + ".away", file));
      }
    }
  }
}

// Follows one component's password through being set, repeated, replaced and dropped with the
// component. The session must hold exactly one entry for it at a time, and never the plain bytes.
TEST(TGardixPassword, TheSessionHoldsOnlyTheScrambledFormWhileTheComponentLives) {
  // A letter outside ASCII, a percent sign and a tab must all survive scrambling and reading back.
  const QString first = QString::fromUtf8("pä%s\tw");
  const QString second = QStringLiteral("other");
  // Counts equal entries rather than asking whether one exists, so a password registered twice
  // would show as 2.
  const auto held = [](const QString& plain) { return Session().Passwords().count(ScrambledBytes(plain)); };
  // The session is shared with other tests and may already hold passwords, so only the difference
  // is checked.
  const qsizetype before = Session().Passwords().size();
  // Kept outside the block because the name is looked up once more after the component is gone.
  QString databaseName;
  {
    TGardix gardix;
    databaseName = UniqueDatabaseName();
    gardix.SetDatabaseName(databaseName);
    // Naming the database is enough to make it known to the session, before any directory or table
    // is set.
    EXPECT_NE(Session().FindDatabase(databaseName), nullptr);

    gardix.SetTablePassword(first);
    EXPECT_EQ(gardix.GetTablePassword(), first);
    EXPECT_EQ(held(first), 1);
    EXPECT_FALSE(Session().Passwords().contains(first.toUtf8()));
    gardix.SetTablePassword(first);
    EXPECT_EQ(Session().Passwords().size(), before + 1) << "the same value changes nothing";

    // Replacing a password must also withdraw the old one, else the session would go on offering
    // it for other tables.
    gardix.SetTablePassword(second);
    EXPECT_EQ(gardix.GetTablePassword(), second);
    EXPECT_EQ(held(first), 0);
    EXPECT_EQ(held(second), 1);
  }
  // The destructor has run: the password and the database have left the session, which is back at
  // its starting count.
  EXPECT_EQ(held(second), 0);
  EXPECT_EQ(Session().Passwords().size(), before);
  EXPECT_EQ(Session().FindDatabase(databaseName), nullptr);
}

// Only the PATH parameter is checked, so no "data" directory has to exist beside the executable.
TEST(TGardixDirectory, UseAppDirMakesTheTableDirectoryRelativeToTheExecutable) {
  TGardix gardix;
  gardix.SetDatabaseName(UniqueDatabaseName());
  gardix.SetUseAppDir(true);
  gardix.SetTableDir(QStringLiteral("data"));
  EXPECT_EQ(PathOf(gardix), QCoreApplication::applicationDirPath() + "/data");
}

// The setter compares directories exactly. An equal text leaves the connection alone, while one
// changed capital counts as another directory, as it is on a case-sensitive file system.
TEST(TGardixDirectory, TheSameTableDirectoryDoesNotReconnectButAnotherLetterCaseDoes) {
  TGardix gardix;
  gardix.SetDatabaseName(UniqueDatabaseName());
  gardix.SetTableDir(QStringLiteral("/tmp/gardix-dir"));
  EXPECT_TRUE(TGardixInternal::UsersDatabase(gardix).Connected());
  // Mark the connection: a reconnection would overwrite the mark.
  TGardixInternal::UsersDatabase(gardix).SetConnected(false);
  // The whole parameter list is replaced, so PATH reads "mark" until the component writes a
  // directory again.
  TGardixInternal::UsersDatabase(gardix).Params() = QStringList{QStringLiteral("PATH=mark")};

  gardix.SetTableDir(QStringLiteral("/tmp/gardix-dir"));
  EXPECT_EQ(PathOf(gardix), "mark");
  EXPECT_FALSE(TGardixInternal::UsersDatabase(gardix).Connected());

  // Changes only "g" to "G". The component writes PATH, connects again and records the new
  // spelling as the last table directory.
  gardix.SetTableDir(QStringLiteral("/tmp/Gardix-dir"));
  EXPECT_EQ(PathOf(gardix), "/tmp/Gardix-dir");
  EXPECT_TRUE(TGardixInternal::UsersDatabase(gardix).Connected());
  EXPECT_EQ(LastTableDir(), "/tmp/Gardix-dir");
}

// The taker never calls SetTableDir. By the time its table name is set, the directory left by the
// setter has become its own TableDir and its database's PATH.
TEST_F(TGardixTableTest, AComponentWithoutTableDirTakesTheDirectoryAnotherOneSetLast) {
  TGardix setter;
  setter.SetDatabaseName(UniqueDatabaseName());
  setter.SetTableDir(dir_.path());

  TGardix taker;
  taker.SetDatabaseName(UniqueDatabaseName());
  taker.SetTablePassword(kTablePassword);
  taker.SetTableName(kTableName);
  EXPECT_EQ(taker.TableDir(), dir_.path());
  EXPECT_EQ(PathOf(taker), dir_.path());
  EXPECT_TRUE(TGardixInternal::UsersTable(taker).Active());

  TGardix relative;  // its directory is relative to the executable: nothing to take
  relative.SetDatabaseName(UniqueDatabaseName());
  relative.SetUseAppDir(true);
  // Raises nothing although no directory is known, because this component was given no table
  // password either.
  relative.SetTableName(kTableName);
  EXPECT_TRUE(relative.TableDir().isEmpty());
}

TEST_F(TGardixTableTest, WithoutADatabaseNameTheTableIsFoundInTableDir) {
  TGardix gardix;
  gardix.SetTablePassword(kTablePassword);
  gardix.SetTableDir(dir_.path());
  gardix.SetTableName(kTableName);
  ASSERT_TRUE(TGardixInternal::UsersTable(gardix).Active());
  // QFileInfo makes both sides absolute before they are compared: the directory part of the
  // table's file on one side, the directory itself on the other.
  EXPECT_EQ(QFileInfo(TGardixInternal::UsersTable(gardix).FilePath()).absolutePath(), QFileInfo(dir_.path()).absoluteFilePath());
}

// A component's table opens through the database the component owns: one built in code
// (no database name) makes no other database, and two that share a name each reach
// their own directory.
TEST_F(TGardixTableTest, EachComponentOpensItsTableThroughTheDatabaseItOwns) {
  // Taken before the component exists, because databases of other components may be registered in
  // the session.
  const int databasesBefore = Session().DatabaseCount();
  TGardix inCode;
  inCode.SetTablePassword(kTablePassword);
  inCode.SetTableDir(dir_.path());
  inCode.SetTableName(kTableName);
  platform::db::TTable& table = TGardixInternal::UsersTable(inCode);
  platform::db::TDatabase& own = TGardixInternal::UsersDatabase(inCode);
  ASSERT_TRUE(table.Active());
  // One more is the component's own. A second would mean that the table had made a database for
  // itself instead of using it.
  EXPECT_EQ(Session().DatabaseCount(), databasesBefore + 1);
  ASSERT_EQ(own.DataSetCount(), 1);
  EXPECT_EQ(own.DataSets(0), &table);

  QTemporaryDir otherDir;
  ASSERT_TRUE(otherDir.isValid());
  MakeUsersTable(otherDir.path(), kTableName, kTablePassword, kMasterPassword, SampleUsers());
  // Two databases under one name: finding a table's database by name could send the second
  // component to the first one's directory.
  const QString sharedName = UniqueDatabaseName();
  TGardix first;
  TGardix second;
  // Both components live through the whole loop, so the second opens its table while the first
  // still holds the shared name.
  for (const auto& [gardix, dir] : {std::pair{&first, otherDir.path()}, std::pair{&second, dir_.path()}}) {
    SCOPED_TRACE(dir.toStdString());
    gardix->SetDatabaseName(sharedName);
    gardix->SetTablePassword(kTablePassword);
    gardix->SetTableDir(dir);
    gardix->SetTableName(kTableName);
    ASSERT_TRUE(TGardixInternal::UsersTable(*gardix).Active());
    EXPECT_EQ(QFileInfo(TGardixInternal::UsersTable(*gardix).FilePath()).absolutePath(),
              QFileInfo(dir).absoluteFilePath());
  }
}

// Taking a name that is an alias leaves the alias in place; it goes only when the component moves
// on to another name.
TEST(TGardixDatabase, RenamingTheDatabaseDropsTheAliasOfTheOldName) {
  Session().AddStandardAlias(QStringLiteral("gardixAlias"), QStringLiteral("/tmp"));
  TGardix gardix;
  gardix.SetDatabaseName(QStringLiteral("gardixAlias"));
  EXPECT_TRUE(Session().IsAlias(QStringLiteral("gardixAlias")));
  gardix.SetDatabaseName(UniqueDatabaseName());
  EXPECT_FALSE(Session().IsAlias(QStringLiteral("gardixAlias")));
  EXPECT_EQ(TGardixInternal::UsersDatabase(gardix).DatabaseName(), gardix.DatabaseName());
}

TEST(TGardixCurrentUser, AComponentBuiltInCodeHasAFreshUserAndLoadedRenewsIt) {
  TGardix gardix;
  TUser* user = gardix.CurrentUser();
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->AccessLevel, 10);
  EXPECT_TRUE(user->UserName.isEmpty());
  EXPECT_TRUE(gardix.AccessLevelOK(10));
  EXPECT_FALSE(gardix.AccessLevelOK(9));

  // Changed from 10 to 3 so that a user kept by Loaded could be told from a renewed one.
  user->AccessLevel = 3;
  gardix.Loaded();
  // The user is fetched again instead of going through the earlier pointer, which Loaded may have
  // made invalid.
  ASSERT_NE(gardix.CurrentUser(), nullptr);
  EXPECT_EQ(gardix.CurrentUser()->AccessLevel, 10);
}

// Reads a whole component from JSON, with its password taken from the environment, then writes it
// out again to see that the password does not appear.
TEST_F(TGardixTableTest, AStoredFormIsReadInDeclarationOrderAndLogsInUnderAutoLogin) {
  qputenv("GARDIX_TEST_TABLE_PASSWORD", kTablePassword.toUtf8());
  // Listed in the reverse of the declaration order: the table opens only when the
  // directory and the password are assigned before the name.
  const QJsonObject properties{
      {"TableName", kTableName},
      {"TablePassword", QJsonObject{{"env", "GARDIX_TEST_TABLE_PASSWORD"}}},
      {"TableDir", dir_.path()},
      {"DatabaseName", "dbStored"},
      {"AutoLogin", true},
      {"UseAppDir", false},
  };
  // QJsonObject keeps its keys sorted, and there too TableName comes before TablePassword. A
  // reader that followed the object's order would assign the name while the password is still
  // missing.
  const QJsonObject form{
      {"components", QJsonArray{QJsonObject{{"class", "TGardix"}, {"name", "Gardix1"}, {"properties", properties}}}}};

  TComponent owner;
  GuiDriver driver;
  // Queued before the form is read, because the login runs inside ReadForm.
  QueueLogin(driver, "bob", "Bob2");
  const QList<TComponent*> read = gardix::ReadForm(&owner, form);
  ASSERT_EQ(read.size(), 1);
  auto* gardix = qobject_cast<TGardix*>(read.front());
  ASSERT_NE(gardix, nullptr);
  EXPECT_TRUE(driver.AllStepsRun());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();

  EXPECT_EQ(gardix->Name(), "Gardix1");
  EXPECT_EQ(gardix->DatabaseName(), "dbStored");
  EXPECT_EQ(gardix->GetTablePassword(), kTablePassword);
  EXPECT_TRUE(TGardixInternal::UsersTable(*gardix).Active());
  ASSERT_NE(gardix->CurrentUser(), nullptr);
  EXPECT_EQ(gardix->CurrentUser()->UserName, "bob");

  const QByteArray written = QJsonDocument(gardix::WriteForm({gardix})).toJson();
  EXPECT_FALSE(written.contains(kTablePassword.toUtf8())) << written.toStdString();
  // Shows that the component was really written; an empty result would also lack the password.
  EXPECT_TRUE(written.contains("dbStored"));
}

// Each case must give the component's message with the engine's text, and carry the engine's own
// error nested inside with its code.
TEST_F(TGardixTableTest, OpenFailuresSayWhyAndKeepTheEngineError) {
  const ShortBusyWait wait;  // "busy" needs only the report, not the product's wait
  const QString dir = dir_.path();
  QTemporaryDir other;
  // Made without a password so that the start of the shortened file stays readable. The cut then
  // shows as damage rather than as a wrong key.
  MakeUsersTable(other.path(), QStringLiteral("CUT"), QString(), kMasterPassword, {});
  QFile cut(QDir(other.path()).filePath(QStringLiteral("CUT.DB")));
  ASSERT_TRUE(cut.resize(1024));  // a plain table cut short
  // A copy of the good table, later opened with its right password, so that the removed
  // permissions are the only thing that can stop it.
  ASSERT_TRUE(QFile::copy(QDir(dir).filePath(QStringLiteral("USERS.DB")), QDir(other.path()).filePath(QStringLiteral("SHUT.DB"))));
  QFile::setPermissions(QDir(other.path()).filePath(QStringLiteral("SHUT.DB")), QFileDevice::Permissions());

  struct Case {
    const char* label;
    QString dir;
    QString tableName;
    QString password;
    platform::db::DBIResult code;
  };
  const Case cases[] = {
      {"wrong table password", dir, kTableName, QStringLiteral("wrong"), platform::db::DBIERR_INVALIDPASSWORD},
      {"no such file", dir, QStringLiteral("NOBODY"), kTablePassword, platform::db::DBIERR_NOSUCHTABLE},
      {"damaged file", other.path(), QStringLiteral("CUT"), kTablePassword, platform::db::DBIERR_HEADERCORRUPT},
      {"busy", dir, kTableName, kTablePassword, platform::db::DBIERR_LOCKED},
      {"no permission", other.path(), QStringLiteral("SHUT"), kTablePassword, platform::db::DBIERR_NOTSUFFTABLERIGHTS},
  };
  QStringList messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // root reads every file: the permission case needs an ordinary user
    if (c.code == platform::db::DBIERR_NOTSUFFTABLERIGHTS && ::geteuid() == 0) continue;
    // Lives to the end of this pass and so outlasts the component: the lock is held during the
    // whole attempt.
    std::unique_ptr<RunningChild> holder;
    if (c.code == platform::db::DBIERR_LOCKED) {
      holder = std::make_unique<RunningChild>(
          "gardix-hold-table",
          ChildArguments{{"PATH", QDir(dir).filePath(QStringLiteral("USERS.DB"))}, {"PASSWORD", kTablePassword}});
      // Without this wait the component could open the table before the child has locked it.
      ASSERT_TRUE(holder->WaitForLine("locked")) << holder->Output().toStdString();
    }
    TGardix gardix;
    gardix.SetDatabaseName(UniqueDatabaseName());
    gardix.SetTableDir(c.dir);
    gardix.SetTablePassword(c.password);
    try {
      // The directory and password are already set, so this is the line that tries to open the
      // table and raises.
      gardix.SetTableName(c.tableName);
      ADD_FAILURE() << "the table opened";
    } catch (const EGardixError& e) {
      const QString first = QStringLiteral("Could not open table %1 in %2: ").arg(c.tableName, c.dir);
      EXPECT_TRUE(e.Message().startsWith(first + platform::db::DbiErrorMessage(c.code))) << e.Message().toStdString();
      messages << e.Message();
      try {
        // Does nothing when no error is nested inside, so control then reaches the failure on the
        // next line.
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "no engine error inside";
      } catch (const platform::db::EDBEngineError& inner) {
        EXPECT_EQ(inner.ErrorCode(), c.code);
      }
    }
    EXPECT_FALSE(TGardixInternal::UsersTable(gardix).Active());
  }
  messages.removeDuplicates();
  // Five cases give five different texts; root skips the permission case, which leaves four.
  EXPECT_EQ(messages.size(), ::geteuid() == 0 ? 4 : 5) << "each cause reads differently";
}

// Tries lengths around 255 bytes with tables made in two ways. The right password must open the
// table, and one that differs only in its last byte must not.
TEST(TGardixTablePassword, EveryByteCountsAndTablesMadeBeforeStillOpen) {
  const QString longText = QString(300, QLatin1Char('p'));
  struct Case {
    const char* label;
    QString password;
    bool bySetupJob;  // else made with the table key as it was derived before (Scramble)
  };
  const Case cases[] = {
      {"short, made before", kTablePassword, false},
      {"255 bytes, made before", longText.left(255), false},
      {"short, setup routine", kTablePassword, true},
      {"256 bytes, setup routine", longText.left(256), true},
      {"300 bytes, setup routine", longText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTemporaryDir dir;
    if (c.bySetupJob) {
      YesPrompts prompts;
      SetupJob job(kMasterPassword);
      ASSERT_EQ(job.Run({dir.path(), kTableName, c.password}, prompts), SetupOutcome::Created)
          << prompts.errors.join(u'\n').toStdString();
    } else {
      // No users are needed, as only the opening of the table is tested.
      MakeUsersTable(dir.path(), kTableName, c.password, kMasterPassword, {});
    }
    // A password left in the session by making the table could otherwise open it and hide a
    // failure.
    Session().RemoveAllPasswords();
    QFile file(QDir(dir.path()).filePath(QStringLiteral("USERS.DB")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file begins with this text and a zero byte, 16 bytes together.
    EXPECT_FALSE(file.read(16).startsWith("SQLite format 3")) << "a given password always encrypts";
    // The component is a temporary and is gone at the end of this statement. Its correct password
    // has then left the session and cannot help the wrong one below.
    EXPECT_TRUE(TGardixInternal::UsersTable(*MakeGardix(dir.path(), c.password)).Active());
    QString lastByteChanged = c.password;
    // For 300 bytes this leaves 299 equal ones, so a key made from only the first 255 would still
    // open the table.
    lastByteChanged.back() = QLatin1Char('q');
    EXPECT_THROW(MakeGardix(dir.path(), lastByteChanged), EGardixError);
  }
}
