/*
 * Tests the form base class while forms are really shown: modal results, activation, keyboard
 * movement, focus events, labels and password edits. A small form with two edits, three buttons
 * and a label serves most tests. ShowModal blocks, so the steps are queued on a GuiDriver and run
 * from inside it; they note what they see in locals, and the checks follow once the form has
 * closed. A step that failed to close the form would leave it waiting, so the dialog callbacks end
 * by closing it or rely on an activation to do so.
 */
#include "platform/ui/Form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QKeySequence>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <functional>

#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"
#include "testing/GuiDriver.h"

namespace gardix::platform::ui {
namespace {

using test::GuiDriver;

QString NameOf(const QWidget* w) { return w == nullptr ? QStringLiteral("none") : w->objectName(); }

// Puts together the controls the tests use and counts or logs what happens to them. The controls
// are children of the form, which deletes them.
class ProbeForm : public TForm {
 public:
  ProbeForm() {
    setObjectName(QStringLiteral("ProbeForm"));
    SetClientSize(240, 140);
    // Edit1 takes at most 10 characters, and Edit2 is a password edit; the label test depends on
    // both.
    edit1 = MakeEdit(this, "Edit1", 8, 24, 100, 21, 10);
    edit2 = MakeEdit(this, "Edit2", 8, 70, 100, 21, 0, true);
    other = MakeButton(this, "OtherBtn", 130, 24, 75, 25, QStringLiteral("Other"));
    ok = MakeButton(this, "OKBtn", 70, 105, 75, 25, QStringLiteral("OK"));
    cancel = MakeButton(this, "CancelBtn", 150, 105, 75, 25, QStringLiteral("Cancel"));
    label = MakeLabel(this, "lblName", 8, 8, QStringLiteral("&Name"), edit1);
    // The keyboard tests expect exactly this circle: Edit1, Edit2, OtherBtn, OKBtn, CancelBtn and
    // back to Edit1.
    SetTabOrder({edit1, edit2, other, ok, cancel});
    SetButtonModalResult(ok, mrOk);
    SetButtonModalResult(cancel, mrCancel);
    // Makes Esc act as this button, even while an edit has the focus.
    SetCancelButton(cancel);
    // Counts Enter keys that get through to the edit. The form is meant to take them first, so the
    // count must stay at 0.
    connect(edit1, &QLineEdit::returnPressed, this, [this] { ++returnPressed; });
  }

  // Records enter and exit of the controls, with the control that holds the focus at that moment.
  void JournalFocus() {
    // OKBtn and CancelBtn get no handlers, so moving to them logs an exit from the control left
    // behind but no enter.
    for (QWidget* control : {static_cast<QWidget*>(edit1), static_cast<QWidget*>(edit2), static_cast<QWidget*>(other)}) {
      OnEnter(control, [this, control] { journal.append("enter " + control->objectName()); });
      OnExit(control, [this, control] {
        journal.append("exit " + control->objectName() + " -> " + NameOf(GuiDriver::Focused()));
      });
    }
  }

  QLineEdit* edit1;
  QLineEdit* edit2;
  QPushButton* other;
  QPushButton* ok;
  QPushButton* cancel;
  QLabel* label;
  int activations = 0;
  int returnPressed = 0;
  QStringList journal;
  QStringList previewed;
  std::function<void()> onActivate;

