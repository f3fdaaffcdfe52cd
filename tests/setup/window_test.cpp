// The setup window driven as a user drives it: typed fields, clicked buttons,
// answered message boxes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTranslator>
#include <QTemporaryDir>
#include <optional>
#include <variant>
#include <vector>

#include "support/PgCluster.h"
#include "support/QtPrinters.h"
#include "support/ScopedSetting.h"
#include "support/users/UsersTableFixture.h"
#include "testing/GuiDriver.h"
#include "SetupTestUtil.h"
#include "common/PasswordHash.h"
#include "common/UsersTable.h"
#include "platform/db/Errors.h"
#include "platform/db/file/Store.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "setup/language.h"
#include "setup/setup.h"

namespace gardix {
namespace {

namespace ui = platform::ui;
using platform::db::TTable;
using test::GuiDriver;

// Handed to the window in the fixture and checked against the stored master record in
// ExpectOnlyTheMasterRecord, so both sides use the same value.
const QString kMasterPassword = QStringLiteral("Mst!9kQz42");
const QString kCreated = QString::fromUtf8(setup_text::kCreated);

// Gives each test its own temporary directory and a shown window. A test types into the fields,
// calls Create with the answers it expects to need, then compares the returned boxes,
// LastOutcome() and what is on disk. Step is public because the case structs outside the fixture
// use it.
class SetupWindow : public ::testing::Test {
 public:
  // A step answers a box (its modal result) or fills the current-password dialog
  // (the text typed and OK; nullptr: Cancel).
  using Step = std::variant<int, const char*>;

 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable
  // directory.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    window_.show();
  }

  // Only builds a path: nothing is created or checked. "." yields the directory with "/."
  // appended, which is why callers that compare or type such a path run it through
  // QDir::cleanPath.
  QString Dir(const QString& relative = QString()) const {
    return relative.isEmpty() ? tmp_.path() : tmp_.filePath(relative);
  }
  // An empty value leaves its field untouched, so this cannot blank a field that already holds
  // text. Tests that reuse the window for another click call GuiDriver::Retype instead.
  void Fill(const QString& dir, const QString& table, const QString& password) {
    const std::pair<const char*, QString> fields[] = {{"tbldir", dir}, {"tblname", table}, {"tblpwd", password}};
    for (const auto& [name, text] : fields)
      if (!text.isEmpty()) GuiDriver::Type(&window_, name, text);
  }
  // Presses "Criar Tabela" and answers the boxes it shows, in order.
  std::vector<test::BoxRecord> Create(const std::vector<Step>& steps) {
    // All steps are queued before the click, because the boxes open while the click is still being
    // handled and there is no later chance to answer them.
    GuiDriver driver;
    for (const Step& step : steps) {
      // get_if returns null when the step holds text. For {mrYes, "typo", mrOk} the first box gets
      // Yes, the current-password dialog gets "typo" and OK, and the last box gets OK.
      if (const int* answer = std::get_if<int>(&step)) {
        driver.Answer(*answer);
        continue;
      }
      // The text pointer is copied into the lambda, since the lambda runs during the click, after
      // this loop has ended.
      driver.OnDialog([typed = std::get<const char*>(step)](QWidget* dialog) {
        if (typed == nullptr) return GuiDriver::Click(dialog, "CancelBtn");
        GuiDriver::Type(dialog, "SenhaAtual", QString::fromUtf8(typed));
        GuiDriver::Click(dialog, "OKBtn");
      });
    }
    GuiDriver::Click(&window_, "BitBtn2");
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
    // Catches an answer queued for a box or dialog that did not appear. For the current-password
    // dialog this is the only such check, as that dialog is not among the returned boxes:
    // WrongCurrentPassword has three steps but two boxes.
    EXPECT_TRUE(driver.AllStepsRun());
    return driver.Boxes();
  }

