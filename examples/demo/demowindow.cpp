/*
 * Main window of the demo: it takes a TGardix component from a stored form and enables its menus
 * by what that component says of the current user. LoadUsersComponent joins the form with the
 * deployment's settings, creates the component and connects its signals; from then on those
 * signals and each Guarded step lead to RefreshAccess. RefreshAccess works out everything afresh
 * from gardix_, so it may run at any time once the actions and labels exist. Until a form has been
 * read gardix_ is null, and the actions that need it stay disabled.
 */
#include "demowindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QApplication>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>

#include <gardix/FormReader.h>
#include <gardix/gardix.h>

namespace demo {

namespace {

using gardix::EFormError;

const QString kBuiltInForm = QStringLiteral(":/demo-form.json");

// Throws EFormError both for a file that cannot be opened and for one that does not hold a JSON
// object. Text that fails to parse gives a null document, so the isObject test catches it too.
QJsonObject StoredForm(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EFormError(QStringLiteral("cannot read the stored form %1").arg(path));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (!document.isObject()) throw EFormError(QStringLiteral("%1 is not a stored form").arg(path));
  return document.object();
}

// The deployment decides where the table is and where its password comes from;
// the stored form keeps the rest.
QJsonObject Configured(QJsonObject form, const UsersTableConfig& config) {
  // Qt's JSON values are copies: changing properties does not change the form. The changes are
  // therefore written back from the inside out, properties into the component, the component into
  // the array, the array into the form. The first component is taken to be the one to configure.
  QJsonArray components = form.value(QStringLiteral("components")).toArray();
  QJsonObject gardix = components.at(0).toObject();
  QJsonObject properties = gardix.value(QStringLiteral("properties")).toObject();
  // An empty setting leaves the value stored in the form as it is.
  if (!config.tableDir.isEmpty()) properties[QStringLiteral("TableDir")] = config.tableDir;
  // The form reader reads the file, with the rules of every Gardix password file.
  // Absolute: the form finds a relative one beside itself, not where the user typed it.
  if (!config.tablePasswordFile.isEmpty()) {
    properties[QStringLiteral("TablePassword")] =
        QJsonObject{{QStringLiteral("file"), QFileInfo(config.tablePasswordFile).absoluteFilePath()}};
  }
  gardix[QStringLiteral("properties")] = properties;
  components[0] = gardix;
  form[QStringLiteral("components")] = components;
  return form;
}

}  // namespace

DemoWindow::DemoWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Gardix demo"));
  overview_ = new QLabel(this);
  overview_->setObjectName(QStringLiteral("overview"));
  overview_->setMargin(12);
  overview_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  setCentralWidget(overview_);
  userStatus_ = new QLabel(this);
  userStatus_->setObjectName(QStringLiteral("userStatus"));
  statusBar()->addPermanentWidget(userStatus_, 1);
  // The actions and both labels must exist before RefreshAccess, which looks the actions up by
  // name and uses them without a null check.
  CreateActions();
  RefreshAccess();
  resize(520, 340);
}

// The object name is the key by which Action finds the entry again, so it must be unique within
// the window.
QAction* DemoWindow::AddAction(QMenu* menu, const char* name, const QString& text) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// Each feature has one QAction shared by the menu and the toolbar, so enabling or disabling it in
// RefreshAccess changes both places at once.
void DemoWindow::CreateActions() {
  QMenu* features = menuBar()->addMenu(QStringLiteral("&Features"));
  QToolBar* toolbar = addToolBar(QStringLiteral("Features"));
  toolbar->setObjectName(QStringLiteral("featureBar"));
  toolbar->setMovable(false);
  for (const Feature& f : kFeatures) {
    QAction* action = AddAction(features, f.action, QString::fromUtf8(f.title));
    toolbar->addAction(action);
    const QString title = QString::fromUtf8(f.title);
    // The title is captured by value, because the slot runs long after this loop has ended.
    connect(action, &QAction::triggered, this, [this, title] {
      QMessageBox::information(this, title, QStringLiteral("%1 would open here.").arg(title));
    });
  }

  QMenu* user = menuBar()->addMenu(QStringLiteral("&User"));
  user->setObjectName(QStringLiteral("menuUser"));
  connect(AddAction(user, "actLogin", QStringLiteral("&Log in as another user...")),
          &QAction::triggered, this, [this] { LoginAgain(); });
  connect(AddAction(user, "actChangePassword", QStringLiteral("&Change password...")),
          &QAction::triggered, this, [this] { ChangePassword(); });
  connect(AddAction(user, "actUsersAdm", QStringLiteral("&Users administration...")), &QAction::triggered, this,
          [this] { UsersAdm(); });
  connect(AddAction(user, "actAccessLevels", QStringLiteral("&Access levels...")),
          &QAction::triggered, this, [this] { AccessLevels(); });
  user->addSeparator();
  connect(AddAction(user, "actLock", QStringLiteral("Loc&k")), &QAction::triggered, this,
          [this] { Guarded(QStringLiteral("Lock"), [this] { gardix_->LockSession(); }); });
  connect(AddAction(user, "actLogout", QStringLiteral("Log &out")), &QAction::triggered, this,
          [this] { gardix_->Logout(); });
  connect(AddAction(user, "actQuit", QStringLiteral("&Quit")), &QAction::triggered, this,
          &QWidget::close);
}

