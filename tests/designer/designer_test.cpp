// gardix-designer driven through its window: a stored form made with the registered
// editors and answered dialogs, saved, and then run by a host.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "gardix/gardix.h"
#include "designer/designerwindow.h"
#include "designer/package.h"
#include "gardix/FormReader.h"
#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

namespace gardix::designer {
namespace {

using test::GuiDriver;
using namespace platform::ui;

// Goes into the password file for the programs, and is later searched for in the saved form, where
// it must not occur.
const QString kTablePassword = QStringLiteral("designer t4ble");

// A host of the saved form: the handler it binds OnShowAcessLevels to.
class Host : public QObject {
  Q_OBJECT
 public:
  int accessLevelsShown = 0;
 public slots:
  // Has to be a slot so that moc records its name: the form holds the handler as the plain text
  // ShowAccessLevels. The argument is unused, so the test can pass null.
  void ShowAccessLevels(QObject*) { ++accessLevelsShown; }
};

// The marker keeps a file that cannot be opened apart from one that is empty.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed assertion leaves this function but not the calling test. The file is closed when it
// goes out of scope, so the bytes are there for whoever reads it next.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Calls are wrapped in ASSERT_NO_FATAL_FAILURE, because an assertion here returns from the helper
// alone and the test would go on without the table.
void RunProgram(const char* name, const QStringList& arguments) {
  QProcess program;
  program.start(QStringLiteral(GARDIX_BIN_DIR "/") + QString::fromLatin1(name), arguments);
  ASSERT_TRUE(program.waitForFinished(60000)) << name;
  ASSERT_EQ(program.exitCode(), 0) << name << ": " << program.readAllStandardError().toStdString();
}

class DesignerTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; LoadPackage reports success as an empty text.
  static void SetUpTestSuite() { ASSERT_EQ(LoadPackage(DefaultPackage()), QString()); }

  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // The last table directory is not set through the window, so a fresh window alone would not
    // clear what an earlier test left.
    SetLastTableDir(QString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  QString Path(const char* name) const { return tmp.filePath(QString::fromLatin1(name)); }
  QWidget* Control(const char* name) { return GuiDriver::Find(&window, name); }
  // Types into a property's value and confirms it with Return.
  void TypeValue(const char* property, const QString& text) {
    // Value editors are found as value_ plus the property name, and the buttons that open dialogs
    // as edit_ plus that name. The local array keeps the characters alive for both lookups.
    const QByteArray name = QByteArray("value_") + property;
    GuiDriver::Retype(&window, name.constData(), text);
    QTest::keyClick(Control(name.constData()), Qt::Key_Return);
  }
  // The marker for a missing line edit cannot be mistaken for a property whose value is empty.
  QString Shown(const char* property) {
    auto* edit = qobject_cast<QLineEdit*>(Control((QByteArray("value_") + property).constData()));
    return edit ? edit->text() : QStringLiteral("<no edit>");
  }
  // The first component of the form, also after more were added; null while the form is empty or
  // if it is of another type.
  TGardix* Added() { return qobject_cast<TGardix*>(window.Form().Components().value(0)); }
  void ExpectNoDriverErrors() { EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString(); }

  // Members are destroyed in reverse order: the window goes first, while the driver still exists,
  // and the directory with the files goes last.
  QTemporaryDir tmp;
  GuiDriver driver;
  TDesignerWindow window;
};

TEST_F(DesignerTest, FormMadeWithTheEditorsRunsInAHostAndHoldsNoPassword) {
  const QString data = Path("data");
  ASSERT_TRUE(QDir().mkpath(data));
  WriteAll(Path("table-password"), kTablePassword.toUtf8() + '\n');
  WriteAll(Path("master-password"), "mpw123\n");
  // Made by the programs: this process links the package as a host does, without internals.
  ASSERT_NO_FATAL_FAILURE(RunProgram("gardixsetup", {"--dir", data, "--table", "USERS", "--table-password-file",
                                                     Path("table-password"), "--master-password-file",
                                                     Path("master-password")}));
  // Adds the users to the table made above, so this has to come second. The login as ana further
  // down depends on it.
  ASSERT_NO_FATAL_FAILURE(RunProgram("gardix-demo-tour", {"--add-demo-users", "--table-dir", data,
                                                          "--table-password-file", Path("table-password")}));

  GuiDriver::Click(&window, "TGardix");
  TGardix* gardix = Added();
  ASSERT_NE(gardix, nullptr);
  EXPECT_TRUE(gardix->IsDesigning());
  EXPECT_EQ(gardix->DatabaseName(), QStringLiteral("dbUsers1"));
  EXPECT_EQ(gardix->CurrentUser(), nullptr);

  // The handler is set before the click, because the click returns only once the modal dialog has
  // been answered and closed.
  driver.OnDialog([&](QWidget* dialog) {  // the directory dialog
    GuiDriver::Retype(dialog, "DirEdit", data);
    GuiDriver::Click(dialog, "OKBtn");
  });
  GuiDriver::Click(&window, "edit_TableDir");
  EXPECT_EQ(gardix->TableDir(), data);

  QString fileDialogTitle;
  QString fileDialogDir;
  driver.OnDialog([&](QWidget* dialog) {
    fileDialogTitle = dialog->windowTitle();
    fileDialogDir = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
    // Just the file name is typed, so the choice depends on the dialog having started in the data
    // directory.
    GuiDriver::Retype(dialog, "fileNameEdit", QStringLiteral("USERS.DB"));
    GuiDriver::Key(dialog, Qt::Key_Return);
  });
  GuiDriver::Click(&window, "edit_TableName");
  EXPECT_EQ(fileDialogTitle, QStringLiteral("Select Users Table"));
  EXPECT_EQ(fileDialogDir, data) << "starts in the last table directory";
  // The chosen path is split: TableName keeps USERS.DB, and TableDir is set again, now with a
  // slash at its end.
  EXPECT_EQ(gardix->TableName(), QStringLiteral("USERS.DB"));
  EXPECT_EQ(gardix->TableDir(), data + u'/');
  EXPECT_EQ(Shown("TableDir"), data + u'/') << "the list shows what the setter did";

  // The editor is a combo box with False before True, so one step down turns the property on.
  QTest::keyClick(Control("value_AutoLogin"), Qt::Key_Down);
  EXPECT_TRUE(gardix->AutoLogin());
  TypeValue("OnShowAcessLevels", QStringLiteral("ShowAccessLevels"));
  // Still being typed when the form is saved: the save applies it first.
  GuiDriver::Retype(&window, "value_TablePassword", QStringLiteral("file:table-password"));
  EXPECT_TRUE(window.windowTitle().contains(u'*'));

  const QString form = Path("users-form.json");
  driver.OnDialog([&](QWidget* dialog) {
    GuiDriver::Retype(dialog, "fileNameEdit", form);
    GuiDriver::Key(dialog, Qt::Key_Return);
  });
  window.Action("actSaveAs")->trigger();
  ExpectNoDriverErrors();
  EXPECT_FALSE(window.Form().Modified());
  EXPECT_TRUE(gardix->GetTablePassword().isEmpty()) << "the designer never holds the secret";
  const QByteArray saved = ReadAll(form);
  EXPECT_FALSE(saved.contains(kTablePassword.toUtf8()));
  const QJsonObject properties =
      QJsonDocument::fromJson(saved)["components"][0]["properties"].toObject();
  // The typed file:table-password is stored as an object with the key file. The name is relative,
  // and the password file lies beside the form.
  EXPECT_EQ(properties["TablePassword"].toObject(), (QJsonObject{{"file", "table-password"}}));
  EXPECT_EQ(properties["TableName"].toString(), QStringLiteral("USERS.DB"));
  EXPECT_EQ(properties["OnShowAcessLevels"].toString(), QStringLiteral("ShowAccessLevels"));
  // Everything was saved above, so no answer to a question is prepared.
  window.close();

  // A host reads it: the table opens with the password from the file, the login runs.
  Host host;
  // Has to be in place before the form is read: AutoLogin was saved as True, so the login dialog
  // comes up during ReadFormFile, and CurrentUser is already set when it returns.
  driver.OnDialog([](QWidget* login) {
    GuiDriver::Type(login, "Usuario", QStringLiteral("ana"));
    GuiDriver::Type(login, "Senha", QStringLiteral("girassol-no-quintal"));
    GuiDriver::Click(login, "OKBtn");
  });
  const auto read = gardix::ReadFormFile(&host, form);
  ASSERT_EQ(read.size(), 1);
  auto* loaded = qobject_cast<TGardix*>(read[0]);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->CurrentUser()->UserName, QStringLiteral("ana"));
  // Calls the handler directly; the count of 1 shows that the name in the file was bound to the
  // host's slot.
  loaded->OnShowAcessLevels()(nullptr);
  EXPECT_EQ(host.accessLevelsShown, 1);
  ExpectNoDriverErrors();

