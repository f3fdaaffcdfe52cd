// gardix-demo: a host application that logs its users in with a TGardix read from a
// stored form, and guards its features with their access levels. It uses Qt and
// Gardix's installed headers only, as an application of your own would.
//
//   gardix-demo [--table-dir DIR|URI] [--table-password-file FILE] [--form FILE]
//
// The headless tour and the demo users are gardix-demo-tour's (tour/).
#include <gardix/gardix.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTextStream>

#include "demowindow.h"

namespace {

struct Options {
  QCommandLineOption tableDir{QStringLiteral("table-dir"),
                              QStringLiteral("Directory of the users table, or a server database's URI "
                                             "postgresql://[user@]host[:port]/dbname (default: "
                                             "$GARDIX_DEMO_TABLE_DIR, else the stored form's demo-data)."),
                              QStringLiteral("DIR")};
  QCommandLineOption passwordFile{QStringLiteral("table-password-file"),
                                  QStringLiteral("File holding the table password (default: "
                                                 "$GARDIX_TABLE_PASSWORD)."),
                                  QStringLiteral("FILE")};
  QCommandLineOption form{QStringLiteral("form"),
                          QStringLiteral("Stored form to load (default: the one built in, made with "
                                         "gardix-designer)."),
                          QStringLiteral("FILE")};
  QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the program's and Qt's versions.")};
};

// QApplication aborts where no display can be opened; without any way to one the
// program says so, and an option it does not know cannot be one of Qt's.
bool MayHaveDisplay(int argc, char** argv) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(variable)) return true;
  }
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "-platform" || arg == "--platform" || arg.startsWith("-platform=")) return true;
  }
  return false;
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

// --help or --version: the exit status; -1 when the window is asked for.
int Answered(const QCommandLineParser& parser, const Options& options, QTextStream& out) {
  if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
    out << parser.helpText();
    return 0;
  }
  if (parser.isSet(options.version)) {
    out << "gardix-demo " GARDIX_DEMO_VERSION "\nQt " << qVersion() << " (build " QT_VERSION_STR ")\n";
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options;
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("A host application using the Gardix login component."));
  parser.addHelpOption();
  parser.addOptions({options.tableDir, options.passwordFile, options.form, options.version});
  QTextStream out(stdout);
  QTextStream err(stderr);
  {
    // Help, the version and a wrong command line need no display.
    const QCoreApplication core(argc, argv);
    if (const QString problem = Problem(parser, core.arguments()); problem.isEmpty()) {
      if (const int status = Answered(parser, options, out); status >= 0) return status;
    } else if (!MayHaveDisplay(argc, argv)) {
      return Refuse(problem, err);
    }
  }
  if (!MayHaveDisplay(argc, argv)) {
    err << "gardix-demo: the demo's window needs a display, and there is none." << Qt::endl
        << "gardix-demo: see 'gardix-demo --help'; gardix-demo-tour pictures every dialog without one."
        << Qt::endl;
    return 2;
  }

  QApplication app(argc, argv);  // takes Qt's own options (-platform, -style) out of the arguments
  QApplication::setApplicationName(QStringLiteral("Gardix demo"));
  if (const QString problem = Problem(parser, app.arguments()); !problem.isEmpty()) return Refuse(problem, err);
  if (const int status = Answered(parser, options, out); status >= 0) return status;

  const QString tableDir = parser.isSet(options.tableDir) ? parser.value(options.tableDir)
                                                          : qEnvironmentVariable("GARDIX_DEMO_TABLE_DIR");
  demo::DemoWindow window;
  try {
    // The form's AutoLogin shows the login dialog while the form is read.
    window.LoadUsersComponent({tableDir, parser.value(options.passwordFile), parser.value(options.form)});
  } catch (const gardix::Exception& e) {  // a bad form (EFormError), a table that cannot be opened (EGardixError)
    QMessageBox::critical(nullptr, QStringLiteral("Gardix demo"), e.Message());
    return 1;
  }
  // A refused or cancelled AutoLogin leaves nobody logged in.
  gardix::TGardix* users = window.Gardix();
  if (users->AutoLogin() && users->CurrentUser()->UserName.isEmpty()) return 1;
  window.show();
  return app.exec();
}
