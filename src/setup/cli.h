#pragma once
// gardixsetup's command line: the window's job without a window.
#include <QString>
#include <QStringList>

class QTextStream;

namespace gardix {

// Exit statuses of the command line.
inline constexpr int kExitCreated = 0;
inline constexpr int kExitFailed = 1;  // a check, a question left unanswered, a table left as it is, or a failed step
inline constexpr int kExitUsage = 2;   // bad options, a refused table name or password file, a bad setting

// `arguments` as QCoreApplication::arguments() gives them (program name first).
// Success text on `out`, every failure on `err`.
int RunCommandLine(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The file of the hidden option --screenshot, or empty when it is not given.
QString ScreenshotFile(const QStringList& arguments);

}  // namespace gardix
