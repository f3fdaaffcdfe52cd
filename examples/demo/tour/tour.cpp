#include "tour.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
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
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <exception>
#include <functional>

#include "gardix/gardix.h"
#include "demousers.h"
#include "demowindow.h"
#include "platform/ui/ModalResult.h"
#include "testing/GuiDriver.h"

namespace demo {

namespace {

using gardix::platform::ui::mrNo;
using gardix::platform::ui::mrOk;
using gardix::test::GuiDriver;

constexpr char kTableName[] = "USERS";
constexpr char kTablePassword[] = "tour-key-7";
constexpr char kMasterPassword[] = "gardix";
// What the master chooses at his first login, and the passwords the tour types for the
// others: long enough for a new table's rules, in no dictionary.
constexpr char kMasterChosen[] = "castelo-de-areia-91";
constexpr char kAnaPassword[] = "girassol-no-quintal";
constexpr char kAnaNew[] = "lua-cheia-sobre-o-rio";
constexpr char kDoraGiven[] = "vento-norte-no-jardim";
constexpr char kDoraChosen[] = "sabia-cantando-cedo";
constexpr int kTimeoutMs = 120000;

bool WriteSecret(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return file.write(text) == text.size();
}

// The offscreen platform warns about each window feature it lacks (raising, size
// hints, keyboard grabs) and about a missing runtime directory; none of it
// matters to pictures, so the tour keeps it from the user.
QtMessageHandler forwardMessage = nullptr;

void DropOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool noise = type == QtWarningMsg && (message.startsWith(u"This plugin does not support") ||
                                              message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR"));
  if (!noise) forwardMessage(type, context, message);
}

QString SetupProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/gardixsetup"); }

class Tour {
 public:
  Tour(const QString& outDir, QTextStream& out, QTextStream& err, const QString& formFile, const TourTable& table)
      : outDir_(QDir(outDir).absolutePath()), formFile_(formFile), out_(out), err_(err),
        dataDir_(table.dir), tablePasswordFile_(table.passwordFile) {
    previousReport_ = GuiDriver::SetMissingControlReport([this](const QString& problem) { errors_ << problem; });
  }
  ~Tour() { GuiDriver::SetMissingControlReport(previousReport_); }
  Tour(const Tour&) = delete;
  Tour& operator=(const Tour&) = delete;

  int Run();

 private:
  bool Prepare();
  bool RunSetup(const QStringList& arguments);
  bool RunProgram(const QString& program, const QStringList& arguments);
  void ShotDesigner();
  void ScriptLogin();
  void ScriptChangePassword();
  void ScriptUsersAdm();
  void ScriptForcedChange(const char* user, const char* given, const char* chosen, const QString& shot);
  void ScriptLock();
  void Shot(QWidget* widget, const QString& name);
  // A look at a message box before it is answered: its picture.
  std::function<void(QWidget*)> ShotOfBox(const QString& name);
  void Save(const QPixmap& picture, const QString& name);
  void ShotWithUserMenu(QMainWindow& window, const QString& name);
  bool Failed(const QString& error);
  void StartWatchdog();

  QString outDir_;
  QString formFile_;
  QTextStream& out_;
  QTextStream& err_;
  QTemporaryDir tmp_;
  QString dataDir_;
  QString tablePasswordFile_;
  GuiDriver driver_;
  QPointer<QWidget> usersAdm_;
  GuiDriver::Report previousReport_;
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

std::function<void(QWidget*)> Tour::ShotOfBox(const QString& name) {
  return [this, name](QWidget* box) { Shot(box, name); };
}

// The menu is a window of its own: paint it over the main window where it opened.
void Tour::ShotWithUserMenu(QMainWindow& window, const QString& name) {
  auto* menu = window.findChild<QMenu*>(QStringLiteral("menuUser"));
  if (menu == nullptr) return (void)errors_.append(QStringLiteral("no User menu"));
  const QRect item = window.menuBar()->actionGeometry(menu->menuAction());
  menu->popup(window.menuBar()->mapToGlobal(item.bottomLeft()));
  QTest::qWait(200);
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

bool Tour::RunSetup(const QStringList& arguments) { return RunProgram(SetupProgram(), arguments); }

bool Tour::RunProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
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
    form = tmp_.filePath(QStringLiteral("demo-form.json"));
    QFile::remove(form);
    if (!QFile::copy(QStringLiteral(":/demo-form.json"), form)) return (void)Failed(QStringLiteral("no stored form"));
  }
  const QString shot = QDir(outDir_).filePath(QStringLiteral("designer.png"));
  const QString designer = QCoreApplication::applicationDirPath() + QStringLiteral("/gardix-designer");
  if (RunProgram(designer, {QStringLiteral("--screenshot"), shot, form})) saved_ << shot;
}

// A table of its own: gardixsetup's command line, then two demo users; or the
// one it was given, made the same way.
bool Tour::Prepare() {
  if (!tmp_.isValid()) return Failed(QStringLiteral("no temporary directory: %1").arg(tmp_.errorString()));
  if (!dataDir_.isEmpty()) return true;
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
      GuiDriver::Retype(login, "Usuario", user);
      GuiDriver::Retype(login, "Senha", password);
      if (!shot.isEmpty()) Shot(login, shot);
      GuiDriver::Click(login, "OKBtn");
    };
  };
  const QString ana = QString::fromLatin1(kAnaPassword);
  driver_.OnDialog(attempt(QStringLiteral("ana"), QStringLiteral("nope12")))
      .Answer(mrOk, ShotOfBox(QStringLiteral("login-invalid-password.png")))
      .OnDialog(attempt(QStringLiteral("anna"), ana))
      .Answer(mrOk, ShotOfBox(QStringLiteral("login-invalid-user.png")))
      .OnDialog(attempt(QStringLiteral("ana"), ana, QStringLiteral("login.png")));
}

