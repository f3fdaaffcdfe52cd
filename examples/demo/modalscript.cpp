/*
 * Plays a queue of steps against modal windows while the code that opened them waits in a nested
 * event loop. An event filter on the application notices a modal window being shown, polls until
 * it is active, leaves time for painting, then hands it to the front step. Steps are matched to
 * windows by order alone, so they must be queued before the window opens. Problems collect in
 * errors_ for the caller to read afterwards.
 */
#include "modalscript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace demo {

namespace {
constexpr int kPollMs = 50;
constexpr int kActivationTimeoutMs = 3000;
constexpr int kPaintDelayMs = 150;
}  // namespace

// Both constructor and destructor use qApp, so the script must live within the lifetime of the
// QApplication.
ModalScript::ModalScript() { qApp->installEventFilter(this); }
ModalScript::~ModalScript() { qApp->removeEventFilter(this); }

ModalScript& ModalScript::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

bool ModalScript::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow() && w->isModal()) {
      QPointer<QWidget> window(w);
      // The Show event arrives before showing is finished, so the work is put off to the event
      // loop. The QPointer turns null if the window is deleted meanwhile, and `this` as context
      // drops the timer with the script.
      QTimer::singleShot(0, this, [this, window] { WaitUntilActive(window, 0); });
    }
  }
  return QObject::eventFilter(watched, event);
}

void ModalScript::WaitUntilActive(QPointer<QWidget> window, int waitedMs) {
  if (!window || !window->isVisible()) return;
  const bool ready = window->isActiveWindow() && QApplication::activeModalWidget() == window;
  // Retries every 50 ms up to 3000 ms, about 60 times. After that the step runs even if the window
  // never became active.
  if (!ready && waitedMs < kActivationTimeoutMs) {
    QTimer::singleShot(kPollMs, this, [this, window, waitedMs] { WaitUntilActive(window, waitedMs + kPollMs); });
    return;
  }
  QTimer::singleShot(kPaintDelayMs, this, [this, window] { Run(window); });
}

void ModalScript::Run(QPointer<QWidget> window) {
  if (!window || !window->isVisible()) return;
  if (steps_.empty()) {
    errors_ << QStringLiteral("unexpected window \"%1\"").arg(window->windowTitle());
    if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
    else window->close();
    return;
  }
  Step step = std::move(steps_.front());
  // Removed before it is run, because the step may itself open a modal window, which must find the
  // following step at the front.
  steps_.pop_front();
  step(window);
}

void ModalScript::Fill(QWidget* window, const char* objectName, const QString& text) {
  auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(objectName));
  if (edit == nullptr) {
    errors_ << QStringLiteral("no edit %1 in \"%2\"").arg(QLatin1String(objectName), window->windowTitle());
    return;
  }
  edit->setFocus(Qt::TabFocusReason);
  edit->setText(text);
}

void ModalScript::Click(QWidget* window, const char* objectName) {
  auto* button = window->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
  if (button == nullptr) {
    errors_ << QStringLiteral("no button %1 in \"%2\"").arg(QLatin1String(objectName), window->windowTitle());
    return;
  }
  button->click();
}

void ModalScript::Acknowledge(QWidget* box) {
  auto* messageBox = qobject_cast<QMessageBox*>(box);
  if (messageBox == nullptr) {
    errors_ << QStringLiteral("\"%1\" is no message box").arg(box->windowTitle());
    return;
  }
  QAbstractButton* button = messageBox->defaultButton();
  if (button == nullptr && !messageBox->buttons().isEmpty()) button = messageBox->buttons().first();
  if (button != nullptr) button->click();
}

void ModalScript::Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace demo
