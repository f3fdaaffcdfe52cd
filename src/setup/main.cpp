// gardixsetup: without arguments the setup window; with arguments the command line
// (no display needed); --screenshot FILE renders the window offscreen for the docs.
#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "platform/core/Application.h"
#include "platform/core/QtCompat.h"
#include "platform/ui/Dialogs.h"
#include "setup/cli.h"
#include "setup/language.h"
#include "setup/settings.h"
#include "setup/setup.h"

namespace {

// Decodes the arguments without an application object, because they decide which kind of
// application is created. The program name is kept, so a size of 1 means no arguments.
QStringList Arguments(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

// An argument whose bytes are not text of the system's encoding would name another
// file or directory once decoded: refused before anything is done.
int FirstUndecodableArgument(int argc, char** argv) {
  // Starts after the program name, which leaves 0 free to mean that no argument is bad. Decoding
  // replaces invalid bytes, so encoding again gives a different result: under UTF-8 a lone byte E7
  // comes back as EF BF BD.
  for (int i = 1; i < argc; ++i) {
    if (QString::fromLocal8Bit(argv[i]).toLocal8Bit() != QByteArray(argv[i])) return i;
  }
  return 0;
}

int RunWindow() {
  QString master;
  try {
    master = gardix::InitialMasterPassword();
  } catch (const gardix::ESetupConfigError& e) {
    gardix::platform::ui::MessageDlg(e.Message(), gardix::platform::ui::mtError,
                                     {gardix::platform::ui::mbOK}, 0);
    return gardix::kExitUsage;
  }
  gardix::TfSetupUsers window(master);
  window.ShowModal();
  return 0;
}

int SaveScreenshot(const QString& file) {
  // The default password is passed directly, so no setting is read and a bad one cannot stop the
  // picture.
  gardix::TfSetupUsers window(QString::fromUtf8(gardix::kDefaultInitialMasterPassword));
  window.show();
  // Lets the shown window handle its pending events before it is grabbed.
  QCoreApplication::processEvents();
  if (window.grab().save(file, "PNG")) return 0;
  QTextStream(stderr) << QStringLiteral("gardixsetup: não foi possível gravar ") << file << Qt::endl;
  return gardix::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int bad = FirstUndecodableArgument(argc, argv); bad > 0) {
    QTextStream(stderr) << "gardixsetup: o argumento " << bad << QStringLiteral(" não é texto válido na codificação do sistema.")
                        << Qt::endl;
    return gardix::kExitUsage;
  }
  const QStringList args = Arguments(argc, argv);
  const QString screenshot = gardix::ScreenshotFile(args);
  // Qt reads this variable while QApplication is constructed, so it has to be set before that.
  if (!screenshot.isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");

  // Tested before QApplication is constructed, since Qt aborts the process when it cannot start a
  // display platform; here the user gets a message and a status instead.
  if (args.size() <= 1 && !gardix::platform::core::MayCarryQtOptions(argc, argv)) {
    QTextStream(stderr) << QStringLiteral(
                               "gardixsetup: a janela de setup precisa de uma tela (display), e não há nenhuma.\n"
                               "gardixsetup: sem tela use a linha de comando: gardixsetup --dir DIRETÓRIO --table "
                               "NOME (veja gardixsetup --help).")
                        << Qt::endl;
    return gardix::kExitUsage;
  }
  if (args.size() <= 1 || !screenshot.isEmpty()) {
    QApplication app(argc, argv);
    gardix::platform::core::UseDesktopDefaultFont();
    gardix::InstallPortugueseTexts(app);
    return screenshot.isEmpty() ? RunWindow() : SaveScreenshot(screenshot);
  }
  QCoreApplication app(argc, argv);
  gardix::InstallPortugueseTexts(app);
  QTextStream out(stdout);
  QTextStream err(stderr);
  return gardix::RunCommandLine(QCoreApplication::arguments(), out, err);
}
