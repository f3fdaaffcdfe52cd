/*
 * Drives the message boxes and the directory chooser as a user would and compares what was shown
 * and what was returned. The calls under test come back only when their dialog is answered, so
 * each test first tells a GuiDriver what to press or type and then makes the call. The driver
 * records each message box, its type, title, icon, button texts and text, which the tests read
 * afterwards. They also expect its error list to be empty, since a script step that went wrong is
 * reported there.
 */
#include "platform/ui/Dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <optional>

#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

namespace gardix::platform::ui {
namespace {

using test::GuiDriver;

// The type decides title and icon, and mtCustom takes the application's name with no icon. The
// buttons are a set: {mbNo, mbYes} is still shown as Yes, then No. Closing the window returns
// mrCancel even for a box that has no Cancel button.
TEST(MessageDlg, ShowsTheTypesTitleIconAndButtonsAndReturnsTheAnswer) {
  // Set to a known value because the mtCustom row expects it as the title.
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Host App"));
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int answer;  // 0: the window's close button
    const char* title;
    QMessageBox::Icon icon;
    QStringList texts;
    int result;
  };
  const Case cases[] = {
      {mtWarning, {mbOK}, mrOk, "Warning", QMessageBox::Warning, {"OK"}, mrOk},
      {mtError, {mbOK}, mrOk, "Error", QMessageBox::Critical, {"OK"}, mrOk},
      {mtInformation, {mbOK}, mrOk, "Information", QMessageBox::Information, {"OK"}, mrOk},
      {mtConfirmation, {mbYes, mbNo}, mrYes, "Confirm", QMessageBox::Question, {"&Yes", "&No"}, mrYes},
      {mtConfirmation, {mbNo, mbYes}, mrNo, "Confirm", QMessageBox::Question, {"&Yes", "&No"}, mrNo},
      {mtConfirmation, {mbYes, mbNo}, 0, "Confirm", QMessageBox::Question, {"&Yes", "&No"}, mrCancel},
      {mtWarning, {mbOK, mbCancel}, mrCancel, "Warning", QMessageBox::Warning, {"OK", "Cancel"}, mrCancel},
      {mtCustom, {mbOK}, mrOk, "Host App", QMessageBox::NoIcon, {"OK"}, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + std::string(" answer ") + std::to_string(c.answer));
    GuiDriver driver;
    // Has to come before MessageDlg, which does not return until the box is answered.
    driver.Answer(c.answer);
    EXPECT_EQ(MessageDlg(QStringLiteral("50% <b>done</b>"), c.type, c.buttons, 0), c.result);
    // Fatal, because front() on an empty list would be undefined.
    ASSERT_EQ(driver.Boxes().size(), 1u);
    const auto& box = driver.Boxes().front();
    EXPECT_EQ(box.type, c.type);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.icon, c.icon);
    EXPECT_EQ(box.buttons, c.texts);
    // The percent sign and the tags come back as given: the text is neither used as a format nor
    // stripped of its markup.
    EXPECT_EQ(box.text, "50% <b>done</b>");
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
}

// Enter presses the focused button, which is the default one: a question whose Yes
// destroys something names No, so that Enter keeps what Yes would destroy.
TEST(MessageDlg, EnterPressesTheDefaultButtonANamedOneWhereTheBoxHasIt) {
  struct Case {
    const char* what;
    TMsgDlgButtons buttons;
    // Empty means that no default is named and the call leaves the argument out; a button the box
    // does not have falls back to the box's own default.
    std::optional<TMsgDlgBtn> defaultButton;
    int key;
    int result;
  };
  const Case cases[] = {
      {"yes/no, none named: Yes", {mbYes, mbNo}, std::nullopt, Qt::Key_Return, mrYes},
      {"yes/no, No named", {mbYes, mbNo}, mbNo, Qt::Key_Return, mrNo},
      {"yes/no, No named, keypad Enter", {mbYes, mbNo}, mbNo, Qt::Key_Enter, mrNo},
      {"yes/no/cancel, Cancel named", {mbYes, mbNo, mbCancel}, mbCancel, Qt::Key_Return, mrCancel},
      {"ok/cancel, none named: OK", {mbOK, mbCancel}, std::nullopt, Qt::Key_Return, mrOk},
      {"a button the box lacks named: OK", {mbOK, mbCancel}, mbNo, Qt::Key_Return, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GuiDriver driver;
    driver.AnswerByKey(c.key);
    const QString text = QStringLiteral("Go on?");
    // Two calls rather than one with a made-up value, so that the function's own choice of default
    // is tested as well.
    const int result = c.defaultButton ? MessageDlg(text, mtConfirmation, c.buttons, 0, *c.defaultButton)
                                       : MessageDlg(text, mtConfirmation, c.buttons, 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(driver.Boxes().size(), 1u);
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
}

TEST(MessageDlg, ShowMessageIsAnOkBoxTitledWithTheApplication) {
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Host App"));
  GuiDriver driver;
  driver.Answer(mrOk);
  ShowMessage(QStringLiteral("Table created."));
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].title, "Host App");
  EXPECT_EQ(driver.Boxes()[0].text, "Table created.");
  EXPECT_EQ(driver.Boxes()[0].buttons, QStringList{"OK"});
  EXPECT_EQ(driver.Boxes()[0].icon, QMessageBox::NoIcon);
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

// The field is retyped before Cancel is pressed, so an unchanged directory shows that the typed
// text was thrown away, not just that nothing was entered.
TEST(SelectDirectory, CancelLeavesTheDirectoryAsItWas) {
  QString directory = QStringLiteral("/kept/as/is");
  GuiDriver driver;
  driver.OnDialog([](QWidget* dialog) {
    GuiDriver::Retype(dialog, "DirEdit", QDir::tempPath());
    GuiDriver::Click(dialog, "CancelBtn");
  });
  EXPECT_FALSE(SelectDirectory(directory, sdAllowCreate | sdPerformCreate | sdPrompt, 0));
  EXPECT_EQ(directory, "/kept/as/is");
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

// sdAllowCreate accepts a name that does not exist, sdPerformCreate also makes the directory, and
// sdPrompt asks before that. With sdAllowCreate alone the call succeeds and nothing appears on
// disk; with no option an error box comes up and the name is refused.
TEST(SelectDirectory, MissingDirectoryIsCreatedOnlyAsItsOptionsAllow) {
  struct Case {
    const char* name;
    unsigned options;
    int answer;  // to the box that appears; -1: no box
    int boxType;
    bool accepted;
    bool created;
  };
  const Case cases[] = {
      {"prompt, yes", sdAllowCreate | sdPerformCreate | sdPrompt, mrYes, mtConfirmation, true, true},
      {"prompt, no", sdAllowCreate | sdPerformCreate | sdPrompt, mrNo, mtConfirmation, false, false},
      {"no prompt", sdAllowCreate | sdPerformCreate, -1, -1, true, true},
      {"allowed, not created", sdAllowCreate, -1, -1, true, false},
      {"not allowed", 0, mrOk, mtError, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Neither "two" nor "levels" exists yet, so creating the directory has to make its parent too.
    const QString wanted = root.filePath(QStringLiteral("two/levels"));
    QString directory;
    GuiDriver driver;
    driver.OnDialog([&](QWidget* dialog) {
      GuiDriver::Retype(dialog, "DirEdit", wanted);
      GuiDriver::Click(dialog, "OKBtn");
      // After a refusal the chooser stays open for another try. Cancel ends it; otherwise
      // SelectDirectory would not return and the test would hang.
      if (dialog->isVisible()) GuiDriver::Click(dialog, "CancelBtn");
    });
    // No answer is queued for the rows that expect no box.
    if (c.answer >= 0) driver.Answer(c.answer);

    EXPECT_EQ(SelectDirectory(directory, c.options, 0), c.accepted);
    EXPECT_EQ(QFileInfo(wanted).isDir(), c.created);
    // A refused choice leaves the caller's string as it was, here empty.
    EXPECT_EQ(directory, c.accepted ? wanted : QString());
    // Fatal, since the checks below index the first box.
    ASSERT_EQ(driver.Boxes().size(), c.answer >= 0 ? 1u : 0u);
    if (c.answer >= 0) {
      EXPECT_EQ(driver.Boxes()[0].type, c.boxType);
      EXPECT_TRUE(driver.Boxes()[0].text.contains(wanted));
    }
    if (c.boxType == mtConfirmation) {
      EXPECT_TRUE(driver.Boxes()[0].text.endsWith("does not exist. Create it?"));
    }
    EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
  }
}

// The chooser starts from the directory passed in, so OK alone accepts it, and even with every
// option set no box appears.
TEST(SelectDirectory, ExistingDirectoryIsAcceptedWithoutQuestion) {
  QTemporaryDir root;
  QString directory = root.path();
  GuiDriver driver;
  driver.OnDialog([](QWidget* dialog) { GuiDriver::Click(dialog, "OKBtn"); });
  EXPECT_TRUE(SelectDirectory(directory, sdAllowCreate | sdPerformCreate | sdPrompt, 0));
  EXPECT_EQ(directory, root.path());
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

}  // namespace
}  // namespace gardix::platform::ui
