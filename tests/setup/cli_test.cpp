// gardixsetup's command line, end to end: the tables it makes are the ones the
// component opens, and every failure is a non-zero status with its message.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QDirIterator>
#include <algorithm>
#include <QMap>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include "support/PgCluster.h"
#include "support/QtPrinters.h"
#include "support/ScopedSetting.h"
#include "support/users/UsersTableFixture.h"
#include "testing/GuiDriver.h"
#include "SetupTestUtil.h"
#include "common/PasswordHash.h"
#include "common/TableKey.h"
#include "common/UsersTable.h"
#include "gardix/gardix.h"
#include "component/gardixres.h"
#include "platform/db/Errors.h"
#include "platform/db/file/Sql.h"
#include "accounts/AccountState.h"
#include "accounts/Accounts.h"
#include "component/gardixinternal.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"
#include "setup/cli.h"
#include "setup/setupjob.h"

namespace gardix {
namespace {

using platform::db::TTable;
using test::GuiDriver;
using test::RunSetupProgram;
using test::SetupRun;

// The success text, decoded from UTF-8. Runs that make or rebuild a table must print it, and a
// change of the table password must not.
const QString kCreated = QString::fromUtf8(setup_text::kCreated);
const QString kTablePassword = QStringLiteral("Tbl#Secret-2024xyz");
// Ten characters, the most the program accepts for an initial master password; the refusal cases
// try eleven and get "de 1 a 10 caracteres".
const QString kMasterPassword = QStringLiteral("Mst!9kQz42");
// Twenty-five characters, so it passes the rules a new table starts with, which the policy test
// reads back as 15 to 64 with the dictionary on.
const QString kChosenPassword = QStringLiteral("quiet-Harbor-lantern-4217");

// Gives each test its own temporary directory, two password files and helpers that run the real
// program and then look at the result from the component's side. A test usually creates a table
// with one of the Create methods and calls LogIn on it. DropMasterRecord and IsPlainFile reach
// beneath both, to the record and to the bytes of the file. The data directory is named here but
// not made, so that the program's own creation of it is exercised too.
class SetupCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no path is built on a directory
    // that was never made.
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.filePath(QStringLiteral("data"));
    // The component looks where the program writes unless a test says otherwise. A test that moves
    // one of the two has to move both, as the full-disk tests do; the server test changes this one
    // alone.
    tableDir_ = dir_;
    tablePasswordFile_ = tmp_.filePath(QStringLiteral("table-password"));
    masterPasswordFile_ = tmp_.filePath(QStringLiteral("master-password"));
    // The files end in a newline, as an editor would leave them, while the logins use the
    // passwords without it. They succeed only if the program drops the line end.
    test::WriteSecretFile(tablePasswordFile_, kTablePassword.toUtf8() + "\n");
    test::WriteSecretFile(masterPasswordFile_, kMasterPassword.toUtf8() + "\n");
  }

  SetupRun Run(const QStringList& arguments) {
    return RunSetupProgram(arguments, tmp_.filePath(QStringLiteral("config")));
  }
  // A new table in dir_ with both passwords from their files.
  SetupRun Create(const QStringList& extra = {}) {
    // --yes answers the question about making dir_, which does not exist yet. It does not answer
    // the one about going without a table password, so `extra` has to carry either
    // --table-password-file or --no-table-password; otherwise the run is refused.
    return Run(QStringList{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                           QStringLiteral("--master-password-file"), masterPasswordFile_,
                           QStringLiteral("--yes")} +
               extra);
  }
  SetupRun CreateProtected() {
    return Create({QStringLiteral("--table-password-file"), tablePasswordFile_});
  }
  // Under these rules the initial password need not be changed at the first login. The full-disk
  // tests depend on that, because a forced change would have to write to a disk that takes nothing
  // more.
  SetupRun CreateWithOldRules() {
    return Create({QStringLiteral("--table-password-file"), tablePasswordFile_, QStringLiteral("--policy"),
                   QStringLiteral("design")});
  }

  // Logs in through the real dialog of a component pointed at dir_. A password someone
  // else set (the initial master password) is changed to kChosenPassword on the way.
  bool LogIn(const QString& tablePassword, const QString& user, const QString& password,
             TUser* result = nullptr) {
    TGardix gardix;
    // The order matters: SetTableName is what opens the table, and it throws when it cannot, so
    // the directory and the table password have to be in place before it.
    gardix.SetDatabaseName(QStringLiteral("dbSetupCli"));
    gardix.SetTableDir(tableDir_);
    gardix.SetTablePassword(tablePassword);
    gardix.SetTableName(QStringLiteral("USERS"));
    GuiDriver driver;
    // Queued ahead of Login(), which shows the dialog and waits for its answer.
    driver.OnDialog([&](QWidget* dialog) {
      GuiDriver::Type(dialog, "Usuario", user);
      GuiDriver::Type(dialog, "Senha", password);
      GuiDriver::Click(dialog, "OKBtn");
    });
    // The account's state is read before the login because it decides how many dialogs will
    // follow: an account that must change its password gets a second one, which needs its own
    // script. The check of Active() keeps a table that did not open from being read; it then
    // counts as no change.
    TTable& table = TGardixInternal::UsersTable(gardix);
    changedAtLogin_ = table.Active() && accounts::ReadAccountState(table, user).mustChange;
    if (changedAtLogin_) {
      // Comes second in the queue, after the login dialog. The old password is the one just used
      // to log in, and the new one is typed twice as the dialog asks.
      driver.OnDialog([&](QWidget* dialog) {
        GuiDriver::Type(dialog, "SenhaAntiga", password);
        GuiDriver::Type(dialog, "Password1", kChosenPassword);
        GuiDriver::Type(dialog, "Password2", kChosenPassword);
        GuiDriver::Click(dialog, "OKBtn");
      });
      // Closes the message box that follows the accepted change.
      driver.Answer(platform::ui::mrOk);
    }
    const bool ok = gardix.Login();
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
    // Copied out while the component is alive, since it is destroyed when this method returns.
    if (result != nullptr) *result = *gardix.CurrentUser();
    return ok;
  }
  // Written by each LogIn, so it speaks of the latest one only: true when that login went through
  // the password change. Read it before logging in again.
  bool changedAtLogin_ = false;

  // Leaves a table that has its users but no master, the state the program is expected to repair.
  // The key is declared before the table, so the table is destroyed first and the session gives
  // the password back after that. The assertion ends only this method, not the test that called
  // it.
  void DropMasterRecord(const QString& tablePassword) {
    const test::SessionKey key(tablePassword);
    TTable table;
    table.SetDatabaseName(tableDir_);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    ASSERT_TRUE(table.FindKey({QStringLiteral("master")}));
    table.Delete();
  }
  bool IsPlainFile() const {
    // An unencrypted SQLite file starts with these sixteen bytes, the closing zero included, which
    // is why the length is given rather than taken from the literal. An encrypted file starts
    // differently. A file that cannot be opened reads as empty and so counts as not plain.
    return test::FileHead(QDir(dir_).filePath(QStringLiteral("USERS.DB")), 16) == QByteArray("SQLite format 3\0", 16);
  }

  QTemporaryDir tmp_;
  QString dir_;
  QString tableDir_;  // where the component looks: dir_, or a server database's URI
  QString tablePasswordFile_;
  QString masterPasswordFile_;
};

// Two logins are needed to show the whole rule. The first uses the initial password, is led
// through the change and reports the chosen password as the user's. The second uses the chosen
// password and must meet no change, which shows that both the new password and the cleared demand
// were stored.
TEST_F(SetupCommandLine, MasterLogsInWithTheInitialPasswordOnTheTableItMade) {
  const SetupRun run = CreateProtected();
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(kCreated));
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

  // The initial password is known to whoever ran setup: it opens only the change.
  TUser master;
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), kMasterPassword, &master));
  EXPECT_TRUE(changedAtLogin_);
  EXPECT_EQ(master.UserName, QStringLiteral("master"));
  EXPECT_EQ(master.RealName, QStringLiteral("master"));
  EXPECT_EQ(master.AccessLevel, users::kLevelMaster);
  EXPECT_EQ(master.Password, kChosenPassword);
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), kChosenPassword));
  EXPECT_FALSE(changedAtLogin_);
}

// On a server the table is made in the database the URI names: the role's password comes
// from the file, or from libpq's own sources (here trust) without one. A table there
// without its master record is rebuilt keeping its records, as a file is.
TEST_F(SetupCommandLine, OnAServerTheMasterLogsInToTheTableItMade) {
  test::PgCluster* cluster = test::PgCluster::Get();
  // A machine without PostgreSQL skips the test. Any other reason for having no cluster is a
  // failure, so a broken cluster does not pass unnoticed as a skip.
  if (!cluster && test::PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
    GTEST_SKIP() << test::PgCluster::Why().toStdString();
  ASSERT_NE(cluster, nullptr) << test::PgCluster::Why().toStdString();
  const QString rolePasswordFile = tmp_.filePath(QStringLiteral("role-password"));
  test::WriteSecretFile(rolePasswordFile, QByteArray(test::PgCluster::kPassword) + "\n");
  struct Case {
    const char* name;
    bool roleWithPassword;
    bool tableWithoutMaster;
  };
  for (const Case& c : {Case{"role with a password", true, false}, Case{"trusted role, no password file", false, false},
                        Case{"existing table without its master record", true, true}}) {
    SCOPED_TRACE(c.name);
    // A fresh database for each case; in a shared one the second run would find the table of the
    // first and report it as ready.
    const QString uri = cluster->NewDatabase();
    tableDir_ = c.roleWithPassword ? cluster->UriAs(uri, QLatin1String(test::PgCluster::kPasswordRole)) : uri;
    const QString rolePassword = c.roleWithPassword ? QLatin1String(test::PgCluster::kPassword) : QString();
    if (c.tableWithoutMaster) {
      // Made complete with one ordinary user and then robbed of its master, so the run must take
      // the path that rebuilds. The login as carla at the end shows that her record came through.
      test::MakeUsersTable(tableDir_, QStringLiteral("USERS"), rolePassword, kMasterPassword,
                           {{QStringLiteral("carla"), QStringLiteral("Carla Dias"), QStringLiteral("carla1"), 4}});
      DropMasterRecord(rolePassword);
    }
    QStringList arguments{QStringLiteral("--server"), tableDir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                          QStringLiteral("--master-password-file"), masterPasswordFile_};
    // Left out for the trusted role, whose connection has to succeed without any password given to
    // the program.
    if (c.roleWithPassword) arguments << QStringLiteral("--table-password-file") << rolePasswordFile;

    const SetupRun run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(kCreated));
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // A run against a server has no business on the local disk: the data directory must still not
    // exist.
    EXPECT_FALSE(QDir(dir_).exists());
    // The component keeps its table closed without a table password; the trusting
    // server ignores the one it is given.
    const QString givenToHost = c.roleWithPassword ? rolePassword : QStringLiteral("anything");
    TUser master;
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("master"), kMasterPassword, &master));
    EXPECT_EQ(master.AccessLevel, users::kLevelMaster);
    if (c.tableWithoutMaster) {
      EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("carla"), QStringLiteral("carla1")));
    }
  }
}

