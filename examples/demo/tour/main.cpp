// gardix-demo-tour: the demo without a person at the keyboard. Not a host to copy
// from: it drives the dialogs with the tests' GUI driver and writes users straight
// into the table, through Gardix's internals. The host is ../main.cpp.
//
//   gardix-demo-tour --tour OUTDIR [--form FILE] [--table-dir DIR|URI --table-password-file FILE]
//                                               (headless: screenshots of every dialog)
//   gardix-demo-tour --add-demo-users [--table-dir DIR|URI] [--table-password-file FILE]
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <exception>

#include "demousers.h"
#include "platform/core/QtCompat.h"
#include "platform/core/SecretFile.h"
#include "tour.h"

namespace {

// The parser is set up and queried with these same objects, so each of these option names is
// spelled only once.
struct Options {
  QCommandLineOption tour{QStringLiteral("tour"),
                          QStringLiteral("Headless tour: save a PNG of every dialog into OUTDIR."),
                          QStringLiteral("OUTDIR")};
  QCommandLineOption addUsers{QStringLiteral("add-demo-users"),
                              QStringLiteral("Add the demo users to the table and exit.")};
  QCommandLineOption tableDir{QStringLiteral("table-dir"),
                              QStringLiteral("Directory of the users table, or a server database's URI "
                                             "postgresql://[user@]host[:port]/dbname. With --tour: a fresh "
                                             "demo table to tour instead of one of its own. With "
                                             "--add-demo-users the default is $GARDIX_DEMO_TABLE_DIR, "
                                             "else demo-data."),
                              QStringLiteral("DIR")};
  QCommandLineOption passwordFile{QStringLiteral("table-password-file"),
                                  QStringLiteral("File holding the table password (default: "
                                                 "$GARDIX_TABLE_PASSWORD)."),
                                  QStringLiteral("FILE")};
  QCommandLineOption form{QStringLiteral("form"),
                          QStringLiteral("With --tour: stored form to load (default: the demo's own)."),
                          QStringLiteral("FILE")};
};

// What is wrong with the command line, or nothing.
QString Problem(QCommandLineParser& parser, const QStringList& arguments, const Options& options) {
  // Checked in order: unknown or incomplete options, stray arguments, then the choice of mode. The
  // first problem found is the one reported.
  if (!parser.parse(arguments)) return parser.errorText();
  if (!parser.positionalArguments().isEmpty()) {
    return QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
  }
  // A plain --help names no mode, so it has to pass before the mode is checked.
  if (parser.isSet(QStringLiteral("help"))) return {};
  // Equal means neither option or both: false == false and true == true are refused, and exactly
  // one gets through.
  if (parser.isSet(options.tour) == parser.isSet(options.addUsers)) {
    return QStringLiteral("Give either --tour OUTDIR or --add-demo-users.");
  }
  return {};
}

// Returns the exit status: 2 for a password file that cannot be read, 1 when the work on the table
// fails, otherwise 0, even if no user had to be added.
int AddUsers(const QCommandLineParser& parser, const Options& options, QTextStream& out, QTextStream& err) {
  // The environment is only the fallback; a password file given on the command line replaces it.
  QString password = qEnvironmentVariable("GARDIX_TABLE_PASSWORD");
  if (parser.isSet(options.passwordFile)) {
    try {
      password = gardix::platform::core::ReadSecretFile(parser.value(options.passwordFile));
    } catch (const gardix::platform::core::ESecretFileError& e) {
      err << "gardix-demo-tour: " << QString::fromUtf8(e.what()) << Qt::endl;
      return 2;
    }
  }
  // The option wins over the environment, even with an empty value. The default is applied to the
  // result, so an empty option leads to demo-data without a look at the variable.
  QString dir = parser.isSet(options.tableDir) ? parser.value(options.tableDir)
                                               : qEnvironmentVariable("GARDIX_DEMO_TABLE_DIR");
  if (dir.isEmpty()) dir = QStringLiteral("demo-data");
  try {
    const int added = demo::AddDemoUsers(dir, QStringLiteral("USERS"), password);
    out << "gardix-demo-tour: " << added << " demo user(s) added" << Qt::endl;
    return 0;
  } catch (const std::exception& e) {
    err << "gardix-demo-tour: " << QString::fromUtf8(e.what()) << Qt::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options;
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Gardix demo's headless tour, and its demo users."));
  parser.addHelpOption();
  parser.addOptions({options.tour, options.form, options.tableDir, options.passwordFile, options.addUsers});
  QTextStream out(stdout);
  QTextStream err(stderr);
  {
    // Everything but the tour itself needs no windows.
    const QCoreApplication core(argc, argv);
    // Qt allows one application object at a time, so core lives in a block of its own and is gone
    // before the QApplication is made. The parser outlives the block and keeps what it parsed
    // here.
    if (const QString problem = Problem(parser, core.arguments(), options); !problem.isEmpty()) {
      err << "gardix-demo-tour: " << problem << Qt::endl << "Try 'gardix-demo-tour --help'." << Qt::endl;
      return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
      out << parser.helpText();
      return 0;
    }
    // Leaves before a window platform is chosen, so adding users works without a display.
    if (parser.isSet(options.addUsers)) return AddUsers(parser, options, out, err);
  }

  // QApplication picks its platform plugin while it is constructed, so a later call would have no
  // effect on it.
  demo::UseOffscreenPlatform();
  QApplication app(argc, argv);
  gardix::platform::core::UseDesktopDefaultFont();
  QApplication::setApplicationName(QStringLiteral("Gardix demo"));
  // Options that were not given arrive as empty strings: an empty form stands for the demo's own,
  // and an empty table directory makes the tour create its table.
  return demo::RunTour(parser.value(options.tour), out, err, parser.value(options.form),
                       {parser.value(options.tableDir), parser.value(options.passwordFile)});
}