// Returns null for an unknown name. RefreshAccess relies on each name in kFeatures, and each name
// it spells out itself, having been created in CreateActions; rename them in both places together.
QAction* DemoWindow::Action(const char* objectName) const {
  return findChild<QAction*>(QString::fromLatin1(objectName));
}

void DemoWindow::LoadUsersComponent(const UsersTableConfig& config) {
  const QString path = config.formFile.isEmpty() ? kBuiltInForm : config.formFile;
  const QJsonObject form = Configured(StoredForm(path), config);
  // A secret file the form names relative is beside the form.
  const QString baseDir = config.formFile.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
  // The components are created with this window as parent. If the form holds several TGardix
  // components, the last one is used.
  for (auto* component : gardix::ReadForm(this, form, baseDir)) {
    if (auto* g = qobject_cast<gardix::TGardix*>(component)) gardix_ = g;
  }
  if (gardix_ == nullptr) throw EFormError(QStringLiteral("the stored form has no TGardix"));
  RefreshAccess();  // AutoLogin has run while the form was read
  // From now on the component says when the menus may have to change.
  connect(gardix_, &gardix::TGardix::loggedIn, this, &DemoWindow::RefreshAccess);
  connect(gardix_, &gardix::TGardix::usersChanged, this, &DemoWindow::RefreshAccess);
  connect(gardix_, &gardix::TGardix::loggedOut, this, &DemoWindow::RefreshAccess);
  connect(gardix_, &gardix::TGardix::loginFailed, this, [this](const QString& userName) {
    // Waiting and Locked are the refusals that come from too many failures, so only they add the
    // remark to the message, which disappears after 5000 ms.
    const bool held = gardix_->LastLoginRefusal() == gardix::TLoginRefusal::Waiting ||
                      gardix_->LastLoginRefusal() == gardix::TLoginRefusal::Locked;
    statusBar()->showMessage(QStringLiteral("Login refused for \"%1\"%2")
                                 .arg(userName, held ? QStringLiteral(" (too many failed logins)") : QString()),
                             5000);
  });
  connect(gardix_, &gardix::TGardix::passwordChanged, this,
          [this] { statusBar()->showMessage(QStringLiteral("Password changed"), 5000); });
}

// Holds all rules on what is enabled, so a new action that depends on the user belongs here.
// Without a component the features and all user actions except Quit are disabled.
void DemoWindow::RefreshAccess() {
  for (const Feature& f : kFeatures) {
    Action(f.action)->setEnabled(gardix_ != nullptr && gardix_->AccessLevelOK(f.level));
  }
  Action("actLogin")->setEnabled(gardix_ != nullptr);
  Action("actChangePassword")->setEnabled(gardix_ != nullptr);
  Action("actAccessLevels")->setEnabled(gardix_ != nullptr);
  // CurrentUser is used without a null check here; an empty UserName is what marks that nobody is
  // logged in.
  const bool someone = gardix_ != nullptr && !gardix_->CurrentUser()->UserName.isEmpty();
  Action("actLock")->setEnabled(someone);
  Action("actLogout")->setEnabled(someone);
  QAction* usersAdm = Action("actUsersAdm");
  usersAdm->setEnabled(gardix_ != nullptr && gardix_->AccessLevelOK(kUsersAdmLevel));

  const gardix::TUser* user = gardix_ ? gardix_->CurrentUser() : nullptr;
  if (user == nullptr || user->UserName.isEmpty()) {
    userStatus_->setText(QStringLiteral("Not logged in"));
  } else {
    QString text = QStringLiteral("User: %1 (%2), access level %3")
                       .arg(user->UserName, user->RealName)
                       .arg(user->AccessLevel);
    // What the table's trail says of the login before this one.
    const gardix::TLoginHistory previous = gardix_->PreviousLogin();
    // Without a valid time there is no earlier login to show, and the refused attempts below are
    // worded to stand alone.
    if (previous.At.isValid()) {
      text += QStringLiteral(" - last login %1 from %2")
                  .arg(QLocale().toString(previous.At.toLocalTime(), QLocale::ShortFormat), previous.Workstation);
    }
    // With an earlier login and a count of 1 the text goes on ", 1 refused attempt since"; with no
    // earlier login and a count of 3 it reads " - 3 refused attempts before this login". A count
    // of 0 adds nothing.
    if (previous.RefusedSince > 0) {
      const QString attempts = previous.RefusedSince == 1 ? QStringLiteral("1 refused attempt")
                                                          : QStringLiteral("%1 refused attempts").arg(previous.RefusedSince);
      text += previous.At.isValid() ? QStringLiteral(", %1 since").arg(attempts)
                                    : QStringLiteral(" - %1 before this login").arg(attempts);
    }
    userStatus_->setText(text);
  }
  overview_->setText(QStringLiteral("<h3>What you may use</h3>") + AccessTableHtml() +
                     QStringLiteral("<p>A feature is open to users whose access level is the same as<br>"
                                    "the feature's or smaller: a smaller level grants more.</p>"));
}

