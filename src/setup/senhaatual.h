#pragma once
// Asks for a table's current password before the setup window changes the table's
// protection: a change needs the password the table has, never one typed earlier.
#include <QString>
#include <optional>

#include "platform/ui/Form.h"

class QLineEdit;

namespace gardix {

class TfSenhaAtual : public platform::ui::TForm {
  Q_OBJECT
 public:
  explicit TfSenhaAtual(const QString& tableName, QWidget* parent = nullptr);
  QString Password() const;

 private:
  QLineEdit* SenhaAtual = nullptr;  // the current table password, shown as "*"
};

// The password typed, or nullopt when the dialog is cancelled.
std::optional<QString> AskCurrentTablePassword(const QString& tableName);

}  // namespace gardix