// No master password file is given here, so the program falls back on its built-in initial
// password, and that is the one the login has to use.
TEST_F(SetupCommandLine, TheDefaultInitialMasterPasswordLogsIn) {
  const SetupRun run = Run({QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                            QStringLiteral("--table-password-file"), tablePasswordFile_, QStringLiteral("--yes")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), QStringLiteral("gardix")));
}

TEST_F(SetupCommandLine, AnotherTablePasswordCannotOpenTheTable) {
  ASSERT_EQ(CreateProtected().exitCode, 0);
  TGardix gardix;
  gardix.SetDatabaseName(QStringLiteral("dbSetupCli"));
  gardix.SetTableDir(dir_);
  // Differs from the right password in the case of its last letter, so a comparison that ignored
  // case, or looked only at the beginning, would be caught.
  gardix.SetTablePassword(QStringLiteral("Tbl#Secret-2024xyZ"));
  try {
    gardix.SetTableName(QStringLiteral("USERS"));
    // Reached only if SetTableName did not throw. FAIL() returns from the test and throws nothing,
    // so the handler below does not see it.
    FAIL() << "the table opened with another password";
  } catch (const EGardixError& e) {
    EXPECT_TRUE(e.Message().startsWith(
        platform::ui::FmtStr(platform::ui::LoadStr(SCouldNotOpenTable), {QStringLiteral("USERS"), dir_}) +
        QStringLiteral(": Wrong or missing table password")))
        << e.Message().toStdString();
    // The check above builds its text from the same resource as the component, so it would agree
    // with whatever that resource says. The literal pins the wording itself.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Could not open table USERS in ")));
  }
}

// With no key on the file there is nothing for a password to match, so the component opens it
// whatever it is given. It still has to be given something, since it keeps its table closed
// without a table password.
TEST_F(SetupCommandLine, WithoutTablePasswordTheTableIsPlainSqliteAndOpensWithAnyPassword) {
  const SetupRun run = Create({QStringLiteral("--no-table-password")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(IsPlainFile());
  EXPECT_TRUE(LogIn(QStringLiteral("anything"), QStringLiteral("master"), kMasterPassword));
}

// A table without its master record (made by hand, or its master deleted) is
// rebuilt with the password it has, keeps its records and gets the master record.
TEST_F(SetupCommandLine, ATableWithoutMasterRecordIsRebuiltKeepingItsRecordsAndProtection) {
  for (const bool protectedTable : {true, false}) {
    SCOPED_TRACE(protectedTable ? "with a table password" : "without a table password");
    // Both rounds use the same directory; what the first left would make the second start from a
    // finished table.
    QDir(dir_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir_));
    const QString tablePassword = protectedTable ? kTablePassword : QString();
    test::MakeUsersTable(dir_, QStringLiteral("USERS"), tablePassword, kMasterPassword,
                         {{QStringLiteral("carla"), QStringLiteral("Carla Dias"), QStringLiteral("carla1"), 4}});
    DropMasterRecord(tablePassword);

    // The run has to name the protection the table already has. The refusal cases show that a
    // password for a plain table, or none for a protected one, stops the run with nothing changed.
    const SetupRun run = protectedTable ? CreateProtected() : Create({QStringLiteral("--no-table-password")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The rebuilt file keeps the protection of the old one: still encrypted in the first round,
    // still plain in the second.
    EXPECT_EQ(IsPlainFile(), !protectedTable);

    const test::SessionKey key(tablePassword);
    TTable table;
    table.SetDatabaseName(dir_);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    // Two records: carla, who was there before, and the master the run added.
    EXPECT_EQ(table.RecordCount(), 2);
    // The rebuilt indexes serve every order: by access level the master comes first.
    table.SetIndexFieldNames(QStringLiteral("Access;User Name"));
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("User Name")).AsString(), QStringLiteral("master"));
    // By real name "Carla Dias" comes before "master", the reverse of the order by access level.
    // The two orders together show that each index was built on its own fields.
    table.SetIndexFieldNames(QStringLiteral("Real Name"));
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("User Name")).AsString(), QStringLiteral("carla"));
    table.Close();
    const QString givenToHost = protectedTable ? kTablePassword : QStringLiteral("anything");
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("carla"), QStringLiteral("carla1")));
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("master"), kMasterPassword));
  }
}

// No file of the table's directory holds a password, plain or scrambled.
TEST_F(SetupCommandLine, NoFileHoldsTheMasterOrTheTablePassword) {
  for (const bool protectedTable : {true, false}) {
    SCOPED_TRACE(protectedTable ? "with a table password" : "without a table password");
    QDir(dir_).removeRecursively();
    const SetupRun run = protectedTable ? CreateProtected() : Create({QStringLiteral("--no-table-password")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // The scrambled forms are searched for as well, because that is how the session holds table
    // passwords and a copy of one would be as telling as the plain text.
    const QList<QByteArray> secrets{kTablePassword.toUtf8(), test::ScrambledKey(kTablePassword),
                                    kMasterPassword.toUtf8(), test::ScrambledKey(kMasterPassword)};
    int files = 0;
    // Hidden and system files and subdirectories are included, so a journal or a temporary file
    // left behind is searched like the table itself.
    QDirIterator it(dir_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      const QByteArray bytes = file.readAll();
      ++files;
      for (const QByteArray& secret : secrets)
        EXPECT_FALSE(bytes.contains(secret)) << path.toStdString() << " holds " << secret.toHex().toStdString();
    }
    // The loop proves nothing about an empty directory, so at least one file must have been read.
    EXPECT_GE(files, 1);
  }
}

// What is in the directory before a run.
// OnServer: a set-up table USERS in a fresh database of the test cluster.
// Fifo: a named pipe where the table file would be.
enum class Existing { Nothing, Plain, Protected, ProtectedWithoutMaster, PlainWithoutMaster, OnServer, Fifo };

// Every refused run: its status, its message, no success text, and every file of
// the table's directory byte for byte as it was.
struct RefusedRun {
  const char* name;
  Existing existing;
  // {dir} {new} {notdir} {afile} and the password files {tpw} ... are replaced; {uri} is a fresh
  // database of the test cluster (trusted role), {clerk} the same for a role with a password,
  // {pwuri} that URI holding the password, {rolepw} a file holding it.
  QStringList arguments;
  int exitCode;
  const char* message;           // expected in stderr ({...} replaced)
  const char* absent = nullptr;  // must appear in neither output
};

// Without this overload GoogleTest would describe a failing case by the raw bytes of the struct.
// It lies in the struct's own namespace, where the lookup finds it.
void PrintTo(const RefusedRun& c, std::ostream* os) { *os << c.name; }

// Adds to the base fixture what a refused run needs: files with bad contents, a database when the
// case names one, a table in a given state, and pictures of disk and server to compare. The test
// calls these in a fixed order. StartServer comes first because MakeExisting and Expand use the
// URI it sets, and the pictures are taken after MakeExisting so that its own work is not counted
// as the program's.
class SetupCommandLineRefusals : public SetupCommandLine, public ::testing::WithParamInterface<RefusedRun> {
 protected:
  void SetUp() override {
    // The base part comes first: it checks the temporary directory that all these files go into.
    SetupCommandLine::SetUp();
    // Each file breaks one rule for a password file or a directory. "long" holds eleven
    // characters, one above the master's limit; "latin1" holds a byte that is not valid UTF-8
    // before a newline; "nul" is built with its length, 5, because a plain literal would end at
    // the zero byte. "other" is well formed but opens no table here.
    const std::pair<const char*, QByteArray> files[] = {
        {"afile", "a file, not a directory"}, {"long", "eleven-char"},  {"other", "not-the-one\n"},
        {"empty", ""},                        {"newline", "\n"},        {"latin1", "senh\xE1\n"},
        {"nul", QByteArray("ab\0cd", 5)}};
    for (const auto& [name, content] : files) test::WriteSecretFile(tmp_.filePath(QLatin1String(name)), content);
    test::WriteSecretFile(tmp_.filePath(QStringLiteral("rolepw")), QByteArray(test::PgCluster::kPassword) + "\n");
    test::WriteSecretFile(tmp_.filePath(QStringLiteral("readerpw")),
                          QByteArray(test::PgCluster::kReadOnlyPassword) + "\n");
  }

  // Looks at the placeholders as well as the existing state, because a case may name a database
  // and yet start with no table in it. Cases with a hand-written URI, such as the unreachable
  // server, need no cluster and so still run where PostgreSQL is not installed.
  static bool UsesServer(const RefusedRun& c) {
    return c.existing == Existing::OnServer ||
           std::any_of(c.arguments.begin(), c.arguments.end(), [](const QString& a) {
             return a.contains(QStringLiteral("{uri}")) || a.contains(QStringLiteral("{clerk}")) ||
                    a.contains(QStringLiteral("{pwuri}")) || a.contains(QStringLiteral("{reader}"));
           });
  }
  // The skip and the assertion return from this method only, so the caller has to check for both
  // before it goes on; cluster_ may still be null then.
  void StartServer() {
    cluster_ = test::PgCluster::Get();
    if (!cluster_ && test::PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
      GTEST_SKIP() << test::PgCluster::Why().toStdString();
    ASSERT_NE(cluster_, nullptr) << test::PgCluster::Why().toStdString();
    // A database of its own for each case, so that no table of another case is found in it.
    uri_ = cluster_->NewDatabase();
  }
  QString Clerk() const { return cluster_->UriAs(uri_, QLatin1String(test::PgCluster::kPasswordRole)); }
  // What a run could change in the server database: its relations with their descriptors,
  // its functions, and every row of USERS with its row version.
  QString ServerState() const {
    // An empty answer without a cluster, so cases on disk compare equal before and after.
    // Otherwise the whole state is folded into one text. The rows of USERS are read through
    // query_to_xml, which takes its query as a string and runs it only if to_regclass finds the
    // table, so a database without it gives no error. xmin is in the list because a row written
    // again with the same values would otherwise look untouched.
    if (cluster_ == nullptr) return QString();
    return cluster_->Query(uri_, QStringLiteral(
               "SELECT concat_ws('|', (SELECT string_agg(relname || ':' || coalesce(obj_description(c.oid), ''), "
               "',' ORDER BY relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
               "WHERE n.nspname = 'public'), (SELECT string_agg(proname, ',') FROM pg_proc p "
               "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public'), "
               "(SELECT CASE WHEN to_regclass('\"USERS\"') IS NOT NULL THEN query_to_xml("
               "'SELECT u.*, u.xmin FROM \"USERS\" u ORDER BY gardix_rowid', false, false, '')::text END))"));
  }

  // Used for the arguments and for the expected message, so a path in a message is compared as the
  // real one. Text without placeholders passes through as it is. The server placeholders are
  // replaced only when a cluster is there; UsesServer makes sure of one for the cases whose
  // arguments name them.
  QString Expand(QString text) const {
    text.replace(QStringLiteral("{dir}"), dir_)
        .replace(QStringLiteral("{new}"), tmp_.filePath(QStringLiteral("new/sub")))
        .replace(QStringLiteral("{notdir}"), tmp_.filePath(QStringLiteral("afile/sub")))
        .replace(QStringLiteral("{tpw}"), tablePasswordFile_);
    if (cluster_ != nullptr) {
      // Turns "role@" in the clerk's URI into "role:password@", the form of URI the program has to
      // refuse.
      QString withPassword = Clerk();
      withPassword.replace(QStringLiteral("%1@").arg(QLatin1String(test::PgCluster::kPasswordRole)),
                           QStringLiteral("%1:%2@").arg(QLatin1String(test::PgCluster::kPasswordRole),
                                                        QLatin1String(test::PgCluster::kPassword)));
      text.replace(QStringLiteral("{uri}"), uri_).replace(QStringLiteral("{clerk}"), Clerk())
          .replace(QStringLiteral("{reader}"), cluster_->UriAs(uri_, QLatin1String(test::PgCluster::kReadOnlyRole)))
          .replace(QStringLiteral("{pwuri}"), withPassword);
    }
    for (const char* name : {"afile", "long", "other", "empty", "newline", "latin1", "nul", "rolepw", "readerpw"})
      text.replace(QStringLiteral("{%1}").arg(QLatin1String(name)), tmp_.filePath(QLatin1String(name)));
    return text;
  }

  // Prepares the state a case starts from. dir_ is made even for Nothing, so a case that uses
  // {dir} is not refused for want of a directory; those that need an absent one use {new}. A state
  // without master is a complete table whose master record is deleted afterwards.
  void MakeExisting(Existing existing) {
    // Returns before dir_ is made: the table lives in the database and the case needs nothing on
    // disk.
    if (existing == Existing::OnServer)
      return test::MakeUsersTable(uri_, QStringLiteral("USERS"), QString(), kMasterPassword, {});
    ASSERT_TRUE(QDir().mkpath(dir_));
    if (existing == Existing::Fifo) {
      // A named pipe has the name of a table but cannot be read like one, and opening it to read
      // would block until a writer came. The run must turn it down rather than hang.
      ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(dir_).filePath(QStringLiteral("USERS.DB"))).constData(), 0600), 0);
      return;
    }
    const bool withPassword = existing == Existing::Protected || existing == Existing::ProtectedWithoutMaster;
    const QString tablePassword = withPassword ? kTablePassword : QString();
    if (existing != Existing::Nothing)
      test::MakeUsersTable(dir_, QStringLiteral("USERS"), tablePassword, kMasterPassword, {});
    if (existing == Existing::ProtectedWithoutMaster || existing == Existing::PlainWithoutMaster)
      DropMasterRecord(tablePassword);
  }

  // Every file below the test's directory, with its bytes.
  QMap<QString, QByteArray> Files() const {
    QMap<QString, QByteArray> files;
    QDirIterator it(tmp_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!it.fileInfo().isFile())
        files.insert(file.fileName(), "(not a regular file)");  // reading a pipe would wait
      else if (file.open(QIODevice::ReadOnly))
        files.insert(file.fileName(), file.readAll());
    }
    return files;
  }

  test::PgCluster* cluster_ = nullptr;
  QString uri_;
};

