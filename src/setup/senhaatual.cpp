/*
 * Runs a small modal dialog that takes a table's current password. OK or Enter in the edit ends it
 * with mrOk, and AskCurrentTablePassword turns any other result into nullopt, so an empty password
 * that was confirmed stays distinct from a cancel.
 */
#include "setup/senhaatual.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "platform/ui/Dialogs.h"

namespace gardix {

namespace ui = platform::ui;

TfSenhaAtual::TfSenhaAtual(const QString& tableName, QWidget* parent) : TForm(parent) {
  setObjectName(QStringLiteral("fSenhaAtual"));
  SetCaption(QStringLiteral("Password atual"));
  SetKeyPreview(false);
  SenhaAtual = ui::MakeEdit(this, "SenhaAtual", 8, 28, 244, 21, 0, true);
  QLabel* caption = ui::MakeLabel(this, "Label1", 8, 8,
                                  QStringLiteral("Password atual da tabela %1:").arg(tableName), SenhaAtual);
  // Wider when a long table name makes the caption wider; the edit and the buttons follow.
  const int width = std::max(260, caption->geometry().right() + 9);
  // The edit had to exist before the caption that refers to it, so its final width is set only
  // now. For a width of 300 it gets 284, and the buttons start at 136 and 217, keeping 8 pixels
  // free on the right.
  SenhaAtual->setGeometry(8, 28, width - 16, 21);
  QPushButton* ok = ui::MakeButton(this, "OKBtn", width - 164, 60, 75, 25, QStringLiteral("OK"));
  QPushButton* cancel = ui::MakeButton(this, "CancelBtn", width - 83, 60, 75, 25, QStringLiteral("Cancelar"));
  SetButtonModalResult(ok, ui::mrOk);
  SetButtonModalResult(cancel, ui::mrCancel);
  SetCancelButton(cancel);
  connect(SenhaAtual, &QLineEdit::returnPressed, this, [this] { SetModalResult(ui::mrOk); });
  SetTabOrder({SenhaAtual, ok, cancel});
  SetClientSize(width, 93);
}

QString TfSenhaAtual::Password() const { return SenhaAtual->text(); }

std::optional<QString> AskCurrentTablePassword(const QString& tableName) {
  TfSenhaAtual dialog(tableName);
  if (dialog.ShowModal() != ui::mrOk) return std::nullopt;
  return dialog.Password();
}

}  // namespace gardix
