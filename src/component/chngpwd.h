#pragma once
// The change-password dialog: the old password once, the new one twice.
#include <QString>

#include "accounts/PasswordCheck.h"
#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace gardix {

class TMudaPwd : public platform::ui::TForm {
  Q_OBJECT
 public:
  explicit TMudaPwd(QWidget* parent = nullptr);

  // The plain password the old-password entry must match.
  QString CurrentPassword() const { return currentPassword_; }
  void SetCurrentPassword(const QString& password) { currentPassword_ = password; }

  // The table's rules for the new password, and whose it is. Without them, the old
  // rules: 1 to 10 characters.
  void SetRules(const accounts::PasswordPolicy& rules, const accounts::PasswordOwner& owner);
  // A line above the entries saying why the dialog is shown; the new password must
  // then differ from the old one.
  void SetReason(const QString& reason);

  QLineEdit* SenhaAntiga() const { return senhaAntiga_; }
  QLabel* Reason() const { return lblReason_; }
  QLineEdit* Password1() const { return password1_; }
  QLineEdit* Password2() const { return password2_; }
  // The new password as typed, for the component.
  QString TypedNewPassword() const;

 protected:
  void FormActivate() override;

 private:
  void SenhaAntigaExit();
  void OKBtnClick();
  bool OldPasswordMatches() const;
  bool OldPasswordMatchesNew() const;

  QLabel* lblOldPassword_;
  QLabel* lblNewPassword_;
  QLineEdit* senhaAntiga_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  QLineEdit* password1_;
  QLabel* lblPasswordAgain_;
  QLineEdit* password2_;
  QString currentPassword_;
  QLabel* lblReason_ = nullptr;
  accounts::PasswordPolicy rules_;
  accounts::PasswordOwner owner_;
};

}  // namespace gardix
