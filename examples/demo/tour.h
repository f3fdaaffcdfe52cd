#pragma once
// The headless tour: makes its own users table with gardixsetup, logs in (a failed
// and a successful attempt), opens every dialog the component has and saves a PNG
// of each into `outDir`. Returns the process exit status.
#include <QString>

class QTextStream;

namespace demo {

// Before the QApplication is made: the tour's windows are drawn off screen, and
// the platform's warnings about what it cannot do stay quiet.
void UseOffscreenPlatform();
// `formFile`: a stored form to load instead of the built-in one (its table and
// password source are replaced by the tour's own).
int RunTour(const QString& outDir, QTextStream& out, QTextStream& err, const QString& formFile = {});

}  // namespace demo