TEST_P(SetupCommandLineRefusals, FailsWithItsMessageAndChangesNoFile) {
  const RefusedRun& c = GetParam();
  if (UsesServer(c)) {
    StartServer();
    // StartServer's skip or failure ended only that method. Going on would use a cluster that is
    // not there.
    if (IsSkipped() || HasFatalFailure()) return;
  }
  MakeExisting(c.existing);
  QStringList arguments;
  for (const QString& a : c.arguments) arguments << Expand(a);
  const QMap<QString, QByteArray> before = Files();
  const QString serverBefore = ServerState();
  if (c.existing == Existing::OnServer) {
    // Makes sure the picture really shows the rows. Were the query to return nothing, the
    // comparison at the end would find two empty texts equal and prove nothing.
    EXPECT_TRUE(serverBefore.contains(QStringLiteral(">master<"))) << serverBefore.toStdString();
  }

  const SetupRun run = Run(arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(Expand(QString::fromUtf8(c.message)))) << run.err.toStdString();
  // Only the refusal: no answered question, nothing on standard output.
  EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
  // Each line carries the program's own prefix, so a line printed by Qt, SQLite or libpq on its
  // own account fails the case.
  for (const QString& line : run.err.split(u'\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(line.startsWith(QStringLiteral("gardixsetup: "))) << line.toStdString();
  if (c.absent != nullptr) {
    EXPECT_FALSE(run.out.contains(QString::fromUtf8(c.absent)) || run.err.contains(QString::fromUtf8(c.absent)))
        << run.out.toStdString() << run.err.toStdString();
  }
  const QMap<QString, QByteArray> after = Files();
  // Comparing the sets of names catches files added or removed; the loop below then compares the
  // contents of those that were there before.
  EXPECT_EQ(after.keys(), before.keys());
  for (auto it = before.begin(); it != before.end(); ++it)
    EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
  // Files() lists files and no directories, so an empty directory made by a refused run would slip
  // past it and needs its own check.
  EXPECT_FALSE(QDir(tmp_.filePath(QStringLiteral("new"))).exists());
  EXPECT_EQ(ServerState(), serverBefore);
}

// Short names that keep a table row readable as a command line. The tests of tables in the older
// format further down use them too.
const QString T = QStringLiteral("--table");
const QString D = QStringLiteral("--dir");
const QString P = QStringLiteral("--table-password-file");
const QString N = QStringLiteral("--no-table-password");
const QString Y = QStringLiteral("--yes");
const QString C = QStringLiteral("--change-table-password");
const QString NP = QStringLiteral("--new-table-password-file");
const QString NN = QStringLiteral("--new-no-table-password");
const QString kUsers = QStringLiteral("USERS");
const QString S = QStringLiteral("--server");
const QString U = QStringLiteral("--upgrade-table");
using E = Existing;

// Each row is one run and its name becomes part of the test's name, so it has to be unique and
// made of letters and digits. Some rows hold two faults to pin which is reported: with no
// directory and a bad table name, the directory comes first. The name of 300 letters is reported
// as 303 bytes because ".DB" is added before it is measured against 255. The row with an escape
// sequence in the name expects it spelled out and the raw character in neither output.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCommandLineRefusals,
    ::testing::Values(
        RefusedRun{"MissingDirectory", E::Nothing, {T, kUsers, P, "{tpw}"}, kExitFailed, "Falta diretório"},
        RefusedRun{"MissingDirectoryComesFirst", E::Nothing, {T, "../x"}, kExitFailed, "Falta diretório"},
        RefusedRun{"MissingTableName", E::Nothing, {D, "{dir}", P, "{tpw}"}, kExitFailed, "Falta nome para a tabela"},
        RefusedRun{"ParentInName", E::Nothing, {D, "{dir}", T, "../USERS", P, "{tpw}"}, kExitUsage,
                   "Nome da tabela inválido"},
        RefusedRun{"SlashInName", E::Nothing, {D, "{dir}", T, "sub/USERS", P, "{tpw}"}, kExitUsage,
                   "Nome da tabela inválido"},
        RefusedRun{"BackslashInName", E::Nothing, {D, "{dir}", T, "sub\\USERS", P, "{tpw}"}, kExitUsage,
                   "Nome da tabela inválido"},
        RefusedRun{"DotDotName", E::Nothing, {D, "{dir}", T, "..", P, "{tpw}"}, kExitUsage, "Nome da tabela inválido"},
        RefusedRun{"ControlCharactersInName", E::Nothing, {D, "{dir}", T, "US\x1b[2JERS\n", P, "{tpw}"}, kExitUsage,
                   "\"US\\x1b[2JERS\\x0a\"", "\x1b"},
        // A second file beside USERS.DB would be a table its programs never open.
        RefusedRun{"NameDiffersOnlyInCase", E::Protected, {D, "{dir}", T, "users", N}, kExitFailed,
                   "A tabela users não foi criada: já existe a tabela USERS.DB, cujo nome só difere nas maiúsculas "
                   "e minúsculas. Nada foi alterado. Para usar essa tabela informe o nome USERS.DB",
                   "Falta password"},
        RefusedRun{"NameAndExtensionDifferInCase", E::PlainWithoutMaster, {D, "{dir}", T, "Users.db", P, "{tpw}"},
                   kExitFailed, "A tabela Users.db não foi criada: já existe a tabela USERS.DB,"},
        RefusedRun{"ExtensionInOtherCaseNamesTheTable", E::Plain, {D, "{dir}", T, "USERS.db", N}, kExitFailed,
                   "A tabela USERS.db já está pronta", "não foi criada"},
        RefusedRun{"NoPasswordOption", E::Nothing, {D, "{dir}", T, kUsers}, kExitFailed,
                   "Falta password, continuar? Não (use --table-password-file"},
        RefusedRun{"CreateDirAnswersNoPasswordQuestion", E::Nothing, {D, "{dir}", T, kUsers, Y}, kExitFailed,
                   "Falta password, continuar? Não"},
        RefusedRun{"MissingDirectoryWithoutCreateDir", E::Nothing, {D, "{new}", T, kUsers, P, "{tpw}"}, kExitFailed,
                   "Diretório {new} não existe, criar diretório? Não (use --create-dir"},
        RefusedRun{"DirectoryCannotBeMade", E::Nothing, {D, "{notdir}", T, kUsers, P, "{tpw}", Y}, kExitFailed,
                   "Não foi possível criar o diretório {notdir}"},
        RefusedRun{"DirectoryIsAFile", E::Nothing, {D, "{afile}", T, kUsers, P, "{tpw}", Y}, kExitFailed,
                   "{afile} não é um diretório", "criar diretório"},
        RefusedRun{"BothPasswordOptions", E::Nothing, {D, "{dir}", T, kUsers, P, "{tpw}", N}, kExitUsage,
                   "--no-table-password"},
        RefusedRun{"MasterPasswordTooLong", E::Nothing,
                   {D, "{dir}", T, kUsers, P, "{tpw}", "--master-password-file", "{long}"}, kExitUsage,
                   "de 1 a 10 caracteres"},
        RefusedRun{"UnreadablePasswordFile", E::Nothing, {D, "{dir}", T, kUsers, P, "{dir}/none"}, kExitUsage,
                   "Não foi possível ler o arquivo de senha {dir}/none: arquivo ou diretório não existe\n",
                   "No such file"},
        RefusedRun{"PasswordFileIsADirectory", E::Nothing, {D, "{dir}", T, kUsers, P, "{dir}"}, kExitUsage,
                   "Não foi possível ler o arquivo de senha {dir}: é um diretório\n", "directory"},
        RefusedRun{"PasswordFileBelowAFile", E::Nothing, {D, "{dir}", T, kUsers, P, "{afile}/pw"}, kExitUsage,
                   "Não foi possível ler o arquivo de senha {afile}/pw: uma parte do caminho não é um diretório\n",
                   "Not a directory"},
        RefusedRun{"EmptyPasswordFile", E::Nothing, {D, "{dir}", T, kUsers, P, "{empty}", Y}, kExitUsage,
                   "O arquivo de senha {empty} está vazio. Para uma tabela sem password use --no-table-password"},
        RefusedRun{"NewlineOnlyPasswordFile", E::Protected, {D, "{dir}", T, kUsers, P, "{newline}", Y}, kExitUsage,
                   "O arquivo de senha {newline} está vazio"},
        RefusedRun{"PasswordFileNotUtf8", E::Protected, {D, "{dir}", T, kUsers, P, "{latin1}"}, kExitUsage,
                   "O arquivo de senha {latin1} não é texto UTF-8"},
        RefusedRun{"PasswordFileWithNul", E::Protected, {D, "{dir}", T, kUsers, P, "{nul}"}, kExitUsage,
                   "O arquivo de senha {nul} contém um byte nulo"},
        RefusedRun{"EndlessPasswordFile", E::Protected, {D, "{dir}", T, kUsers, P, "/dev/urandom"}, kExitUsage,
                   "O arquivo de senha /dev/urandom tem mais de 1024 bytes"},
        RefusedRun{"PasswordAsPlainArgument", E::Nothing, {D, "{dir}", T, kUsers, "--table-password", "x"},
                   kExitUsage, "table-password"},
        RefusedRun{"ProtectedTableAlreadySetUp", E::Protected, {D, "{dir}", T, kUsers, P, "{tpw}"}, kExitFailed,
                   "A tabela USERS já está pronta: ela já tem o registro master. Nada foi alterado; todos os "
                   "registros foram mantidos."},
        RefusedRun{"PlainTableAlreadySetUp", E::Plain, {D, "{dir}", T, "USERS.DB", N}, kExitFailed,
                   "A tabela USERS.DB já está pronta"},
        RefusedRun{"ProtectedTableGivenAnotherPassword", E::Protected, {D, "{dir}", T, kUsers, P, "{other}"},
                   kExitFailed, "a password informada não a abre. Nada foi alterado."},
        RefusedRun{"ProtectedTableWithoutMasterGivenAnotherPassword", E::ProtectedWithoutMaster,
                   {D, "{dir}", T, kUsers, P, "{other}"}, kExitFailed, "a password informada não a abre"},
        RefusedRun{"ProtectedTableGivenNoPassword", E::Protected, {D, "{dir}", T, kUsers, N}, kExitFailed,
                   "já existe e tem password, mas nenhuma foi informada. Nada foi alterado. Informe-a com "
                   "--table-password-file ARQUIVO. Para mudar a password da tabela use --change-table-password."},
        RefusedRun{"ProtectedTableGivenNoPasswordOption", E::Protected, {D, "{dir}", T, kUsers, Y}, kExitFailed,
                   "Falta password, continuar? Não"},
        RefusedRun{"PlainTableGivenAPassword", E::Plain, {D, "{dir}", T, kUsers, P, "{tpw}"}, kExitFailed,
                   "já existe sem password, mas uma password foi informada. Nada foi alterado. Use "
                   "--no-table-password"},
        RefusedRun{"PlainTableWithoutMasterGivenAPassword", E::PlainWithoutMaster,
                   {D, "{dir}", T, kUsers, P, "{tpw}"}, kExitFailed, "já existe sem password"},
        RefusedRun{"ChangeWithWrongCurrentPassword", E::Protected, {C, D, "{dir}", T, kUsers, P, "{other}", NN},
                   kExitFailed, "a password informada não a abre. Nada foi alterado. Confira o arquivo de "
                   "--table-password-file.\n", "use --change-table-password"},
        RefusedRun{"ChangeOfAProtectedTableWithoutCurrentPassword", E::Protected,
                   {C, D, "{dir}", T, kUsers, N, NP, "{other}"}, kExitFailed, "já existe e tem password"},
        RefusedRun{"ChangeOfAPlainTableGivenACurrentPassword", E::Plain, {C, D, "{dir}", T, kUsers, P, "{tpw}", NN},
                   kExitFailed, "já existe sem password"},
        RefusedRun{"ChangeOfNoTable", E::Nothing, {C, D, "{dir}", T, kUsers, N, NP, "{tpw}"}, kExitFailed,
                   "A tabela USERS não existe em {dir}. Nada foi alterado."},
        RefusedRun{"ChangeWithoutNewPassword", E::Protected, {C, D, "{dir}", T, kUsers, P, "{tpw}"}, kExitUsage,
                   "--new-table-password-file ARQUIVO ou --new-no-table-password"},
        RefusedRun{"ChangeWithBothNewPasswords", E::Protected, {C, D, "{dir}", T, kUsers, P, "{tpw}", NN, NP, "{other}"},
                   kExitUsage, "--new-table-password-file ARQUIVO ou --new-no-table-password"},
        RefusedRun{"ChangeWithoutCurrentPassword", E::Protected, {C, D, "{dir}", T, kUsers, NN}, kExitUsage,
                   "--change-table-password pede a password atual"},
        RefusedRun{"ChangeToAnEmptyPasswordFile", E::Protected, {C, D, "{dir}", T, kUsers, P, "{tpw}", NP, "{empty}"},
                   kExitUsage, "está vazio. Para uma tabela sem password use --new-no-table-password"},
        RefusedRun{"NewPasswordWithoutChange", E::Protected, {D, "{dir}", T, kUsers, P, "{tpw}", NP, "{other}"},
                   kExitUsage, "só valem com --change-table-password"},
        RefusedRun{"UpgradeWithoutPassword", E::Protected, {U, D, "{dir}", T, kUsers}, kExitUsage,
                   "--upgrade-table pede a password da tabela"},
        RefusedRun{"UpgradeWithPasswordChange", E::Protected, {U, C, D, "{dir}", T, kUsers, P, "{tpw}", NN},
                   kExitUsage, "--upgrade-table não vale com --change-table-password"},
        RefusedRun{"UpgradeWithWrongPassword", E::Protected, {U, D, "{dir}", T, kUsers, P, "{other}"}, kExitFailed,
                   "a password informada não a abre. Nada foi alterado. Confira o arquivo de --table-password-file.\n",
                   "use --change-table-password"},
        RefusedRun{"UpgradeOfNoTable", E::Nothing, {U, D, "{dir}", T, kUsers, N}, kExitFailed,
                   "A tabela USERS não existe em {dir}. Nada foi alterado."},
        RefusedRun{"ServerAndDir", E::Nothing, {S, "{uri}", D, "{dir}", T, kUsers}, kExitUsage,
                   "--server e --dir se excluem"},
        RefusedRun{"ServerThatIsNoUri", E::Nothing, {S, "{dir}", T, kUsers, P, "{tpw}"}, kExitUsage,
                   "--server pede um URI postgresql://"},
        RefusedRun{"ServerWithoutTablePasswordOption", E::Nothing, {S, "{uri}", T, kUsers, N}, kExitUsage,
                   "--no-table-password não vale com --server"},
        RefusedRun{"ServerWithCreateDir", E::Nothing, {S, "{uri}", T, kUsers, Y}, kExitUsage,
                   "--create-dir não vale com --server"},
        RefusedRun{"ServerPasswordChange", E::OnServer, {C, S, "{uri}", T, kUsers, P, "{tpw}", NP, "{other}"},
                   kExitUsage, "--change-table-password não vale com --server"},
        RefusedRun{"ServerAlreadySetUp", E::OnServer, {S, "{uri}", T, "USERS.DB"}, kExitFailed,
                   "A tabela USERS.DB já está pronta: ela já tem o registro master. Nada foi alterado"},
        RefusedRun{"ServerUriHoldingAPassword", E::Nothing, {S, "{pwuri}", T, kUsers}, kExitFailed,
                   "O URI do servidor ou o nome da tabela USERS não serve. (código 0x2702) Motivo: a connection URI must not "
                   "hold a password", test::PgCluster::kPassword},
        RefusedRun{"ServerRefusesTheRolePassword", E::Nothing, {S, "{clerk}", T, kUsers, P, "{other}"}, kExitFailed,
                   "O servidor recusou a password informada para a tabela USERS", "not-the-one"},
        // The server's reason reaches the message whole, its SQLSTATE with it.
        RefusedRun{"ServerRefusesTheCreate", E::Nothing, {S, "{reader}", T, kUsers, P, "{readerpw}"}, kExitFailed,
                   "(SQLSTATE 42501)"},
        RefusedRun{"ServerRoleWithoutPassword", E::Nothing, {S, "{clerk}", T, kUsers}, kExitFailed,
                   "ou pediu uma e nenhuma foi informada"},
        RefusedRun{"ServerUnreachable", E::Nothing, {S, "postgresql://postgres@/gardix?host={dir}", T, kUsers},
                   kExitFailed, "Não foi possível usar o servidor da tabela USERS. (código"},
        RefusedRun{"ServerTableNameWithDirectory", E::Nothing, {S, "{uri}", T, "../USERS"}, kExitUsage,
                   "Nome da tabela inválido"},
        RefusedRun{"TableNameTooLong", E::Nothing, {D, "{dir}", T, QString(300, u'a'), P, "{tpw}"}, kExitUsage,
                   "Nome da tabela longo demais: 303 bytes com a extensão; o limite é 255 bytes."},
        RefusedRun{"NameThatIsOnlyTheExtension", E::Nothing, {D, "{dir}", T, ".DB", P, "{tpw}"}, kExitUsage,
                   "Nome da tabela inválido: \".DB\""},
        RefusedRun{"TableIsANamedPipe", E::Fifo, {D, "{dir}", T, kUsers, P, "{tpw}"}, kExitFailed,
                   "O arquivo da tabela USERS não é uma tabela"},
        RefusedRun{"PasswordChangeOfANamedPipe", E::Fifo, {C, D, "{dir}", T, kUsers, P, "{tpw}", NN}, kExitFailed,
                   "O arquivo da tabela USERS não é uma tabela"},
        RefusedRun{"NoArgumentsAndNoDisplay", E::Nothing, {}, kExitUsage,
                   "gardixsetup: a janela de setup precisa de uma tela (display), e não há nenhuma.\ngardixsetup: sem "
                   "tela use a linha de comando: gardixsetup --dir DIRETÓRIO --table NOME (veja gardixsetup --help)."},
        RefusedRun{"ServerUriWithAnSslKeyPassword", E::Nothing, {S, "{uri}&sslpassword=Chave9x", T, kUsers}, kExitFailed,
                   "must not hold a password (sslpassword given)", "Chave9x"},
        RefusedRun{"ServerUriWithBadPercentEncoding", E::Nothing,
                   {S, "postgresql://postgres:Segr%zz3@/x?host={dir}", T, kUsers}, kExitFailed,
                   "not a valid connection URI (postgresql://postgres:***@/x?host=", "Segr"},
        RefusedRun{"ServerTableNameWithDot", E::Nothing, {S, "{uri}", T, "USERS.X"}, kExitFailed,
                   "O URI do servidor ou o nome da tabela USERS.X não serve"}),
    [](const ::testing::TestParamInfo<RefusedRun>& info) { return std::string(info.param.name); });

// The one way to change a table's protection: named on the command line, with the
// current password; every record stays and the host opens it with the new one only.
TEST_F(SetupCommandLine, ChangeTablePasswordInEveryDirection) {
  // Five changes are tried: one password to another, to none, from none, and two that ask for what
  // the table already has. The last two are successes that must write nothing.
  const QString newFile = tmp_.filePath(QStringLiteral("new-password"));
  test::WriteSecretFile(newFile, "Novo#Segredo-2025\n");
  const QString newPassword = QStringLiteral("Novo#Segredo-2025");
  struct Case {
    const char* name;
    QString from;  // "" none
    QString to;
    const char* message;
  };
  const Case cases[] = {
      {"change", kTablePassword, newPassword, "A password da tabela USERS foi mudada."},
      {"remove", kTablePassword, QString(), "A tabela USERS agora não tem password."},
      {"add", QString(), newPassword, "A tabela USERS agora tem password."},
      {"same", newPassword, newPassword, "A tabela USERS já está com essa password. Nada foi alterado."},
      {"still none", QString(), QString(), "A tabela USERS já está sem password. Nada foi alterado."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new table with the protection it names, independent of what the case
    // before left.
    QDir(dir_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir_));
    test::MakeUsersTable(dir_, QStringLiteral("USERS"), c.from, kMasterPassword,
                         {{QStringLiteral("carla"), QStringLiteral("Carla Dias"), QStringLiteral("carla1"), 4}});
    QStringList arguments{QStringLiteral("--change-table-password"), QStringLiteral("--dir"), dir_,
                          QStringLiteral("--table"), QStringLiteral("USERS")};
    // The current protection has to be stated even when there is none. The file is picked by the
    // password the table was made with, so the "same" case gives one file as both current and new.
    arguments << (c.from.isEmpty() ? QStringList{QStringLiteral("--no-table-password")}
                                   : QStringList{QStringLiteral("--table-password-file"),
                                                 c.from == newPassword ? newFile : tablePasswordFile_});
    arguments << (c.to.isEmpty() ? QStringList{QStringLiteral("--new-no-table-password")}
                                 : QStringList{QStringLiteral("--new-table-password-file"), newFile});
    // Taken after the table is made and before the run, to tell a real change from a request that
    // had nothing to do.
    const QByteArray before = test::FileBytes(QDir(dir_).filePath(QStringLiteral("USERS.DB")));

    const SetupRun run = Run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.message))) << run.out.toStdString();
    // The message for a new table would be wrong here: the table existed and was only given
    // another protection.
    EXPECT_FALSE(run.out.contains(kCreated));
    EXPECT_EQ(IsPlainFile(), c.to.isEmpty());
    // The bytes stay equal exactly when old and new password are the same. Every real change has
    // to alter the file, and the two requests without effect must not touch it.
    EXPECT_EQ(test::FileBytes(QDir(dir_).filePath(QStringLiteral("USERS.DB"))) == before, c.from == c.to);
    const QString givenToHost = c.to.isEmpty() ? QStringLiteral("anything") : c.to;
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("carla"), QStringLiteral("carla1")));
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("master"), kMasterPassword));
    // The old password can be shown to fail only where a new one protects the file, since a plain
    // file opens with any. Where there was none before, an arbitrary password takes the place of
    // the old one.
    if (!c.to.isEmpty() && c.from != c.to) {
      const test::SessionKey old(c.from.isEmpty() ? QStringLiteral("anything") : c.from);
      TTable table;
      table.SetDatabaseName(dir_);
      table.SetTableName(QStringLiteral("USERS"));
      EXPECT_THROW(table.Open(), platform::db::EDBEngineError) << "the old password still opens it";
    }
  }
}

