#pragma once
// The change-password dialog: the old password once, the new one twice.
#include <QString>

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

  QLineEdit* SenhaAntiga() const { return senhaAntiga_; }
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

  QLabel* lblOldPassword_;
  QLabel* lblNewPassword_;
  QLineEdit* senhaAntiga_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  QLineEdit* password1_;
  QLabel* lblPasswordAgain_;
  QLineEdit* password2_;
  QString currentPassword_;
};

}  // namespace gardix
