// gardixsetup's command line, end to end: the tables it makes are the ones the
// component opens, and every failure is a non-zero status with its message.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"
#include "SetupTestUtil.h"
#include "common/PasswordHash.h"
#include "common/UsersTable.h"
#include "component/gardix.h"
#include "component/gardixres.h"
#include "platform/db/Errors.h"
#include "platform/db/Table.h"
#include "platform/ui/StringTable.h"
#include "setup/cli.h"
#include "setup/setupjob.h"

namespace gardix {
namespace {

using platform::db::TTable;
using test::GuiDriver;
using test::RunSetupProgram;
using test::SetupRun;

const QString kCreated = QString::fromUtf8(setup_text::kCreated);
const QString kTablePassword = QStringLiteral("Tbl#Secret-2024xyz");
const QString kMasterPassword = QStringLiteral("Mst!9kQz42");

class SetupCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.filePath(QStringLiteral("data"));
    tablePasswordFile_ = tmp_.filePath(QStringLiteral("table-password"));
    masterPasswordFile_ = tmp_.filePath(QStringLiteral("master-password"));
    test::WriteSecretFile(tablePasswordFile_, kTablePassword.toUtf8() + "\n");
    test::WriteSecretFile(masterPasswordFile_, kMasterPassword.toUtf8() + "\n");
  }

  SetupRun Run(const QStringList& arguments) {
    return RunSetupProgram(arguments, tmp_.filePath(QStringLiteral("config")));
  }
  // A new table in dir_ with both passwords from their files.
  SetupRun Create(const QStringList& extra = {}) {
    return Run(QStringList{QStringLiteral("--dir"), dir_, QStringLiteral("--table"), QStringLiteral("USERS"),
                           QStringLiteral("--master-password-file"), masterPasswordFile_,
                           QStringLiteral("--yes")} +
               extra);
  }
  SetupRun CreateProtected() {
    return Create({QStringLiteral("--table-password-file"), tablePasswordFile_});
  }

  // Logs in through the real dialog of a component pointed at dir_.
  bool LogIn(const QString& tablePassword, const QString& user, const QString& password,
             TUser* result = nullptr) {
    GuiDriver driver;
    driver.OnDialog([&](QWidget* dialog) {
      GuiDriver::Type(dialog, "Usuario", user);
      GuiDriver::Type(dialog, "Senha", password);
      GuiDriver::Click(dialog, "OKBtn");
    });
    TGardix gardix;
    gardix.SetDatabaseName(QStringLiteral("dbSetupCli"));
    gardix.SetTableDir(dir_);
    gardix.SetTablePassword(tablePassword);
    gardix.SetTableName(QStringLiteral("USERS"));
    const bool ok = gardix.Login();
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
    if (result != nullptr) *result = *gardix.CurrentUser();
    return ok;
  }

  QTemporaryDir tmp_;
  QString dir_;
  QString tablePasswordFile_;
  QString masterPasswordFile_;
};

TEST_F(SetupCommandLine, MasterLogsInWithTheInitialPasswordOnTheTableItMade) {
  const SetupRun run = CreateProtected();
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(kCreated));
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

  TUser master;
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), kMasterPassword, &master));
  EXPECT_EQ(master.UserName, QStringLiteral("master"));
  EXPECT_EQ(master.RealName, QStringLiteral("master"));
  EXPECT_EQ(master.AccessLevel, users::kLevelMaster);
}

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
  gardix.SetTablePassword(QStringLiteral("Tbl#Secret-2024xyZ"));
  try {
    gardix.SetTableName(QStringLiteral("USERS"));
    FAIL() << "the table opened with another password";
  } catch (const EGardixError& e) {
    EXPECT_EQ(e.Message(),
              platform::ui::FmtStr(platform::ui::LoadStr(SCouldNotOpenTable), {QStringLiteral("USERS"), dir_}));
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Could not open table USERS in ")));
  }
}

