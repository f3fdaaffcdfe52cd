// gardix-demo: a host application that logs its users in with a TGardix loaded
// from a stored form, and guards its features with their access levels.
//
//   gardix-demo [--table-dir DIR] [--table-password-file FILE] [--form FILE]
//   gardix-demo --add-demo-users --table-dir DIR [--table-password-file FILE]
//   gardix-demo --tour OUTDIR [--form FILE] [--table-dir DIR|URI [--table-password-file FILE]]
//                                               (headless: screenshots of every dialog)
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTextStream>
#include <exception>

#include "demousers.h"
#include "demowindow.h"
#include "platform/core/Application.h"
#include "platform/core/QtCompat.h"
#include "platform/core/SecretFile.h"
#include "platform/core/VersionText.h"
#include "platform/db/EngineVersion.h"
#include "tour.h"

namespace {

// Holds the option objects in one place, so that registering them in Describe and asking for them
// later go by the same names. The help texts are part of the objects.
struct Options {
  QCommandLineOption tableDir{QStringLiteral("table-dir"),
                              QStringLiteral("Directory of the users table, or a server database's URI "
                                             "postgresql://[user@]host[:port]/dbname (default: "
                                             "$GARDIX_DEMO_TABLE_DIR, else the stored form's demo-data). "
                                             "With --tour: a fresh demo table to tour instead of one of "
                                             "its own."),
                              QStringLiteral("DIR")};
  QCommandLineOption passwordFile{QStringLiteral("table-password-file"),
                                  QStringLiteral("File holding the table password (default: "
                                                 "$GARDIX_TABLE_PASSWORD)."),
                                  QStringLiteral("FILE")};
  QCommandLineOption addUsers{QStringLiteral("add-demo-users"),
                              QStringLiteral("Add the demo users to the table and exit.")};
  QCommandLineOption form{QStringLiteral("form"),
                          QStringLiteral("Stored form to load (default: the one built in, made with "
                                         "gardix-designer)."),
                          QStringLiteral("FILE")};
  QCommandLineOption version{QStringLiteral("version"),
                             QStringLiteral("Show the program's, Qt's and the table engine's versions.")};
  QCommandLineOption tour{QStringLiteral("tour"),
                          QStringLiteral("Headless tour: save a PNG of every dialog into OUTDIR."),
                          QStringLiteral("OUTDIR")};
};

void Describe(QCommandLineParser& parser, const Options& options) {
  parser.setApplicationDescription(QStringLiteral("A host application using the Gardix login component."));
  // Adds --help-all beside --help, and so RunWithoutWindows asks for both.
  parser.addHelpOption();
  parser.addOptions({options.tableDir, options.passwordFile, options.addUsers, options.form, options.tour,
                     options.version});
}

// What is wrong with the command line, or nothing.
QString Problem(QCommandLineParser& parser, const QStringList& arguments) {
  // parse() only records what it finds, where process() would print errors or help and exit by
  // itself. That is why help and the version are answered in RunWithoutWindows, and why the same
  // parser can be run twice.
  if (!parser.parse(arguments)) return parser.errorText();
  // The program takes options only. A stray word, as in "gardix-demo foo", is refused with
  // "Unexpected argument 'foo'."
  if (!parser.positionalArguments().isEmpty()) {
    return QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
  }
  return {};
}

// Status 2 stands for a command line that cannot be used, while 1 is returned when the work itself
// failed.
int Refuse(const QString& problem, QTextStream& err) {
  err << "gardix-demo: " << problem << Qt::endl << "Try 'gardix-demo --help'." << Qt::endl;
  return 2;
}

// The option wins over the environment. With neither, the result is empty, and the stored form (or
// AddUsers with its own default) decides. The tour does not come through here, so the environment
// variable does not redirect it.
QString TableDir(const QCommandLineParser& parser, const Options& options) {
  if (parser.isSet(options.tableDir)) return parser.value(options.tableDir);
  return qEnvironmentVariable("GARDIX_DEMO_TABLE_DIR");
}

int AddUsers(const demo::UsersTableConfig& config, QTextStream& out, QTextStream& err) {
  // The environment is only the fallback: a password file, when given, replaces this value. If
  // that file cannot be read the function stops with 2 and does not go back to the environment.
  QString password = qEnvironmentVariable("GARDIX_TABLE_PASSWORD");
  if (!config.tablePasswordFile.isEmpty()) {
    try {
      password = gardix::platform::core::ReadSecretFile(config.tablePasswordFile);
    } catch (const gardix::platform::core::ESecretFileError& e) {
      err << "gardix-demo: " << QString::fromUtf8(e.what()) << Qt::endl;
      return 2;
    }
  }
  try {
    // No stored form is loaded on this path, so its default directory cannot be asked for and is
    // spelled out here.
    const int added = demo::AddDemoUsers(config.tableDir.isEmpty() ? QStringLiteral("demo-data")
                                                                   : config.tableDir,
                                         QStringLiteral("USERS"), password);
    out << "gardix-demo: " << added << " demo user(s) added" << Qt::endl;
    return 0;
  } catch (const std::exception& e) {
    err << "gardix-demo: " << QString::fromUtf8(e.what()) << Qt::endl;
    return 1;
  }
}

// Help, or adding the demo users: the exit status; -1 when windows are asked for.
int RunWithoutWindows(const QCommandLineParser& parser, const Options& options, QTextStream& out,
                      QTextStream& err) {
  // Help is tested first, so "--help --add-demo-users" prints the help and leaves the table alone.
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
    out << parser.helpText();
    return 0;
  }
  if (parser.isSet(options.version)) {
    out << gardix::platform::core::VersionText(QStringLiteral("gardix-demo"), QStringLiteral("Table engine"),
                                               gardix::platform::db::EngineVersion());
    return 0;
  }
  if (parser.isSet(options.addUsers)) {
    // The braces fill directory, password file and form in that order. The form stays empty
    // because adding users loads none.
    return AddUsers({TableDir(parser, options), parser.value(options.passwordFile), {}}, out, err);
  }
  return -1;
}