  // The master record is the only record, and the table opens with Scramble of
  // `tablePassword` (and, when there is one, not without it).
  void ExpectOnlyTheMasterRecord(const QString& dir, const QString& tablePassword) {
    passwords_.Restore();  // forget what the window handed to the session
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(QStringLiteral("USERS"));
    // A table without a password opens with no key, so there is no refusal to expect. With one,
    // this proves that the file is really protected; a password left in the session by the window
    // would let the open succeed and fail the check.
    if (!tablePassword.isEmpty()) {
      EXPECT_THROW(table.Open(), platform::db::EDBEngineError);
    }
    // Must come after the refused open and before the next one, and stay in scope while the fields
    // are read.
    const test::SessionKey key(tablePassword);
    table.Open();
    // Guards the field reads below against an empty table. The assertion leaves only this helper
    // and not the test that called it, so callers make it their last step.
    ASSERT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("User Name")).AsString(), QStringLiteral("master"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Real Name")).AsString(), QStringLiteral("master"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Access")).AsInteger(), users::kLevelMaster);
    // The field holds a hash, not the password, so it is verified instead of compared for
    // equality.
    EXPECT_TRUE(VerifyPassword(table.FieldByName(QStringLiteral("Password")).AsString().toStdString(),
                               kMasterPassword.toStdString()));
  }

  // Declaration order matters: members are destroyed in reverse, so the window goes first, then
  // the password guard, and the directory is removed last, when the window can no longer use it.
  QTemporaryDir tmp_;
  test::SessionPasswordsGuard passwords_;
  TfSetupUsers window_{kMasterPassword};
};

// An expected message box, compared by position with the recorded one. SecondClick rows use
// {table} as the placeholder instead of {dir}.
struct Box {
  int type;
  QString text;  // {dir} is replaced by the test's directory
};

// One row is one click on a fresh window. `answers` must match the boxes one for one, in order,
// and `createdIn` selects both the expected outcome and where the table is looked for.
struct WindowCase {
  const char* name;
  const char* dir;  // relative to the test's directory; "" leaves the field empty, "." is the directory
  const char* table;
  const char* password;
  std::vector<SetupWindow::Step> answers;
  std::vector<Box> boxes;
  std::optional<const char*> createdIn;  // where the table must be; nullopt: nothing is created
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// Adding WithParamInterface to the plain fixture lets the same SetupWindow serve these cases and
// the TEST_F tests further down.
class SetupWindowCases : public SetupWindow, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SetupWindowCases, AsksAndCreatesInOrder) {
  const WindowCase& c = GetParam();
  // An empty `dir` stays empty so that Fill skips the field. Otherwise "." becomes the temporary
  // directory itself and "a/b" a path below it. The cleaned path is both typed and put in place of
  // {dir}, so the expected text matches what the window was given.
  const QString dir = QString::fromUtf8(c.dir).isEmpty() ? QString() : QDir::cleanPath(Dir(QString::fromUtf8(c.dir)));
  Fill(dir, QString::fromUtf8(c.table), QString::fromUtf8(c.password));

