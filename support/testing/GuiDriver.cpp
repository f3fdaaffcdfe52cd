/*
 * Queued steps are played against modal windows as the application shows them. An event filter on
 * the application sees each modal window's Show event and posts a zero timer, so Dispatch runs
 * from the event loop, waits for the window to become active and matches it with the front step.
 * Boxes are then answered by click, key or close, while dialogs are handed to their step and
 * watched until they close. Problems gather in errors_ instead of stopping the run, and the static
 * input helpers can be called from inside steps.
 */
#include "testing/GuiDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <utility>

#include "platform/ui/ModalResult.h"

namespace gardix::test {

namespace {

using namespace platform::ui;

// Dispatch checks again at this interval, so 2000 ms of waiting for activation is 400 checks.
// WatchForStuck uses twice the interval. Both add up the delays they asked for and don't read a
// clock, so a busy event loop makes the real wait longer.
constexpr int kPollMs = 5;
constexpr int kActivationWaitMs = 2000;
// How long a dialog may stay open after its step returned before it counts as stuck.
constexpr int kStuckMs = 2000;

// The result stored on the button itself wins, then its standard button, then its role. The role
// must come last because it is coarser: Retry has AcceptRole and would read as mrOk. A button
// added with its own text and AcceptRole has no standard button, so it reaches the second switch
// and gives mrOk. 0 means no known result.
int ResultOf(const QMessageBox& box, QAbstractButton* button) {
  const QVariant own = button->property(kModalResultProperty);
  if (own.isValid()) return own.toInt();
  switch (box.standardButton(button)) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    case QMessageBox::YesToAll: return mrAll;
    default: break;
  }
  switch (box.buttonRole(button)) {
    case QMessageBox::AcceptRole: return mrOk;
    case QMessageBox::RejectRole: return mrCancel;
    case QMessageBox::YesRole: return mrYes;
    case QMessageBox::NoRole: return mrNo;
    default: return 0;
  }
}

// Copies everything by value, because the record outlives the box. Button texts are kept as set,
// including any & that marks a shortcut.
BoxRecord Record(const QMessageBox& box) {
  BoxRecord record;
  const QVariant type = box.property(kMsgDlgTypeProperty);
  record.type = type.isValid() ? type.toInt() : -1;
  record.icon = box.icon();
  record.text = box.text();
  record.title = box.windowTitle();
  for (const QAbstractButton* button : box.buttons()) record.buttons.append(button->text());
  return record;
}

// Gives, for example, QMessageBox "Confirm" for a window without an object name. Both values go
// into one arg() call, so a %2 inside the name is not taken for a placeholder.
QString Describe(const QWidget* window) {
  const QString name = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                      : window->objectName();
  return QStringLiteral("%1 \"%2\"").arg(name, window->windowTitle());
}

// A QMessageBox is a QDialog too, so it is rejected here and its exec() returns.
void Close(QWidget* window) {
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    dialog->reject();
  } else {
    window->close();
  }
}

// The application's filter is called for objects that are not widgets as well, so the cast may
// give null.
bool IsModalWindow(const QObject* watched) {
  const auto* widget = qobject_cast<const QWidget*>(watched);
  return widget != nullptr && widget->isWindow() && widget->isModal();
}

}  // namespace

// The application object must exist before a driver is made and must still exist when the driver
// is destroyed. Timers started with the driver as context are dropped with it.
GuiDriver::GuiDriver() { QCoreApplication::instance()->installEventFilter(this); }

GuiDriver::~GuiDriver() { QCoreApplication::instance()->removeEventFilter(this); }

// The step must hold a function: Dispatch calls it without the test for empty that it makes for a
// box's look.
GuiDriver& GuiDriver::OnDialog(std::function<void(QWidget* dialog)> step) {
  steps_.push_back(Step{false, std::move(step), 0});
  return *this;
}

GuiDriver& GuiDriver::Answer(int modalResult, std::function<void(QWidget* box)> look) {
  steps_.push_back(Step{true, std::move(look), modalResult});
  return *this;
}

GuiDriver& GuiDriver::AnswerByKey(int key, std::function<void(QWidget* box)> look) {
  // The 0 is only a filler for answer, since a nonzero key is what makes Dispatch take the key
  // path.
  steps_.push_back(Step{true, std::move(look), 0, key});
  return *this;
}

