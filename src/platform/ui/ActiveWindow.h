#pragma once
// Private to the ui layer.
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "platform/core/QtCompat.h"

namespace gardix::platform::ui {

// Gives the activation back to the window that was active when it was made.
// Window managers usually do this when a modal window closes, Qt's offscreen
// platform does not, and forms rely on being activated again (FormActivate).
class RestoreActiveWindow {
 public:
  RestoreActiveWindow() : window_(QApplication::activeWindow()) {}
  // At once for the widgets (the code after a box goes on with its window
  // active, as it would on a desktop), and for the platform window as well.
  ~RestoreActiveWindow() {
    if (!window_ || !window_->isVisible() || QApplication::activeWindow() == window_) return;
    core::SetActiveWindow(window_);
    window_->activateWindow();
  }
  RestoreActiveWindow(const RestoreActiveWindow&) = delete;
  RestoreActiveWindow& operator=(const RestoreActiveWindow&) = delete;

 private:
  QPointer<QWidget> window_;
};

}  // namespace gardix::platform::ui