  const std::vector<test::BoxRecord> boxes = Create(c.answers);
  // Fatal, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].type, c.boxes[i].type) << i;
    // Works on a copy, as replace() changes the string in place and the case is const.
    EXPECT_EQ(boxes[i].text, QString(c.boxes[i].text).replace(QStringLiteral("{dir}"), dir)) << i;
  }
  if (c.createdIn) {
    EXPECT_EQ(window_.LastOutcome(), SetupOutcome::Created);
    ExpectOnlyTheMasterRecord(QDir::cleanPath(Dir(QString::fromUtf8(*c.createdIn))), QString::fromUtf8(c.password));
  } else {
    EXPECT_EQ(window_.LastOutcome(), SetupOutcome::Stopped);
    // Hidden entries are listed too, so a stopped run may not leave even a partial file or folder.
    // After No for "a/b", "a" must not exist either.
    EXPECT_TRUE(QDir(Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  }
}

const QString kAskPassword = QString::fromUtf8(setup_text::kMissingPassword);
// {dir} stands for the whole typed path: two missing levels such as a/b bring one question, not
// one per level.
const QString kAskDirectory = QStringLiteral("Diretório {dir} não existe, criar diretório?");

// The rows also fix the order of the checks. With all three fields empty only the missing
// directory is reported, so it is tested before the table name and the password. With an empty
// password, Yes to the question leads on to the created box, while No ends the run with nothing on
// disk. A single blank counts as a password: no question is asked, and the table must then open
// with that blank. The lambda at the end turns `name` into the test name, so names must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupWindowCases,
    ::testing::Values(
        WindowCase{"EmptyDirectory", "", "USERS", "pw", {ui::mrOk},
                   {{ui::mtError, QStringLiteral("Falta diretório")}}, std::nullopt},
        WindowCase{"EmptyDirectoryComesFirst", "", "", "", {ui::mrOk},
                   {{ui::mtError, QStringLiteral("Falta diretório")}}, std::nullopt},
        WindowCase{"EmptyTableName", ".", "", "pw", {ui::mrOk},
                   {{ui::mtError, QStringLiteral("Falta nome para a tabela")}}, std::nullopt},
        WindowCase{"TableNameWithDirectory", ".", "x/USERS", "pw", {ui::mrOk},
                   {{ui::mtError, BadTableNameMessage(QStringLiteral("x/USERS"))}}, std::nullopt},
        WindowCase{"EmptyPasswordAnsweredNo", ".", "USERS", "", {ui::mrNo},
                   {{ui::mtWarning, kAskPassword}}, std::nullopt},
        WindowCase{"EmptyPasswordAnsweredYes", ".", "USERS", "", {ui::mrYes, ui::mrOk},
                   {{ui::mtWarning, kAskPassword}, {ui::mtCustom, kCreated}}, "."},
        WindowCase{"TwoMissingLevelsAnsweredYes", "a/b", "USERS", "tbl-pw", {ui::mrYes, ui::mrOk},
                   {{ui::mtWarning, kAskDirectory}, {ui::mtCustom, kCreated}}, "a/b"},
        WindowCase{"MissingDirectoryAnsweredNo", "a/b", "USERS", "tbl-pw", {ui::mrNo},
                   {{ui::mtWarning, kAskDirectory}}, std::nullopt},
        WindowCase{"BlanksCountAsFilledIn", ".", "USERS", " ", {ui::mrOk},
                   {{ui::mtCustom, kCreated}}, "."}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// A second "Criar Tabela" on the table the first one made: the table is opened with
// what is typed now, never with what the window was given before. It is left byte
// for byte as it was, unless the question that names a change of its password is
// answered Yes and its current password given.
struct SecondClick {
  const char* name;
  const char* firstPassword;  // "" answered Yes
  const char* secondPassword;
  // Answers for the second click only; those for the first follow from firstPassword. There is one
  // entry more than in `boxes` when the current-password dialog opens, as its step has no message
  // box.
  std::vector<SetupWindow::Step> steps;
  std::vector<Box> boxes;               // {table} is the table name
  // "" and nullopt differ: "" means that the password was removed, nullopt that the file must be
  // untouched.
  std::optional<const char*> changedTo;  // the password the table has afterwards; nullopt: unchanged
  // Last and with a default, so that a row names it only when the second click uses another
  // spelling.
  const char* secondTable = "USERS";     // the name typed for the second click
};

void PrintTo(const SecondClick& c, std::ostream* os) { *os << c.name; }

class SetupWindowSecondClick : public SetupWindow, public ::testing::WithParamInterface<SecondClick> {};

TEST_P(SetupWindowSecondClick, ChangesTheTableOnlyOnRequest) {
  const SecondClick& c = GetParam();
  const QString first = QString::fromUtf8(c.firstPassword);
  Fill(Dir(), QStringLiteral("USERS"), first);
  // An empty first password brings the missing-password question before the created box, hence two
  // answers and two boxes; otherwise there is just the created box.
  ASSERT_EQ(Create(first.isEmpty() ? std::vector<Step>{ui::mrYes, ui::mrOk} : std::vector<Step>{ui::mrOk}).size(),
            first.isEmpty() ? 2u : 1u);
  ASSERT_EQ(window_.LastOutcome(), SetupOutcome::Created);
  // Taken between the two clicks, as the reference for the unchanged check below.
  const QByteArray before = test::FileBytes(Dir(QStringLiteral("USERS.DB")));

  // Retype replaces what the first click left in the fields and, unlike Fill, also applies an
  // empty value. The password rows that end with "" depend on that.
  GuiDriver::Retype(&window_, "tblname", QString::fromUtf8(c.secondTable));
  GuiDriver::Retype(&window_, "tblpwd", QString::fromUtf8(c.secondPassword));
  const std::vector<test::BoxRecord> boxes = Create(c.steps);
  ASSERT_EQ(boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].type, c.boxes[i].type) << i;
    EXPECT_EQ(boxes[i].text, QString(c.boxes[i].text).replace(QStringLiteral("{table}"), QStringLiteral("USERS")))
        << i;
  }
  // The window stays open whether the change was made, declined or refused.
  EXPECT_TRUE(window_.isVisible());
  if (c.changedTo) {
    EXPECT_EQ(window_.LastOutcome(), SetupOutcome::PasswordChanged);
    // For a removed password this gets "", so the helper skips the refused open and checks that
    // the table opens as a plain one.
    ExpectOnlyTheMasterRecord(Dir(), QString::fromUtf8(*c.changedTo));
  } else {
    EXPECT_EQ(window_.LastOutcome(), SetupOutcome::Stopped);
    // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not the contents
    // of both files.
    EXPECT_TRUE(test::FileBytes(Dir(QStringLiteral("USERS.DB"))) == before) << "the table file changed";
    // No journal, backup or temporary copy may remain beside the table, and the "Users" row must
    // not produce a second file.
    EXPECT_EQ(QDir(Dir()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("USERS.DB")});
    ExpectOnlyTheMasterRecord(Dir(), first);
  }
}