// A password someone else set opens only the change of it: the login, then the
// change dialog saying why, then its confirmation.
void Tour::ScriptForcedChange(const char* user, const char* given, const char* chosen, const QString& shot) {
  driver_
      .OnDialog([user, given](QWidget* login) {
        GuiDriver::Retype(login, "Usuario", QString::fromLatin1(user));
        GuiDriver::Retype(login, "Senha", QString::fromLatin1(given));
        GuiDriver::Click(login, "OKBtn");
      })
      .OnDialog([this, given, chosen, shot](QWidget* form) {
        GuiDriver::Retype(form, "SenhaAntiga", QString::fromLatin1(given));
        GuiDriver::Retype(form, "Password1", QString::fromLatin1(chosen));
        GuiDriver::Retype(form, "Password2", QString::fromLatin1(chosen));
        if (!shot.isEmpty()) Shot(form, shot);
        GuiDriver::Click(form, "OKBtn");
      })
      .Answer(mrOk);
}

// The lock the idle time brings, here asked for at once: a wrong password, then the right one.
void Tour::ScriptLock() {
  driver_
      .OnDialog([this](QWidget* lock) {
        GuiDriver::Retype(lock, "Senha", QStringLiteral("not-her-password"));
        GuiDriver::Click(lock, "OKBtn");
      })
      .Answer(mrOk)
      .OnDialog([this](QWidget* lock) {
        GuiDriver::Retype(lock, "Senha", QString::fromLatin1(kDoraChosen));
        Shot(lock, QStringLiteral("lock.png"));
        GuiDriver::Click(lock, "OKBtn");
      });
}

// Two new passwords that differ, then the right ones. The warning about the
// first pair opens and is answered inside the click on OK; the dialog stays.
void Tour::ScriptChangePassword() {
  driver_
      .OnDialog([this](QWidget* form) {
        GuiDriver::Retype(form, "SenhaAntiga", QString::fromLatin1(kAnaPassword));
        GuiDriver::Retype(form, "Password1", QString::fromLatin1(kAnaNew));
        GuiDriver::Retype(form, "Password2", QStringLiteral("lua-cheia-sobre-o-mar"));
        GuiDriver::Click(form, "OKBtn");
        GuiDriver::Retype(form, "Password2", QString::fromLatin1(kAnaNew));
        Shot(form, QStringLiteral("change-password.png"));
        GuiDriver::Click(form, "OKBtn");
      })
      .Answer(mrOk, ShotOfBox(QStringLiteral("change-password-mismatch.png")))
      .Answer(mrOk, ShotOfBox(QStringLiteral("password-changed.png")));
}

