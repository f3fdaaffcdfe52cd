#pragma once
// Runs scripted steps inside modal loops: each step gets the next modal window
// that is shown (a dialog or a message box) once it is active and painted.
// A modal window with no step left is noted and closed, so a script never hangs.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QWidget;

namespace demo {

class ModalScript : public QObject {
  Q_OBJECT
 public:
  using Step = std::function<void(QWidget* window)>;

  ModalScript();
  ~ModalScript() override;

  ModalScript& Then(Step step);
  bool AllStepsRun() const { return steps_.empty(); }
  QStringList Errors() const { return errors_; }
  void NoteError(const QString& error) { errors_ << error; }

  // Helpers for steps; controls are found by objectName, a missing one is noted.
  void Fill(QWidget* window, const char* objectName, const QString& text);
  void Click(QWidget* window, const char* objectName);
  // Clicks the message box's default (or first) button.
  void Acknowledge(QWidget* box);
  // Lets queued events (painting, activation) run for `ms` milliseconds.
  static void Settle(int ms);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WaitUntilActive(QPointer<QWidget> window, int waitedMs);
  void Run(QPointer<QWidget> window);

  std::deque<Step> steps_;
  QStringList errors_;
};

}  // namespace demo
