#pragma once
// The headless tour: makes its own users table with gardixsetup, logs in (a failed
// and a successful attempt), opens every dialog the component has and saves a PNG
// of each into `outDir`. Returns the process exit status.
#include <QString>

class QTextStream;

namespace demo {

int RunTour(const QString& outDir, QTextStream& out, QTextStream& err);

}  // namespace demo
