#pragma once
// The setup program's window: directory, table name and table password, and the
// button that creates the users table with its master record.
#include <QString>

#include "platform/ui/Form.h"
#include "setup/setupjob.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace gardix {

class TfSetupUsers : public platform::ui::TForm {
  Q_OBJECT
 public:
  explicit TfSetupUsers(const QString& initialMasterPassword, QWidget* parent = nullptr);

  void SpeedButton1Click();
  void BitBtn2Click();
  // How the last press of "Criar Tabela" ended (Stopped before the first press).
  SetupOutcome LastOutcome() const { return lastOutcome_; }

 private:
  void CreateControls();

  QLabel* Label1 = nullptr;
  QLineEdit* tbldir = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* tblname = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* tblpwd = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

  SetupJob job_;
  SetupOutcome lastOutcome_ = SetupOutcome::Stopped;
};

}  // namespace gardix