// tests/data/sqlcipher3/USERS.DB: a users table written by the earlier engine, in
// SQLCipher 3's format (see the README beside it).
const QString kOldFormatPassword = QStringLiteral("tabela-v3");

// Starts each test with a table in SQLCipher 3's format lying where the base fixture expects its
// table. The tests work on a copy, so the stored file stays as it is for the next one. Upgrade
// runs the program on it, and OpensAs tells which cipher format the file has at the moment.
class OldFormatTable : public SetupCommandLine {
 protected:
  void SetUp() override {
    SetupCommandLine::SetUp();
    ASSERT_TRUE(QDir().mkpath(dir_));
    path_ = QDir(dir_).filePath(QStringLiteral("USERS.DB"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GARDIX_TEST_DATA_DIR "/sqlcipher3/USERS.DB"), path_));
    // QFile::copy takes the permissions of the source along; a source tree that is read-only would
    // leave a table nobody could write to.
    QFile(path_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    oldPasswordFile_ = tmp_.filePath(QStringLiteral("old-format-password"));
    // No newline at the end this time, so a password file without one is covered as well.
    test::WriteSecretFile(oldPasswordFile_, kOldFormatPassword.toUtf8());
  }

  // `protection` holds the options that state the table's password, or that it has none; the
  // program asks for one or the other before it upgrades.
  SetupRun Upgrade(const QStringList& protection) {
    return Run(QStringList{U, D, dir_, T, kUsers} + protection);
  }
  // Whether the table password opens the file with these cipher settings.
  bool OpensAs(const QString& password, platform::db::sql::CipherFormat format) const {
    // SQLCipher accepts any key when the database is opened and fails only when a page is first
    // read. The query on sqlite_master forces that read, so its result says whether key and format
    // fit. The connection is read-only, which keeps the probe from altering the file that a test
    // compares byte for byte.
    const QByteArray key = QByteArray::fromStdString(TableKey(password.toUtf8().toStdString()));
    platform::db::sql::Connection conn(path_, SQLITE_OPEN_READONLY, key, format);
    return conn.TryExec(QStringLiteral("SELECT count(*) FROM sqlite_master")) == SQLITE_OK;
  }
  // Writes the hash straight into the user's record, without the dialogs and their password rules,
  // to show that a table in the old format still takes writes.
  void SetUserPassword(const QString& tablePassword, const QString& user, const QString& password) {
    const test::SessionKey key(tablePassword);
    TTable table;
    table.SetDatabaseName(dir_);
    table.SetTableName(kUsers);
    table.Open();
    ASSERT_TRUE(table.FindKey({user}));
    table.Edit();
    table.FieldByName(QStringLiteral("Password"))
        .SetAsString(QString::fromStdString(HashPassword(password.toUtf8().toStdString())));
    table.Post();
  }

