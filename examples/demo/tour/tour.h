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
// password source are replaced by the tour's own). `table`: a users table made
// beforehand (gardixsetup and --add-demo-users, master password "gardix"), for
// instance on a database server, used instead of one of the tour's own; the tour
// changes ana's password and adds a user there, so it wants a fresh table.
struct TourTable {
  QString dir;           // a directory or a server URI; empty: the tour makes its own
  QString passwordFile;  // empty: $GARDIX_TABLE_PASSWORD, or none
};
int RunTour(const QString& outDir, QTextStream& out, QTextStream& err, const QString& formFile = {},
            const TourTable& table = {});

}  // namespace demo