QStringList GuiDriver::BoxTexts() const {
  QStringList texts;
  for (const BoxRecord& box : boxes_) texts.append(box.text);
  return texts;
}

// Steps left over are counted at the time of the call and not stored, so asking twice doesn't
// report them twice, and asking during a run counts those still waiting.
QStringList GuiDriver::Errors() const {
  QStringList errors = errors_;
  if (!steps_.empty()) errors.append(QStringLiteral("%1 step(s) never ran").arg(steps_.size()));
  return errors;
}

bool GuiDriver::eventFilter(QObject* watched, QEvent* event) {
  // The Show event comes before exec() starts its loop, so the step can't run here. The zero timer
  // fires once the loop turns, and the QPointer turns null if the window is destroyed by then. The
  // event itself is passed on unchanged.
  if (event->type() == QEvent::Show && IsModalWindow(watched)) {
    QPointer<QWidget> window(static_cast<QWidget*>(watched));
    ++showings_[window.data()];
    QTimer::singleShot(0, this, [this, window] { Dispatch(window, 0); });
  }
  return QObject::eventFilter(watched, event);
}

// Runs the next step once `window` is the active window, as it is for a user.
void GuiDriver::Dispatch(QPointer<QWidget> window, int waitedMs) {
  // A window that closed before its turn uses up no step and leaves no record.
  if (!window || !window->isVisible()) return;
  if (QApplication::activeWindow() != window) {
    if (waitedMs < kActivationWaitMs) {
      QTimer::singleShot(kPollMs, this, [this, window, waitedMs] { Dispatch(window, waitedMs + kPollMs); });
      return;
    }
    // The error doesn't end the dispatch: the window still gets its step, or is closed, so its
    // modal loop can end.
    errors_.append(QStringLiteral("%1 never became the active window").arg(Describe(window)));
  }
  auto* box = qobject_cast<QMessageBox*>(window.data());
  // Recorded before the checks below, so unexpected and mismatched boxes show up in Boxes() too.
  if (box != nullptr) boxes_.push_back(Record(*box));
  if (steps_.empty()) {
    errors_.append(QStringLiteral("unexpected window %1%2")
                       .arg(Describe(window), box != nullptr ? QStringLiteral(": ") + box->text() : QString()));
    Close(window);
    return;
  }
  // The step stays in the queue after a mismatch. A later window may still match it; otherwise
  // Errors() also counts it as never run.
  if (steps_.front().forBox != (box != nullptr)) {
    errors_.append(QStringLiteral("%1 shown where a %2 was expected")
                       .arg(Describe(window), steps_.front().forBox ? QStringLiteral("message box")
                                                                    : QStringLiteral("dialog")));
    Close(window);
    return;
  }
  // The step leaves the queue before it runs, because it may open another modal window. That
  // window's Dispatch runs inside this call and must find the next step in front.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  if (box != nullptr) {
    if (step.run) step.run(box);
    step.key != 0 ? AnswerBoxByKey(*box, step.key) : AnswerBox(*box, step.answer);
  } else {
    // Read before the step runs: if the step closes the window and it is shown again, the count
    // has moved on and this watch ends instead of timing the new showing.
    const int showing = showings_.value(window.data());
    step.run(window);
    WatchForStuck(window, showing, 0);
  }
}