// Returns 1 when the form cannot be loaded or the login fails, otherwise the event loop's status.
// The window is a local, so it is destroyed before the QApplication in main, as Qt requires of
// widgets.
int RunDemo(const demo::UsersTableConfig& config, QApplication& app) {
  demo::DemoWindow window;
  try {
    window.LoadUsersComponent(config);  // shows the login dialog (AutoLogin)
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Gardix demo"), QString::fromUtf8(e.what()));
    return 1;
  }
  // A failed login raises nothing, so only this flag tells. It has to be tested before show(), or
  // the window would open with nobody logged in.
  if (gardix::platform::core::Application().Terminated()) return 1;  // login failed
  window.show();
  return app.exec();
}

}  // namespace

// Reads the command line twice: first under a QCoreApplication, which needs no display, then under
// the QApplication, which removes Qt's own options. The inner block ends the first application
// before the second is made, since only one may exist at a time. The parser lives outside it and
// keeps its results.
int main(int argc, char** argv) {
  const Options options;
  QCommandLineParser parser;
  Describe(parser, options);
  QTextStream out(stdout);
  QTextStream err(stderr);
  {
    // The command line, help and adding users need no display.
    const QCoreApplication app(argc, argv);
    // An error is not final yet if Qt options may be present: "-platform minimal" is unknown to
    // this parser, but QApplication will take it out. The second pass then judges what remains.
    if (const QString problem = Problem(parser, app.arguments()); problem.isEmpty()) {
      if (const int status = RunWithoutWindows(parser, options, out, err); status >= 0) return status;
    } else if (!gardix::platform::core::MayCarryQtOptions(argc, argv)) {
      return Refuse(problem, err);
    }
  }

  // Has to come before the QApplication below, whose constructor chooses the platform plugin. The
  // check for a display comes first too, because that constructor ends the process when no plugin
  // can be started.
  if (parser.isSet(options.tour)) {
    demo::UseOffscreenPlatform();
  } else if (!gardix::platform::core::MayCarryQtOptions(argc, argv)) {
    err << "gardix-demo: the demo's window needs a display, and there is none." << Qt::endl
        << "gardix-demo: see 'gardix-demo --help' for what runs without one (--add-demo-users, --tour)." << Qt::endl;
    return 2;
  }
  QApplication app(argc, argv);  // takes Qt's own options out of the arguments
  gardix::platform::core::UseDesktopDefaultFont();
  QApplication::setApplicationName(QStringLiteral("Gardix demo"));
  if (const QString problem = Problem(parser, app.arguments()); !problem.isEmpty()) return Refuse(problem, err);
  // Asked again because the first pass skips it when parsing failed, as with "--help -platform
  // minimal".
  if (const int status = RunWithoutWindows(parser, options, out, err); status >= 0) return status;
  if (parser.isSet(options.tour)) {
    // The directory is taken from the option alone. When it is empty, the tour makes a table of
    // its own.
    return demo::RunTour(parser.value(options.tour), out, err, parser.value(options.form),
                         {parser.value(options.tableDir), parser.value(options.passwordFile)});
  }
  return RunDemo({TableDir(parser, options), parser.value(options.passwordFile), parser.value(options.form)}, app);
}