  const test::RealKeyDerivation realKeys_;  // the fixture was made outside the tests
  QString path_;
  QString oldPasswordFile_;
};

using platform::db::sql::CipherFormat;

// Tables of the earlier engine keep working as they are: logins, a user's new
// password, and a change of the table password, which keeps the table's format.
TEST_F(OldFormatTable, OpensLogsInAndTakesNewPasswords) {
  ASSERT_TRUE(OpensAs(kOldFormatPassword, CipherFormat::Version3));
  // Shows that the probe can tell the formats apart; without it, the checks for Version3 below
  // would mean little.
  EXPECT_FALSE(OpensAs(kOldFormatPassword, CipherFormat::Current));
  EXPECT_TRUE(LogIn(kOldFormatPassword, QStringLiteral("master"), QStringLiteral("gardix")));
  EXPECT_TRUE(LogIn(kOldFormatPassword, QStringLiteral("ana"), QStringLiteral("ana123")));
  SetUserPassword(kOldFormatPassword, QStringLiteral("ana"), QStringLiteral("nova12"));
  EXPECT_TRUE(LogIn(kOldFormatPassword, QStringLiteral("ana"), QStringLiteral("nova12")));
  // Writing a record must not convert the table: it is still in the format it came in.
  EXPECT_TRUE(OpensAs(kOldFormatPassword, CipherFormat::Version3));

  // Taken after ana's password was changed, so both rounds start from a table that already holds
  // the new one, and her last login checks that it survives the change of the table password.
  const QByteArray fixture = test::FileBytes(path_);
  for (const bool keepsAPassword : {true, false}) {
    SCOPED_TRACE(keepsAPassword ? "another table password" : "no table password");
    // Puts the table back before each round, because the first leaves it under another password
    // and the second gives the old one again.
    test::WriteFileBytes(path_, fixture);
    const SetupRun run = Run(QStringList{C, D, dir_, T, kUsers, P, oldPasswordFile_} +
                             (keepsAPassword ? QStringList{NP, tablePasswordFile_} : QStringList{NN}));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(IsPlainFile(), !keepsAPassword);
    // Changing the password keeps the older cipher format. The plain file of the other round has
    // no cipher format to check.
    if (keepsAPassword) {
      EXPECT_TRUE(OpensAs(kTablePassword, CipherFormat::Version3));
    }
    const QString givenToHost = keepsAPassword ? kTablePassword : QStringLiteral("anything");
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("bruno"), QStringLiteral("bruno1")));
    EXPECT_TRUE(LogIn(givenToHost, QStringLiteral("ana"), QStringLiteral("nova12")));
  }
}

TEST_F(OldFormatTable, UpgradeMakesItCurrentKeepingPasswordAndUsers) {
  const QByteArray fixture = test::FileBytes(path_);
  const SetupRun run = Upgrade({P, oldPasswordFile_});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(TableUpgradedMessage(kUsers, true, false))) << run.out.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  EXPECT_TRUE(OpensAs(kOldFormatPassword, CipherFormat::Current));
  EXPECT_FALSE(OpensAs(kOldFormatPassword, CipherFormat::Version3));
  // SQLCipher keeps a random salt in the first sixteen bytes of the file. Another value there
  // shows that a new database was written in place of the old one.
  EXPECT_NE(test::FileHead(path_, 16), fixture.left(16));
  // The upgrade changes the encryption of the file, not the users in it, so each one still logs in
  // with the password from before.
  for (const auto& [user, password] : {std::pair{"master", "gardix"}, {"ana", "ana123"}, {"carla", "carla1"}})
    EXPECT_TRUE(LogIn(kOldFormatPassword, QLatin1String(user), QLatin1String(password))) << user;

  // One change per run: the next adds the account tables, the one after finds nothing to do.
  const SetupRun accounts = Upgrade({P, oldPasswordFile_});
  EXPECT_EQ(accounts.exitCode, 0) << accounts.err.toStdString();
  EXPECT_TRUE(accounts.out.contains(TableUpgradedMessage(kUsers, false, true))) << accounts.out.toStdString();
  // The file as it is when both steps are done; the third run has to leave exactly these bytes.
  const QByteArray upgraded = test::FileBytes(path_);
  const SetupRun again = Upgrade({P, oldPasswordFile_});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_TRUE(again.out.contains(TableAlreadyCurrentMessage(kUsers, true))) << again.out.toStdString();
  EXPECT_TRUE(test::FileBytes(path_) == upgraded);
}

