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

  QLabel* Label1 = nullptr;          // caption of tbldir
  QLineEdit* tbldir = nullptr;       // directory of the users table
  QToolButton* SpeedButton1 = nullptr;  // browses for the directory (SpeedButton1Click)
  QLabel* Label2 = nullptr;          // caption of tblname
  QLineEdit* tblname = nullptr;      // table name: a file name, ".DB" optional
  QLabel* Label3 = nullptr;          // caption of tblpwd
  QLineEdit* tblpwd = nullptr;       // table password, plain, shown as "*"
  QPushButton* BitBtn1 = nullptr;    // "&Sair": closes the window
  QPushButton* BitBtn2 = nullptr;    // "Criar Tabela": creates the table (BitBtn2Click)

  SetupJob job_;
  SetupOutcome lastOutcome_ = SetupOutcome::Stopped;
};

}  // namespace gardix