// Passed to the message functions as if it were a table name, so the finished text still holds the
// placeholder, which the test replaces with USERS.
const QString kTable = QStringLiteral("{table}");

// The two flags of ChangePasswordQuestion say whether the table has a password now and whether one
// is typed: goodpass to newpass is (true, true), goodpass to empty is (true, false), empty to
// goodpass is (false, true). The current password is asked for only when the table has one, so
// AddedOnRequest has no text step. RemovedOnRequest runs the longest path: Yes to the missing
// password, Yes to the change, "goodpass", then OK on the result. Declining brings an error box
// that says why the table did not open, whereas cancelling the password dialog ends with no
// further box.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupWindowSecondClick,
    ::testing::Values(
        SecondClick{"SamePassword", "goodpass", "goodpass", {ui::mrOk}, {{ui::mtWarning, AlreadySetUpMessage(kTable)}},
                    std::nullopt},
        SecondClick{"NoPasswordTwice", "", "", {ui::mrYes, ui::mrOk},
                    {{ui::mtWarning, kAskPassword}, {ui::mtWarning, AlreadySetUpMessage(kTable)}}, std::nullopt},
        SecondClick{"OtherPasswordChangeDeclined", "goodpass", "typo", {ui::mrNo, ui::mrOk},
                    {{ui::mtWarning, ChangePasswordQuestion(kTable, true, true)},
                     {ui::mtError, WrongTablePasswordMessage(kTable)}},
                    std::nullopt},
        SecondClick{"NoPasswordChangeDeclined", "goodpass", "", {ui::mrYes, ui::mrNo, ui::mrOk},
                    {{ui::mtWarning, kAskPassword},
                     {ui::mtWarning, ChangePasswordQuestion(kTable, true, false)},
                     {ui::mtError, TableHasPasswordMessage(kTable)}},
                    std::nullopt},
        SecondClick{"PasswordForAPlainTableDeclined", "", "goodpass", {ui::mrNo, ui::mrOk},
                    {{ui::mtWarning, ChangePasswordQuestion(kTable, false, true)},
                     {ui::mtError, TableHasNoPasswordMessage(kTable)}},
                    std::nullopt},
        SecondClick{"WrongCurrentPassword", "goodpass", "newpass", {ui::mrYes, "typo", ui::mrOk},
                    {{ui::mtWarning, ChangePasswordQuestion(kTable, true, true)},
                     {ui::mtError, CurrentPasswordRefusedMessage(kTable)}},
                    std::nullopt},
        SecondClick{"CurrentPasswordCancelled", "goodpass", "newpass", {ui::mrYes, nullptr},
                    {{ui::mtWarning, ChangePasswordQuestion(kTable, true, true)}}, std::nullopt},
        SecondClick{"ChangedOnRequest", "goodpass", "newpass", {ui::mrYes, "goodpass", ui::mrOk},
                    {{ui::mtWarning, ChangePasswordQuestion(kTable, true, true)},
                     {ui::mtCustom, PasswordChangedMessage(kTable, true, true)}},
                    "newpass"},
        SecondClick{"RemovedOnRequest", "goodpass", "", {ui::mrYes, ui::mrYes, "goodpass", ui::mrOk},
                    {{ui::mtWarning, kAskPassword},
                     {ui::mtWarning, ChangePasswordQuestion(kTable, true, false)},
                     {ui::mtCustom, PasswordChangedMessage(kTable, true, false)}},
                    ""},
        SecondClick{"AddedOnRequest", "", "goodpass", {ui::mrYes, ui::mrOk},
                    {{ui::mtWarning, ChangePasswordQuestion(kTable, false, true)},
                     {ui::mtCustom, PasswordChangedMessage(kTable, false, true)}},
                    "goodpass"},
        // Refused before the question about the missing password.
        SecondClick{"NameDiffersOnlyInCase", "goodpass", "", {ui::mrOk},
                    {{ui::mtError, TableInOtherCaseMessage(QStringLiteral("Users"), QStringLiteral("USERS.DB"))}},
                    std::nullopt, "Users"}),
    [](const ::testing::TestParamInfo<SecondClick>& info) { return std::string(info.param.name); });

