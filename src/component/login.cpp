/*
 * Collects a user name and a password and closes with a modal result; whether they are right, or
 * even filled in, is left to the caller. The constructor gives the controls fixed texts, which
 * FormActivate replaces from the message table each time it runs. Focus arriving on OK is enough
 * to confirm, so the tab order is part of how the form works.
 */
#include "component/login.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/UsersTable.h"
#include "component/gardixres.h"
#include "component/passwordrules.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;

TLogin::TLogin(QWidget* parent) : TForm(parent) {
  EnsureMessageTable();
  setObjectName(QStringLiteral("TLogin"));
  SetCaption(QStringLiteral("Acesso ao Sistema"));
  SetClientSize(234, 139);
  SetKeyPreview(true);
  // Both edits take no more than the users table keeps, so nothing typed is cut.
  usuario_ = MakeEdit(this, "Usuario", 8, 27, 217, 21, users::kUserNameWidth);
  okBtn_ = MakeButton(this, "OKBtn", 70, 102, 75, 25, QStringLiteral("OK"));
  cancelBtn_ = MakeButton(this, "CancelBtn", 150, 102, 75, 25, QStringLiteral("Cancelar"));
  senha_ = MakeEdit(this, "Senha", 9, 72, 217, 21, users::kPlainPasswordMaxLength, true);
  // The labels are made after the edits because each one is handed its edit.
  lblUserName_ = MakeLabel(this, "lblUserName", 8, 8, QStringLiteral("Digite seu nome de &usuário:"), usuario_);
  lblPassword_ = MakeLabel(this, "lblPassword", 10, 54, QStringLiteral("Digite sua &senha:"), senha_);
  SetButtonModalResult(okBtn_, mrOk);
  SetButtonModalResult(cancelBtn_, mrCancel);
  SetCancelButton(cancelBtn_);
  // Set explicitly, since the password edit is created after both buttons but must come before
  // them.
  SetTabOrder({usuario_, senha_, okBtn_, cancelBtn_});
  OnEnter(okBtn_, [this] { OKBtnEnter(); });
}

void TLogin::FormActivate() {
  SetCaption(LoadStr(SLoginTitle));
  lblUserName_->setText(LoadStr(SLoginUserNameLabel));
  okBtn_->setText(LoadStr(SLoginOk));
  cancelBtn_->setText(LoadStr(SLoginCancel));
  lblPassword_->setText(LoadStr(SLoginPasswordLabel));
  usuario_->setFocus();
  // A name already in the field is selected, so typing replaces it.
  usuario_->selectAll();
}

// Reaching OK by Tab or by Enter from the password confirms, as a click does.
void TLogin::OKBtnEnter() { SetModalResult(mrOk); }

QString TLogin::TypedUserName() const { return usuario_->text(); }
QString TLogin::TypedPassword() const { return senha_->text(); }

// Replaces the length limit the constructor put on the password edit.
void TLogin::SetPasswordRules(const accounts::PasswordPolicy& rules) { FitPasswordEdit(senha_, rules); }

}  // namespace gardix
