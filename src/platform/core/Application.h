#pragma once
// Process-wide application services the components rely on. Work without a GUI
// (QCoreApplication) as well; the cursor then only records its value.
//
// Designer tier: exported from the package for gardix-designer only. Not the host
// API, not installed, and it may change in any release; a package and a designer
// agree on it through kDesignerInterfaceVersion (platform/design/Registry.h).
#include <QString>

#include "gardix/gardix_export.h"

namespace gardix::platform::core {

enum TCursor : int { crDefault = 0, crHourGlass = -11 };

class GARDIX_EXPORT TApplication {
 public:
  // Full path of the running executable.
  QString ExeName() const;
  // Ends the host's main event loop as soon as it runs, also when called
  // before the loop started or from inside a modal loop.
  void Terminate();
  bool Terminated() const { return terminated_; }

 private:
  bool terminated_ = false;
  bool quitScheduled_ = false;
};

class GARDIX_EXPORT TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  // crHourGlass shows the busy cursor (an override cursor under a GUI),
  // crDefault removes it, whatever was set before.
  void SetCursor(TCursor cursor);

 private:
  TCursor cursor_ = crDefault;
  int overrides_ = 0;
};

GARDIX_EXPORT TApplication& Application();
GARDIX_EXPORT TScreen& Screen();

// Whether the command line may hold options of Qt's own (-platform, -style, ...),
// which are known only once a display connection is made. Without any way to a
// display, an option the program does not know is simply wrong.
GARDIX_EXPORT bool MayCarryQtOptions(int argc, char** argv);

// Directory part of a path including its trailing separator ("" when none).
GARDIX_EXPORT QString ExtractFilePath(const QString& path);

}  // namespace gardix::platform::core
