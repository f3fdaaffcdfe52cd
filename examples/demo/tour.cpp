#include "tour.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QDialog>
#include <QDir>
#include <QFile>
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

bool WriteSecret(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return file.write(text) == text.size();
}

QString SetupProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/gardixsetup"); }

class Tour {
 public:
  Tour(const QString& outDir, QTextStream& out, QTextStream& err)
      : outDir_(QDir(outDir).absolutePath()), out_(out), err_(err) {}

  int Run();

 private:
  bool Prepare();
  bool RunSetup(const QStringList& arguments);
  void ScriptLogin();
  void ScriptChangePassword();
  void ScriptUsersAdm();
  void Shot(QWidget* widget, const QString& name);
  void Save(const QPixmap& picture, const QString& name);
  void ShotWithUserMenu(QMainWindow& window, const QString& name);
  bool Failed(const QString& error);
  void StartWatchdog();

  QString outDir_;
  QTextStream& out_;
  QTextStream& err_;
  QTemporaryDir tmp_;
  QString dataDir_;
  QString tablePasswordFile_;
  ModalScript script_;
  QStringList saved_;
  QStringList errors_;
  QTimer watchdog_;
  bool timedOut_ = false;
};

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
  const QRect item = window.menuBar()->actionGeometry(menu->menuAction());
  menu->popup(window.menuBar()->mapToGlobal(item.bottomLeft()));
  ModalScript::Settle(200);
  QPixmap picture = window.grab();
  QPainter painter(&picture);
  painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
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
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
      QCoreApplication::processEvents();
    }
  });
  watchdog_.start(kTimeoutMs);
}

bool Tour::RunSetup(const QStringList& arguments) {
  QProcess setup;
  setup.start(SetupProgram(), arguments);
  if (!setup.waitForFinished(60000) || setup.exitStatus() != QProcess::NormalExit ||
      setup.exitCode() != 0) {
    return Failed(QStringLiteral("gardixsetup %1 failed: %2 %3")
                      .arg(arguments.join(u' '), setup.errorString(),
                           QString::fromUtf8(setup.readAllStandardError()).trimmed()));
  }
  return true;
}

// A table of its own: gardixsetup's command line, then two demo users.
bool Tour::Prepare() {
  if (!tmp_.isValid() || !QDir().mkpath(outDir_)) return Failed(QStringLiteral("no working directory"));
  dataDir_ = tmp_.filePath(QStringLiteral("data"));
  tablePasswordFile_ = tmp_.filePath(QStringLiteral("table-password"));
  const QString masterFile = tmp_.filePath(QStringLiteral("master-password"));
  if (!WriteSecret(tablePasswordFile_, kTablePassword) || !WriteSecret(masterFile, kMasterPassword))
    return Failed(QStringLiteral("could not write the password files"));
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
    return [this, user, password, shot](QWidget* login) {
      script_.Fill(login, "Usuario", user);
      script_.Fill(login, "Senha", password);
      if (!shot.isEmpty()) Shot(login, shot);
      script_.Click(login, "OKBtn");
    };
  };
  const auto rejected = [this](QString shot) {
    return [this, shot](QWidget* box) {
      Shot(box, shot);
      script_.Acknowledge(box);
    };
  };
  script_.Then(attempt(QStringLiteral("ana"), QStringLiteral("nope12")))
      .Then(rejected(QStringLiteral("login-invalid-password.png")))
      .Then(attempt(QStringLiteral("anna"), QStringLiteral("ana123")))
      .Then(rejected(QStringLiteral("login-invalid-user.png")))
      .Then(attempt(QStringLiteral("ana"), QStringLiteral("ana123"), QStringLiteral("login.png")));
}

// Two new passwords that differ, then the right ones.
void Tour::ScriptChangePassword() {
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
          script_.Click(form, "OKBtn");
        });
      })
      .Then([this](QWidget* box) {
        Shot(box, QStringLiteral("password-changed.png"));
        script_.Acknowledge(box);
      });
}