  // And the demo's tour runs the demo host's window on it from start to end.
  QProcess demo;
  demo.start(QStringLiteral(GARDIX_BIN_DIR "/gardix-demo-tour"), {"--tour", Path("tour"), "--form", form});
  ASSERT_TRUE(demo.waitForFinished(300000));
  EXPECT_EQ(demo.exitCode(), 0) << demo.readAllStandardError().toStdString();
}

TEST_F(DesignerTest, UnsavedChangesAreAskedAboutOnClose) {
  const QString form = Path("form.json");
  ASSERT_TRUE(window.SaveForm(form));
  // The saved form without components is the baseline: a difference from it later means that the
  // close wrote the file.
  const QByteArray empty = ReadAll(form);
  struct Case {
    int answer;
    bool closes;
    bool saved;
  };
  // Cancel keeps the window open and the file as it was, No closes without writing, Yes writes and
  // closes.
  for (const Case& c : {Case{mrCancel, false, false}, Case{mrNo, true, false}, Case{mrYes, true, true}}) {
    SCOPED_TRACE(c.answer);
    window.show();
    // After Cancel the added component is still in the form and unsaved, so the form is cleared
    // before the file is opened again.
    window.Form().New();
    ASSERT_TRUE(window.OpenForm(form));
    GuiDriver::Click(&window, "TGardix");
    // The driver's list of boxes grows over the rounds, so one question per close is checked
    // against the count from before it.
    const std::size_t boxes = driver.Boxes().size();
    driver.Answer(c.answer);
    window.close();
    ExpectNoDriverErrors();
    ASSERT_EQ(driver.Boxes().size(), boxes + 1);
    EXPECT_TRUE(driver.Boxes().back().text.startsWith(QStringLiteral("Save the changes")))
        << driver.Boxes().back().text.toStdString();
    EXPECT_EQ(window.isVisible(), !c.closes);
    EXPECT_EQ(ReadAll(form) != empty, c.saved);
    // Puts the baseline back, so that no round depends on what an earlier one wrote.
    WriteAll(form, empty);
  }
}

TEST_F(DesignerTest, FileThatCannotBeReadOrWrittenIsReportedAndChangesNothing) {
  const QString form = Path("form.json");
  GuiDriver::Click(&window, "TGardix");
  ASSERT_TRUE(window.SaveForm(form));
  const QByteArray good = ReadAll(form);
  WriteAll(Path("broken.json"), "{ \"components\": [ {");
  WriteAll(Path("not-utf8.json"), "\xff\xfe\x00{");
  // A directory under a file's name can be opened neither for reading nor for writing, whatever
  // rights the tests run with, so it serves both kinds of failure.
  ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.json"));

  for (const char* name : {"broken.json", "not-utf8.json", "folder.json", "missing.json"}) {
    SCOPED_TRACE(name);
    driver.Answer(mrOk);
    EXPECT_FALSE(window.OpenForm(Path(name)));
    EXPECT_EQ(window.Form().FilePath(), form) << "the form being edited stays";
    EXPECT_EQ(window.Form().Components().size(), 1);
  }
  // A second component gives the form an unsaved change, which the failed save must leave marked
  // as unsaved.
  GuiDriver::Click(&window, "TGardix");
  driver.Answer(mrOk);
  EXPECT_FALSE(window.SaveForm(Path("folder.json")));
  EXPECT_TRUE(window.Form().Modified());
  EXPECT_EQ(ReadAll(form), good);
  ExpectNoDriverErrors();
  // Four failed opens and one failed save, with one box for each.
  ASSERT_EQ(driver.Boxes().size(), 5u);
  for (const auto& box : driver.Boxes()) EXPECT_EQ(box.type, mtError) << box.text.toStdString();
}

TEST_F(DesignerTest, RefusedValueOrNameIsReportedAndTheListShowsTheValueKept) {
  GuiDriver::Click(&window, "TGardix");
  struct Case {
    const char* property;
    QString typed;
    QString kept;
  };
  // The first value has spaces, the second lacks the file: prefix and the third starts with a
  // digit. The first two properties had no value before, so they fall back to empty, while Name
  // returns to Gardix1.
  for (const Case& c : {Case{"OnShowAcessLevels", QStringLiteral("not a name"), QString()},
                        Case{"TablePassword", QStringLiteral("hunter2"), QString()},
                        Case{"Name", QStringLiteral("1Users"), QStringLiteral("Gardix1")}}) {
    SCOPED_TRACE(c.property);
    driver.Answer(mrOk);
    TypeValue(c.property, c.typed);
    EXPECT_EQ(Shown(c.property), c.kept);
  }
  ExpectNoDriverErrors();
  EXPECT_EQ(driver.Boxes().size(), 3u);

  // The rename frees Gardix1, so the next component takes that name again. Its database name is
  // still dbUsers2, because dbUsers1 stays with the renamed component.
  TypeValue("Name", QStringLiteral("Users"));
  auto* view = qobject_cast<QListWidget*>(Control("FormView"));
  ASSERT_EQ(view->count(), 1);
  EXPECT_EQ(view->item(0)->text(), QStringLiteral("Users"));
  GuiDriver::Click(&window, "TGardix");
  EXPECT_EQ(window.Form().Components().value(1)->Name(), QStringLiteral("Gardix1"));
  EXPECT_EQ(qobject_cast<TGardix*>(window.Form().Components().value(1))->DatabaseName(), QStringLiteral("dbUsers2"));
  // Acts on the selected component, here the one just added, and the view has to lose its row
  // along with the form.
  window.Action("actDelete")->trigger();
  EXPECT_EQ(window.Form().Components().size(), 1);
  EXPECT_EQ(view->count(), 1);
}

// What the property list's live rows show, property by property (the previous
// rows' widgets, awaiting deletion, are not looked at).
QHash<QString, QString> ShownRows(QWidget* window) {
  auto* list = qobject_cast<QTableWidget*>(GuiDriver::Find(window, "PropertyList"));
  QHash<QString, QString> shown;
  for (int row = 0; row < list->rowCount(); ++row) {
    QWidget* cell = list->cellWidget(row, 1);
    auto* edit = qobject_cast<QLineEdit*>(cell);
    auto* combo = qobject_cast<QComboBox*>(cell);
    // Some cells hold a container instead of the editor itself, so the editor is then looked for
    // among its children.
    if (edit == nullptr && combo == nullptr && cell != nullptr) {
      edit = cell->findChild<QLineEdit*>();
      combo = cell->findChild<QComboBox*>();
    }
    // A row with neither kind of editor is kept with an empty text, so it still counts when whole
    // lists are compared.
    shown.insert(list->item(row, 0)->text(), edit ? edit->text() : combo ? combo->currentText() : QString());
  }
  return shown;
}

TEST_F(DesignerTest, SelectingAnotherComponentAndBackShowsTheComponentsValues) {
  GuiDriver::Click(&window, "TGardix");
  TypeValue("TableDir", tmp.path());
  // Typed by hand, a bare file name leaves TableDir as it was, without the slash that choosing in
  // the dialog adds.
  TypeValue("TableName", QStringLiteral("USERS.DB"));
  TypeValue("OnShowAcessLevels", QStringLiteral("ShowAccessLevels"));
  QTest::keyClick(Control("value_AutoLogin"), Qt::Key_Down);
  // The comparison covers the whole list, so a property row that is added or missing fails the
  // test as well as a wrong value.
  const QHash<QString, QString> expected = {
      {"Name", "Gardix1"},  {"UseAppDir", "False"}, {"AutoLogin", "True"},
      {"DatabaseName", "dbUsers1"}, {"TableDir", tmp.path()}, {"TablePassword", ""},
      {"TableName", "USERS.DB"}, {"OnShowAcessLevels", "ShowAccessLevels"}, {"IdleLockMinutes", "0"}};
  EXPECT_EQ(ShownRows(&window), expected);
  GuiDriver::Click(&window, "TGardix");  // Gardix2 is selected
  EXPECT_EQ(ShownRows(&window).value("Name"), "Gardix2");
  EXPECT_EQ(ShownRows(&window).value("DatabaseName"), "dbUsers2");
  auto* view = qobject_cast<QListWidget*>(Control("FormView"));
  // Going back through the view must rebuild the rows from the first component, with nothing left
  // over from Gardix2.
  view->setCurrentRow(0);
  EXPECT_EQ(ShownRows(&window), expected);
  ExpectNoDriverErrors();
}

}  // namespace
}  // namespace gardix::designer

#include "designer_test.moc"
