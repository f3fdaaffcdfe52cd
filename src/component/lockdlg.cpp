/*
 * Builds one small password form for two uses, and the purpose given at construction decides the
 * second button's result, what Esc does and which texts appear. The constructor lays the controls
 * out, and FormActivate fills in the texts from the message table and puts the focus on the entry.
 * The caller learns the choice from the modal result and then reads the typed password.
 */
#include "component/lockdlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "component/gardixres.h"
#include "component/passwordrules.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;

TLockDlg::TLockDlg(Purpose purpose, const QString& userName, QWidget* parent)
    : TForm(parent), purpose_(purpose), userName_(userName) {
  EnsureMessageTable();
  setObjectName(QStringLiteral("TLockDlg"));
  SetClientSize(300, 128);
  SetKeyPreview(true);
  lblLine_ = MakeLabel(this, "lblLine", 8, 8, QString());
  lblLine_->setWordWrap(true);
  senha_ = MakeEdit(this, "Senha", 8, 56, 284, 21, 0, true);
  okBtn_ = MakeButton(this, "OKBtn", 96, 92, 95, 25, QStringLiteral("OK"));
  otherBtn_ = MakeButton(this, purpose == Purpose::Unlock ? "OtherBtn" : "CancelBtn", 197, 92, 95, 25, QString());
  okBtn_->setDefault(true);
  SetButtonModalResult(okBtn_, mrOk);
  // Each way out has its own result, so the caller can tell a request for another user from a
  // plain cancel.
  SetButtonModalResult(otherBtn_, purpose == Purpose::Unlock ? kAnotherUser : mrCancel);
  // Locked, Esc does nothing: "Another user" is the way out, and it asks for a login.
  if (purpose == Purpose::Confirm) SetCancelButton(otherBtn_);
  SetTabOrder({senha_, okBtn_, otherBtn_});
  // Reaching OK by Enter from the password confirms, as in the login dialog.
  OnEnter(okBtn_, [this] { SetModalResult(mrOk); });
}

void TLockDlg::FormActivate() {
  const bool unlock = purpose_ == Purpose::Unlock;
  SetCaption(LoadStr(unlock ? SLockTitle : SConfirmIdentityTitle));
  lblLine_->setText(FmtStr(LoadStr(unlock ? SLockLine : SConfirmIdentityLine), {userName_}));
  // The wrapped line gets 40 pixels: it ends at 48, which leaves 8 above the entry at 56.
  lblLine_->setGeometry(8, 8, 284, 40);
  okBtn_->setText(unlock ? LoadStr(SLockUnlock) : LoadStr(SLoginOk));
  otherBtn_->setText(unlock ? LoadStr(SLockAnotherUser) : LoadStr(SLoginCancel));
  senha_->setFocus();
}

void TLockDlg::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  // The key is zeroed before the base class sees it, so this must stay ahead of the inherited
  // call.
  if (purpose_ == Purpose::Unlock && key == Qt::Key_Escape) key = 0;
  TForm::FormKeyDown(key, shift);
}

void TLockDlg::SetPasswordRules(const accounts::PasswordPolicy& rules) { FitPasswordEdit(senha_, rules); }

QString TLockDlg::TypedPassword() const { return senha_->text(); }

void TLockDlg::ClearPassword() { senha_->clear(); }

}  // namespace gardix
