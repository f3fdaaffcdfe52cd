// gardix-designer: makes and edits stored forms with the components and property
// editors that a component package registers.
//
//   gardix-designer [--package LIBRARY] [FORM]
//   gardix-designer --screenshot PNG [FORM]     (offscreen: a picture of the window)
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <exception>

#include "designer/designerwindow.h"
#include "designer/package.h"
#include "platform/core/Application.h"
#include "platform/core/QtCompat.h"
#include "platform/core/VersionText.h"

namespace {

// Looks at the raw arguments, so it works before a QApplication exists. For "--screenshot" it
// accepts "--screenshot" and "--screenshot=a.png", but not "--screenshots".
bool HasOption(int argc, char** argv, const QByteArray& option) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == option || arg.startsWith(option + '=')) return true;
  }
  return false;
}

int SaveScreenshot(gardix::designer::TDesignerWindow& window, const QString& file) {
  window.show();
  // Handles the events that show() queued, such as layout, before the window is grabbed;
  // app.exec() does not run on this path.
  QApplication::processEvents();
  if (!window.grab().save(file, "PNG")) {
    QTextStream(stderr) << "gardix-designer: cannot write " << file << Qt::endl;
    return 1;
  }
  return 0;
}

// Opens through the form itself, since the window's OpenForm would show an error box and wait for
// an answer. The error goes to stderr instead.
bool OpenQuietly(gardix::designer::TDesignerWindow& window, const QString& form) {
  try {
    window.Form().Open(form);
  } catch (const std::exception& e) {
    QTextStream(stderr) << "gardix-designer: " << QString::fromUtf8(e.what()) << Qt::endl;
    return false;
  }
  // value(0) is null for a form without components, which selects none.
  window.Select(window.Form().Components().value(0));
  return true;
}

}  // namespace

// Works in two stages. A short-lived QCoreApplication first answers help, version and wrong
// options, which need no display. Then the QApplication is made, the package loaded, and the
// window either saved as a picture or run. The exit code is 2 when the start fails, 1 when a
// screenshot fails.
int main(int argc, char** argv) {
  QCommandLineOption package(QStringLiteral("package"), QString(), QStringLiteral("LIBRARY"));
  QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("PNG"));
  QCommandLineOption version(QStringLiteral("version"),
                             QStringLiteral("Show the program's, Qt's and the table engine's versions."));
  // The option is still parsed; it is just left out of the help text.
  screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
  QCommandLineParser parser;
  {
    // Help and a wrong command line need no display.
    const QCoreApplication core(argc, argv);
    package.setDescription(QStringLiteral("Component package library to load (default: %1).")
                               .arg(gardix::designer::DefaultPackage()));
    parser.setApplicationDescription(QStringLiteral("Makes stored forms of Gardix components."));
    parser.addHelpOption();
    parser.addOptions({package, version, screenshot});
    parser.addPositionalArgument(QStringLiteral("FORM"), QStringLiteral("Stored form to open."));
    // parse() reports an error instead of ending the program, so an option unknown here can still
    // turn out to be Qt's. In that case the start goes on, and process() judges the arguments
    // again once QApplication has taken out its own.
    if (!parser.parse(core.arguments())) {
      if (!gardix::platform::core::MayCarryQtOptions(argc, argv)) {
        QTextStream(stderr) << "gardix-designer: " << parser.errorText() << Qt::endl
                            << "Try 'gardix-designer --help'." << Qt::endl;
        return 2;
      }
    } else if (parser.isSet(QStringLiteral("help"))) {
      QTextStream(stdout) << parser.helpText();
      return 0;
    } else if (parser.isSet(version)) {
      const QString library = parser.isSet(package) ? parser.value(package) : gardix::designer::DefaultPackage();
      QTextStream(stdout) << gardix::platform::core::VersionText(QStringLiteral("gardix-designer"),
                                                                 QStringLiteral("Table engine"),
                                                                 gardix::designer::PackageEngineVersion(library));
      return 0;
    }
  }
  // Checked before QApplication is constructed, because that aborts the program when it finds no
  // display.
  if (!HasOption(argc, argv, "--screenshot") && !gardix::platform::core::MayCarryQtOptions(argc, argv)) {
    QTextStream(stderr) << "gardix-designer: the designer window needs a display, and there is none." << Qt::endl
                        << "gardix-designer: see 'gardix-designer --help' for what runs without one." << Qt::endl;
    return 2;
  }

  // Must be set before the QApplication constructor, which picks the platform plugin.
  if (HasOption(argc, argv, "--screenshot")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  gardix::platform::core::UseDesktopDefaultFont();
  QApplication::setApplicationName(QStringLiteral("Gardix designer"));
  parser.process(app);

  const QString library = parser.isSet(package) ? parser.value(package) : gardix::designer::DefaultPackage();
  // Loading fills the design registry, so it comes before the window whose palette shows the
  // registered pages.
  if (const QString error = gardix::designer::LoadPackage(library); !error.isEmpty()) {
    QTextStream(stderr) << "gardix-designer: " << error << Qt::endl;
    return 2;
  }
  gardix::designer::TDesignerWindow window;
  const QStringList forms = parser.positionalArguments();
  if (parser.isSet(screenshot)) {  // nobody to answer an error box
    if (!forms.isEmpty() && !OpenQuietly(window, forms.constFirst())) return 1;
    return SaveScreenshot(window, parser.value(screenshot));
  }
  // The result is ignored: after a failed open the user has seen the error box, and the designer
  // starts anyway.
  if (!forms.isEmpty()) window.OpenForm(forms.constFirst());
  window.show();
  return app.exec();
}