// A refused run writes nothing, and the engine's own diagnostics of the failed key
// never reach the console: every line is the program's.
TEST_F(OldFormatTable, RefusedUpgradeLeavesTheFileAndTheConsoleClean) {
  struct Case {
    const char* name;
    QStringList protection;
    const char* message;
  };
  const Case cases[] = {
      {"another password", {P, tablePasswordFile_}, "a password informada não a abre"},
      {"no password", {N}, "já existe e tem password"},
  };
  // One picture serves both cases, because a refused run must leave the table as the next case
  // needs it.
  const QByteArray fixture = test::FileBytes(path_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SetupRun run = Upgrade(c.protection);
    EXPECT_EQ(run.exitCode, kExitFailed);
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
    for (const QString& line : run.err.split(u'\n', Qt::SkipEmptyParts))
      EXPECT_TRUE(line.startsWith(QStringLiteral("gardixsetup: "))) << line.toStdString();
    EXPECT_TRUE(test::FileBytes(path_) == fixture);
    // An upgrade that began on a new file and then gave up would leave it here beside the table.
    EXPECT_EQ(QDir(dir_).entryList(QDir::Files), QStringList{QStringLiteral("USERS.DB")});
  }
}

// A server on another machine without verify-full is warned about before anything
// else is said; verify-full, or this machine's socket, is not. The bad table name stops
// each run before it connects.
TEST_F(SetupCommandLine, AConnectionOpenToTamperingIsWarnedAbout) {
  // The run must begin with this text, ahead of the refusal of the table name, so a user sees the
  // warning even when the run goes no further. Both are looked for in each row, which shows that
  // the warning does not replace the refusal or stop the run by itself.
  const QString warning = QStringLiteral("gardixsetup: aviso: A conexão com o servidor não está protegida");
  struct Case {
    const char* uri;
    bool warned;
  };
  for (const Case& c : {Case{"postgresql://clerk@db.example.org/gardix", true},
                        Case{"postgresql://clerk@db.example.org/gardix?sslmode=verify-full", false},
                        Case{"postgresql://clerk@/gardix?host=/run/postgresql", false}}) {
    SCOPED_TRACE(c.uri);
    const SetupRun run = Run({QStringLiteral("--server"), QString::fromLatin1(c.uri), QStringLiteral("--table"),
                              QStringLiteral("a/b")});
    EXPECT_EQ(run.exitCode, kExitUsage) << run.err.toStdString();
    EXPECT_EQ(run.err.startsWith(warning), c.warned) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Nome da tabela inválido"))) << run.err.toStdString();
  }
}

// A ready table made before the account tables: the command line does not add them
// unasked; it says how, and leaves the file as it was.
TEST_F(SetupCommandLine, AReadyTableWithoutAccountTablesIsToldHowToGetThem) {
  QDir().mkpath(dir_);
  // MakeUsersTable makes the users table without the account tables, which is what this test
  // needs; a table made by the program would already have them.
  test::MakeUsersTable(dir_, QStringLiteral("USERS"), kTablePassword, kMasterPassword, {});
  const QString file = QDir(dir_).filePath(QStringLiteral("USERS.DB"));
  const QByteArray before = test::FileBytes(file);
  // A plain creation run on a table that has its master. It fails because nothing is left to
  // create, and its error output holds both the "already set up" message and the option that would
  // add the tables.
  const SetupRun run = CreateProtected();
  EXPECT_EQ(run.exitCode, kExitFailed);
  EXPECT_TRUE(run.err.contains(QStringLiteral("Não (use --upgrade-table para acrescentá-las)"))) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(AlreadySetUpMessage(QStringLiteral("USERS")))) << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
  EXPECT_TRUE(test::FileBytes(file) == before);
}

// The policy is shown, changed and refused as a table of runs; an unlock and the
// trail's check answer for what they did; every refusal leaves the file byte for byte.
TEST_F(SetupCommandLine, PolicyUnlockAndAuditRunsDoWhatTheySayOrChangeNothing) {
  ASSERT_EQ(CreateProtected().exitCode, 0);
  const QString file = QDir(dir_).filePath(QStringLiteral("USERS.DB"));
  const QStringList table{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                          QStringLiteral("--table-password-file"), tablePasswordFile_};
  // The cases run in order on one table, so a row starts from what the earlier ones left. "the
  // same again" changes nothing only because the row before it set the threshold to 3, and locking
  // after 2 is refused against that same 3. A new row that changes the table moves the numbers
  // expected further down.
  struct Case {
    const char* what;
    QStringList arguments;
    int exitCode;
    const char* says;  // on standard output for a success, standard error for a refusal
    bool changes;
  };
  // The audit check expects three lines at its place in the list: the table's creation, the new
  // threshold and the unlock. The refused runs, and the repeated threshold, add none. The unlock
  // counts as a change of the file although the master was not locked, since it writes its row to
  // the trail.
  const Case cases[] = {
      {"the policy", {"--policy"}, kExitCreated, "lockout-threshold: 5", false},
      {"a new threshold", {"--policy", "--lockout-threshold", "3"}, kExitCreated, "lockout-threshold: 3", true},
      {"the same again", {"--policy", "--lockout-threshold", "3"}, kExitCreated, "lockout-threshold: 3", false},
      {"a number with a sign", {"--policy", "--lockout-threshold", "+4"}, kExitUsage, "--lockout-threshold", false},
      {"the old rules and a setting", {"--policy", "design", "--min-length", "4"}, kExitUsage, "não leva outras", false},
      {"an option twice", {"--disable", "a", "--disable", "b"}, kExitUsage, "mais de uma vez", false},
      {"a name with a control character", {"--unlock", "es\x1b[31m"}, kExitUsage, "es\\u001b[31m", false},
      {"a lock before the first wait", {"--policy", "--lockout-lock-after", "2"}, kExitFailed,
       "Política recusada", false},
      {"no wait", {"--policy", "--lockout-wait", "0"}, kExitFailed, "Política recusada", false},
      {"a setting that is no number", {"--policy", "--lockout-wait", "x"}, kExitUsage, "--lockout-wait", false},
      {"a setting without --policy", {"--lockout", "off"}, kExitUsage, "só valem com --policy", false},
      {"an unlock", {"--unlock", "master"}, kExitCreated, "desbloqueado", true},
      {"an unknown user", {"--unlock", "nobody"}, kExitFailed, "não tem o usuário", false},
      {"the check", {"--audit", "--verify"}, kExitCreated, "confere: 3 linhas", false},
      {"a bad date", {"--audit", "--since", "yesterday"}, kExitUsage, "--since", false},
      {"a new table's password rules", {"--policy"}, kExitCreated, "min-length: 15\nmax-length: 64\ndictionary: on", false},
      {"a longest password the initial one would not fit", {"--policy", "--max-length", "9"}, kExitFailed,
       "Política recusada", false},
      {"a shortest above the longest", {"--policy", "--min-length", "80"}, kExitFailed, "Política recusada", false},
      {"a switch that is no switch", {"--policy", "--dictionary", "yes"}, kExitUsage, "--dictionary pede on ou off",
       false},
      {"no change at the first login", {"--policy", "--must-change", "off"}, kExitCreated, "must-change: off", true},
      {"the master disabled", {"--disable", "master"}, kExitFailed, "não pode ser desativada", false},
      {"an unknown user disabled", {"--disable", "nobody"}, kExitFailed, "não tem o usuário", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray before = test::FileBytes(file);
    const SetupRun run = Run(table + c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    // A success speaks on standard output and a refusal on standard error, so the expected text is
    // looked for in the right one.
    const QString& said = c.exitCode == kExitCreated ? run.out : run.err;
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    if (c.exitCode != kExitCreated) {
      EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // Compared in both directions: a row that should change the table fails if the file is the
    // same, and a row that should not fails if one byte differs.
    EXPECT_EQ(test::FileBytes(file) != before, c.changes);
  }
  // Between the check above and this listing one more row was written, for the must-change
  // setting. That makes 3 + 1 = 4 rows, and 5 line ends with the header.
  const SetupRun csv = Run(table + QStringList{QStringLiteral("--audit")});
  EXPECT_EQ(csv.out.count(QLatin1Char('\n')), 5) << csv.out.toStdString();  // a header and four rows
  for (const char* event : {"table_created", "policy_changed", "unlocked"})
    EXPECT_TRUE(csv.out.contains(QLatin1String(event))) << event;
}

// A disabled account's stored form makes every build's password check fail, an
// older one's too; enabling gives the same password back.
TEST_F(SetupCommandLine, DisableAndEnableMarkTheStoredPasswordAndSayWhatWasSo) {
  ASSERT_EQ(CreateProtected().exitCode, 0);
  {
    // The block ends the table and takes the password back from the session before the program is
    // started as a process of its own.
    const test::SessionKey key(kTablePassword);
    TTable table;
    table.SetDatabaseName(dir_);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    // Added with a hash of a known password, so the test can later ask whether the stored text
    // still verifies against it.
    accounts::Accounts(table).Add({QStringLiteral("carla"), QStringLiteral("Carla Dias"),
                                   accounts::HashOf(QStringLiteral("carla-long-passphrase")), 0, 4});
  }
  // Opens the table anew on each call, because the program changes it from another process between
  // the calls and the current record is what counts.
  const auto stored = [&] {
    const test::SessionKey key(kTablePassword);
    TTable table;
    table.SetDatabaseName(dir_);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    accounts::UsersRecord record(table);
    EXPECT_TRUE(record.FindByName(QStringLiteral("carla")));
    return record.Read().passwordHash.toStdString();
  };
  const QStringList table{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                          QStringLiteral("--table-password-file"), tablePasswordFile_};
  // The second --disable finds the account disabled already. That is still a success, but it says
  // so, and the password goes on failing. Enabling has to bring back the very same password, which
  // shows that the hash was marked rather than thrown away.
  const struct {
    const char* option;
    const char* says;
    bool verifies;
  } runs[] = {{"--disable", "Conta de carla desativada.", false},
              {"--disable", "já estava desativada", false},
              {"--enable", "Conta de carla reativada.", true}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.says);
    const SetupRun run = Run(table + QStringList{QString::fromLatin1(r.option), QStringLiteral("carla")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QString::fromUtf8(r.says))) << run.out.toStdString();
    EXPECT_EQ(VerifyPassword(stored(), "carla-long-passphrase"), r.verifies);
  }
  const SetupRun audit = Run(table + QStringList{QStringLiteral("--audit")});
  // Two runs asked for it and one did something, so the trail holds a single row.
  EXPECT_EQ(audit.out.count(QStringLiteral("user_disabled")), 1) << audit.out.toStdString();
  EXPECT_EQ(audit.out.count(QStringLiteral("user_enabled")), 1);
}

// The directory setting is shown, set, refused and taken away as a table of runs; a
// refusal leaves the file byte for byte.
TEST_F(SetupCommandLine, LdapDirectorySettingIsShownSetRefusedAndTakenAway) {
  ASSERT_EQ(CreateProtected().exitCode, 0);
  const QString file = QDir(dir_).filePath(QStringLiteral("USERS.DB"));
  const QString ca = tmp_.filePath(QStringLiteral("ca.crt"));
  // Only the opening line of a PEM file is written: enough for the setting to be accepted, as
  // these runs store it and do not connect to a directory.
  test::WriteSecretFile(ca, "-----BEGIN CERTIFICATE-----\n");
  const QStringList table{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                          QStringLiteral("--table-password-file"), tablePasswordFile_, QStringLiteral("--directory")};
  // The groups are given with "Domain Admins" first, while the run that sets them prints
  // "Clerks=5, Domain Admins=0": the expected text is in order of name, not of input.
  const QStringList good{"--uri", "ldaps://ldap.example.org", "--bind-template", "%u@EXAMPLE.ORG",
                         "--base", "dc=example,dc=org", "--group-level", "Domain Admins=0", "--group-level", "Clerks=5"};
  struct Case {
    const char* what;
    QStringList arguments;
    int exitCode;
    const char* says;
    bool changes;
  };
  // The order of the rows matters: "shown" reads what "set" stored, and the second "off" finds
  // nothing because the first took the setting away. The refusals stand before "set" and so must
  // leave a table with no directory at all. The row that names a group as "x" and again as "X"
  // shows that case does not make two groups.
  const Case cases[] = {
      {"none yet", {}, kExitCreated, "não tem diretório", false},
      {"not LDAP", {"--uri", "http://ldap.example.org", "--bind-template", "%u"}, kExitFailed, "Diretório recusado", false},
      {"no %u", {"--uri", "ldaps://ldap.example.org", "--bind-template", "uid=x,dc=org"}, kExitFailed, "%u", false},
      {"the master's level", {"--uri", "ldaps://h", "--bind-template", "%u@H", "--group-level", "Root=-1"}, kExitFailed,
       "-1 fica sendo só do master", false},
      {"a password in the URI", {"--uri", "ldaps://clerk:s3cret@h", "--bind-template", "%u@H"}, kExitFailed,
       "nem usuário, senha", false},
      {"a group twice", {"--uri", "ldaps://h", "--bind-template", "%u@H", "--group-level", "x=3", "--group-level", "X=4"},
       kExitFailed, "duas vezes", false},
      {"a template over two lines", {"--uri", "ldaps://h", "--bind-template", "uid=%u,\ndc=x"}, kExitFailed,
       "caractere de controle", false},
      {"a level that is no number", {"--group-level", "Clerks"}, kExitUsage, "GRUPO=NÍVEL", false},
      {"a CA file that is not there",
       {"--uri", "ldaps://h", "--bind-template", "%u@H", "--ca-file", "/nonexistent/ca.crt"}, kExitFailed,
       "caminho absoluto de um arquivo PEM", false},
      {"an option without --directory", {}, kExitUsage, "só valem com --directory", false},
      {"set", good + QStringList{"--ca-file", ca}, kExitCreated, "group-level: Clerks=5, Domain Admins=0", true},
      {"shown", {}, kExitCreated, "uri: ldaps://ldap.example.org\nca-file: " , false},
      {"off with settings", {"off", "--timeout", "3"}, kExitUsage, "não leva outras opções", false},
      {"off", {"off"}, kExitCreated, "não tem mais diretório", true},
      {"off again", {"off"}, kExitCreated, "não tem diretório", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray before = test::FileBytes(file);
    QStringList arguments = table + c.arguments;
    // The shared arguments end in --directory, which this row must not have. It is taken out and a
    // setting that belongs to it is put in, so the program meets --base on its own.
    if (QString::fromUtf8(c.what) == "an option without --directory") {
      arguments.removeAll(QStringLiteral("--directory"));
      arguments << QStringLiteral("--base") << QStringLiteral("dc=x");
    }
    const SetupRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    const QString& said = c.exitCode == kExitCreated ? run.out : run.err;
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.says))) << said.toStdString();
    EXPECT_EQ(test::FileBytes(file) != before, c.changes);
  }
}

