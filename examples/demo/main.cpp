// gardix-demo: a host application that logs its users in with a TGardix loaded
// from a stored form, and guards its features with their access levels.
//
//   gardix-demo [--table-dir DIR] [--table-password-file FILE] [--form FILE]
//   gardix-demo --add-demo-users --table-dir DIR [--table-password-file FILE]
//   gardix-demo --tour OUTDIR [--form FILE]     (headless: screenshots of every dialog)
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>
#include <exception>

#include "demousers.h"
#include "demowindow.h"
#include "platform/core/Application.h"
#include "tour.h"

namespace {

struct Options {
  QCommandLineOption tableDir{QStringLiteral("table-dir"),
                              QStringLiteral("Directory of the users table (default: "
                                             "$GARDIX_DEMO_TABLE_DIR, else the stored form's demo-data)."),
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
  QCommandLineOption tour{QStringLiteral("tour"),
                          QStringLiteral("Headless tour: save a PNG of every dialog into OUTDIR."),
                          QStringLiteral("OUTDIR")};
};

bool HasOption(int argc, char** argv, const QByteArray& option) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == option || arg.startsWith(option + '=')) return true;
  }
  return false;
}

void Parse(QCommandLineParser& parser, const Options& options, const QCoreApplication& app) {
  parser.setApplicationDescription(QStringLiteral("A host application using the Gardix login component."));
  parser.addHelpOption();
  parser.addOptions({options.tableDir, options.passwordFile, options.addUsers, options.form, options.tour});
  parser.process(app);
}

QString TableDir(const QCommandLineParser& parser, const Options& options) {
  if (parser.isSet(options.tableDir)) return parser.value(options.tableDir);
  return qEnvironmentVariable("GARDIX_DEMO_TABLE_DIR");
}

int AddUsers(const demo::UsersTableConfig& config, QTextStream& out, QTextStream& err) {
  QString password = qEnvironmentVariable("GARDIX_TABLE_PASSWORD");
  if (!config.tablePasswordFile.isEmpty()) {
    QFile file(config.tablePasswordFile);
    if (!file.open(QIODevice::ReadOnly)) {
      err << "gardix-demo: cannot read " << config.tablePasswordFile << Qt::endl;
      return 2;
    }
    QByteArray bytes = file.readAll();  // one trailing newline is not part of it
    if (bytes.endsWith('\n')) bytes.chop(1);
    if (bytes.endsWith('\r')) bytes.chop(1);
    password = QString::fromUtf8(bytes);
  }
  try {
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

int RunDemo(const demo::UsersTableConfig& config, QApplication& app) {
  demo::DemoWindow window;
  try {
    window.LoadUsersComponent(config);  // shows the login dialog (AutoLogin)
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Gardix demo"), QString::fromUtf8(e.what()));
    return 1;
  }
  if (gardix::platform::core::Application().Terminated()) return 1;  // login failed
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options;
  QCommandLineParser parser;
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (HasOption(argc, argv, "--add-demo-users")) {  // needs no display
    QCoreApplication app(argc, argv);
    Parse(parser, options, app);
    return AddUsers({TableDir(parser, options), parser.value(options.passwordFile), {}}, out, err);
  }

  if (HasOption(argc, argv, "--tour")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Gardix demo"));
  Parse(parser, options, app);
  if (parser.isSet(options.tour)) return demo::RunTour(parser.value(options.tour), out, err, parser.value(options.form));
  return RunDemo({TableDir(parser, options), parser.value(options.passwordFile), parser.value(options.form)}, app);
}