// The list in each order; a new user, given a level on the data page; the
// delete question, answered No.
void Tour::ScriptUsersAdm() {
  script_
      .Then([this](QWidget* window) {
        Shot(window, QStringLiteral("users-admin.png"));
        auto* order = window->findChild<QComboBox*>(QStringLiteral("cbIndice"));
        auto* level = window->findChild<QComboBox*>(QStringLiteral("cbAccessLevels"));
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pc"));
        if (order == nullptr || level == nullptr || pages == nullptr)
          return script_.NoteError(QStringLiteral("the administration window lacks a control"));
        const std::pair<int, const char*> orders[] = {{1, "users-admin-by-real-name.png"},
                                                      {2, "users-admin-by-access-level.png"}};
        for (const auto& [entry, shot] : orders) {
          order->setCurrentIndex(entry);
          emit order->activated(entry);  // as the user's pick
          ModalScript::Settle(100);
          Shot(window, QString::fromLatin1(shot));
        }
        order->setCurrentIndex(0);
        emit order->activated(0);
        script_.Click(window, "sbNewUser");  // the new user becomes the current record
        script_.Click(window, "sbChangeAccess");
        level->setCurrentIndex(5);
        emit level->activated(5);
        ModalScript::Settle(100);
        Shot(window, QStringLiteral("users-admin-data.png"));
        pages->setCurrentIndex(0);  // leaving the page posts the level
        ModalScript::Settle(100);
        script_.Click(window, "sbDeleteUser");
        script_.Click(window, "sbExit");
      })
      .Then([this](QWidget* dialog) {
        script_.Fill(dialog, "NomeUsuario", QStringLiteral("dora"));
        script_.Fill(dialog, "NomeReal", QStringLiteral("Dora Reis"));
        script_.Fill(dialog, "Password1", QStringLiteral("dora12"));
        script_.Fill(dialog, "Password2", QStringLiteral("dora12"));
        Shot(dialog, QStringLiteral("new-user.png"));
        script_.Click(dialog, "OKBtn");
      })
      .Then([this](QWidget* box) {
        Shot(box, QStringLiteral("new-user-created.png"));
        script_.Acknowledge(box);
      })
      .Then([this](QWidget* box) {
        Shot(box, QStringLiteral("users-admin-delete.png"));
        script_.Click(box, "No");
      });
}

int Tour::Run() {
  StartWatchdog();
  if (Prepare()) {
    DemoWindow window;
    ScriptLogin();
    try {
      window.LoadUsersComponent({dataDir_, tablePasswordFile_});
    } catch (const std::exception& e) {
      errors_ << QStringLiteral("loading the stored form failed: %1").arg(QString::fromUtf8(e.what()));
    }
    const gardix::TUser* user = window.Gardix() ? window.Gardix()->CurrentUser() : nullptr;
    if (user == nullptr || user->UserName != u"ana") errors_ << QStringLiteral("ana did not log in");

    if (errors_.isEmpty() && !timedOut_) {
      window.show();
      ModalScript::Settle(300);
      Shot(&window, QStringLiteral("demo-main.png"));
      ShotWithUserMenu(window, QStringLiteral("demo-user-menu.png"));

      ScriptChangePassword();
      window.Action("actChangePassword")->trigger();

      script_.Then([this](QWidget* box) {
        Shot(box, QStringLiteral("access-levels.png"));
        script_.Acknowledge(box);
      });
      window.Action("actAccessLevels")->trigger();

      script_.Then([this](QWidget* login) {
        script_.Fill(login, "Usuario", QStringLiteral("master"));
        script_.Fill(login, "Senha", QString::fromLatin1(kMasterPassword));
        script_.Click(login, "OKBtn");
      });
      window.Action("actLogin")->trigger();
      ModalScript::Settle(300);
      Shot(&window, QStringLiteral("demo-main-master.png"));

      ScriptUsersAdm();
      window.Action("actUsersAdm")->trigger();

      // The user the master just added logs in with the password typed for her.
      script_.Then([this](QWidget* login) {
        script_.Fill(login, "Usuario", QStringLiteral("dora"));
        script_.Fill(login, "Senha", QStringLiteral("dora12"));
        script_.Click(login, "OKBtn");
      });
      window.Action("actLogin")->trigger();
      ModalScript::Settle(300);
      const gardix::TUser* added = window.Gardix()->CurrentUser();
      if (added == nullptr || added->UserName != u"dora" || added->AccessLevel != 5)
        errors_ << QStringLiteral("the new user could not log in with her level");
      Shot(&window, QStringLiteral("demo-main-new-user.png"));
    }
  }
  const QString setupShot = QDir(outDir_).filePath(QStringLiteral("setup.png"));
  if (RunSetup({QStringLiteral("--screenshot"), setupShot})) saved_ << setupShot;

  errors_ << script_.Errors();
  if (!script_.AllStepsRun()) errors_ << QStringLiteral("a dialog the tour expected did not open");
  for (const QString& path : saved_) out_ << path << Qt::endl;
  for (const QString& error : errors_) err_ << "gardix-demo --tour: " << error << Qt::endl;
  return errors_.isEmpty() ? 0 : 1;
}

}  // namespace

int RunTour(const QString& outDir, QTextStream& out, QTextStream& err) {
  Tour tour(outDir, out, err);
  return tour.Run();
}

}  // namespace demo