TEST_F(SetupCommandLine, WithoutTablePasswordTheTableIsPlainSqliteAndOpensWithAnyPassword) {
  const SetupRun run = Create({QStringLiteral("--no-table-password")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(test::FileHead(QDir(dir_).filePath(QStringLiteral("USERS.DB")), 16),
            QByteArray("SQLite format 3\0", 16));
  EXPECT_TRUE(LogIn(QStringLiteral("anything"), QStringLiteral("master"), kMasterPassword));
}

TEST_F(SetupCommandLine, RunningAgainKeepsTheRecordsAndFailsOnTheMasterRecord) {
  ASSERT_EQ(CreateProtected().exitCode, 0);
  {
    const test::SessionKey key(kTablePassword);
    TTable table;
    table.SetDatabaseName(dir_);
    table.SetTableName(QStringLiteral("USERS"));
    table.Open();
    table.Insert();
    table.FieldByName(QStringLiteral("User Name")).SetAsString(QStringLiteral("carla"));
    table.FieldByName(QStringLiteral("Real Name")).SetAsString(QStringLiteral("Carla Dias"));
    table.FieldByName(QStringLiteral("Password")).SetAsString(QString::fromStdString(HashPassword("carla1")));
    table.FieldByName(QStringLiteral("Access")).SetAsInteger(4);
    table.Post();
  }

  const SetupRun again = CreateProtected();
  EXPECT_NE(again.exitCode, 0);
  EXPECT_FALSE(again.out.contains(kCreated));
  EXPECT_FALSE(again.err.trimmed().isEmpty());

  const test::SessionKey key(kTablePassword);
  TTable table;
  table.SetDatabaseName(dir_);
  table.SetTableName(QStringLiteral("USERS"));
  table.Open();
  EXPECT_EQ(table.RecordCount(), 2);
  // The rebuilt indexes serve every order: by access level the master comes first.
  table.SetIndexFieldNames(QStringLiteral("Access;User Name"));
  table.First();
  EXPECT_EQ(table.FieldByName(QStringLiteral("User Name")).AsString(), QStringLiteral("master"));
  table.SetIndexFieldNames(QStringLiteral("Real Name"));
  table.First();
  EXPECT_EQ(table.FieldByName(QStringLiteral("User Name")).AsString(), QStringLiteral("carla"));
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("carla"), QStringLiteral("carla1")));
}

TEST_F(SetupCommandLine, AnotherTablePasswordForAnExistingTableFailsAndLeavesItAsItWas) {
  ASSERT_EQ(CreateProtected().exitCode, 0);
  const QString otherFile = tmp_.filePath(QStringLiteral("other-password"));
  test::WriteSecretFile(otherFile, "not-the-one");

  const SetupRun again = Create({QStringLiteral("--table-password-file"), otherFile});
  EXPECT_EQ(again.exitCode, kExitFailed);
  EXPECT_FALSE(again.out.contains(kCreated));
  EXPECT_FALSE(again.err.trimmed().isEmpty());
  EXPECT_TRUE(LogIn(kTablePassword, QStringLiteral("master"), kMasterPassword));
}

