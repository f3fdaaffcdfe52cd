/*
 * Collects and checks a password change without storing it. The caller passes in the current
 * password and the rules before showing the dialog; the OK handler then tests the old entry, the
 * repeated entry and the rules in that order, and sets mrOk only when all pass. The caller reads
 * the new password afterwards and writes it itself. SetReason does more than show a text: it also
 * makes the new password have to differ.
 */
#include "component/chngpwd.h"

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

namespace {

void Warn(int message) { MessageDlg(LoadStr(message), mtWarning, {mbOK}, 0); }

}  // namespace

TMudaPwd::TMudaPwd(QWidget* parent) : TForm(parent) {
  EnsureMessageTable();
  setObjectName(QStringLiteral("TMudaPwd"));
  SetCaption(QStringLiteral("Mudança de Senha"));
  SetClientSize(246, 184);
  SetKeyPreview(true);
  // This limit of 10 characters holds until SetRules fits the three entries to the table's policy.
  const int width = users::kPlainPasswordMaxLength;
  senhaAntiga_ = MakeEdit(this, "SenhaAntiga", 9, 28, 217, 21, width, true);
  okBtn_ = MakeButton(this, "OKBtn", 72, 149, 75, 25, QStringLiteral("OK"));
  cancelBtn_ = MakeButton(this, "CancelBtn", 153, 149, 75, 25, QStringLiteral("Cancelar"));
  password1_ = MakeEdit(this, "Password1", 10, 72, 217, 21, width, true);
  password2_ = MakeEdit(this, "Password2", 12, 119, 217, 21, width, true);
  lblOldPassword_ =
      MakeLabel(this, "lblOldPassword", 8, 9, QStringLiteral("Digite a senha &antiga:"), senhaAntiga_);
  lblNewPassword_ =
      MakeLabel(this, "lblNewPassword", 10, 55, QStringLiteral("Digite a &nova senha:"), password1_);
  lblPasswordAgain_ = MakeLabel(this, "lblPasswordAgain", 11, 102,
                                QStringLiteral("&Redigite a nova senha:"), password2_);
  SetButtonModalResult(cancelBtn_, mrCancel);
  SetCancelButton(cancelBtn_);
  SetTabOrder({senhaAntiga_, password1_, password2_, okBtn_, cancelBtn_});
  OnExit(senhaAntiga_, [this] { SenhaAntigaExit(); });
  connect(okBtn_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void TMudaPwd::FormActivate() {
  SetCaption(LoadStr(SChangePwdTitle));
  lblOldPassword_->setText(LoadStr(SChangePwdOldLabel));
  lblNewPassword_->setText(LoadStr(SChangePwdNewLabel));
  lblPasswordAgain_->setText(LoadStr(SChangePwdAgainLabel));
  okBtn_->setText(LoadStr(SChangePwdOk));
  cancelBtn_->setText(LoadStr(SChangePwdCancel));
}

void TMudaPwd::SetRules(const accounts::PasswordPolicy& rules, const accounts::PasswordOwner& owner) {
  rules_ = rules;
  owner_ = owner;
  for (QLineEdit* edit : {senhaAntiga_, password1_, password2_}) FitPasswordEdit(edit, rules);
}

void TMudaPwd::SetReason(const QString& reason) {
  // The label is made on first use, and its existence is the mark OKBtnClick reads to demand a
  // different password, even when the reason text is empty.
  if (lblReason_ == nullptr) {
    lblReason_ = new QLabel(this);
    lblReason_->setObjectName(QStringLiteral("lblReason"));
    lblReason_->setWordWrap(true);
  }
  lblReason_->setText(reason);
  const int width = this->width() - 16;
  lblReason_->setGeometry(8, 8, width, lblReason_->heightForWidth(width));
  // Everything else moves down by the label and its margin: a label 30 high shifts the entries by
  // 38 and makes the window 38 taller.
  const int shift = lblReason_->height() + 8;
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w != lblReason_) w->move(w->x(), w->y() + shift);
  }
  SetClientSize(this->width(), height() + shift);
}

QString TMudaPwd::TypedNewPassword() const { return password1_->text(); }

bool TMudaPwd::OldPasswordMatchesNew() const {
  return accounts::ComparedForm(rules_, password1_->text()) == accounts::ComparedForm(rules_, currentPassword_);
}

bool TMudaPwd::OldPasswordMatches() const {
  return accounts::ComparedForm(rules_, senhaAntiga_->text()) == accounts::ComparedForm(rules_, currentPassword_);
}

// Silent when the user is on the way to Cancel, so he can always give up.
void TMudaPwd::SenhaAntigaExit() {
  if (cancelBtn_->hasFocus() || OldPasswordMatches()) return;
  Warn(SInvalidPassword);
  senhaAntiga_->setFocus();
}

void TMudaPwd::OKBtnClick() {
  // Checked again here, because SenhaAntigaExit only warns and moves the focus; that alone does
  // not keep OK from being clicked.
  if (!OldPasswordMatches()) {
    Warn(SInvalidPassword);
    senhaAntiga_->setFocus();
    return;
  }
  // Compared as typed, not in the rules' compared form, so a repeat that differs in any character
  // is turned down.
  if (password1_->text() != password2_->text()) {
    Warn(SPasswordConfirmDiffers);
    return;
  }
  if (lblReason_ != nullptr && OldPasswordMatchesNew()) {
    Warn(SNewPasswordSameAsOld);
    password1_->setFocus();
    return;
  }
  const QString problem = NewPasswordProblem(rules_, password1_->text(), owner_);
  if (!problem.isEmpty()) {
    MessageDlg(problem, mtWarning, {mbOK}, 0);
    password1_->setFocus();
    return;
  }
  SetModalResult(mrOk);
}

}  // namespace gardix
