// The driver's promise that a test never hangs on a window nobody answers.
#include "testing/GuiDriver.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "support/QtPrinters.h"

namespace gardix::platform::ui {
namespace {

using test::GuiDriver;

TEST(GuiDriver, WindowsWithoutAFittingStepAreRecordedAndClosed) {
  struct Case {
    const char* what;
    std::function<void(GuiDriver&)> queue;
    bool showForm;  // else a Yes/No box
    const char* error;
    // An exact count, so a surplus report fails the case too: a step that meets the wrong kind of
    // window gives 2, the other cases 1.
    int errors;
  };
  const Case cases[] = {
      {"box without a step", [](GuiDriver&) {}, false, "unexpected window", 1},
      {"form without a step", [](GuiDriver&) {}, true, "unexpected window", 1},
      {"form where a box was due", [](GuiDriver& d) { d.Answer(mrOk); }, true, "where a message box was expected", 2},
      {"box where a form was due", [](GuiDriver& d) { d.OnDialog([](QWidget*) {}); }, false,
       "where a dialog was expected", 2},
      {"form left open by its step", [](GuiDriver& d) { d.OnDialog([](QWidget*) {}); }, true, "stayed open", 1},
      {"answer the box does not offer", [](GuiDriver& d) { d.Answer(mrOk); }, false, "has no button", 1},
      {"key that answers nothing", [](GuiDriver& d) { d.AnswerByKey(Qt::Key_X); }, false, "stayed open after key",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, since the checks below count all errors and boxes the driver
    // holds.
    GuiDriver driver;
    c.queue(driver);
    TForm form;
    const int result =
        c.showForm ? form.ShowModal() : MessageDlg(QStringLiteral("Go on?"), mtConfirmation, {mbYes, mbNo}, 0);
    // Even the Yes/No box, which offers no Cancel button, has to end as mrCancel when the driver
    // closes it.
    EXPECT_EQ(result, mrCancel);
    const QStringList errors = driver.Errors();
    EXPECT_EQ(errors.size(), c.errors) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.join('\n').contains(QLatin1String(c.error))) << errors.join('\n').toStdString();
    EXPECT_EQ(driver.Boxes().size(), c.showForm ? 0u : 1u) << "every box is recorded";
  }
}

// The three steps are queued up front and used in order as windows open: the outer form takes the
// first, the inner form the second, the box the third. The results then unwind the other way: mrOk
// from the box, mrYes from the inner form, mrOk from the outer.
TEST(GuiDriver, StepsRunInsideNestedModalLoops) {
  TForm outer;
  TForm inner;
  int innerResult = -1;
  int boxResult = -1;
  GuiDriver driver;
  driver
      .OnDialog([&](QWidget*) {
        innerResult = inner.ShowModal();  // opened from inside the outer step
        // Reached only once the inner form has closed, so the outer loop cannot end before the
        // inner one.
        outer.SetModalResult(mrOk);
      })
      .OnDialog([&](QWidget*) {
        boxResult = MessageDlg(QStringLiteral("From the inner form"), mtInformation, {mbOK}, 0);
        inner.SetModalResult(mrYes);
      })
      .Answer(mrOk);
  EXPECT_EQ(outer.ShowModal(), mrOk);
  EXPECT_EQ(innerResult, mrYes);
  EXPECT_EQ(boxResult, mrOk);
  EXPECT_EQ(driver.BoxTexts(), QStringList{"From the inner form"});
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

TEST(GuiDriver, AnAnswerLooksAtTheBoxFirstAndAMissingControlIsReported) {
  QStringList reported;
  // The report is static and shared by the whole program; the handler main() installs would turn
  // the missing button into a failure of this test. The previous one must be put back before
  // `reported`, captured by reference, goes out of scope.
  const GuiDriver::Report previous =
      GuiDriver::SetMissingControlReport([&](const QString& problem) { reported << problem; });
  QString seen;
  GuiDriver driver;
  driver.Answer(mrNo, [&](QWidget* box) {
    seen = box->windowTitle();
    // No such button exists; the click is reported and the step carries on, so the box is still
    // answered with No.
    GuiDriver::Click(box, "Maybe");
  });
  const int result = MessageDlg(QStringLiteral("Go on?"), mtConfirmation, {mbYes, mbNo}, 0);
  GuiDriver::SetMissingControlReport(previous);
  EXPECT_EQ(result, mrNo);
  EXPECT_EQ(seen, "Confirm");
  // ASSERT, because the next check indexes the first element.
  ASSERT_EQ(reported.size(), 1);
  EXPECT_TRUE(reported[0].contains(QLatin1String("Maybe"))) << reported[0].toStdString();
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

}  // namespace
}  // namespace gardix::platform::ui