// "Criar Tabela" on a ready table made before the account tables offers to add them;
// No leaves the file byte for byte, Yes adds them and keeps the users.
TEST_F(SetupWindow, OffersTheAccountTablesToATableMadeBeforeThem) {
  const QString path = Dir(QStringLiteral("USERS.DB"));
  // No comes before Yes on purpose: the click after the loop needs the table that the Yes pass has
  // upgraded.
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "Yes" : "No");
    // Each pass starts from a newly made table. On the first pass there is nothing to remove, and
    // the false that remove() returns is ignored.
    QFile::remove(path);
    test::MakeUsersTable(Dir(), QStringLiteral("USERS"), QStringLiteral("pw"), QStringLiteral("mpw123"),
                         {{QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("ana123"), 3}});
    const QByteArray before = test::FileBytes(path);
    GuiDriver::Retype(&window_, "tbldir", Dir());
    GuiDriver::Retype(&window_, "tblname", QStringLiteral("USERS"));
    GuiDriver::Retype(&window_, "tblpwd", QStringLiteral("pw"));
    // Two boxes either way: the question, then a result that depends on the answer.
    const std::vector<test::BoxRecord> boxes = Create({accepted ? ui::mrYes : ui::mrNo, ui::mrOk});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, AddAccountTablesQuestion(QStringLiteral("USERS")));
    // The flags of TableUpgradedMessage tell what was done: the first is for a converted file
    // format, the second for added account tables. Here only the tables are added; the test of the
    // earlier format expects (true, false).
    EXPECT_EQ(boxes[1].text, accepted ? TableUpgradedMessage(QStringLiteral("USERS"), false, true)
                                      : AlreadySetUpMessage(QStringLiteral("USERS")));
    EXPECT_EQ(window_.LastOutcome(), accepted ? SetupOutcome::Upgraded : SetupOutcome::Stopped);
    // The bytes must be equal after No and must differ after Yes, so one comparison covers both
    // passes.
    EXPECT_EQ(test::FileBytes(path) == before, !accepted);
  }
  // Now it has them: the next click only says it is ready.
  const std::vector<test::BoxRecord> again = Create({ui::mrOk});
  // The fields still hold the values of the last pass, so this click meets the upgraded table with
  // its right password.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].text, AlreadySetUpMessage(QStringLiteral("USERS")));
}

