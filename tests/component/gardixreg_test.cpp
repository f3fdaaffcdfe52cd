// The package's registration and its two browse editors, with answered dialogs.
#include "component/gardixreg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <optional>

#include "gardix/gardix.h"
#include "platform/ui/ModalResult.h"
#include "testing/GuiDriver.h"
#include "platform/core/Application.h"
#include "platform/design/Registry.h"

namespace gardix {
namespace {

using gardix::TComponent;
using platform::design::paDialog;
using platform::design::TPropertyAttributes;

// Finds inherited properties too. An unknown name gives index -1 and with it an invalid
// QMetaProperty, so the name must match the declaration exactly.
QMetaProperty PropertyOf(const QObject& object, const char* name) {
  return object.metaObject()->property(object.metaObject()->indexOfProperty(name));
}

QString ProgramDir() { return platform::core::ExtractFilePath(platform::core::Application().ExeName()); }

// Components on a form being designed.
class DesignTime : public ::testing::Test {
 protected:
  // Clears the last table directory because the tests compare it, and a value left by another test
  // would also reach new components.
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    form.SetDesigning(true);
    SetLastTableDir(QString());
  }
  // The form owns the component and deletes it, so the tests never do.
  TGardix* NewGardix() { return new TGardix(&form); }

  QTemporaryDir tmp;
  // Declared after the directory and so destroyed first: the components are gone before their
  // files are removed.
  TComponent form;
};

TEST_F(DesignTime, RegisterPutsTGardixOnStellworkAndBothEditorsOnTheirProperties) {
  Register();
  Register();  // a second load of the package adds nothing
  const auto classes = platform::design::PaletteClasses(QStringLiteral("Stellwork"));
  ASSERT_EQ(classes.size(), 1);
  EXPECT_EQ(classes[0].ClassName(), QStringLiteral("TGardix"));

  TGardix* gardix = NewGardix();
  // Asks the registry as a designer would, so the casts below prove which editor was registered
  // and not merely that the class exists.
  const auto editorOf = [gardix](const char* property) {
    return platform::design::GetPropertyEditor(gardix, PropertyOf(*gardix, property));
  };
  const auto dirEditor = editorOf("TableDir");
  const auto fileEditor = editorOf("TableName");
  ASSERT_NE(dynamic_cast<TDirProperty*>(dirEditor.get()), nullptr);
  ASSERT_NE(dynamic_cast<TFileProperty*>(fileEditor.get()), nullptr);
  EXPECT_EQ(dirEditor->GetAttributes(), TPropertyAttributes(paDialog));
  EXPECT_EQ(fileEditor->GetAttributes(), TPropertyAttributes(paDialog));
  // A property without a browse editor gets one with no attributes, which shows that the
  // registration covers no more than it should.
  EXPECT_EQ(editorOf("DatabaseName")->GetAttributes(), TPropertyAttributes());
  EXPECT_EQ(dynamic_cast<TDirProperty*>(editorOf("DatabaseName").get()), nullptr);
}

// Starts with values no test expects, so a dialog that was never shown cannot pass for one shown
// with 0.
struct DirCall {
  QString start;
  unsigned options = ~0u;
  int helpContext = -1;
};

// Replaces only the directory dialog. No answer means the user cancelled; the record is held by
// reference and must outlive the editor.
TBrowseDialogs AnswerDirectory(std::optional<QString> answer, DirCall& call) {
  TBrowseDialogs dialogs = TBrowseDialogs::Standard();
  dialogs.selectDirectory = [answer, &call](QString& directory, unsigned options, int helpContext) {
    // The argument carries the start directory in and the choice out, so it is noted before the
    // answer overwrites it.
    call = {directory, options, helpContext};
    if (answer) directory = *answer;
    return answer.has_value();
  };
  return dialogs;
}

TEST_F(DesignTime, DirectoryDialogStartsOnAnExistingTableDirElseInTheProgramsDirectory) {
  const QString existing = tmp.path();
  const QString picked = tmp.filePath(QStringLiteral("picked"));
  struct Case {
    QString tableDir;
    QString start;
  };
  // An existing directory is used as the start; an empty one and one that does not exist both fall
  // back to the program's directory.
  for (const Case& c : {Case{existing, existing}, Case{QString(), ProgramDir()},
                        Case{tmp.filePath(QStringLiteral("missing")), ProgramDir()}}) {
    SCOPED_TRACE(c.tableDir.toStdString());
    TGardix* gardix = NewGardix();
    gardix->SetTableDir(c.tableDir);
    DirCall call;
    TDirProperty(gardix, PropertyOf(*gardix, "TableDir"), AnswerDirectory(picked, call)).Edit();
    EXPECT_EQ(call.start, c.start);
    EXPECT_EQ(call.options, 0u) << "no create option";
    EXPECT_EQ(call.helpContext, 0);
    EXPECT_EQ(gardix->TableDir(), picked);
  }
}

TEST_F(DesignTime, CancelledDirectoryDialogChangesNothing) {
  TGardix* gardix = NewGardix();
  gardix->SetTableDir(tmp.path());
  DirCall call;
  TDirProperty(gardix, PropertyOf(*gardix, "TableDir"), AnswerDirectory(std::nullopt, call)).Edit();
  EXPECT_EQ(gardix->TableDir(), tmp.path());
  // SetTableDir above had already made this the last table directory; cancelling must leave that
  // alone too.
  EXPECT_EQ(LastTableDir(), tmp.path());
}

// The editor refuses a password in the user part as well as in a query parameter, warns about weak
// protection to another machine, and masks a password that is already there.
TEST_F(DesignTime, TableDirShowsAUrisPasswordsMaskedAndRefusesNewOnes) {
  TGardix* gardix = NewGardix();
  DirCall call;
  TDirProperty editor(gardix, PropertyOf(*gardix, "TableDir"), AnswerDirectory(std::nullopt, call));
  for (const char* uri : {"postgresql://ana:hunter2@db/x", "postgresql://db/x?sslpassword=hunter2"}) {
    EXPECT_THROW(editor.SetValue(QString::fromUtf8(uri)), platform::design::EPropertyError) << uri;
  }
  EXPECT_EQ(gardix->TableDir(), QString());
  {  // another machine, below verify-full: taken, with a warning
    test::GuiDriver driver;
    driver.Answer(platform::ui::mrOk);
    editor.SetValue(QStringLiteral("postgresql://ana@db/x?sslmode=require"));
    // The first 70 characters are enough to know the box. If none came, value(0) gives an empty
    // text and the check fails without a crash.
    EXPECT_EQ(driver.BoxTexts().value(0).left(70),
              QStringLiteral("The connection to the server is not protected against tampering: add s"));
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
  }
  EXPECT_EQ(gardix->TableDir(), QStringLiteral("postgresql://ana@db/x?sslmode=require"));
  // No box is due for a fully verified server or for this machine itself, even without an sslmode.
  for (const char* quiet : {"postgresql://ana@db/x?sslmode=verify-full", "postgresql://ana@localhost/x"}) {
    test::GuiDriver driver;  // a box here would be unexpected
    editor.SetValue(QString::fromUtf8(quiet));
    EXPECT_TRUE(driver.BoxTexts().isEmpty()) << quiet;
    EXPECT_TRUE(driver.Errors().isEmpty()) << quiet << driver.Errors().join(u'\n').toStdString();
  }
  // As a form read by the designer may hold one.
  gardix->SetTableDir(QStringLiteral("postgresql://db/x?sslpassword=hunter2"));
  // The component's own setter took the password that the editor refuses, so masking has to happen
  // when the value is shown.
  EXPECT_EQ(editor.GetValue(), QStringLiteral("postgresql://db/x?sslpassword=***"));
}

// Answers the open-file dialog and notes what it was shown with and that it was freed.
struct OpenCall {
  QString initialDir, fileName, title, filter;
  unsigned options = 0;
  bool executed = false;
  bool freed = false;
};

class AnsweredOpenDialog : public platform::ui::TOpenDialog {
 public:
  AnsweredOpenDialog(std::optional<QString> answer, OpenCall& call) : answer_(std::move(answer)), call_(call) {}
  // The record outlives the dialog, so a test can still see here that the dialog was destroyed.
  ~AnsweredOpenDialog() override { call_.freed = true; }
  bool Execute() override {
    // Noted before the answer replaces FileName, so the record holds what the user was shown.
    call_ = {InitialDir, FileName, Title, Filter, Options, true, false};
    if (answer_) FileName = *answer_;
    return answer_.has_value();
  }
 private:
  std::optional<QString> answer_;
  OpenCall& call_;
};

TBrowseDialogs AnswerOpen(std::optional<QString> answer, OpenCall& call) {
  TBrowseDialogs dialogs = TBrowseDialogs::Standard();
  // Makes a new dialog for each call and hands over its ownership; the editor has to free it.
  dialogs.createOpenDialog = [answer, &call] { return std::make_unique<AnsweredOpenDialog>(answer, call); };
  return dialogs;
}

TEST_F(DesignTime, PickedTableFileGivesTableNameAndItsDirectoryBecomesTheLastTableDir) {
  const QString data = tmp.filePath(QStringLiteral("DATA"));
  // Ends in a slash because the directory of a picked file is stored that way.
  const QString dataDir = data + u'/';
  struct Case {
    const char* what;
    QString lastBefore;
    QString picked;
  };
  // The second case picks from the directory that is already the last one, with a lower-case name
  // that must be kept as picked.
  for (const Case& c : {Case{"another directory", tmp.filePath(QStringLiteral("elsewhere/")), data + "/USERS.DB"},
                        Case{"the last table directory", dataDir, data + "/users.db"}}) {
    SCOPED_TRACE(c.what);
    TGardix* gardix = NewGardix();
    gardix->SetTableDir(tmp.filePath(QStringLiteral("old")));
    gardix->SetTableName(QStringLiteral("OLD.DB"));
    // Has to follow SetTableDir, which sets the last table directory itself and would overwrite
    // this value.
    SetLastTableDir(c.lastBefore);
    OpenCall call;
    TFileProperty(gardix, PropertyOf(*gardix, "TableName"), AnswerOpen(c.picked, call)).Edit();

    EXPECT_EQ(call.initialDir, c.lastBefore);
    EXPECT_EQ(call.fileName, QStringLiteral("OLD.DB"));
    EXPECT_EQ(call.title, QStringLiteral("Select Users Table"));
    EXPECT_EQ(call.filter, QStringLiteral("Users tables (*.DB)|*.DB"));
    EXPECT_EQ(call.options, platform::ui::kOpenDialogDefaultOptions | 0x308u);
    EXPECT_EQ(gardix->TableName(), QFileInfo(c.picked).fileName());
    EXPECT_EQ(LastTableDir(), dataDir);
    EXPECT_EQ(gardix->TableDir(), dataDir) << "follows through SetTableName";
    EXPECT_TRUE(call.freed);
  }
}

TEST_F(DesignTime, CancelledFileDialogChangesNothing) {
  TGardix* gardix = NewGardix();
  gardix->SetTableDir(tmp.path());
  gardix->SetTableName(QStringLiteral("USERS.DB"));
  // Differs from TableDir on purpose: if the cancelled dialog set either one from the other, a
  // check below would fail.
  SetLastTableDir(tmp.filePath(QStringLiteral("other/")));
  OpenCall call;
  TFileProperty(gardix, PropertyOf(*gardix, "TableName"), AnswerOpen(std::nullopt, call)).Edit();
  EXPECT_TRUE(call.executed);
  EXPECT_TRUE(call.freed);
  EXPECT_EQ(gardix->TableName(), QStringLiteral("USERS.DB"));
  EXPECT_EQ(gardix->TableDir(), tmp.path());
  EXPECT_EQ(LastTableDir(), tmp.filePath(QStringLiteral("other/")));
}

// A type of its own, so the test cannot mistake an error from the editor for the setter's.
struct Refused {};

// Any component with a TableName whose setter raises.
class TRefusingTable : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
 public:
  using TComponent::TComponent;
  QString TableName() const { return {}; }
  void SetTableName(const QString&) { throw Refused{}; }
};

// The setter raises after the dialog was answered, so the dialog must be freed while the error
// passes through Edit.
TEST_F(DesignTime, FileDialogIsFreedWhenTheSetterRaises) {
  TRefusingTable component;
  OpenCall call;
  TFileProperty editor(&component, PropertyOf(component, "TableName"), AnswerOpen(tmp.filePath("T.DB"), call));
  EXPECT_THROW(editor.Edit(), Refused);
  EXPECT_TRUE(call.freed);
}

}  // namespace
}  // namespace gardix

#include "gardixreg_test.moc"