 protected:
  void FormActivate() override {
    // Counted before the hook runs, so a hook sees 1 during the first activation.
    ++activations;
    if (onActivate) onActivate();
  }
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override {
    // Noted before the base class handles the key, since it gets the key by reference and may
    // change it.
    previewed.append(QKeySequence(key).toString());
    TForm::FormKeyDown(key, shift);
  }
};

void ExpectNoDriverErrors(const GuiDriver& driver) {
  EXPECT_TRUE(driver.Errors().isEmpty()) << driver.Errors().join('\n').toStdString();
}

TEST(Form, ModalResultClosesTheFormAndIsResetWhenShownAgain) {
  struct Case {
    const char* how;
    std::function<void(ProbeForm&)> close;
    int result;
  };
  const Case cases[] = {
      {"OK button", [](ProbeForm& f) { GuiDriver::Click(&f, "OKBtn"); }, mrOk},
      {"cancel button", [](ProbeForm& f) { GuiDriver::Click(&f, "CancelBtn"); }, mrCancel},
      {"Esc in an edit", [](ProbeForm& f) { GuiDriver::Key(&f, Qt::Key_Escape); }, mrCancel},
      {"window close button", [](ProbeForm& f) { f.close(); }, mrCancel},
      {"result set in code", [](ProbeForm& f) { f.SetModalResult(mrYes); }, mrYes},
  };
  // Reusing one form is the point: a result left over from the previous case would show up as
  // resultWhileShown or close the form at once.
  ProbeForm form;  // one object shown again and again
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    GuiDriver driver;
    // Starts at a value that is not mrNone, so a callback that never ran is noticed.
    int resultWhileShown = -1;
    driver.OnDialog([&](QWidget*) {
      resultWhileShown = form.ModalResult();
      c.close(form);
    });
    EXPECT_EQ(form.ShowModal(), c.result);
    // The result stays readable after closing and is cleared at the next showing, not before.
    EXPECT_EQ(form.ModalResult(), c.result);
    EXPECT_EQ(resultWhileShown, mrNone);
    ExpectNoDriverErrors(driver);
  }
}

TEST(Form, ActivatesAgainWhenABoxOrANestedFormCloses) {
  struct Case {
    const char* what;
    bool nestedForm;
  };
  for (const Case& c : {Case{"message box", false}, Case{"nested form", true}}) {
    SCOPED_TRACE(c.what);
    ProbeForm form;
    ProbeForm nested;
    // Only a second activation closes the form; without it the driver finds it stuck.
    form.onActivate = [&form] {
      // The first activation comes with showing the form, the second when the box or nested form
      // has closed and the form is active again.
      if (form.activations == 2) form.SetModalResult(mrOk);
    };
    GuiDriver driver;
    driver.OnDialog([&](QWidget*) {
      if (c.nestedForm) {
        nested.ShowModal();
      } else {
        MessageDlg(QStringLiteral("in between"), mtInformation, {mbOK}, 0);
      }
    });
    if (c.nestedForm) {
      // The nested form is the second dialog to appear, so it takes the second queued callback;
      // the message box takes a plain answer instead.
      driver.OnDialog([](QWidget* dialog) { GuiDriver::Click(dialog, "OKBtn"); });
    } else {
      driver.Answer(mrOk);
    }
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(form.activations, 2);
    ExpectNoDriverErrors(driver);
  }
}

TEST(Form, EnterWithAnyModifierMovesToTheNextControlAndIsNeverDelivered) {
  ProbeForm form;
  QStringList focusAfter;
  int resultAfterKeys = -1;
  GuiDriver driver;
  driver.OnDialog([&](QWidget* dialog) {
    // Gives Edit1 some text, so a key that was delivered to it after all could be noticed
    // afterwards.
    GuiDriver::Type(dialog, "Edit1", QStringLiteral("abc"));
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier},       {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Return, Qt::ShiftModifier},    {Qt::Key_Return, Qt::ControlModifier},  // on OKBtn: not clicked
        {Qt::Key_Return, Qt::AltModifier},
    };
    for (const auto& [key, mods] : keys) {
      GuiDriver::Key(dialog, key, mods);
      focusAfter.append(NameOf(GuiDriver::Focused()));
    }
    GuiDriver::Key(dialog, Qt::Key_F5);  // ignored by the edit, travels to the form
    // Read before Esc closes the form: neither Enter on OKBtn nor the one on CancelBtn may have
    // set a result.
    resultAfterKeys = form.ModalResult();
    GuiDriver::Key(dialog, Qt::Key_Escape);
  });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(focusAfter, QStringList({"Edit2", "OtherBtn", "OKBtn", "CancelBtn", "Edit1"}));
  EXPECT_EQ(resultAfterKeys, mrNone);
  EXPECT_EQ(form.returnPressed, 0);
  EXPECT_EQ(form.edit1->text(), "abc");
  // Qt names the main key "Return" and the keypad one "Enter", so both are counted. Five presses
  // must give five entries, whatever the modifiers.
  EXPECT_EQ(form.previewed.filter("Return").size() + form.previewed.filter("Enter").size(), 5);
  EXPECT_EQ(form.previewed.filter("F5").size(), 1) << "previewed once, not again on its way to the parents";
  ExpectNoDriverErrors(driver);
}