// The list in each order; a new user, given a level on the data page; the
// delete question, answered No.
void Tour::ScriptUsersAdm() {
  driver_
      .OnDialog([this](QWidget* confirm) {
        GuiDriver::Retype(confirm, "Senha", QString::fromLatin1(kMasterChosen));
        Shot(confirm, QStringLiteral("confirm-identity.png"));
        GuiDriver::Click(confirm, "OKBtn");
      })
      .OnDialog([this](QWidget* window) {
        Shot(window, QStringLiteral("users-admin.png"));
        auto* order = window->findChild<QComboBox*>(QStringLiteral("cbIndice"));
        auto* level = window->findChild<QComboBox*>(QStringLiteral("cbAccessLevels"));
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pc"));
        if (order == nullptr || level == nullptr || pages == nullptr)
          return (void)errors_.append(QStringLiteral("the administration window lacks a control"));
        const std::pair<int, const char*> orders[] = {{1, "users-admin-by-real-name.png"},
                                                      {2, "users-admin-by-access-level.png"}};
        for (const auto& [entry, shot] : orders) {
          order->setCurrentIndex(entry);
          emit order->activated(entry);  // as the user's pick
          QTest::qWait(100);
          Shot(window, QString::fromLatin1(shot));
        }
        order->setCurrentIndex(0);
        emit order->activated(0);
        GuiDriver::Click(window, "sbNewUser");  // the new user becomes the current record
        GuiDriver::Click(window, "sbChangeAccess");
        level->setCurrentIndex(5);
        emit level->activated(5);
        QTest::qWait(100);
        Shot(window, QStringLiteral("users-admin-data.png"));
        pages->setCurrentIndex(0);  // leaving the page posts the level
        QTest::qWait(100);
        pages->setCurrentIndex(2);  // the trail of this tour, the level change last
        QTest::qWait(100);
        Shot(window, QStringLiteral("users-admin-log.png"));
        pages->setCurrentIndex(0);
        QTest::qWait(100);
        GuiDriver::Click(window, "sbDeleteUser");
        usersAdm_ = window;
        GuiDriver::Click(window, "sbAccessLevels");
        GuiDriver::Click(window, "sbExit");
      })
      .OnDialog([this](QWidget* dialog) {
        GuiDriver::Retype(dialog, "NomeUsuario", QStringLiteral("dora"));
        GuiDriver::Retype(dialog, "NomeReal", QStringLiteral("Dora Reis"));
        GuiDriver::Retype(dialog, "Password1", QStringLiteral("dora12"));
        GuiDriver::Retype(dialog, "Password2", QStringLiteral("dora12"));
        GuiDriver::Click(dialog, "OKBtn");  // too short for the table's rules: the dialog stays
        GuiDriver::Retype(dialog, "Password1", QString::fromLatin1(kDoraGiven));
        GuiDriver::Retype(dialog, "Password2", QString::fromLatin1(kDoraGiven));
        Shot(dialog, QStringLiteral("new-user.png"));
        GuiDriver::Click(dialog, "OKBtn");
      })
      .Answer(mrOk, ShotOfBox(QStringLiteral("new-user-password-too-short.png")))
      .Answer(mrOk, ShotOfBox(QStringLiteral("new-user-created.png")))
      .Answer(mrNo, ShotOfBox(QStringLiteral("users-admin-delete.png")))
      .Answer(mrOk, [this](QWidget* box) {
        // The host's box belongs over the window that asked for it, not at a corner of the screen.
        const bool over = usersAdm_ && box->parentWidget() == usersAdm_ &&
                          usersAdm_->frameGeometry().contains(box->frameGeometry().center());
        if (!over) errors_ << QStringLiteral("the access-levels box did not open over the administration window");
      });
}

int Tour::Run() {
  if (!QDir().mkpath(outDir_)) {
    err_ << "gardix-demo-tour: cannot make the directory " << outDir_ << Qt::endl;
    return 1;
  }
  StartWatchdog();
  if (Prepare()) {
    DemoWindow window;
    ScriptLogin();
    try {
      window.LoadUsersComponent({dataDir_, tablePasswordFile_, formFile_});
    } catch (const std::exception& e) {
      errors_ << QStringLiteral("loading the stored form failed: %1").arg(QString::fromUtf8(e.what()));
    }
    const gardix::TUser* user = window.Gardix() ? window.Gardix()->CurrentUser() : nullptr;
    if (user == nullptr || user->UserName != u"ana") errors_ << QStringLiteral("ana did not log in");

    if (errors_.isEmpty() && !timedOut_) {
      window.show();
      QTest::qWait(300);
      Shot(&window, QStringLiteral("demo-main.png"));
      ShotWithUserMenu(window, QStringLiteral("demo-user-menu.png"));

      ScriptChangePassword();
      window.Action("actChangePassword")->trigger();

      driver_.Answer(mrOk, ShotOfBox(QStringLiteral("access-levels.png")));
      window.Action("actAccessLevels")->trigger();

      ScriptForcedChange("master", kMasterPassword, kMasterChosen, QStringLiteral("change-password-required.png"));
      window.Action("actLogin")->trigger();
      QTest::qWait(300);
      Shot(&window, QStringLiteral("demo-main-master.png"));

      ScriptUsersAdm();
      window.Action("actUsersAdm")->trigger();

      // The user the master just added logs in with the password typed for her, and
      // chooses her own.
      ScriptForcedChange("dora", kDoraGiven, kDoraChosen, QString());
      window.Action("actLogin")->trigger();
      QTest::qWait(300);
      const gardix::TUser* added = window.Gardix()->CurrentUser();
      if (added == nullptr || added->UserName != u"dora" || added->AccessLevel != 5)
        errors_ << QStringLiteral("the new user could not log in with her level");
      Shot(&window, QStringLiteral("demo-main-new-user.png"));

      ScriptLock();
      window.Action("actLock")->trigger();
      if (window.Gardix()->CurrentUser()->UserName != u"dora") errors_ << QStringLiteral("the unlock lost the user");
    }
  }
  const QString setupShot = QDir(outDir_).filePath(QStringLiteral("setup.png"));
  if (RunSetup({QStringLiteral("--screenshot"), setupShot})) saved_ << setupShot;
  ShotDesigner();

  errors_ << driver_.Errors();
  for (const QString& path : saved_) out_ << path << Qt::endl;
  for (const QString& error : errors_) err_ << "gardix-demo-tour: " << error << Qt::endl;
  return errors_.isEmpty() ? 0 : 1;
}

}  // namespace

void UseOffscreenPlatform() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  forwardMessage = qInstallMessageHandler(DropOffscreenWarnings);
}

int RunTour(const QString& outDir, QTextStream& out, QTextStream& err, const QString& formFile,
            const TourTable& table) {
  return Tour(outDir, out, err, formFile, table).Run();
}

}  // namespace demo