// No file of the table's directory holds a password, plain or scrambled.
TEST_F(SetupCommandLine, NoFileHoldsTheMasterOrTheTablePassword) {
  for (const bool protectedTable : {true, false}) {
    SCOPED_TRACE(protectedTable ? "with a table password" : "without a table password");
    QDir(dir_).removeRecursively();
    const SetupRun run = protectedTable ? CreateProtected() : Create({QStringLiteral("--no-table-password")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QList<QByteArray> secrets{kTablePassword.toUtf8(), test::ScrambledKey(kTablePassword),
                                    kMasterPassword.toUtf8(), test::ScrambledKey(kMasterPassword)};
    int files = 0;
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
    EXPECT_GE(files, 1);
  }
}

// Every refused run: its status, its message on stderr, no success text, no table.
struct FailingRun {
  const char* name;
  QStringList arguments;  // {dir} {new} {notdir} {tpw} {long} are replaced
  int exitCode;
  const char* message;  // expected in stderr ({new} replaced)
};

class SetupCommandLineFailures : public SetupCommandLine,
                                 public ::testing::WithParamInterface<FailingRun> {
 protected:
  QString Expand(QString text) const {
    return text.replace(QStringLiteral("{dir}"), dir_)
        .replace(QStringLiteral("{new}"), tmp_.filePath(QStringLiteral("new/sub")))
        .replace(QStringLiteral("{notdir}"), tmp_.filePath(QStringLiteral("afile/sub")))
        .replace(QStringLiteral("{tpw}"), tablePasswordFile_)
        .replace(QStringLiteral("{long}"), tmp_.filePath(QStringLiteral("long-password")));
  }
};

TEST_P(SetupCommandLineFailures, FailsWithItsMessage) {
  const FailingRun& c = GetParam();
  ASSERT_TRUE(QDir().mkpath(dir_));
  test::WriteSecretFile(tmp_.filePath(QStringLiteral("afile")), "a file, not a directory");
  test::WriteSecretFile(tmp_.filePath(QStringLiteral("long-password")), "eleven-char");
  QStringList arguments;
  for (const QString& a : c.arguments) arguments << Expand(a);

  const SetupRun run = Run(arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(Expand(QString::fromUtf8(c.message)))) << run.err.toStdString();
  EXPECT_FALSE(run.out.contains(kCreated));
  EXPECT_TRUE(QDir(dir_).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(QDir(tmp_.filePath(QStringLiteral("new"))).exists());
}

const QString T = QStringLiteral("--table");
const QString D = QStringLiteral("--dir");
const QString P = QStringLiteral("--table-password-file");

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCommandLineFailures,
    ::testing::Values(
        FailingRun{"MissingDirectory", {T, "USERS", P, "{tpw}"}, kExitFailed, "Falta diretório"},
        FailingRun{"MissingDirectoryComesFirst", {T, "../x"}, kExitFailed, "Falta diretório"},
        FailingRun{"MissingTableName", {D, "{dir}", P, "{tpw}"}, kExitFailed, "Falta nome para a tabela"},
        FailingRun{"ParentInName", {D, "{dir}", T, "../USERS", P, "{tpw}"}, kExitFailed, "Nome da tabela inválido"},
        FailingRun{"SlashInName", {D, "{dir}", T, "sub/USERS", P, "{tpw}"}, kExitFailed, "Nome da tabela inválido"},
        FailingRun{"BackslashInName", {D, "{dir}", T, "sub\\USERS", P, "{tpw}"}, kExitFailed, "Nome da tabela inválido"},
        FailingRun{"DotDotName", {D, "{dir}", T, "..", P, "{tpw}"}, kExitFailed, "Nome da tabela inválido"},
        FailingRun{"NoPasswordWithoutYes", {D, "{dir}", T, "USERS"}, kExitFailed, "Falta password, continuar?"},
        FailingRun{"MissingDirectoryWithoutYes", {D, "{new}", T, "USERS", P, "{tpw}"}, kExitFailed,
                   "Diretório {new} não existe, criar diretório?"},
        FailingRun{"UnwritableDirectory", {D, "{notdir}", T, "USERS", P, "{tpw}", "--yes"}, kExitFailed,
                   "gardixsetup: "},
        FailingRun{"BothPasswordOptions", {D, "{dir}", T, "USERS", P, "{tpw}", "--no-table-password"}, kExitUsage,
                   "--no-table-password"},
        FailingRun{"MasterPasswordTooLong",
                   {D, "{dir}", T, "USERS", P, "{tpw}", "--master-password-file", "{long}"}, kExitUsage,
                   "de 1 a 10 caracteres"},
        FailingRun{"UnreadablePasswordFile", {D, "{dir}", T, "USERS", P, "{dir}/none"}, kExitUsage,
                   "Não foi possível ler"},
        FailingRun{"PasswordAsPlainArgument", {D, "{dir}", T, "USERS", "--table-password", "x"}, kExitUsage,
                   "table-password"}),
    [](const ::testing::TestParamInfo<FailingRun>& info) { return std::string(info.param.name); });

TEST_F(SetupCommandLine, HelpListsTheOptionsButNotTheHiddenOne) {
  const SetupRun run = Run({QStringLiteral("--help")});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--dir", "--table", "--table-password-file", "--no-table-password",
                             "--master-password-file", "--yes"})
    EXPECT_TRUE(run.out.contains(QLatin1String(option))) << option;
  EXPECT_FALSE(run.out.contains(QStringLiteral("--screenshot")));
}

}  // namespace
}  // namespace gardix
