// The programs' command lines are answered on the terminal, also where no display
// could ever be opened.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(ProgramCommandLines, HelpAndMistakesNeedNoDisplay) {
  struct Case {
    const char* program;
    QStringList arguments;
    int exitCode;
    const char* said;  // on standard output for status 0, else on standard error
  };
  const Case cases[] = {
      {"gardix-demo", {"--help"}, 0, "--tour <OUTDIR>"},
      {"gardix-demo", {"-h"}, 0, "--add-demo-users"},
      {"gardix-demo", {"--bogus"}, 2, "Unknown option 'bogus'"},
      {"gardix-demo", {"stray"}, 2, "Unexpected argument 'stray'"},
      {"gardix-demo", {"--tour"}, 2, "Missing value after '--tour'"},
      {"gardix-designer", {"--help"}, 0, "--package <LIBRARY>"},
      {"gardix-designer", {"--bogus"}, 2, "Unknown option 'bogus'"},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::fromLatin1(c.program) + u' ' + c.arguments.join(' ')).toStdString());
    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.start(QStringLiteral(GARDIX_BIN_DIR "/") + QString::fromLatin1(c.program), c.arguments);
    ASSERT_TRUE(demo.waitForFinished(60000)) << demo.errorString().toStdString();
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), c.exitCode) << err.toStdString();
    EXPECT_TRUE((c.exitCode == 0 ? out : err).contains(QLatin1String(c.said)))
        << out.toStdString() << err.toStdString();
  }
}

}  // namespace
