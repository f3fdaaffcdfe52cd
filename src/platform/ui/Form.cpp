#include "platform/ui/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include "platform/core/QtCompat.h"
#include "platform/ui/ActiveWindow.h"
#include "platform/ui/Dialogs.h"

namespace gardix::platform::ui {

namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

const char* const kAutoSizeProperty = "gardixAutoSize";

// Each character of a password shows as '*', whatever mask the platform prefers. A
// style sheet would do it too, at the cost of a style-sheet style for every edit; one
// proxy is kept per style instead, as the style's child, so it goes with that style.
class PasswordMaskStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    return hint == SH_LineEdit_PasswordCharacter ? '*' : QProxyStyle::styleHint(hint, option, widget, data);
  }
};

void MaskPasswords(QLineEdit* edit) {
  QStyle* style = edit->style();
  auto* mask = style->findChild<PasswordMaskStyle*>(QString(), Qt::FindDirectChildrenOnly);
  // A proxy owns its base, so it gets a copy of the style: one the factory can make again.
  QStyle* copy = mask == nullptr && qobject_cast<QProxyStyle*>(style) == nullptr
                     ? QStyleFactory::create(style->objectName())
                     : nullptr;
  if (copy != nullptr) {
    mask = new PasswordMaskStyle(copy);
    mask->setParent(style);
  }
  if (mask != nullptr) {
    edit->setStyle(mask);
  } else {  // a host's own style, or one under a style sheet
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  }
}

bool Contains(const QWidget* outer, const QWidget* inner) {
  return outer == inner || outer->isAncestorOf(inner);
}

// `from` and its parents up to (not including) `form`, innermost first,
// leaving out those that also contain `other`.
QList<QPointer<QWidget>> ChainUpTo(QWidget* from, const QWidget* form, const QWidget* other) {
  QList<QPointer<QWidget>> chain;
  for (QWidget* w = from; w != nullptr && w != form; w = w->parentWidget()) {
    if (other != nullptr && Contains(w, other)) break;
    chain.append(w);
  }
  return chain;
}

}  // namespace

TForm::TForm(QWidget* parent) : QDialog(parent, kDialogFlags) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, &TForm::OnFocusChanged);
  }
}

TForm::~TForm() {
  // Our controls give up the focus while QWidget destroys them, after this
  // object stopped being a TForm: stop listening first.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    disconnect(app, nullptr, this, nullptr);
    app->removeEventFilter(this);
  }
}

int TForm::ShowModal() {
  const RestoreActiveWindow restore;
  modalResult_ = mrNone;
  FocusFirstControl();
  exec();
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  return modalResult_;
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result == mrNone || !isVisible()) return;
  // Closing at once inside a focus change or a click would pull the window
  // from under the code that is still handling it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (modalResult_ != mrNone && isVisible()) done(modalResult_);
      },
      Qt::QueuedConnection);
}

void TForm::SetClientSize(int width, int height) { setFixedSize(width, height); }

void TForm::SetButtonModalResult(QPushButton* button, int result) {
  connect(button, &QPushButton::clicked, this, [this, result] { SetModalResult(result); });
}

void TForm::OnEnter(QWidget* control, std::function<void()> handler) {
  enterHandlers_.insert(control, std::move(handler));
}

void TForm::OnExit(QWidget* control, std::function<void()> handler) {
  exitHandlers_.insert(control, std::move(handler));
}

void TForm::SetTabOrder(std::initializer_list<QWidget*> controls) {
  tabOrder_.clear();
  QWidget* previous = nullptr;
  for (QWidget* control : controls) {
    if (previous != nullptr) QWidget::setTabOrder(previous, control);
    previous = control;
    tabOrder_.append(control);
  }
}

// Called for a key: like Tab, the move shows the control reached with its focus mark.
void TForm::SelectNext() {
  setAttribute(Qt::WA_KeyboardFocusChange);
  focusNextPrevChild(true);
}

void TForm::FormKeyDown(int& key, Qt::KeyboardModifiers /*shift*/) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    key = 0;
    SelectNext();
  }
}

bool TForm::event(QEvent* e) {
  // An activation the platform delivers late, after the form closed, is none.
  if (e->type() == QEvent::WindowActivate && isVisible()) {
    const bool handled = QDialog::event(e);
    HandleException([this] { FormActivate(); });
    AdjustLabels();
    return handled;
  }
  return QDialog::event(e);
}

bool TForm::eventFilter(QObject* watched, QEvent* e) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget != nullptr && Owns(widget)) {
    if (e->type() == QEvent::KeyPress && keyPreview_ && PreviewKey(widget, static_cast<QKeyEvent*>(e))) {
      return true;
    }
    if (e->type() == QEvent::MouseButtonPress && RefusedClickFocus(widget)) return true;
    // A label's caption changed while the form is shown: its parent is asked to lay out.
    if (e->type() == QEvent::LayoutRequest) AdjustLabels(widget, Qt::FindDirectChildrenOnly);
  }
  return QDialog::eventFilter(watched, e);
}

