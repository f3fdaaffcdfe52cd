// A host written against the installed headers alone, compiled with every warning
// as an error: it names only namespace gardix and Qt, and uses what a host uses.
#include <gardix/FormReader.h>
#include <gardix/gardix.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  try {
    gardix::TGardix* users = nullptr;
    // The window owns the components read. The loop does not stop at a match, so with several
    // TGardix in the form the last one is used; users stays null only when there is none.
    for (gardix::TComponent* component : gardix::ReadFormFile(&window, QStringLiteral("form.json")))
      if (auto* found = qobject_cast<gardix::TGardix*>(component)) users = found;
    if (users == nullptr) users = new gardix::TGardix(&window);
    // The window is the context object of each connection, so Qt drops the connection when either
    // it or the sender is destroyed.
    QObject::connect(users, &gardix::TGardix::loggedIn, &window,
                     [&](const gardix::TUser& user) { window.setWindowTitle(user.RealName); });
    QObject::connect(users, &gardix::TGardix::loginFailed, &window,
                     [](const QString& name) { std::printf("refused: %s\n", qUtf8Printable(name)); });
    QObject::connect(users, &gardix::TGardix::passwordChanged, &window, [] {});
    QObject::connect(users, &gardix::TGardix::usersChanged, &window, [] {});
    users->SetOnShowAcessLevels(gardix::TNotifyEvent([](QObject*) {}));
    if (!users->Login()) return 1;
    return users->AccessLevelOK(0) ? 0 : 1;
  } catch (const gardix::EFormError& e) {
    std::fprintf(stderr, "form: %s\n", qUtf8Printable(e.Message()));
  } catch (const gardix::EGardixError& e) {
    std::fprintf(stderr, "table: %s\n", qUtf8Printable(e.Message()));
  } catch (const gardix::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  // Reached only after a handler has run, so status 2 means an exception, while 1 means a refused
  // login or a user without access to level 0.
  return 2;
}
