/*
 * Shows Qt's own file dialog for a filter written as description and patterns. Execute() passes
 * Filter through QtNameFilter, which takes the patterns from FilterPatterns, where CaseBlind
 * rewrites each one. Two stack guards cover the run of the dialog, and FileName changes only after
 * a pick is accepted.
 */
#include "platform/ui/OpenDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "platform/ui/ActiveWindow.h"

namespace gardix::platform::ui {

namespace {

// Each letter that has two cases becomes a set of both: "*.db" gives "*.[dD][bB]". Digits,
// wildcards and letters without case pass through unchanged.
QString CaseBlind(const QString& pattern) {
  QString blind;
  for (const QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper()) {
      blind += u'[' + c.toLower() + c.toUpper() + u']';
    } else {
      blind += c;
    }
  }
  return blind;
}

// Qt's filter text: the description as shown, then the patterns Qt matches with
// (hidden from view by HideNameFilterDetails).
QString QtNameFilter(const QString& filter) {
  const QString description = filter.section(u'|', 0, 0);
  const QStringList patterns = FilterPatterns(filter);
  // A filter without '|' has no patterns; the empty result tells Execute() to set no name filter.
  if (patterns.isEmpty()) return {};
  return description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// Reads the current directory when built and sets it again when destroyed, so every return path
// restores it.
class KeepCurrentDir {
 public:
  KeepCurrentDir() : dir_(QDir::currentPath()) {}
  ~KeepCurrentDir() { QDir::setCurrent(dir_); }
  KeepCurrentDir(const KeepCurrentDir&) = delete;
  KeepCurrentDir& operator=(const KeepCurrentDir&) = delete;

 private:
  QString dir_;
};

}  // namespace

QStringList FilterPatterns(const QString& filter) {
  QStringList patterns;
  // Only the second field counts; anything after a further '|' is ignored.
  const QString list = filter.section(u'|', 1, 1);
  for (const QString& pattern : list.split(u';', Qt::SkipEmptyParts)) patterns.append(CaseBlind(pattern.trimmed()));
  return patterns;
}

bool TOpenDialog::Execute() {
  const RestoreActiveWindow restore;
  const KeepCurrentDir keep;  // also without ofNoChangeDir: Qt's dialog never changes it
  QFileDialog dialog(QApplication::activeWindow(), Title, InitialDir);
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Without ofFileMustExist (and ofPathMustExist) a name may be typed that is not there yet.
  dialog.setFileMode((Options & (ofFileMustExist | ofPathMustExist)) != 0 ? QFileDialog::ExistingFile
                                                                          : QFileDialog::AnyFile);
  if (const QString nameFilter = QtNameFilter(Filter); !nameFilter.isEmpty()) dialog.setNameFilter(nameFilter);
  if (!FileName.isEmpty()) dialog.selectFile(FileName);
  // Cancelling returns here, before FileName is touched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = QDir::cleanPath(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
  return true;
}

}  // namespace gardix::platform::ui
