/*
 * Checks the file-open wrapper against real files and a real QFileDialog. The patterns cut from a
 * filter string go to QDir to see which files they match, and a whole Execute is driven by
 * scripted keys. The fixture's temporary directory serves both tests, once as the listing and once
 * as the start directory.
 */
#include "platform/ui/OpenDialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

namespace gardix::platform::ui {
namespace {

using test::GuiDriver;

class OpenDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // Three names differ only in the letter case of their extension and must match. "e.dbx" runs
    // on past it and "DB" has no dot, so a pattern that is too loose would pick them up.
    for (const char* name : {"A.DB", "b.db", "c.Db", "d.txt", "e.dbx", "DB"}) {
      QFile file(tmp.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  QTemporaryDir tmp;
};

TEST_F(OpenDialogTest, FilterMatchesItsExtensionInAnyLetterCase) {
  const QStringList matched =
      QDir(tmp.path()).entryList(FilterPatterns(QStringLiteral("Users tables (*.DB)|*.DB")), QDir::Files, QDir::Name);
  EXPECT_EQ(matched, (QStringList{"A.DB", "b.db", "c.Db"}));
  EXPECT_EQ(FilterPatterns(QStringLiteral("Two|*.a;*.b")).size(), 2);
  EXPECT_TRUE(FilterPatterns(QStringLiteral("No patterns")).isEmpty());
}

TEST_F(OpenDialogTest, ShowsItsSettingsReturnsThePickAndKeepsTheCurrentDirectory) {
  const QString cwd = QDir::currentPath();
  GuiDriver driver;
  QString shownDir;
  QString shownTitle;
  driver.OnDialog([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    ASSERT_NE(dialog, nullptr);
    shownDir = dialog->directory().absolutePath();
    shownTitle = dialog->windowTitle();
    GuiDriver::Retype(dialog, "fileNameEdit", QStringLiteral("b.db"));
    GuiDriver::Key(dialog, Qt::Key_Return);
  });
  // Answers the second Execute. Cancelling must return false and leave FileName at the earlier
  // pick, which is checked again below.
  driver.OnDialog([](QWidget* dialog) { GuiDriver::Key(dialog, Qt::Key_Escape); });

  TOpenDialog open;
  open.InitialDir = tmp.path();
  open.Title = QStringLiteral("Pick");
  open.Filter = QStringLiteral("Tables (*.DB)|*.DB");
  open.Options |= ofFileMustExist | ofPathMustExist | ofNoChangeDir;
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, tmp.filePath(QStringLiteral("b.db")));
  EXPECT_EQ(shownDir, QDir(tmp.path()).absolutePath());
  EXPECT_EQ(shownTitle, QStringLiteral("Pick"));

  EXPECT_FALSE(open.Execute()) << "cancelled";
  EXPECT_EQ(open.FileName, tmp.filePath(QStringLiteral("b.db")));
  EXPECT_EQ(QDir::currentPath(), cwd);
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join(u'\n').toStdString();
}

}  // namespace
}  // namespace gardix::platform::ui
