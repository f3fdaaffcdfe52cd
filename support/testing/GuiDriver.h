#pragma once
// Drives real modal dialogs from a test or the demo's tour. Steps are queued
// before the code under test opens its dialogs; each step runs inside the modal
// loop of the next modal window that is shown (a dialog, or a message box), once
// that window is active, as it is for a user. A message box is answered by
// clicking the button of the given modal result, and every box is recorded. A
// modal window with no step left is recorded as an error and rejected, so a run
// never hangs.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

namespace gardix::test {

struct BoxRecord {
  int type = -1;  // TMsgDlgType, or -1 for a box not made by MessageDlg/ShowMessage
  int icon = 0;   // QMessageBox::Icon
  QString text;
  QString title;
  QStringList buttons;  // button texts, in the box's order
};

class GuiDriver : public QObject {
  Q_OBJECT
 public:
  GuiDriver();
  ~GuiDriver() override;

  // The next modal window must be a dialog (not a message box); run `step` on it.
  GuiDriver& OnDialog(std::function<void(QWidget* dialog)> step);
  // The next modal window must be a message box; `look` sees it first (when
  // given), then the button of `modalResult` is clicked (0: the box is closed with
  // its window's close button instead).
  GuiDriver& Answer(int modalResult, std::function<void(QWidget* box)> look = {});
  // The next modal window must be a message box; `look` sees it first (when given),
  // then `key` is pressed in it as a user presses it (on the focused button). A box
  // the key leaves open is recorded as an error and closed.
  GuiDriver& AnswerByKey(int key, std::function<void(QWidget* box)> look = {});

  const std::vector<BoxRecord>& Boxes() const { return boxes_; }
  QStringList BoxTexts() const;
  // Problems seen: unexpected windows, steps of the wrong kind, steps left over.
  QStringList Errors() const;
  bool AllStepsRun() const { return steps_.empty(); }

  // Helpers for steps. Controls are found by objectName inside `window`; a
  // control that is not there is reported through a report set process-wide (by
  // default a Qt warning; a test program makes it a test failure).
  // Returns the report it replaces.
  using Report = std::function<void(const QString& problem)>;
  static Report SetMissingControlReport(Report report);
  static QWidget* Find(QWidget* window, const char* objectName);
  // Gives the control the focus as a click would, then types `text` key by key.
  static void Type(QWidget* window, const char* objectName, const QString& text);
  // Selects all and replaces the text of the edit by typing.
  static void Retype(QWidget* window, const char* objectName, const QString& text);
  // Selects all and replaces the text of the edit by `text` pasted from the clipboard
  // with the paste key: text that typing cannot give (a tab, a NUL).
  static void Paste(QWidget* window, const char* objectName, const QString& text);
  // Sends a key press/release to the focused widget of `window`.
  static void Key(QWidget* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
  // A mouse click on the control (which takes the focus if it accepts it).
  static void Click(QWidget* window, const char* objectName);
  static QWidget* Focused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Step {
    bool forBox;
    std::function<void(QWidget*)> run;  // for a box: looks at it before the answer
    int answer;
    int key = 0;  // for a box: answered by this key instead
  };
  void Dispatch(QPointer<QWidget> window, int waitedMs);
  void AnswerBox(QMessageBox& box, int answer);
  void AnswerBoxByKey(QMessageBox& box, int key);
  void WatchForStuck(QPointer<QWidget> window, int showing, int waitedMs);

  std::deque<Step> steps_;
  std::vector<BoxRecord> boxes_;
  QStringList errors_;
  // How often each modal window was shown: a step's watch ends when its showing does.
  QHash<const QWidget*, int> showings_;
};

}  // namespace gardix::test
