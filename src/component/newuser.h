#pragma once
// The new-user dialog: a user name, a real name and a password typed twice.
#include <QPointer>
#include <QString>

#include "accounts/Policy.h"
#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;

class QCheckBox;

namespace gardix {

class TNewUser : public platform::ui::TForm {
  Q_OBJECT
 public:
  explicit TNewUser(QWidget* parent = nullptr);

  QLineEdit* NomeUsuario() const { return NomeUsuario_; }
  QLineEdit* NomeReal() const { return NomeReal_; }
  QLineEdit* Password1() const { return Password1_; }
  // What the administrator typed, for the component.
  QString TypedUserName() const;
  QString TypedRealName() const;
  QString TypedPassword() const;
  // The table's password rules, and the table's name, which no password may hold.
  void SetRules(const accounts::PasswordPolicy& rules, const QString& tableName);
  // The table has a directory: the new user may sign in with it, and then has no
  // password here.
  void OfferDirectory();
  bool InDirectory() const;

 protected:
  void FormActivate() override;

 private:
  void OKBtnClick();
  void NameExit(QLineEdit* left);
  // 32004, and the focus back to the user name.
  void RefuseEmptyUserName();
  // True after 32062 for `edit` (a name holding a control character), the focus back on it.
  bool RefusedControlCharacter(QLineEdit* edit, int fieldTitle);

  QLabel* lblUserName_;
  QLabel* lblPassword_;
  QLineEdit* NomeUsuario_;
  QPushButton* OKBtn_;
  QPushButton* CancelBtn_;
  QLineEdit* Password1_;
  QLabel* lblPasswordAgain_;
  QLineEdit* Password2_;
  QLabel* lblRealName_;
  QLineEdit* NomeReal_;
  bool warning_ = false;  // a refusal of a name is under way
  accounts::PasswordPolicy rules_;
  QCheckBox* chkDirectory_ = nullptr;
  QString tableName_;
};

// The dialog while the New User command shows it, else null.
extern QPointer<TNewUser> uNewUser;

}  // namespace gardix
