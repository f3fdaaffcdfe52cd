/*
 * Plays a scripted session on the demo window, against a users table made in a temporary
 * directory, and saves PNGs along the way. Modal dialogs block the call that opens them, so the
 * answers are queued on the ModalScript first and the opening call comes after; the steps then run
 * inside it. Problems are collected as text in errors_ and written pictures in saved_, and Run
 * prints both at the end and derives the exit status from them. gardixsetup and gardix-designer
 * run as separate processes.
 */
#include "tour.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <exception>
#include <memory>

#include "component/gardix.h"
#include "demousers.h"
#include "demowindow.h"
#include "modalscript.h"

namespace demo {

namespace {

constexpr char kTableName[] = "USERS";
constexpr char kTablePassword[] = "tour-key-7";
constexpr char kMasterPassword[] = "gardix";
constexpr int kTimeoutMs = 120000;

// The permissions are set while the file is still empty, so the secret goes in after them. A file
// that cannot be opened and a short write both give false.
bool WriteSecret(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return file.write(text) == text.size();
}

// Looked for beside the running executable, which Qt can tell only once an application object
// exists.
QString SetupProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/gardixsetup"); }

class Tour {
 public:
  // The path is made absolute once, so it means the same to the child processes that get it. The
  // two streams are held by reference and must outlive the tour.
  Tour(const QString& outDir, QTextStream& out, QTextStream& err, const QString& formFile)
      : outDir_(QDir(outDir).absolutePath()), formFile_(formFile), out_(out), err_(err) {}

  int Run();

 private:
  bool Prepare();
  bool RunSetup(const QStringList& arguments);
  bool RunProgram(const QString& program, const QStringList& arguments);
  void ShotDesigner();
  void ScriptLogin();
  void ScriptChangePassword();
  void Shot(QWidget* widget, const QString& name);
  void Save(const QPixmap& picture, const QString& name);
  void ShotWithUserMenu(QMainWindow& window, const QString& name);
  bool Failed(const QString& error);
  void StartWatchdog();

  QString outDir_;
  QString formFile_;
  QTextStream& out_;
  QTextStream& err_;
  // Deleted with its contents when the Tour goes, so the table and password files last through
  // Run.
  QTemporaryDir tmp_;
  QString dataDir_;
  QString tablePasswordFile_;
  // Steps are used up in the order queued, one per modal window; a step left over would answer the
  // wrong dialog later.
  ModalScript script_;
  QStringList saved_;
  QStringList errors_;
  QTimer watchdog_;
  bool timedOut_ = false;
};

// The result is false in every case, so a bool method can record the error and leave in one
// statement.
bool Tour::Failed(const QString& error) {
  errors_ << error;
  return false;
}

void Tour::Save(const QPixmap& picture, const QString& name) {
  const QString path = QDir(outDir_).filePath(name);
  if (picture.save(path, "PNG")) saved_ << path;
  else errors_ << QStringLiteral("could not write %1").arg(path);
}

void Tour::Shot(QWidget* widget, const QString& name) { Save(widget->grab(), name); }

// The menu is a window of its own: paint it over the main window where it opened.
void Tour::ShotWithUserMenu(QMainWindow& window, const QString& name) {
  auto* menu = window.findChild<QMenu*>(QStringLiteral("menuUser"));
  if (menu == nullptr) return (void)errors_.append(QStringLiteral("no User menu"));
  // The item's rectangle is in menu bar coordinates, while popup() wants a screen position, hence
  // the mapping.
  const QRect item = window.menuBar()->actionGeometry(menu->menuAction());
  menu->popup(window.menuBar()->mapToGlobal(item.bottomLeft()));
  // popup() returns at once; the menu needs the event loop to be shown and painted before it is
  // grabbed.
  ModalScript::Settle(200);
  QPixmap picture = window.grab();
  QPainter painter(&picture);
  // The menu's position is on the screen and the picture starts at the window's corner: a window
  // at (100, 50) with its menu at (140, 75) gets the menu drawn at (40, 25).
  painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
  // The painter must let go of the pixmap before it is saved.
  painter.end();
  menu->hide();
  Save(picture, name);
}

// A step that cannot go on (a dialog that did not close) must not hang the tour.
void Tour::StartWatchdog() {
  watchdog_.setSingleShot(true);
  QObject::connect(&watchdog_, &QTimer::timeout, [this] {
    timedOut_ = true;
    errors_ << QStringLiteral("timed out");
    // Dialogs can be stacked, so the active one is dismissed until none is left. The blocked calls
    // beneath can then return to Run, which still prints its report.
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
      QCoreApplication::processEvents();
    }
  });
  // One limit for the whole tour, not for each step. RunProgram's wait runs no event loop, so a
  // timeout falling within it is handled only when events are next processed.
  watchdog_.start(kTimeoutMs);
}

bool Tour::RunSetup(const QStringList& arguments) { return RunProgram(SetupProgram(), arguments); }

bool Tour::RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // A program that does not start also ends here, as the wait returns false. The exit code means
  // something only after a normal exit, so that is tested first.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    // The four texts go into a single arg() call, so a percent sign in a path is not taken for a
    // placeholder.
    return Failed(QStringLiteral("%1 %2 failed: %3 %4")
                      .arg(QFileInfo(program).fileName(), arguments.join(u' '), process.errorString(),
                           QString::fromUtf8(process.readAllStandardError()).trimmed()));
  }
  return true;
}