// "Criar Tabela" on a table of the earlier engine (tests/data/sqlcipher3) offers to
// convert it, and converts it only on Yes.
TEST_F(SetupWindow, OffersToUpgradeATableInTheEarlierFormat) {
  // Held to the end of the test, so it covers both the clicks and the OpenTableFile checks.
  const test::RealKeyDerivation realKeys;  // the fixture was made outside the tests
  const QString path = Dir(QStringLiteral("USERS.DB"));
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted ? "Yes" : "No");
    // QFile::copy does not overwrite, so without this the copy of the second pass would fail.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(QStringLiteral(GARDIX_TEST_DATA_DIR "/sqlcipher3/USERS.DB"), path));
    // The copy takes over the permissions of its source, which may be read-only in a source tree;
    // the conversion needs a writable file.
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray before = test::FileBytes(path);
    GuiDriver::Retype(&window_, "tbldir", Dir());
    GuiDriver::Retype(&window_, "tblname", QStringLiteral("USERS"));
    GuiDriver::Retype(&window_, "tblpwd", QStringLiteral("tabela-v3"));

    const std::vector<test::BoxRecord> boxes = Create({accepted ? ui::mrYes : ui::mrNo, ui::mrOk});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].type, ui::mtWarning);
    EXPECT_EQ(boxes[0].text, UpgradeTableQuestion(QStringLiteral("USERS")));
    // Yes ends with the plain result box, No with the warning that the table is already set up.
    // Declining the conversion is not an error.
    EXPECT_EQ(boxes[1].type, accepted ? ui::mtCustom : ui::mtWarning);
    EXPECT_EQ(boxes[1].text, accepted ? TableUpgradedMessage(QStringLiteral("USERS"), true, false)
                                      : AlreadySetUpMessage(QStringLiteral("USERS")));
    EXPECT_EQ(window_.LastOutcome(), accepted ? SetupOutcome::Upgraded : SetupOutcome::Stopped);
    EXPECT_EQ(test::FileBytes(path) == before, !accepted);
    // Drops the password that the click handed to the session, so the next pass does not start
    // with it.
    passwords_.Restore();
    const platform::db::store::OpenedTable opened =
        platform::db::store::OpenTableFile(path, {test::ScrambledKey(QStringLiteral("tabela-v3"))});
    // Reads the format from the file itself instead of relying on the message. `opened` goes out
    // of scope at the end of the pass, before the next one removes the file.
    EXPECT_EQ(opened.format, accepted ? platform::db::sql::CipherFormat::Current
                                      : platform::db::sql::CipherFormat::Version3);
  }
}

