#pragma once
// The login dialog: a user name and a password.
#include <QString>

#include "accounts/Policy.h"
#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace gardix {

class TLogin : public platform::ui::TForm {
  Q_OBJECT
 public:
  explicit TLogin(QWidget* parent = nullptr);

  QLineEdit* Usuario() const { return usuario_; }
  QLineEdit* Senha() const { return senha_; }
  // What the user typed, for the component.
  QString TypedUserName() const;
  QString TypedPassword() const;
  // The password entry takes as much as the table's longest password.
  void SetPasswordRules(const accounts::PasswordPolicy& rules);

 protected:
  void FormActivate() override;

 private:
  void OKBtnEnter();

  QLabel* lblUserName_;
  QLineEdit* usuario_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  QLabel* lblPassword_;
  QLineEdit* senha_;
};

}  // namespace gardix
