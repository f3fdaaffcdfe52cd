#include "component/login.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/PasswordHash.h"
#include "common/UsersTable.h"
#include "component/gardix.h"
#include "component/gardixres.h"
#include "platform/core/Strings.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StringTable.h"

namespace gardix {

using namespace platform::ui;

namespace {

using gardix::platform::core::ToQString;

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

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
  lblUserName_ = MakeLabel(this, "lblUserName", 8, 8, QStringLiteral("Digite seu nome de &usuário:"), usuario_);
  lblPassword_ = MakeLabel(this, "lblPassword", 10, 54, QStringLiteral("Digite sua &senha:"), senha_);
  SetButtonModalResult(okBtn_, mrOk);
  SetButtonModalResult(cancelBtn_, mrCancel);
  SetCancelButton(cancelBtn_);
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
  usuario_->selectAll();
}

// Reaching OK by Tab or by Enter from the password confirms, as a click does.
void TLogin::OKBtnEnter() { SetModalResult(mrOk); }

bool TGardix::Login() {
  TUser* user = CurrentUser();
  if (!user) return false;  // no current user while being designed
  OpenTable();
  TLogin dialog;
  bool succeeded = false;
  for (int attempt = 1; !succeeded && attempt < 4; ++attempt) {
    if (dialog.ShowModal() == mrCancel) break;
    const QString userName = dialog.Usuario()->text();
    const QString password = dialog.Senha()->text();
    if (!FindUser(userName)) {
      MessageDlg(LoadStr(SInvalidUserName), mtWarning, {mbOK}, 0);
      continue;
    }
    const std::string storedHash =
        Utf8(table_->FieldByName(ToQString(users::kFieldPassword)).AsString());
    if (!VerifyPassword(storedHash, Utf8(password))) {
      MessageDlg(LoadStr(SInvalidPassword), mtWarning, {mbOK}, 0);
      continue;
    }
    // Read the whole record first: the current user changes only on full success.
    TUser accepted;
    accepted.UserName = userName;
    accepted.Password = password;
    accepted.UserId = table_->FieldByName(ToQString(users::kFieldUserId)).AsInteger();
    accepted.AccessLevel = table_->FieldByName(ToQString(users::kFieldAccess)).AsInteger();
    accepted.RealName = table_->FieldByName(ToQString(users::kFieldRealName)).AsString();
    *user = accepted;
    succeeded = true;
    if (NeedsRehash(storedHash)) RehashIfOutdated(password);
  }
  return succeeded;
}

// Upgrades a hash made with an older cost while the plain password is at hand.
// Best effort: the login has succeeded whatever happens here.
void TGardix::RehashIfOutdated(const QString& plainPassword) {
  try {
    const QString hash = QString::fromStdString(HashPassword(Utf8(plainPassword)));
    table_->Edit();
    table_->FieldByName(ToQString(users::kFieldPassword)).SetAsString(hash);
    table_->Post();
  } catch (const std::exception&) {
    if (table_->State() != platform::db::TDataSetState::dsBrowse) table_->Cancel();
  }
}

}  // namespace gardix
