/*
 * Collects a new user's names and password, and closes with mrOk only once the entries pass its
 * checks. Names are checked when a name field loses the focus and again at OK, while passwords are
 * checked at OK alone. SetRules supplies the policy for those checks, and OfferDirectory adds a
 * box that, when ticked, takes the password out of play. The warning_ flag keeps the exit check
 * quiet while a name warning is moving the focus.
 */
#include "component/newuser.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "common/UsersTable.h"
#include "component/gardixres.h"
#include "component/passwordrules.h"
#include "platform/core/Strings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;
using platform::core::HasControlCharacter;

// A QPointer turns null by itself when the dialog is destroyed, so it cannot dangle.
QPointer<TNewUser> uNewUser;

namespace {

void Warn(int message) { MessageDlg(LoadStr(message), mtWarning, {mbOK}, 0); }

}  // namespace

TNewUser::TNewUser(QWidget* parent) : TForm(parent) {
  EnsureMessageTable();
  setObjectName(QStringLiteral("TNewUser"));
  SetCaption(QStringLiteral("Novo Usuário"));
  SetClientSize(238, 228);
  SetKeyPreview(true);
  // Each edit takes no more than the users table keeps (and the login accepts),
  // so a new user never gets a name or password other than the one typed.
  NomeUsuario_ = MakeEdit(this, "NomeUsuario", 8, 24, 217, 21, users::kUserNameWidth);
  OKBtn_ = MakeButton(this, "OKBtn", 80, 193, 71, 25, QStringLiteral("OK"));
  CancelBtn_ = MakeButton(this, "CancelBtn", 157, 193, 75, 25, QStringLiteral("Cancelar"));
  Password1_ = MakeEdit(this, "Password1", 8, 116, 217, 21, users::kPlainPasswordMaxLength, true);
  Password2_ = MakeEdit(this, "Password2", 8, 160, 217, 21, users::kPlainPasswordMaxLength, true);
  NomeReal_ = MakeEdit(this, "NomeReal", 8, 68, 217, 21, users::kRealNameWidth);
  lblUserName_ = MakeLabel(this, "lblUserName", 8, 9, QStringLiteral("Nome do novo &usuário"), NomeUsuario_);
  lblRealName_ = MakeLabel(this, "lblRealName", 8, 54, QStringLiteral("Nome &real do novo usuário"), NomeReal_);
  lblPassword_ = MakeLabel(this, "lblPassword", 8, 100, QStringLiteral("&Senha"), Password1_);
  lblPasswordAgain_ = MakeLabel(this, "lblPasswordAgain", 8, 145, QStringLiteral("Senha &novamente"), Password2_);
  // Only Cancel carries a modal result. OK goes through OKBtnClick instead, so a refused entry
  // leaves the dialog open.
  SetButtonModalResult(CancelBtn_, mrCancel);
  SetCancelButton(CancelBtn_);
  SetTabOrder({NomeUsuario_, NomeReal_, Password1_, Password2_, OKBtn_, CancelBtn_});
  OnExit(NomeUsuario_, [this] { NameExit(NomeUsuario_); });
  OnExit(NomeReal_, [this] { NameExit(NomeReal_); });
  connect(OKBtn_, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

QString TNewUser::TypedUserName() const { return NomeUsuario_->text(); }
QString TNewUser::TypedRealName() const { return NomeReal_->text(); }
QString TNewUser::TypedPassword() const { return Password1_->text(); }

// Keeps the rules and the table name for the check at OK. Both password edits get the same limit,
// or a long password could fit in one and never match the other.
void TNewUser::SetRules(const accounts::PasswordPolicy& rules, const QString& tableName) {
  rules_ = rules;
  tableName_ = tableName;
  FitPasswordEdit(Password1_, rules);
  FitPasswordEdit(Password2_, rules);
}

void TNewUser::OfferDirectory() {
  // A second call would add another box and move the buttons down again.
  if (chkDirectory_ != nullptr) return;
  chkDirectory_ = new QCheckBox(this);
  chkDirectory_->setObjectName(QStringLiteral("chkDirectory"));
  chkDirectory_->setGeometry(8, 190, 222, 19);
  // The box fills 190 to 209, where the buttons began at 193. Moving them by 26 puts them at 219,
  // and the form grows by the same 26, from 228 to 254.
  OKBtn_->move(OKBtn_->x(), OKBtn_->y() + 26);
  CancelBtn_->move(CancelBtn_->x(), CancelBtn_->y() + 26);
  SetClientSize(width(), height() + 26);
  // The whole order is given again so that the box comes between the second password and OK.
  SetTabOrder({NomeUsuario_, NomeReal_, Password1_, Password2_, chkDirectory_, OKBtn_, CancelBtn_});
  connect(chkDirectory_, &QCheckBox::toggled, this, [this](bool on) {
    for (QLineEdit* edit : {Password1_, Password2_}) {
      // Cleared as well as disabled, so TypedPassword returns nothing for a directory user.
      // Unticking the box gives back empty edits, not the earlier text.
      edit->clear();
      edit->setEnabled(!on);
    }
  });
}

bool TNewUser::InDirectory() const { return chkDirectory_ != nullptr && chkDirectory_->isChecked(); }

void TNewUser::FormActivate() {
  if (chkDirectory_ != nullptr) chkDirectory_->setText(LoadStr(SDirectoryBox));
  SetCaption(LoadStr(SNewUserTitle));
  lblUserName_->setText(LoadStr(SNewUserNameLabel));
  lblPassword_->setText(LoadStr(SNewUserPasswordLabel));
  lblPasswordAgain_->setText(LoadStr(SNewUserPasswordAgainLabel));
  lblRealName_->setText(LoadStr(SNewUserRealNameLabel));
  OKBtn_->setText(LoadStr(SNewUserOk));
  CancelBtn_->setText(LoadStr(SNewUserCancel));
}

// Silent on the way to Cancel, so the administrator can always give up, and while
// its own warning sends the focus back (that move leaves a name field too).
void TNewUser::NameExit(QLineEdit* left) {
  if (warning_ || CancelBtn_->hasFocus()) return;
  if (RefusedControlCharacter(left, left == NomeUsuario_ ? SColumnUserName : SColumnRealName)) return;
  // The user name is tested on leaving either field, so filling in only the real name still brings
  // the warning.
  if (NomeUsuario_->text().isEmpty()) RefuseEmptyUserName();
}

void TNewUser::RefuseEmptyUserName() {
  // Set before the message opens, because the box itself may take the focus from a name field. The
  // rollback restores the flag on every way out, after the focus has been moved back.
  const QScopedValueRollback<bool> warning(warning_, true);
  Warn(SInvalidUserName);
  NomeUsuario_->setFocus(Qt::OtherFocusReason);
}

// A pasted tab or NUL makes a name that nobody can type at the login.
bool TNewUser::RefusedControlCharacter(QLineEdit* edit, int fieldTitle) {
  if (!HasControlCharacter(edit->text())) return false;
  const QScopedValueRollback<bool> warning(warning_, true);
  MessageDlg(FmtStr(LoadStr(SNameHoldsControlCharacter), {LoadStr(fieldTitle)}), mtWarning, {mbOK}, 0);
  edit->setFocus(Qt::OtherFocusReason);
  return true;
}

// The names are checked here too: the focus may have reached OK by way of
// Cancel, which the exit check lets pass.
void TNewUser::OKBtnClick() {
  // The first failed check ends the click, so the administrator sees one message at a time.
  if (NomeUsuario_->text().isEmpty()) return RefuseEmptyUserName();
  if (RefusedControlCharacter(NomeUsuario_, SColumnUserName)) return;
  if (RefusedControlCharacter(NomeReal_, SColumnRealName)) return;
  // Must come before the password checks: the edits are empty for a directory user, and the
  // empty-password check would refuse them.
  if (InDirectory()) return SetModalResult(mrOk);  // the directory checks the password
  // Two empty entries are equal and fall through to the next check; one empty and one filled are
  // reported as different.
  if (Password1_->text() != Password2_->text()) return Warn(SPasswordConfirmDiffers);
  if (Password1_->text().isEmpty()) return Warn(SInvalidPassword);
  // The names go along so that a password holding one of them can be refused; by now both have
  // passed their own checks.
  const QString problem =
      NewPasswordProblem(rules_, Password1_->text(), {NomeUsuario_->text(), NomeReal_->text(), tableName_});
  if (!problem.isEmpty()) {
    MessageDlg(problem, mtWarning, {mbOK}, 0);
    Password1_->setFocus(Qt::OtherFocusReason);
    return;
  }
  SetModalResult(mrOk);
}

}  // namespace gardix