// A connection URI in the directory field: no question about a folder (there is none)
// or about a missing password (the role may need none); a second click leaves it as it is.
TEST_F(SetupWindow, AServerUriInTheDirectoryFieldMakesTheTableOnTheServer) {
  test::PgCluster* cluster = test::PgCluster::Get();
  // Only a missing PostgreSQL skips the test; a cluster that is there but did not start fails it
  // below. The choice rests on the beginning of the Why() text, so rewording that text would turn
  // skips into failures.
  if (!cluster && test::PgCluster::Why().startsWith(QStringLiteral("no PostgreSQL")))
    GTEST_SKIP() << test::PgCluster::Why().toStdString();
  ASSERT_NE(cluster, nullptr) << test::PgCluster::Why().toStdString();
  for (const bool roleWithPassword : {true, false}) {
    SCOPED_TRACE(roleWithPassword ? "role with a password" : "trusted role, empty password field");
    // A new database for each pass, since the table made in the first would turn the second pass's
    // "created" into "already set up".
    const QString trusted = cluster->NewDatabase();
    const QString uri =
        roleWithPassword ? cluster->UriAs(trusted, QLatin1String(test::PgCluster::kPasswordRole)) : trusted;
    const QString password = roleWithPassword ? QLatin1String(test::PgCluster::kPassword) : QString();
    // Retype and not Fill: the second pass has an empty password, which must clear the one typed
    // in the first.
    const std::pair<const char*, QString> fields[] = {{"tbldir", uri}, {"tblname", QStringLiteral("USERS")},
                                                      {"tblpwd", password}};
    for (const auto& [name, text] : fields) GuiDriver::Retype(&window_, name, text);

    std::vector<test::BoxRecord> boxes = Create({ui::mrOk});
    // One box even when the password field is empty, where a directory would first bring the
    // missing-password question.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kCreated);
    EXPECT_EQ(window_.LastOutcome(), SetupOutcome::Created);
    // Queried through the trusted URI in both passes, so the check does not depend on the role
    // under test. string_agg joins the names of all rows, so a second user would give something
    // like "master,ana" and fail.
    EXPECT_EQ(cluster->Query(trusted, QStringLiteral("SELECT string_agg(\"User Name\", ',') FROM \"USERS\"")),
              QStringLiteral("master"));

    boxes = Create({ui::mrOk});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, AlreadySetUpMessage(QStringLiteral("USERS")));
    EXPECT_EQ(window_.LastOutcome(), SetupOutcome::Stopped);
  }
  EXPECT_TRUE(QDir(Dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(SetupWindow, AFailedStepShowsAnErrorBoxInPortugueseAndKeepsTheWindow) {
  // Blocks the table's file name without relying on permissions, which would not stop a privileged
  // user.
  ASSERT_TRUE(QDir(Dir()).mkdir(QStringLiteral("USERS.DB")));  // a directory where the table belongs
  Fill(Dir(), QStringLiteral("USERS"), QStringLiteral("tbl-pw"));
  const std::vector<test::BoxRecord> boxes = Create({ui::mrOk});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, ui::mtError);
  // Only the beginning is compared, which leaves the rest of the message free to change.
  EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("O arquivo da tabela USERS não é uma tabela"))) << boxes[0].text.toStdString();
  // Failed is distinct from Stopped, the outcome the other tests expect when input is refused or a
  // question is declined.
  EXPECT_EQ(window_.LastOutcome(), SetupOutcome::Failed);
  EXPECT_TRUE(window_.isVisible());
}