// The stored form the tour loaded, open in gardix-designer.
void Tour::ShotDesigner() {
  QString form = formFile_;
  if (form.isEmpty()) {
    // The built-in form is a Qt resource, which another process cannot open, so it is copied to a
    // real file.
    form = tmp_.filePath(QStringLiteral("demo-form.json"));
    // QFile::copy does not overwrite an existing file.
    QFile::remove(form);
    if (!QFile::copy(QStringLiteral(":/demo-form.json"), form)) return (void)Failed(QStringLiteral("no stored form"));
  }
  const QString shot = QDir(outDir_).filePath(QStringLiteral("designer.png"));
  const QString designer = QCoreApplication::applicationDirPath() + QStringLiteral("/gardix-designer");
  if (RunProgram(designer, {QStringLiteral("--screenshot"), shot, form})) saved_ << shot;
}

// A table of its own: gardixsetup's command line, then two demo users.
bool Tour::Prepare() {
  // mkpath also succeeds when the directory is already there.
  if (!tmp_.isValid() || !QDir().mkpath(outDir_)) return Failed(QStringLiteral("no working directory"));
  dataDir_ = tmp_.filePath(QStringLiteral("data"));
  tablePasswordFile_ = tmp_.filePath(QStringLiteral("table-password"));
  const QString masterFile = tmp_.filePath(QStringLiteral("master-password"));
  if (!WriteSecret(tablePasswordFile_, kTablePassword) || !WriteSecret(masterFile, kMasterPassword))
    return Failed(QStringLiteral("could not write the password files"));
  // The passwords are passed as files, so only paths appear in the arguments and in RunProgram's
  // error text. RunProgram has recorded the failure by the time this returns false.
  if (!RunSetup({QStringLiteral("--dir"), dataDir_, QStringLiteral("--table"), QString::fromLatin1(kTableName),
                 QStringLiteral("--table-password-file"), tablePasswordFile_,
                 QStringLiteral("--master-password-file"), masterFile, QStringLiteral("--yes")}))
    return false;
  try {
    AddDemoUsers(dataDir_, QString::fromLatin1(kTableName), QString::fromLatin1(kTablePassword));
  } catch (const std::exception& e) {
    return Failed(QStringLiteral("adding the demo users failed: %1").arg(QString::fromUtf8(e.what())));
  }
  return true;
}

// Wrong password, unknown user, then the right one: three attempts.
void Tour::ScriptLogin() {
  // One attempt; `shot` names the picture of the dialog as filled in, if any.
  const auto attempt = [this](QString user, QString password, QString shot = {}) {
    // The step runs long after ScriptLogin has returned, so it holds its own copies of the
    // strings.
    return [this, user, password, shot](QWidget* login) {
      script_.Fill(login, "Usuario", user);
      script_.Fill(login, "Senha", password);
      if (!shot.isEmpty()) Shot(login, shot);
      script_.Click(login, "OKBtn");
    };
  };
  const auto rejected = [this](QString shot) {
    return [this, shot](QWidget* box) {
      // The picture comes first, since acknowledging closes the box.
      Shot(box, shot);
      script_.Acknowledge(box);
    };
  };
  // Five steps for three attempts: dialog, box, dialog, box, dialog. Nothing opens here; loading
  // the stored form does that.
  script_.Then(attempt(QStringLiteral("ana"), QStringLiteral("nope12")))
      .Then(rejected(QStringLiteral("login-invalid-password.png")))
      .Then(attempt(QStringLiteral("anna"), QStringLiteral("ana123")))
      .Then(rejected(QStringLiteral("login-invalid-user.png")))
      .Then(attempt(QStringLiteral("ana"), QStringLiteral("ana123"), QStringLiteral("login.png")));
}