TEST(Form, AButtonReachedFromTheKeyboardShowsItsFocusMark) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    ProbeForm form;
    QImage unfocused, reached;
    QString focused;
    GuiDriver driver;
    driver.OnDialog([&](QWidget* dialog) {
      // Taken while Edit1 has the focus. The later picture is of the same button in the same form,
      // so the focus is what should make them differ.
      unfocused = form.ok->grab().toImage();
      // Three moves lead from Edit1 to OKBtn, whether by Return or by Tab.
      for (int i = 0; i < 3; ++i) GuiDriver::Key(dialog, key);  // Edit1, Edit2, OtherBtn, OKBtn
      focused = NameOf(GuiDriver::Focused());
      reached = form.ok->grab().toImage();
      GuiDriver::Key(dialog, Qt::Key_Escape);
    });
    form.ShowModal();
    EXPECT_EQ(focused, "OKBtn");
    EXPECT_NE(reached, unfocused) << "the focused button looks like one without the focus";
    ExpectNoDriverErrors(driver);
  }
}

TEST(Form, ExitRunsWithTheNewControlFocusedAndNotForAnotherWindow) {
  ProbeForm form;
  form.JournalFocus();
  // Leaving Edit2 with "bad" in it complains and takes the focus back, from inside the exit.
  form.OnExit(form.edit2, [&form] {
    form.journal.append("exit Edit2 -> " + NameOf(GuiDriver::Focused()));
    // Any other text lets the focus go; with "bad" in it the exit opens a box and pulls the focus
    // back before returning.
    if (form.edit2->text() != "bad") return;
    MessageDlg(QStringLiteral("bad value"), mtWarning, {mbOK}, 0);
    form.edit2->setFocus();
  });
  QWidget* activeAfterComplaint = nullptr;
  GuiDriver driver;
  driver
      .OnDialog([&](QWidget* dialog) {
        // A box over the form takes the focus for a while, but no exit or enter of Edit1 may be
        // logged for it.
        MessageDlg(QStringLiteral("box"), mtInformation, {mbOK}, 0);
        form.journal.append("after box: " + NameOf(GuiDriver::Focused()));
        GuiDriver::Type(dialog, "Edit2", QStringLiteral("bad"));
        GuiDriver::Click(dialog, "OtherBtn");
        // Read right after the click on OtherBtn, to show that the control which complained is the
        // active one again.
        activeAfterComplaint = form.ActiveControl();
        GuiDriver::Retype(dialog, "Edit2", QStringLiteral("good"));
        GuiDriver::Key(dialog, Qt::Key_Tab);
        GuiDriver::Click(dialog, "CancelBtn");
      })
      .Answer(mrOk)
      .Answer(mrOk);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  // OtherBtn logs an exit without an enter the first time: the focus was taken back inside Edit2's
  // exit, before OtherBtn's enter had run. Its enter appears once Edit2 holds "good" and can be
  // left.
  EXPECT_EQ(form.journal, QStringList({
                              "enter Edit1",
                              "after box: Edit1",
                              "exit Edit1 -> Edit2",
                              "enter Edit2",
                              "exit Edit2 -> OtherBtn",  // complains, focus back to Edit2
                              "exit OtherBtn -> Edit2",
                              "enter Edit2",
                              "exit Edit2 -> OtherBtn",  // Tab
                              "enter OtherBtn",
                              "exit OtherBtn -> CancelBtn",
                          }));
  EXPECT_EQ(activeAfterComplaint, form.edit2);
  EXPECT_EQ(driver.BoxTexts(), QStringList({"box", "bad value"}));
  ExpectNoDriverErrors(driver);
}