// Shared by the overview and the access levels box, so both show the same state. The titles go
// into the HTML as they are, so those in kFeatures must be valid as HTML text.
QString DemoWindow::AccessTableHtml() const {
  QString html = QStringLiteral(
      "<table cellspacing='0' cellpadding='3' border='1'>"
      "<tr><th align='left'>Feature</th><th>Level</th><th>For you</th></tr>");
  for (const Feature& f : kFeatures) {
    const bool ok = gardix_ != nullptr && gardix_->AccessLevelOK(f.level);
    html += QStringLiteral("<tr><td>%1</td><td align='center'>%2</td><td>%3</td></tr>")
                .arg(QString::fromUtf8(f.title))
                .arg(f.level)
                .arg(ok ? QStringLiteral("open") : QStringLiteral("<i>locked</i>"));
  }
  return html + QStringLiteral("</table>");
}

// A slot lets no exception into Qt's event loop: the component's errors (the table
// busy, the server gone) are shown, and the window goes on.
void DemoWindow::Guarded(const QString& title, const std::function<void()>& step) {
  // Catches what derives from std::exception; the message box is closed before the refresh below
  // runs.
  try {
    step();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, title, QString::fromUtf8(e.what()));
  }
  // Runs after success and failure alike, since a step may have changed the user before it threw.
  RefreshAccess();
}

// Uses gardix_ unchecked: the menu entry is enabled only once the component exists. The same holds
// for ChangePassword, UsersAdm and AccessLevels.
void DemoWindow::LoginAgain() {
  // A failed login keeps the user who was logged in.
  Guarded(QStringLiteral("Log in"), [this] { gardix_->Login(); });
}

void DemoWindow::ChangePassword() {
  Guarded(QStringLiteral("Change password"), [this] { gardix_->ChangeUserPassword(); });
}

// The menu entry is enabled only for the master user; check again, as a host must,
// and ask who is at the keyboard: a desk left logged in must not open it.
void DemoWindow::UsersAdm() {
  if (!gardix_->AccessLevelOK(kUsersAdmLevel)) return;
  Guarded(QStringLiteral("Users administration"), [this] {
    // Both calls sit in one guarded step, so an error in either is shown the same way; an identity
    // that is not confirmed just ends the step.
    if (gardix_->ConfirmIdentity()) gardix_->UsersAdm();
  });
}

// The administration window calls the handler with no sender; so does this menu.
void DemoWindow::AccessLevels() {
  // With no handler set, the menu entry does nothing.
  if (const auto& handler = gardix_->OnShowAcessLevels()) handler(nullptr);
}

// Over the window it is asked from (the users administration window), else over this one.
QWidget* DemoWindow::OverActiveWindow() {
  // Null when no modal window is open; the main window is then the parent.
  QWidget* active = QApplication::activeModalWidget();
  return active != nullptr ? active : this;
}

// The sender is not used, which is why AccessLevels can pass null. exec blocks until the box is
// closed, so it can live on the stack.
void DemoWindow::ShowAccessLevels(QObject*) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Access levels"),
                  QStringLiteral("<p>A feature of level <i>n</i> is open to every user of level "
                                 "<i>n</i> or smaller: a smaller level grants more.</p>") +
                      AccessTableHtml() +
                      QStringLiteral("<p>Only \"master\" (-1) opens the users administration; "
                                     "10 is No Access.</p>"),
                  QMessageBox::Ok, OverActiveWindow());
  box.setObjectName(QStringLiteral("accessLevelsBox"));
  // Set outright, so the HTML is not left to Qt's guess at the text format.
  box.setTextFormat(Qt::RichText);
  box.exec();
}

}  // namespace demo
