#pragma once
// The open-file dialog. Filter: "Description|pattern;pattern", whose patterns
// match file names whatever their letter case (a table "users.db" is found by
// "*.DB" as well). The dialog never changes the process's current directory.
#include <QString>

namespace gardix::platform::ui {

enum TOpenOption : unsigned {
  ofReadOnly = 1u << 0,
  ofOverwritePrompt = 1u << 1,
  ofHideReadOnly = 1u << 2,
  ofNoChangeDir = 1u << 3,
  ofShowHelp = 1u << 4,
  ofNoValidate = 1u << 5,
  ofAllowMultiSelect = 1u << 6,
  ofExtensionDifferent = 1u << 7,
  ofPathMustExist = 1u << 8,
  ofFileMustExist = 1u << 9,
};
inline constexpr unsigned kOpenDialogDefaultOptions = ofHideReadOnly;

class TOpenDialog {
 public:
  TOpenDialog() = default;
  virtual ~TOpenDialog() = default;
  TOpenDialog(const TOpenDialog&) = delete;
  TOpenDialog& operator=(const TOpenDialog&) = delete;

  QString InitialDir;
  QString FileName;  // in: shown in the name field; out: the full path picked
  QString Title;
  QString Filter;
  unsigned Options = kOpenDialogDefaultOptions;

  // True when the user picked a file; FileName then holds its absolute path.
  virtual bool Execute();
};

// Patterns of a filter ("Text|*.a;*.b"), each made letter-case blind ("*.[aA]").
QStringList FilterPatterns(const QString& filter);

}  // namespace gardix::platform::ui
