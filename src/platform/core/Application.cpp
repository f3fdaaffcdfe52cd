#include "platform/core/Application.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>

namespace gardix::platform::core {

namespace {

// How often a pending terminate looks again for the main loop.
constexpr int kQuitRetryMs = 10;

// Notices the Quit event that QCoreApplication::quit() sends synchronously,
// which it does only while the main loop (QCoreApplication::exec) runs.
class QuitWitness : public QObject {
 public:
  explicit QuitWitness(QCoreApplication* app) : app_(app) { app_->installEventFilter(this); }
  ~QuitWitness() override { app_->removeEventFilter(this); }
  QuitWitness(const QuitWitness&) = delete;
  QuitWitness& operator=(const QuitWitness&) = delete;
  bool Seen() const { return seen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == app_ && event->type() == QEvent::Quit) seen_ = true;
    return false;
  }

 private:
  QCoreApplication* app_;
  bool seen_ = false;
};

bool QuitMainLoopIfRunning(QCoreApplication* app) {
  QuitWitness witness(app);
  QCoreApplication::quit();
  if (!witness.Seen()) return false;
  // A window may refuse the close that quit() asks for; the main loop ends anyway.
  QCoreApplication::exit(0);
  return true;
}

// QCoreApplication::exit() outside the main loop would make every later event
// loop return at once (Qt keeps a quit-now flag until exec() starts), and a
// queued quit is eaten by whichever loop runs first. So keep asking until the
// main loop itself is there to be ended.
void QuitWhenMainLoopRuns() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QuitMainLoopIfRunning(app)) return;
  QTimer::singleShot(kQuitRetryMs, app, &QuitWhenMainLoopRuns);
}

}  // namespace

QString TApplication::ExeName() const {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || quitScheduled_) return;
  quitScheduled_ = true;
  QTimer::singleShot(0, app, &QuitWhenMainLoopRuns);
}

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    overrides_ = 0;
    return;
  }
  while (overrides_ > 0) {
    QGuiApplication::restoreOverrideCursor();
    --overrides_;
  }
  if (cursor == crHourGlass) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++overrides_;
  }
}

TApplication& Application() {
  static TApplication application;
  return application;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

QString ExtractFilePath(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash + 1);
}

bool MayCarryQtOptions(int argc, char** argv) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!qEnvironmentVariableIsEmpty(variable)) return true;
  }
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "-platform" || arg == "--platform" || arg.startsWith("-platform=")) return true;
  }
  return false;
}

}  // namespace gardix::platform::core