// Two new passwords that differ, then the right ones.
void Tour::ScriptChangePassword() {
  // Shared by two steps and a timer, and filled when the first step runs. The QPointer turns null
  // if the dialog is destroyed meanwhile.
  auto dialog = std::make_shared<QPointer<QWidget>>();
  script_
      .Then([this, dialog](QWidget* form) {
        *dialog = form;
        script_.Fill(form, "SenhaAntiga", QStringLiteral("ana123"));
        script_.Fill(form, "Password1", QStringLiteral("ana456"));
        script_.Fill(form, "Password2", QStringLiteral("ana465"));
        script_.Click(form, "OKBtn");
      })
      .Then([this, dialog](QWidget* box) {
        Shot(box, QStringLiteral("change-password-mismatch.png"));
        script_.Acknowledge(box);
        // The dialog stays open; go on in it once the box has gone.
        QTimer::singleShot(300, qApp, [this, dialog] {
          QWidget* form = dialog->data();
          if (form == nullptr) return (void)errors_.append(QStringLiteral("password dialog closed"));
          script_.Fill(form, "Password2", QStringLiteral("ana456"));
          Shot(form, QStringLiteral("change-password.png"));
          // The box this click brings up is for the third step.
          script_.Click(form, "OKBtn");
        });
      })
      .Then([this](QWidget* box) {
        Shot(box, QStringLiteral("password-changed.png"));
        script_.Acknowledge(box);
      });
}

int Tour::Run() {
  // Started first, so that the preparation counts towards the limit too.
  StartWatchdog();
  if (Prepare()) {
    DemoWindow window;
    // Must be queued before the form is loaded, because AutoLogin opens the login dialog during
    // the loading.
    ScriptLogin();
    try {
      window.LoadUsersComponent({dataDir_, tablePasswordFile_, formFile_});
    } catch (const std::exception& e) {
      errors_ << QStringLiteral("loading the stored form failed: %1").arg(QString::fromUtf8(e.what()));
    }
    // Loading may have thrown before there was a component, so the pointer is tested first.
    const gardix::TUser* user = window.Gardix() ? window.Gardix()->CurrentUser() : nullptr;
    if (user == nullptr || user->UserName != u"ana") errors_ << QStringLiteral("ana did not log in");

    // The remaining steps assume ana is logged in. The script's own errors are not in errors_ yet
    // and do not count here.
    if (errors_.isEmpty() && !timedOut_) {
      window.show();
      ModalScript::Settle(300);
      Shot(&window, QStringLiteral("demo-main.png"));
      ShotWithUserMenu(window, QStringLiteral("demo-user-menu.png"));

      ScriptChangePassword();
      // Returns only when the dialogs it opened are done, so the next steps can be queued straight
      // after it.
      window.Action("actChangePassword")->trigger();

      script_.Then([this](QWidget* box) {
        Shot(box, QStringLiteral("access-levels.png"));
        script_.Acknowledge(box);
      });
      window.Action("actAccessLevels")->trigger();

      // Logs in over ana, with the master password Prepare handed to gardixsetup.
      script_.Then([this](QWidget* login) {
        script_.Fill(login, "Usuario", QStringLiteral("master"));
        script_.Fill(login, "Senha", QString::fromLatin1(kMasterPassword));
        script_.Click(login, "OKBtn");
      });
      window.Action("actLogin")->trigger();
      ModalScript::Settle(300);
      Shot(&window, QStringLiteral("demo-main-master.png"));
    }
  }
  const QString setupShot = QDir(outDir_).filePath(QStringLiteral("setup.png"));
  // These two pictures come from other programs and are tried even when the session above failed.
  if (RunSetup({QStringLiteral("--screenshot"), setupShot})) saved_ << setupShot;
  ShotDesigner();

  errors_ << script_.Errors();
  // A step still queued means its dialog never came; the opposite case, a dialog without a step,
  // is noted by the script itself.
  if (!script_.AllStepsRun()) errors_ << QStringLiteral("a dialog the tour expected did not open");
  for (const QString& path : saved_) out_ << path << Qt::endl;
  for (const QString& error : errors_) err_ << "gardix-demo --tour: " << error << Qt::endl;
  return errors_.isEmpty() ? 0 : 1;
}

}  // namespace

int RunTour(const QString& outDir, QTextStream& out, QTextStream& err, const QString& formFile) {
  Tour tour(outDir, out, err, formFile);
  return tour.Run();
}

}  // namespace demo