// "--policy design" makes a table with the old rules: the initial password logs the
// master in as it is, and 1 to 10 characters stay the rule.
TEST_F(SetupCommandLine, TheOldRulesAreOneRunAwayAtCreationAndLater) {
  // Walks the policy from the old rules to longer passwords and back. A single change that makes
  // no sense on its own is refused, and the way back to the old rules is open but announced.
  const SetupRun made = CreateWithOldRules();
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), kMasterPassword));
  // No change was asked for: under these rules the initial password stays valid after the first
  // login.
  EXPECT_FALSE(changedAtLogin_);
  const QStringList table{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                          QStringLiteral("--table-password-file"), tablePasswordFile_, QStringLiteral("--policy")};
  const SetupRun shown = Run(table);
  EXPECT_TRUE(shown.out.contains(QStringLiteral("min-length: 1\nmax-length: 10\ndictionary: off\nmust-change: off")))
      << shown.out.toStdString();
  EXPECT_TRUE(shown.out.contains(QStringLiteral("lockout: off")));
  // The shortest length would become 12 while the longest is still 10, so no password could meet
  // both. The longest has to be raised first, as the next run does.
  const SetupRun newer = Run(table + QStringList{QStringLiteral("--min-length"), QStringLiteral("12")});
  EXPECT_EQ(newer.exitCode, kExitFailed) << "12 to 10 lets nobody choose";
  const SetupRun back = Run(table + QStringList{QStringLiteral("--max-length"), QStringLiteral("64"),
                                                QStringLiteral("--dictionary"), QStringLiteral("on")});
  EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
  EXPECT_TRUE(back.out.contains(QStringLiteral("NFKC"))) << back.out.toStdString();
  const SetupRun again = Run(table + QStringList{QStringLiteral("design")});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  // The run succeeds and still writes to standard error: shortening the longest password from 64
  // to 10 is worth a notice even though it was asked for.
  EXPECT_TRUE(again.err.contains(QStringLiteral("passou de 64 para 10"))) << again.err.toStdString();
}

// A table the program has just made without a password has nothing left to upgrade: there is no
// cipher format to renew and the account tables are in place. The run counts as a success and
// writes nothing.
TEST_F(SetupCommandLine, APlainTableNeedsNoUpgrade) {
  ASSERT_EQ(Create({N}).exitCode, 0);
  const QByteArray before = test::FileBytes(QDir(dir_).filePath(QStringLiteral("USERS.DB")));
  const SetupRun run = Run({U, D, dir_, T, kUsers, N});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(TableAlreadyCurrentMessage(kUsers, false))) << run.out.toStdString();
  EXPECT_TRUE(test::FileBytes(QDir(dir_).filePath(QStringLiteral("USERS.DB"))) == before);
}

// Bytes that are no text would name another directory once decoded.
TEST_F(SetupCommandLine, AnArgumentThatIsNotTextIsRefused) {
  // Goes through a shell because QProcess builds its arguments from QString, which cannot carry a
  // byte that is no text. printf writes octal 377, the byte 0xFF, which never occurs in UTF-8. The
  // program's path arrives as $0, and exec puts it in the shell's place, so the exit code is its
  // own.
  QProcess shell;
  // The directory argument is relative, so whatever the program made from it would appear here,
  // where the last check looks.
  shell.setWorkingDirectory(tmp_.path());
  shell.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --dir \"$(printf 'd\\377')\" --table USERS "
                                                    "--no-table-password --create-dir"),
               QStringLiteral(GARDIX_BIN_DIR "/gardixsetup")});
  ASSERT_TRUE(shell.waitForFinished(60000));
  EXPECT_EQ(shell.exitCode(), kExitUsage);
  // Counted from the first argument after the program's name: --dir is 1 and its value is 2.
  EXPECT_TRUE(QString::fromUtf8(shell.readAllStandardError()).contains(QStringLiteral("o argumento 2")));
  // --create-dir was given, so a run that went on with a decoded form of the name would have left
  // a directory.
  EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Checks the help text against the options that users are meant to find; --screenshot is accepted
// by the program but kept out of the list.
TEST_F(SetupCommandLine, HelpListsTheOptionsButNotTheHiddenOne) {
  const SetupRun run = Run({QStringLiteral("--help")});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--dir", "--table", "--table-password-file", "--no-table-password",
                             "--master-password-file", "--create-dir", "--yes", "--change-table-password",
                             "--new-table-password-file", "--new-no-table-password", "--upgrade-table"})
    EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
  EXPECT_FALSE(run.out.contains(QStringLiteral("--screenshot")));
  // Lines break between words only: the URI's form stays whole on its line.
  EXPECT_TRUE(run.out.contains(QStringLiteral("postgresql://[usuário@]host[:porta]/banco"))) << run.out.toStdString();
}

