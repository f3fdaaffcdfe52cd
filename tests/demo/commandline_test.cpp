// The programs' command lines are answered on the terminal, also where no display
// could ever be opened.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Without a display a window cannot open: the program says so and what works
// without one, instead of Qt's abort.
TEST(ProgramCommandLines, HelpVersionAndMistakesNeedNoDisplay) {
  // One row is one run of a program. Each text in said has to occur somewhere in the output, in no
  // particular order; whatever else is printed does not matter.
  struct Case {
    const char* program;
    QStringList arguments;
    int exitCode;
    QStringList said;  // on standard output for status 0, else on standard error
  };
  const Case cases[] = {
      {"gardix-demo", {"--help"}, 0, {"--form <FILE>", "--version"}},
      {"gardix-demo", {"-h"}, 0, {"--table-password-file <FILE>"}},
      {"gardix-demo", {"--bogus"}, 2, {"Unknown option 'bogus'"}},
      {"gardix-demo", {"stray"}, 2, {"Unexpected argument 'stray'"}},
      {"gardix-demo", {"--form"}, 2, {"Missing value after '--form'"}},
      {"gardix-demo", {}, 2, {"window needs a display", "gardix-demo --help", "gardix-demo-tour"}},
      {"gardix-demo", {"--version"}, 0, {"gardix-demo " GARDIX_TEST_VERSION "\nQt "}},
      {"gardix-demo-tour", {"--help"}, 0, {"--tour <OUTDIR>", "--add-demo-users"}},
      {"gardix-demo-tour", {"--bogus"}, 2, {"Unknown option 'bogus'"}},
      {"gardix-demo-tour", {"--tour"}, 2, {"Missing value after '--tour'"}},
      {"gardix-demo-tour", {}, 2, {"either --tour OUTDIR or --add-demo-users", "gardix-demo-tour --help"}},
      {"gardix-designer", {"--help"}, 0, {"--package <LIBRARY>", "--version"}},
      {"gardix-designer", {"--bogus"}, 2, {"Unknown option 'bogus'"}},
      {"gardix-designer", {}, 2, {"window needs a display", "gardix-designer --help"}},
      {"gardix-designer", {"--version"}, 0, {"gardix-designer " GARDIX_TEST_VERSION "\n", "Table engine: SQLite 3.", "SQLCipher"}},
      {"gardixsetup", {}, 2, {"a janela de setup precisa de uma tela", "--dir", "gardixsetup --help"}},
      {"gardixsetup", {"--version"}, 0, {"gardixsetup " GARDIX_TEST_VERSION "\n", "Motor de tabelas: SQLite 3.", "SQLCipher"}},
  };
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The children keep the rest of the test's own environment. QT_QPA_PLATFORM has to go as well:
  // an inherited value such as offscreen would let a window open without a display, and the
  // gardix-demo row without arguments would not end with its message and status 2.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(variable);
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::fromLatin1(c.program) + u' ' + c.arguments.join(' ')).toStdString());
    QProcess demo;
    demo.setProcessEnvironment(environment);
    demo.start(QStringLiteral(GARDIX_BIN_DIR "/") + QString::fromLatin1(c.program), c.arguments);
    // False both when the program could not be started and when it still runs after a minute. The
    // assertion ends the whole test, so later rows are not tried.
    ASSERT_TRUE(demo.waitForFinished(60000)) << demo.errorString().toStdString();
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    // An exit code means something only after a normal exit, so an abort inside Qt is caught here.
    EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.exitCode(), c.exitCode) << err.toStdString();
    // The expected status picks the stream, not the returned one: for --bogus with 2, the text is
    // looked for on standard error, and printing it on standard output would fail.
    for (const QString& said : c.said)
      EXPECT_TRUE((c.exitCode == 0 ? out : err).contains(said)) << out.toStdString() << err.toStdString();
  }
}

}  // namespace