void GuiDriver::AnswerBox(QMessageBox& box, int answer) {
  if (answer == 0) {
    // close() goes through the box's close event, as its title bar button does, which reject()
    // would bypass.
    box.close();
    return;
  }
  for (QAbstractButton* button : box.buttons()) {
    // The first button with the wanted result is clicked. An answer of 0 never gets here, so
    // buttons without a known result can't match.
    if (ResultOf(box, button) == answer) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  errors_.append(QStringLiteral("the box \"%1\" has no button for answer %2").arg(box.text()).arg(answer));
  Close(&box);
}

void GuiDriver::AnswerBoxByKey(QMessageBox& box, int key) {
  Key(&box, key);
  // The key is delivered before Key returns, so a box that accepts it is already hidden here.
  if (!box.isVisible()) return;
  errors_.append(QStringLiteral("the box \"%1\" stayed open after key %2").arg(box.text()).arg(key));
  Close(&box);
}

// A dialog left open after its step, with nothing else to come, would hang the test.
void GuiDriver::WatchForStuck(QPointer<QWidget> window, int showing, int waitedMs) {
  // The watch ends when the window is gone, hidden or in a later showing. The counts are keyed by
  // address, which is only compared, never followed.
  if (!window || !window->isVisible() || showings_.value(window.data()) != showing) return;
  // Time under another modal window doesn't count: a box open for five seconds on top leaves the
  // dialog its full 2000 ms afterwards.
  if (QApplication::activeModalWidget() != window) waitedMs = 0;  // something runs on top of it
  if (waitedMs >= kStuckMs) {
    errors_.append(QStringLiteral("%1 stayed open after its step").arg(Describe(window)));
    Close(window);
    return;
  }
  QTimer::singleShot(kPollMs * 2, this,
                     [this, window, showing, waitedMs] { WatchForStuck(window, showing, waitedMs + kPollMs * 2); });
}

QWidget* GuiDriver::Find(QWidget* window, const char* objectName) {
  if (window == nullptr) return nullptr;
  // findChild looks only at descendants, so the window itself is compared first.
  if (window->objectName() == QLatin1String(objectName)) return window;
  return window->findChild<QWidget*>(QString::fromLatin1(objectName));
}

namespace {

// A static inside the function exists from its first use on, and the reference lets
// SetMissingControlReport replace it in place.
GuiDriver::Report& MissingControlReport() {
  static GuiDriver::Report report = [](const QString& problem) { qWarning("%s", qUtf8Printable(problem)); };
  return report;
}

// Returns null after reporting, and the input helpers then send nothing. The report must hold a
// function.
QWidget* FindOrFail(QWidget* window, const char* objectName) {
  QWidget* control = GuiDriver::Find(window, objectName);
  if (control == nullptr) {
    const QString where = window != nullptr ? Describe(window) : QStringLiteral("no window");
    MissingControlReport()(QStringLiteral("no control named %1 in %2").arg(QLatin1String(objectName), where));
  }
  return control;
}

// Key events sent by QTest don't move the focus. StrongFocus and WheelFocus include the ClickFocus
// bit; a control reached only by Tab is left without focus, as a click would leave it.
void FocusAsByClick(QWidget* control) {
  if ((control->focusPolicy() & Qt::ClickFocus) != 0) control->setFocus(Qt::MouseFocusReason);
}

}  // namespace

GuiDriver::Report GuiDriver::SetMissingControlReport(Report report) {
  // The old report is returned so that a caller can put it back later.
  return std::exchange(MissingControlReport(), std::move(report));
}

// Text the control already holds stays unless it is selected.
void GuiDriver::Type(QWidget* window, const char* objectName, const QString& text) {
  QWidget* control = FindOrFail(window, objectName);
  if (control == nullptr) return;
  FocusAsByClick(control);
  QTest::keyClicks(control, text);
}

void GuiDriver::Retype(QWidget* window, const char* objectName, const QString& text) {
  QWidget* control = FindOrFail(window, objectName);
  if (control == nullptr) return;
  FocusAsByClick(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  // Delete removes the selection, so an empty text clears a line edit. In other controls nothing
  // is selected first and the key acts as it does there.
  QTest::keyClick(control, Qt::Key_Delete);
  QTest::keyClicks(control, text);
}

void GuiDriver::Paste(QWidget* window, const char* objectName, const QString& text) {
  QWidget* control = FindOrFail(window, objectName);
  if (control == nullptr) return;
  FocusAsByClick(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
  // This replaces the clipboard's content and doesn't restore it.
  QGuiApplication::clipboard()->setText(text);
  QTest::keySequence(control, QKeySequence(QKeySequence::Paste));
}

void GuiDriver::Key(QWidget* window, int key, Qt::KeyboardModifiers mods) {
  // The focus is application-wide and may be in another window or nowhere; the key then goes to
  // the window itself.
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr || target->window() != window) target = window;
  QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

void GuiDriver::Click(QWidget* window, const char* objectName) {
  QWidget* control = FindOrFail(window, objectName);
  // If the click opens a modal dialog, this call returns only after that dialog has closed, so its
  // step must already be queued.
  if (control != nullptr) QTest::mouseClick(control, Qt::LeftButton);
}

QWidget* GuiDriver::Focused() { return QApplication::focusWidget(); }

}  // namespace gardix::test
