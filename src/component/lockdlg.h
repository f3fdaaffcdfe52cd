#pragma once
// The current user's password asked again: to unlock a session left idle (or
// locked by the host), or to confirm who is at the keyboard before a step that
// needs it. The component checks the password; the dialog only asks.
#include <QString>

#include "accounts/Policy.h"
#include "platform/ui/Form.h"
#include "platform/ui/ModalResult.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace gardix {

class TLockDlg : public platform::ui::TForm {
  Q_OBJECT
 public:
  enum class Purpose { Unlock, Confirm };
  // The modal result of "Another user" (Unlock only).
  static constexpr int kAnotherUser = platform::ui::mrRetry;

  TLockDlg(Purpose purpose, const QString& userName, QWidget* parent = nullptr);

  void SetPasswordRules(const accounts::PasswordPolicy& rules);
  QString TypedPassword() const;
  // Empties the entry for the next try.
  void ClearPassword();

 protected:
  void FormActivate() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  Purpose purpose_;
  QString userName_;
  QLabel* lblLine_;
  QLineEdit* senha_;
  QPushButton* okBtn_;
  QPushButton* otherBtn_;
};

}  // namespace gardix
