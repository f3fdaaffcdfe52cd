/*
 * Checks that termination reaches the main loop, that file paths are cut after the last separator,
 * and that the busy cursor nests with cursors set elsewhere. The termination scenarios run in
 * child processes, since a loop that failed to end would otherwise hang the whole test program.
 * Each scenario object ties a name to a function, and the test passes that same name to RunChild,
 * so the two spellings must agree. The other two tests run in the test process itself.
 */
#include "platform/core/Application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QTimer>

#include "support/ChildProcess.h"

namespace gardix::platform::core {
namespace {

using test::ChildScenario;
using test::RunChild;

// Each scenario ends with the main loop; it returns 0 only when exec() came back
// with the application terminated. A loop that never ends is killed by RunChild.
int RunMainLoop() { return QApplication::exec() == 0 && Application().Terminated() ? 0 : 1; }

// A modal loop that ends by itself, standing for a dialog the host shows.
void RunModalLoopFor(int ms) {
  QDialog dialog;
  // The timer is armed before exec() blocks and fires inside the dialog's own event loop.
  QTimer::singleShot(ms, &dialog, &QDialog::accept);
  dialog.exec();
}

// Qt ignores a quit request made before exec() starts, so the termination must be remembered until
// the main loop runs.
const ChildScenario kBeforeLoop{"terminate-before-loop", [] {
                                  Application().Terminate();
                                  return RunMainLoop();
                                }};

// Here a modal loop starts and ends between the request and the main loop. A request spent on
// ending the dialog would leave the main loop running forever.
const ChildScenario kBeforeLoopThenModal{"terminate-then-modal-loop-before-main-loop", [] {
                                           Application().Terminate();
                                           RunModalLoopFor(50);
                                           return RunMainLoop();
                                         }};

const ChildScenario kInsideModal{"terminate-inside-modal-loop", [] {
                                   // A zero timer fires only once the main loop runs, so the
                                   // dialog's loop is nested inside it. Nothing accepts this
                                   // dialog: Terminate() alone has to end both loops.
                                   QTimer::singleShot(0, [] {
                                     QDialog dialog;
                                     QTimer::singleShot(0, [] { Application().Terminate(); });
                                     dialog.exec();
                                   });
                                   return RunMainLoop();
                                 }};

TEST(Application, TerminateEndsTheMainLoopAsSoonAsItRuns) {
  for (const char* scenario : {"terminate-before-loop", "terminate-then-modal-loop-before-main-loop",
                               "terminate-inside-modal-loop"}) {
    const auto result = RunChild(scenario);
    EXPECT_TRUE(result.finished) << scenario << " did not end:\n" << result.output.toStdString();
    EXPECT_EQ(result.exitCode, 0) << scenario << "\n" << result.output.toStdString();
  }
}

TEST(Application, ExtractFilePathKeepsTheTrailingSeparator) {
  struct Case {
    const char* path;
    const char* directory;
  };
  // Everything up to and including the last slash is kept, so "/host" gives "/" and "data/" comes
  // back whole. Without a slash the result is empty, not ".".
  for (const Case& c : {Case{"/opt/app/bin/host", "/opt/app/bin/"}, Case{"host", ""}, Case{"/host", "/"},
                        Case{"data/", "data/"}, Case{"", ""}}) {
    EXPECT_EQ(ExtractFilePath(QString::fromLatin1(c.path)), QString::fromLatin1(c.directory)) << c.path;
  }
}

TEST(Application, BusyCursorIsAnOverrideThatTheDefaultCursorRemovesAgain) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));  // someone else's

  Screen().SetCursor(crHourGlass);
  // The repeated call must not push a second override: the single crDefault below would then
  // uncover another wait cursor instead of the cross.
  Screen().SetCursor(crHourGlass);
  EXPECT_EQ(Screen().Cursor(), crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

  Screen().SetCursor(crDefault);
  EXPECT_EQ(Screen().Cursor(), crDefault);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor) << "only its own override is removed";
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace gardix::platform::core