// The boxes' titles and buttons and the directory dialog speak Portuguese too.
TEST_F(SetupWindow, BoxesAndDialogsArePortugueseOnceTheTextsAreInstalled) {
  InstallPortugueseTexts(*QCoreApplication::instance());
  // The translators belong to the application and would outlive this test, leaving later tests
  // with translated titles and buttons. The guard also runs when an ASSERT returns early, and
  // deleting a QTranslator uninstalls it.
  const auto removeTranslators = qScopeGuard([] {
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly));
  });
  // A directory that does not exist and an empty password make one click show two questions. Only
  // the first is examined.
  Fill(Dir(QStringLiteral("new")), QStringLiteral("USERS"), QString());
  const std::vector<test::BoxRecord> boxes = Create({ui::mrYes, ui::mrNo});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Aviso"));
  // The ampersands mark the keyboard shortcuts and are part of the button text.
  EXPECT_EQ(boxes[0].buttons, QStringList({QStringLiteral("&Sim"), QStringLiteral("&Não")}));

  // An empty directory is the shortest way to an error box, whose title differs from that of a
  // question.
  GuiDriver::Retype(&window_, "tbldir", QString());
  const std::vector<test::BoxRecord> error = Create({ui::mrOk});
  ASSERT_EQ(error.size(), 1u);
  EXPECT_EQ(error[0].title, QStringLiteral("Erro"));

  GuiDriver driver;
  QString title;
  QString cancel;
  // The texts are read while the dialog is open, as it may be gone once the click returns. Escape
  // then closes it, without which the click would not return.
  driver.OnDialog([&](QWidget* dialog) {
    title = dialog->windowTitle();
    cancel = static_cast<QAbstractButton*>(GuiDriver::Find(dialog, "CancelBtn"))->text();
    GuiDriver::Key(dialog, Qt::Key_Escape);
  });
  GuiDriver::Click(&window_, "SpeedButton1");
  EXPECT_TRUE(driver.AllStepsRun());
  EXPECT_EQ(title, QStringLiteral("Selecionar Diretório"));
  EXPECT_EQ(cancel, QStringLiteral("Cancelar")) << "Qt's own translations (qt6-translations-l10n)";
}

TEST_F(SetupWindow, CancelledBrowseKeepsTheDirectory) {
  GuiDriver::Type(&window_, "tbldir", QStringLiteral("keep/this"));
  GuiDriver driver;
  // Escape takes the cancel path, which must not write the dialog's own directory back to the
  // field.
  driver.OnDialog([](QWidget* dialog) { GuiDriver::Key(dialog, Qt::Key_Escape); });
  GuiDriver::Click(&window_, "SpeedButton1");
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
  EXPECT_TRUE(driver.AllStepsRun());
  EXPECT_EQ(window_.findChild<QLineEdit*>(QStringLiteral("tbldir"))->text(), QStringLiteral("keep/this"));
}

// Every caption fits its control and the control fits the window.
TEST_F(SetupWindow, NoCaptionIsClipped) {
  // geometry() is relative to the parent widget, so comparing it with this rectangle is right only
  // for direct children of the window. A control moved into a container would need its position
  // mapped first.
  const QRect client = window_.rect();
  for (const char* name : {"Label1", "Label2", "Label3"}) {
    const auto* label = window_.findChild<QLabel*>(QLatin1String(name));
    ASSERT_NE(label, nullptr) << name;
    // The size hint is the width the label needs for its text in the current font, so a longer
    // caption or wider font fails here.
    EXPECT_GE(label->width(), label->sizeHint().width()) << name;
    EXPECT_TRUE(client.contains(label->geometry()))
        << name << " right edge " << label->geometry().right() << ", client width " << client.width();
  }
  for (const char* name : {"BitBtn1", "BitBtn2"}) {
    const auto* button = window_.findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    // The shortcut marker is not drawn, so it must not count towards the width.
    const QString caption = QString(button->text()).remove(u'&');
    // Allows 4 pixels between icon and caption; the check below adds 8 for the margins. A 60 pixel
    // caption with a 16 pixel icon needs 60 + 20 + 8 = 88.
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    EXPECT_LE(button->fontMetrics().horizontalAdvance(caption) + icon + 8, button->width()) << name;
    EXPECT_TRUE(client.contains(button->geometry())) << name;
  }
  // These controls have no caption to measure, so only their position is checked.
  for (const char* name : {"tbldir", "SpeedButton1", "tblname", "tblpwd"}) {
    const auto* control = window_.findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(client.contains(control->geometry())) << name;
  }
}

// The window is a member of the fixture, so closing must only hide it; if it deleted itself on
// close, it would be destroyed twice.
TEST_F(SetupWindow, SairClosesTheWindow) {
  GuiDriver::Click(&window_, "BitBtn1");
  EXPECT_FALSE(window_.isVisible());
}

}  // namespace
}  // namespace gardix
