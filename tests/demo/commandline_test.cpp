// gardix-demo's command line is answered on the terminal, also where no display
// could ever be opened.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

TEST(DemoCommandLine, HelpAndMistakesNeedNoDisplay) {
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* said;  // on standard output for status 0, else on standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "--tour <OUTDIR>"},
      {{"-h"}, 0, "--add-demo-users"},
      {{"--bogus"}, 2, "Unknown option 'bogus'"},
      {{"stray"}, 2, "Unexpected argument 'stray'"},
      {{"--tour"}, 2, "Missing value after '--tour'"},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.start(QStringLiteral(GARDIX_BIN_DIR "/gardix-demo"), c.arguments);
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