// A tmpfs of a few hundred KB (mounting needs root): a real disk that fills up.
class SmallDisk {
 public:
  // A failed mount is remembered with its reason rather than reported here, because a constructor
  // cannot skip the test that uses it. GARDIX_SMALL_DISK does that afterwards.
  explicit SmallDisk(const QString& path) : path_(path) {
    QDir().mkpath(path_);
    if (::mount("gardix-test", QFile::encodeName(path_).constData(), "tmpfs", 0, "size=320k,mode=0700") == 0)
      mounted_ = true;
    else
      why_ = QString::fromLocal8Bit(std::strerror(errno));
  }
  ~SmallDisk() {
    // Detaching works even if a file below the path is still open. The object is local to a test
    // body, so the mount is gone before the fixture removes its temporary directory.
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  QString Why() const { return why_; }
  // Writes a file until the disk takes no more byte, then gives `room` bytes back.
  void Fill(qint64 room = 0) {
    // The filler lies on the small disk itself. Unbuffered, each write goes to the file system at
    // once and its result tells whether the disk took the bytes; with a buffer the loop would
    // learn of a full disk too late.
    QFile filler(QDir(path_).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(512, 'x');
    // Blocks of 512 bytes fill the disk quickly, and the single bytes after them use up the rest,
    // until not one more fits.
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
    // Shortens the filler by `room` bytes. The file system hands out whole pages, so a caller that
    // wants usable room should ask for multiples of PageSize().
    ASSERT_TRUE(filler.resize(filler.size() - room));
  }
  qint64 PageSize() const { return QStorageInfo(path_).blockSize(); }
  void Free() { QFile::remove(QDir(path_).filePath(QStringLiteral("filler"))); }

 private:
  QString path_;
  bool mounted_ = false;
  QString why_;
};

// A macro because GTEST_SKIP returns from the function it stands in, and that has to be the test
// itself. Use it straight after the SmallDisk is made: without the mount the path is an ordinary
// directory, and Fill would go on until the machine's own disk was full.
#define GARDIX_SMALL_DISK(disk)                                                                                   \
  if (!(disk).Mounted())                                                                                         \
    GTEST_SKIP() << "a small tmpfs could not be mounted (" << (disk).Why().toStdString()                       \
                 << "); the full-disk cases need root or CAP_SYS_ADMIN";

// A full disk takes no count and no trail row: the right password still logs in, a
// wrong one is still "Invalid password", never an error of the write.
TEST_F(SetupCommandLine, OnAFullDiskTheLoginIsStillDecidedByThePassword) {
  // Both names move to the small disk: the program makes the table under dir_ and the component
  // opens it under tableDir_.
  dir_ = tableDir_ = tmp_.filePath(QStringLiteral("disk"));
  SmallDisk disk(dir_);
  GARDIX_SMALL_DISK(disk);
  // The old rules: the initial password logs in without a change the full disk would refuse.
  ASSERT_EQ(CreateWithOldRules().exitCode, 0);
  // Filled only after the table exists, since creating it needs room of its own.
  disk.Fill();
  TGardix gardix;
  gardix.SetDatabaseName(QStringLiteral("dbFullDisk"));
  gardix.SetTableDir(tableDir_);
  gardix.SetTablePassword(kTablePassword);
  gardix.SetTableName(QStringLiteral("USERS"));
  GuiDriver driver;
  // One call of Login() goes through all three attempts: the dialog comes back after a wrong
  // password, so two wrong ones and the right one are queued in that order. Each wrong one also
  // needs an answer to its message box.
  for (const char* password : {"wrong", "wrong again"}) {
    driver.OnDialog([password](QWidget* dialog) {
      // Retype rather than Type, because a dialog shown again may still hold the text of the
      // attempt before.
      GuiDriver::Retype(dialog, "Usuario", QStringLiteral("master"));
      GuiDriver::Retype(dialog, "Senha", QString::fromLatin1(password));
      GuiDriver::Click(dialog, "OKBtn");
    });
    driver.Answer(platform::ui::mrOk);
  }
  driver.OnDialog([](QWidget* dialog) {
    GuiDriver::Retype(dialog, "Usuario", QStringLiteral("master"));
    GuiDriver::Retype(dialog, "Senha", kMasterPassword);
    GuiDriver::Click(dialog, "OKBtn");
  });
  EXPECT_TRUE(gardix.Login());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
  EXPECT_EQ(driver.BoxTexts(), QStringList({QStringLiteral("Invalid password"), QStringLiteral("Invalid password")}));
  // This and the next check guard the test itself. Had the disk found room for the rows, the login
  // would have succeeded in the ordinary way and shown nothing about a full disk.
  EXPECT_TRUE(TGardixInternal::TrailFailed(gardix)) << "the disk took the rows: nothing was tried";
  EXPECT_TRUE(TGardixInternal::Lockout(gardix).BookkeepingFailed());
  disk.Free();
}

// A key change the disk did not take is no success: the old password keeps opening
// the table, the new one does not, and the run says the disk is full.
TEST_F(SetupCommandLine, APasswordChangeOnAFullDiskFailsAndKeepsTheOldPassword) {
  dir_ = tableDir_ = tmp_.filePath(QStringLiteral("disk"));
  SmallDisk disk(dir_);
  GARDIX_SMALL_DISK(disk);
  // The old rules: the initial password logs in without a change the full disk would refuse.
  ASSERT_EQ(CreateWithOldRules().exitCode, 0);
  // Kept outside the small disk, which is about to be filled.
  const QString newPasswordFile = tmp_.filePath(QStringLiteral("new-password"));
  test::WriteSecretFile(newPasswordFile, "Nova#Senha-77\n");
  disk.Fill();

  const SetupRun run = Run({QStringLiteral("--change-table-password"), QStringLiteral("--dir"), dir_,
                            QStringLiteral("--table"), QStringLiteral("USERS"), QStringLiteral("--table-password-file"),
                            tablePasswordFile_, QStringLiteral("--new-table-password-file"), newPasswordFile});
  EXPECT_EQ(run.exitCode, kExitFailed) << run.out.toStdString();
  EXPECT_TRUE(run.err.contains(QStringLiteral("O disco da tabela USERS está cheio"))) << run.err.toStdString();
  EXPECT_FALSE(run.out.contains(QStringLiteral("foi mudada"))) << run.out.toStdString();
  // Room is made again before the logins, so what they show is the state of the table and not the
  // state of the disk.
  disk.Free();
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), kMasterPassword));
  // With the new password lent to the session the table must still refuse to open. Together with
  // the login above, this shows that the file was left entirely under the old key.
  const test::SessionKey newKey(QStringLiteral("Nova#Senha-77"));
  TTable table;
  table.SetDatabaseName(dir_);
  table.SetTableName(QStringLiteral("USERS"));
  EXPECT_THROW(table.Open(), platform::db::EDBEngineError) << "the new password opens the table";
}

// A table is made whole or not at all: on a full disk no table without its master
// record is left behind, and the run says why.
TEST_F(SetupCommandLine, CreatingOnAFullDiskSaysSoAndLeavesNoTable) {
  dir_ = tableDir_ = tmp_.filePath(QStringLiteral("disk"));
  SmallDisk disk(dir_);
  GARDIX_SMALL_DISK(disk);
  // Filled before the first run, unlike in the tests above, so that the creation itself meets the
  // full disk.
  disk.Fill();
  const SetupRun run = CreateProtected();
  EXPECT_EQ(run.exitCode, kExitFailed);
  EXPECT_TRUE(run.err.contains(QStringLiteral("O disco da tabela USERS está cheio"))) << run.err.toStdString();
  // Hidden and system files are listed too, so neither a half-made table nor a journal beside it
  // goes unnoticed; the filler is the one file allowed.
  EXPECT_EQ(QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("filler")});
}

// An upgrade the disk cannot take says so and leaves the table as it was, byte for byte:
// on a full disk, and with room for the journals but not for the new file. The room
// grows a page at a time until the upgrade fits.
TEST_F(OldFormatTable, AnUpgradeOnAFullDiskSaysSoAndLeavesTheTableAsItWas) {
  // The fixture's SetUp put its copy in the ordinary data directory, so the table is copied again
  // onto the small disk and path_ is pointed at it.
  dir_ = tableDir_ = tmp_.filePath(QStringLiteral("disk"));
  SmallDisk disk(dir_);
  GARDIX_SMALL_DISK(disk);
  path_ = QDir(dir_).filePath(QStringLiteral("USERS.DB"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(GARDIX_TEST_DATA_DIR "/sqlcipher3/USERS.DB"), path_));
  QFile(path_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray fixture = test::FileBytes(path_);
  const qint64 page = disk.PageSize();
  ASSERT_GT(page, 0);
  qint64 room = 0;
  // Each round frees one page more than the last, so the upgrade is stopped at a later point each
  // time. With pages of 4096 bytes the room goes 0, 4096, 8192 and so on. The limit of 256 KB ends
  // the loop after 64 such rounds if the upgrade never succeeds.
  for (;; room += page) {
    SCOPED_TRACE(room);
    ASSERT_LT(room, 256 * 1024) << "the upgrade never fitted";
    disk.Fill(room);
    const SetupRun run = Upgrade({P, oldPasswordFile_});
    if (run.exitCode == kExitCreated) {
      EXPECT_TRUE(run.out.contains(TableUpgradedMessage(kUsers, true, false))) << run.out.toStdString();
      break;
    }
    EXPECT_EQ(run.exitCode, kExitFailed) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("O disco da tabela USERS está cheio"))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(TableUpgradedMessage(kUsers, true, false))) << run.out.toStdString();
    // Fatal, because a later round on a table already altered would no longer show what an
    // interrupted upgrade leaves behind.
    ASSERT_TRUE(test::FileBytes(path_) == fixture);
    QStringList files = QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.sort();
    // Besides the table and the filler nothing may remain. A leftover file would also take up the
    // room that the next round means to give.
    EXPECT_EQ(files, QStringList({"USERS.DB", "filler"}));
    disk.Free();
  }
  disk.Free();
  // The loop must have seen at least one refusal; a success with no room at all would mean that
  // the disk was not full.
  EXPECT_GT(room, 0) << "a full disk took the upgrade";
  EXPECT_TRUE(OpensAs(kOldFormatPassword, CipherFormat::Current));
  EXPECT_TRUE(LogIn(kOldFormatPassword, QStringLiteral("master"), QStringLiteral("gardix")));
}

// Two runs at once on a new table: one makes it, the other finds it made and says so;
// the table holds one master record.
TEST_F(SetupCommandLine, OfTwoRunsAtOnceOneMakesTheTableAndTheOtherFindsItReady) {
  // Which process comes first depends on timing, so the race is run four times, each in a
  // directory of its own where no table exists yet.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    dir_ = tableDir_ = tmp_.filePath(QStringLiteral("race%1").arg(round));
    const QStringList arguments{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                                QStringLiteral("--master-password-file"), masterPasswordFile_, QStringLiteral("--yes"),
                                QStringLiteral("--table-password-file"), tablePasswordFile_};
    QProcess first, second;
    // Both are started before either is waited for; RunSetupProgram would finish the first before
    // the second began.
    test::StartSetupProgram(first, arguments, tmp_.filePath(QStringLiteral("config")));
    test::StartSetupProgram(second, arguments, tmp_.filePath(QStringLiteral("config")));
    const SetupRun runs[] = {test::FinishSetupProgram(first), test::FinishSetupProgram(second)};
    // The roles follow from the exit codes. If both runs succeed, the second is taken for the
    // loser and its check fails; if neither does, the check on the winner fails and prints the
    // errors of both.
    const bool firstWon = runs[0].exitCode == kExitCreated;
    const SetupRun& loser = runs[firstWon ? 1 : 0];
    EXPECT_EQ(runs[firstWon ? 0 : 1].exitCode, kExitCreated) << runs[0].err.toStdString() << runs[1].err.toStdString();
    EXPECT_EQ(loser.exitCode, kExitFailed);
    EXPECT_TRUE(loser.err.contains(QStringLiteral("A tabela USERS já está pronta"))) << loser.err.toStdString();
    const test::SessionKey key(kTablePassword);
    TTable table;
    table.SetDatabaseName(dir_);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    // One record in all: the second run neither added another master nor started the table over.
    EXPECT_EQ(table.RecordCount(), 1);
  }
}

}  // namespace
}  // namespace gardix