TEST(Form, LabelsFitTheirCaptionAndPassTheAcceleratorOnEditsLimitAndHideInput) {
  ProbeForm form;
  const QString longCaption = QStringLiteral("Enter your new password &again, a caption longer than the design");
  // The caption is replaced on activation, after the form was laid out for "Name", so the label
  // has to grow beyond its designed size.
  form.onActivate = [&form, &longCaption] { form.label->setText(longCaption); };
  auto* panel = new QFrame(&form);  // a label inside a control grows as well
  panel->setGeometry(8, 120, 400, 30);
  QLabel* nested = MakeLabel(panel, "lblNested", 4, 4, QStringLiteral("Short"));
  QSize labelSize;
  QSize labelHint;
  int grownWidth = 0;
  int nestedWidth = 0;
  QWidget* focusAfterAccelerator = nullptr;
  GuiDriver driver;
  driver.OnDialog([&](QWidget* dialog) {
    labelSize = form.label->size();
    labelHint = form.label->sizeHint();
    // Puts the focus on Edit2, so that the accelerator has to move it to get to Edit1.
    GuiDriver::Type(dialog, "Edit2", QStringLiteral("secret"));
    // The letter comes from "&again" in the new caption, not from the "&Name" the label was made
    // with.
    GuiDriver::Key(dialog, Qt::Key_A, Qt::AltModifier);
    focusAfterAccelerator = GuiDriver::Focused();
    // Twelve characters are typed and the limit of 10 drops the last two.
    GuiDriver::Type(dialog, "Edit1", QStringLiteral("0123456789AB"));
    // A caption changed while the form is shown: the label grows once the layout request is handled.
    form.label->setText(longCaption + longCaption);
    nested->setText(longCaption);
    // Qt posts layout requests and handles them later; sending them now lets the widths be read on
    // the next lines.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    grownWidth = form.label->width();
    nestedWidth = nested->width();
    GuiDriver::Click(dialog, "OKBtn");
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_GE(labelSize.width(), labelHint.width());
  EXPECT_GE(labelSize.height(), labelHint.height());
  // The label grows to the right and down; its corner stays where the form put it.
  EXPECT_EQ(form.label->pos(), QPoint(8, 8));
  EXPECT_GE(grownWidth, form.label->sizeHint().width());
  EXPECT_GT(grownWidth, labelSize.width());
  EXPECT_GE(nestedWidth, nested->sizeHint().width());
  EXPECT_EQ(focusAfterAccelerator, form.edit1);
  EXPECT_EQ(form.edit1->text(), "0123456789");
  EXPECT_EQ(form.edit2->text(), "secret");
  // Six characters show as six asterisks, while text() still gives what was typed.
  EXPECT_EQ(form.edit2->displayText(), "******");
  ExpectNoDriverErrors(driver);
}

// Whatever style a host runs, a password edit masks with '*', not the platform's mask.
TEST(Form, PasswordEditsMaskWithAsterisksUnderAnyStyle) {
  class HostStyle : public QCommonStyle {};  // the host's own, which no factory can make again
  // The style's name is kept, not the object, because setStyle deletes the previous application
  // style.
  const QString original = QApplication::style()->objectName();
  // The application takes ownership of each style applied here. The first case leaves the default
  // in place, so the others have something to be compared with.
  const struct {
    const char* what;
    std::function<void()> apply;
  } cases[] = {
      {"the default style", [] {}},
      {"another style of Qt's", [] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows"))); }},
      {"the host's own style", [] { QApplication::setStyle(new HostStyle); }},
      {"a host's proxy style", [] { QApplication::setStyle(new QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.apply();
    // The second edit is made after the first was deleted with its parent, so the mask must not
    // depend on anything that went with the first.
    for (int twice = 0; twice < 2; ++twice) {
      QWidget parent;
      QLineEdit* edit = MakeEdit(&parent, "Secret", 0, 0, 100, 21, 10, true);
      edit->setText(QStringLiteral("abc"));
      EXPECT_EQ(edit->displayText(), "***");
    }
    // Puts a new style of the first kind back, so the next case and later tests do not run under
    // this one.
    QApplication::setStyle(QStyleFactory::create(original));
  }
}

}  // namespace
}  // namespace gardix::platform::ui