bool TForm::PreviewKey(QWidget* receiver, QKeyEvent* e) {
  // A key the focused control ignores travels on to its parents: it was seen already.
  if (e == previewedKey_ && e->key() == previewedKeyCode_ && previewedReceiver_ &&
      receiver->isAncestorOf(previewedReceiver_)) {
    return false;
  }
  previewedKey_ = e;
  previewedKeyCode_ = e->key();
  previewedReceiver_ = receiver;
  int key = e->key();
  if (!HandleException([&] { FormKeyDown(key, e->modifiers()); })) return true;
  return key == 0;
}

void TForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    if (cancelButton_ && cancelButton_->isEnabled() && cancelButton_->isVisible()) cancelButton_->click();
    return;  // without a cancel button Esc does nothing
  }
  QDialog::keyPressEvent(e);
}

void TForm::closeEvent(QCloseEvent* e) {
  if (!closing_ && modalResult_ == mrNone) modalResult_ = mrCancel;
  QDialog::closeEvent(e);
}

void TForm::showEvent(QShowEvent* e) {
  AdjustLabels();
  CenterOnScreen();
  QCoreApplication::instance()->installEventFilter(this);
  QDialog::showEvent(e);
  QTimer::singleShot(0, this, [this] { core::ActivateShownWindow(this); });
}

void TForm::hideEvent(QHideEvent* e) {
  QCoreApplication::instance()->removeEventFilter(this);
  QDialog::hideEvent(e);
}

void TForm::done(int r) {
  if (modalResult_ == mrNone) modalResult_ = (r == QDialog::Rejected) ? mrCancel : r;
  closing_ = true;
  QDialog::done(modalResult_);
  closing_ = false;
}

void TForm::OnFocusChanged(QWidget* /*old*/, QWidget* now) {
  // Focus that goes to another window, or comes back from it to the same
  // control, is no exit and no enter.
  if (now == nullptr || now == this || !Owns(now) || now == activeControl_ || !isVisible()) return;
  QPointer<QWidget> previous = activeControl_;
  activeControl_ = now;
  refusedFocus_ = nullptr;
  RunExitHandlers(previous, now);
  if (activeControl_ != now) refusedFocus_ = now;
  if (activeControl_ == now) RunEnterHandlers(previous, now);
}

// A handler that moves the focus elsewhere ends the sequence: the new move runs its own.
void TForm::RunExitHandlers(QWidget* previous, QWidget* now) {
  for (const QPointer<QWidget>& control : ChainUpTo(previous, this, now)) {
    if (!control) continue;
    const auto it = exitHandlers_.constFind(control.data());
    if (it == exitHandlers_.constEnd()) continue;
    const std::function<void()> handler = *it;
    HandleException(handler);
    if (activeControl_ != now) return;
  }
}

void TForm::RunEnterHandlers(QWidget* previous, QWidget* now) {
  QList<QPointer<QWidget>> chain = ChainUpTo(now, this, previous);
  for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
    if (!*it) continue;
    const auto handler = enterHandlers_.constFind(it->data());
    if (handler == enterHandlers_.constEnd()) continue;
    const std::function<void()> run = *handler;
    HandleException(run);
    if (activeControl_ != now) return;
  }
}

// Qt gives the focus before it delivers the press. When an exit handler refused the
// move (it put the focus elsewhere), the press must not go on to become a click.
bool TForm::RefusedClickFocus(const QWidget* pressed) {
  const bool refused = refusedFocus_ != nullptr && Contains(pressed, refusedFocus_);
  refusedFocus_ = nullptr;
  return refused;
}

bool TForm::Owns(const QWidget* w) const { return w != nullptr && w->window() == this; }

void TForm::FocusFirstControl() {
  if (focusWidget() != nullptr) return;
  for (const QPointer<QWidget>& control : tabOrder_) {
    if (control && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus) != 0) {
      control->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void TForm::CenterOnScreen() {
  const QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  const QRect area = target->availableGeometry();
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TForm::AdjustLabels(QWidget* within, Qt::FindChildOptions depth) {
  for (QLabel* label : (within ? within : this)->findChildren<QLabel*>(QString(), depth)) {
    if (label->property(kAutoSizeProperty).toBool() && label->size() != label->sizeHint()) label->adjustSize();
  }
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& caption,
                  QWidget* focusControl) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setText(caption);
  label->setProperty(kAutoSizeProperty, true);
  if (focusControl != nullptr) label->setBuddy(focusControl);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, int height,
                    int maxLength, bool passwordChar) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(left, top, width, height);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  if (passwordChar) {
    edit->setEchoMode(QLineEdit::Password);
    MaskPasswords(edit);
  }
  return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                        const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(left, top, width, height);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace gardix::platform::ui
