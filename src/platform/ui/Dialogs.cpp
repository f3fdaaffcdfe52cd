#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <optional>

#include "platform/ui/ActiveWindow.h"

namespace gardix::platform::ui {

namespace {

// Must equal the context in the QT_TRANSLATE_NOOP marks, which need a literal; if they differ,
// Tr() finds no translation and returns the source text.
const char* const kTextContext = "MessageDlg";

struct ButtonKind {
  TMsgDlgBtn button;
  const char* name;
  const char* text;
  QMessageBox::ButtonRole role;
  TModalResult result;
};

// In the order the buttons appear in a box.
constexpr ButtonKind kButtonKinds[] = {
    {mbYes, "Yes", QT_TRANSLATE_NOOP("MessageDlg", "&Yes"), QMessageBox::YesRole, mrYes},
    {mbNo, "No", QT_TRANSLATE_NOOP("MessageDlg", "&No"), QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QT_TRANSLATE_NOOP("MessageDlg", "OK"), QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QT_TRANSLATE_NOOP("MessageDlg", "Cancel"), QMessageBox::RejectRole, mrCancel},
    {mbAbort, "Abort", QT_TRANSLATE_NOOP("MessageDlg", "&Abort"), QMessageBox::RejectRole, mrAbort},
    {mbRetry, "Retry", QT_TRANSLATE_NOOP("MessageDlg", "&Retry"), QMessageBox::AcceptRole, mrRetry},
    {mbIgnore, "Ignore", QT_TRANSLATE_NOOP("MessageDlg", "&Ignore"), QMessageBox::AcceptRole, mrIgnore},
    {mbAll, "All", QT_TRANSLATE_NOOP("MessageDlg", "&All"), QMessageBox::YesRole, mrAll},
};

QString Tr(const char* text) { return QCoreApplication::translate(kTextContext, text); }

QString DefaultTitle(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return Tr(QT_TRANSLATE_NOOP("MessageDlg", "Warning"));
    case mtError: return Tr(QT_TRANSLATE_NOOP("MessageDlg", "Error"));
    case mtInformation: return Tr(QT_TRANSLATE_NOOP("MessageDlg", "Information"));
    case mtConfirmation: return Tr(QT_TRANSLATE_NOOP("MessageDlg", "Confirm"));
    // Leaves the switch for the fallback below; without a default case a compiler can warn about a
    // type not handled here.
    case mtCustom: break;
  }
  return QGuiApplication::applicationDisplayName();
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
  }
  return QMessageBox::NoIcon;
}

// A box whose close button answers mrCancel, whatever its Esc button is.
class MessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool ClosedByWindow() const { return closedByWindow_; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Must run before the base class, which records the escape button as clicked when none was.
    // Closing a Yes/No box then still answers mrCancel, while Esc clicks No and answers mrNo.
    if (clickedButton() == nullptr) closedByWindow_ = true;
    QMessageBox::closeEvent(event);
  }

 private:
  // Never cleared, so a box serves for one exec().
  bool closedByWindow_ = false;
};

QPushButton* FindButton(const QMessageBox& box, TModalResult result) {
  for (QAbstractButton* button : box.buttons()) {
    if (button->property(kModalResultProperty).toInt() == result) return qobject_cast<QPushButton*>(button);
  }
  return nullptr;
}

void AddButtons(QMessageBox& box, TMsgDlgButtons buttons) {
  for (const ButtonKind& kind : kButtonKinds) {
    // The loop follows the table, so the order in the caller's set has no effect.
    if (!buttons.Contains(kind.button)) continue;
    QPushButton* button = box.addButton(Tr(kind.text), kind.role);
    button->setObjectName(QString::fromLatin1(kind.name));
    button->setProperty(kModalResultProperty, static_cast<int>(kind.result));
  }
  // An empty set gets an OK button, which ends the recursion after one call and gives
  // ChooseDefaultAndEscape() the button it needs.
  if (box.buttons().isEmpty()) AddButtons(box, {mbOK});
}

QPushButton* ButtonOf(const QMessageBox& box, TMsgDlgBtn button) {
  for (const ButtonKind& kind : kButtonKinds) {
    if (kind.button == button) return FindButton(box, kind.result);
  }
  return nullptr;
}

// The default button also takes the focus (QMessageBox gives it), so Enter presses
// it; a box without `wanted` falls back to OK, Yes, the first.
void ChooseDefaultAndEscape(QMessageBox& box, std::optional<TMsgDlgBtn> wanted) {
  QPushButton* defaultButton = wanted ? ButtonOf(box, *wanted) : nullptr;
  if (defaultButton == nullptr) defaultButton = FindButton(box, mrOk);
  if (defaultButton == nullptr) defaultButton = FindButton(box, mrYes);
  if (defaultButton == nullptr) defaultButton = qobject_cast<QPushButton*>(box.buttons().constFirst());
  box.setDefaultButton(defaultButton);
  QAbstractButton* escapeButton = FindButton(box, mrCancel);
  if (escapeButton == nullptr) escapeButton = FindButton(box, mrNo);
  if (escapeButton == nullptr) escapeButton = FindButton(box, mrOk);
  if (escapeButton == nullptr) escapeButton = box.buttons().constLast();
  box.setEscapeButton(escapeButton);
}

int Answer(const MessageBox& box) {
  const QAbstractButton* clicked = box.clickedButton();
  if (box.ClosedByWindow() || clicked == nullptr) return mrCancel;
  return clicked->property(kModalResultProperty).toInt();
}

int ShowBox(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
            std::optional<TMsgDlgBtn> defaultButton) {
  const RestoreActiveWindow restore;
  MessageBox box;
  box.setObjectName(QStringLiteral("MessageDlg"));
  box.setProperty(kMsgDlgTypeProperty, static_cast<int>(type));
  box.setIcon(IconOf(type));
  box.setWindowTitle(DefaultTitle(type));
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  AddButtons(box, buttons);
  ChooseDefaultAndEscape(box, defaultButton);
  box.exec();
  return Answer(box);
}

}  // namespace

TMsgDlgButtons::TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
  // One bit for each button, at its enum value, so duplicates in the list change nothing.
  for (const TMsgDlgBtn b : buttons) bits_ |= 1u << b;
}

// There is no help system behind the boxes: a help context never adds a Help button.
int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/) {
  return ShowBox(message, type, buttons, std::nullopt);
}

int MessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/,
               TMsgDlgBtn defaultButton) {
  return ShowBox(message, type, buttons, defaultButton);
}

void ShowMessage(const QString& message) { MessageDlg(message, mtCustom, {mbOK}, 0); }

void ShowException(const std::exception& error) {
  QString text = QString::fromUtf8(error.what()).trimmed();
  // A message that is empty or only blanks would leave the box without text.
  if (text.isEmpty()) text = Tr(QT_TRANSLATE_NOOP("MessageDlg", "An unknown error occurred"));
  MessageDlg(text, mtError, {mbOK}, 0);
}

// Returns true when the handler ran to its end, and false once the user has closed the error box.
// An empty handler ends there too, as std::bad_function_call; anything not derived from
// std::exception goes on to the caller.
bool HandleException(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return false;
}

}  // namespace gardix::platform::ui
