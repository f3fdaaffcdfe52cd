/*
 * Builds the setup window and hands what is typed in it to a SetupJob. BitBtn2Click passes the
 * three texts to the job and keeps its outcome for LastOutcome; what the job has to say or ask
 * comes back through BoxPrompts as message boxes while Run is still going. The job lives as long
 * as the window, so a second press runs the same job with the same initial master password.
 */
#include "setup/setup.h"

#include <QFont>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "platform/ui/Dialogs.h"
#include "setup/senhaatual.h"

namespace gardix {

namespace ui = platform::ui;

namespace {

// The window answers with message boxes.
class BoxPrompts final : public SetupPrompts {
 public:
  // A table that is ready already is no failure: nothing was needed.
  void Error(SetupProblem problem, const QString& message) override {
    ui::MessageDlg(message, problem == SetupProblem::AlreadySetUp ? ui::mtWarning : ui::mtError, {ui::mbOK}, 0);
  }
  bool Confirm(SetupQuestion, const QString& text) override {
    return ui::MessageDlg(text, ui::mtWarning, {ui::mbYes, ui::mbNo}, 0) != ui::mrNo;
  }
  void Success(const QString& message) override { ui::ShowMessage(message); }
  void Warn(const QString& message) override { ui::MessageDlg(message, ui::mtWarning, {ui::mbOK}, 0); }
  std::optional<QString> CurrentTablePassword(const QString& tableName) override {
    // A cancelled dialog gives nullopt, which the job takes as the end of the run, without a
    // further message.
    return AskCurrentTablePassword(tableName);
  }
};

}  // namespace

TfSetupUsers::TfSetupUsers(const QString& initialMasterPassword, QWidget* parent)
    : TForm(parent), job_(initialMasterPassword) {
  setObjectName(QStringLiteral("fSetupUsers"));
  SetCaption(QStringLiteral("Setup Usuários"));
  SetKeyPreview(false);
  QFont designFont = font();
  designFont.setPointSize(8);
  setFont(designFont);
  // Comes after setFont, so the controls are made under the design font, and before SetClientSize,
  // which reads the geometry of Label1.
  CreateControls();
  // The design's width, or more when this font makes the directory caption wider
  // than the font it was laid out with.
  constexpr int kMargin = 4;
  // right() is the last pixel inside the label, hence the + 1. A caption ending at pixel 259 gives
  // 259 + 1 + 4 = 264, which wins over 246; one ending at 200 leaves the width at 246.
  SetClientSize(std::max(246, Label1->geometry().right() + 1 + kMargin), 142);
}

void TfSetupUsers::CreateControls() {
  // The edit is made before its label, because MakeLabel is given the edit the label belongs to.
  tbldir = ui::MakeEdit(this, "tbldir", 4, 24, 205, 21);
  Label1 = ui::MakeLabel(this, "Label1", 4, 8, QStringLiteral("Diretório para armazenar tabela de usuários"),
                         tbldir);

  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setGeometry(216, 23, 25, 25);
  // QIcon derives the disabled image from the normal one.
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  SpeedButton1->setAutoRaise(true);
  SpeedButton1->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });

  tblname = ui::MakeEdit(this, "tblname", 4, 68, 121, 21);
  Label2 = ui::MakeLabel(this, "Label2", 4, 52, QStringLiteral("Nome da Tabela"), tblname);
  tblpwd = ui::MakeEdit(this, "tblpwd", 4, 112, 121, 21, 0, true);
  Label3 = ui::MakeLabel(this, "Label3", 4, 96, QStringLiteral("Password para tabela"), tblpwd);

  BitBtn1 = ui::MakeButton(this, "BitBtn1", 160, 108, 75, 25, QStringLiteral("&Sair"));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
  BitBtn2 = ui::MakeButton(this, "BitBtn2", 160, 72, 75, 25, QStringLiteral("Criar Tabela"));
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

  SetTabOrder({tbldir, tblname, tblpwd, BitBtn1, BitBtn2});
}

void TfSetupUsers::SpeedButton1Click() {
  QString directory;
  // A cancelled dialog leaves the directory typed so far as it is.
  if (ui::SelectDirectory(directory, ui::sdAllowCreate | ui::sdPerformCreate | ui::sdPrompt, 0))
    tbldir->setText(directory);
}

void TfSetupUsers::BitBtn2Click() {
  BoxPrompts prompts;
  lastOutcome_ = job_.Run({tbldir->text(), tblname->text(), tblpwd->text()}, prompts);
}

}  // namespace gardix
