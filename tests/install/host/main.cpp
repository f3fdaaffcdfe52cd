// A host that logs one user in through Gardix's own login dialog, answered by a
// timer as a user would answer it. Uses only the installed headers and public Qt.
//
//   gardix-host USER PASSWORD FORM.json
//   gardix-host USER PASSWORD TABLE_DIR TABLE_NAME TABLE_PASSWORD_FILE
//
// An empty TABLE_PASSWORD_FILE gives no table password. Prints the login dialog's
// title and the user logged in; exit status 0 when the login succeeded, 1 when it
// failed, 2 on a usage or table error (EGardixError named, with its cause).
#include <gardix/gardix.h>
#include <gardix/FormReader.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {

QString ReadPassword(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw gardix::EGardixError(QStringLiteral("cannot read ") + path);
  QString text = QString::fromUtf8(file.readAll());
  if (text.endsWith(QLatin1Char('\n'))) text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
  return text;
}

gardix::TGardix* FromForm(QObject* owner, const QString& path) {
  for (auto* component : gardix::ReadFormFile(owner, path)) {
    if (auto* found = qobject_cast<gardix::TGardix*>(component)) return found;
  }
  throw gardix::EGardixError(path + QStringLiteral(" has no TGardix"));
}

gardix::TGardix* InCode(QObject* owner, const QStringList& args) {
  auto* users = new gardix::TGardix(owner);
  if (!args[2].isEmpty()) users->SetTablePassword(ReadPassword(args[2]));
  users->SetTableDir(args[0]);
  users->SetTableName(args[1]);
  return users;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 3 && args.size() != 5) {
    std::fprintf(stderr, "usage: gardix-host USER PASSWORD (FORM | DIR TABLE PASSWORD_FILE)\n");
    return 2;
  }
  QTranslator translator;
  if (translator.load(QStringLiteral("gardix_pt_BR"), QStringLiteral(GARDIX_TRANSLATIONS_DIR))) {
    QApplication::installTranslator(&translator);
  }

  // Answers whatever modal window is up: the login dialog gets the user name and
  // password and OK, a message box (a refused attempt) is closed.
  QString title;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->accept();
    } else if (modal != nullptr && modal->findChild<QLineEdit*>(QStringLiteral("Usuario")) != nullptr) {
      title = modal->windowTitle();
      modal->findChild<QLineEdit*>(QStringLiteral("Usuario"))->setText(args[0]);
      modal->findChild<QLineEdit*>(QStringLiteral("Senha"))->setText(args[1]);
      modal->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    }
  });
  answer.start(50);

  QWidget window;
  try {
    gardix::TGardix* users = args.size() == 3 ? FromForm(&window, args[2]) : InCode(&window, args.mid(2));
    const bool ok = users->Login();
    std::printf("dialog: %s\n", qUtf8Printable(title));
    if (!ok) return 1;
    const gardix::TUser* user = users->CurrentUser();
    std::printf("logged in: %s, access level %d, level 0 allowed: %s\n", qUtf8Printable(user->UserName),
                static_cast<int>(user->AccessLevel), users->AccessLevelOK(0) ? "yes" : "no");
    return 0;
  } catch (const gardix::EGardixError& e) {  // caught by its type across the library's boundary
    std::fprintf(stderr, "gardix-host: EGardixError: %s\n", qUtf8Printable(e.Message()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gardix-host: %s\n", e.what());
  }
  return 2;
}
