#pragma once
// A modal form with the behaviour the component's dialogs rely on:
// - a modal result: setting it to non-zero closes the form; Esc presses the cancel
//   button; closing the window is cancel;
// - FormActivate() on every activation, also after a message box or nested dialog;
// - key preview: FormKeyDown() sees every key first; by default Enter (any modifier)
//   is swallowed and moves the focus to the next control in tab order;
// - exit/enter handlers that run when the focus moves between controls of the form,
//   with the new control already focused; focus lost to another window is no exit;
// - no QDialog default button;
// - an error that FormActivate, FormKeyDown or an exit/enter handler does not catch
//   is shown by the standard error report (HandleException); the form stays usable.
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;

namespace gardix::platform::ui {

class TForm : public QDialog {
  Q_OBJECT
 public:
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  // Shows the form modally; returns the modal result (mrCancel when closed).
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result);

  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  QString Caption() const { return windowTitle(); }
  // Fixed client area in pixels at 96 dpi, centred on the screen when shown.
  void SetClientSize(int width, int height);

  void SetKeyPreview(bool on) { keyPreview_ = on; }
  bool KeyPreview() const { return keyPreview_; }

  // Esc presses this button.
  void SetCancelButton(QPushButton* button) { cancelButton_ = button; }
  // Clicking the button sets the form's modal result.
  void SetButtonModalResult(QPushButton* button, int result);

  void OnEnter(QWidget* control, std::function<void()> handler);
  void OnExit(QWidget* control, std::function<void()> handler);

  // Tab order, first to last.
  void SetTabOrder(std::initializer_list<QWidget*> controls);
  // The control of this form that holds (or last held) the focus.
  QWidget* ActiveControl() const { return activeControl_; }
  // WM_NEXTDLGCTL: focus the next control in tab order.
  void SelectNext();

 protected:
  virtual void FormActivate() {}
  // `key` is a Qt::Key; set it to 0 to swallow the key (other changes are ignored).
  virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift);

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void done(int r) override;

 private:
  void OnFocusChanged(QWidget* old, QWidget* now);
  bool Owns(const QWidget* w) const;
  bool RefusedClickFocus(const QWidget* pressed);
  bool PreviewKey(QWidget* receiver, QKeyEvent* e);
  void RunExitHandlers(QWidget* previous, QWidget* now);
  void RunEnterHandlers(QWidget* previous, QWidget* now);
  void FocusFirstControl();
  void CenterOnScreen();
  // The auto-sized labels in `within` (the whole form by default) fit their captions.
  void AdjustLabels(QWidget* within = nullptr, Qt::FindChildOptions depth = Qt::FindChildrenRecursively);

  int modalResult_ = 0;
  bool keyPreview_ = true;
  bool closing_ = false;
  QPointer<QPushButton> cancelButton_;
  QPointer<QWidget> activeControl_;
  QPointer<QWidget> refusedFocus_;  // the control an exit handler just kept the focus from
  QList<QPointer<QWidget>> tabOrder_;
  // The key event being previewed, so that its propagation to parents is not previewed again.
  const QEvent* previewedKey_ = nullptr;
  int previewedKeyCode_ = 0;
  QPointer<QWidget> previewedReceiver_;
  QHash<QWidget*, std::function<void()>> enterHandlers_;
  QHash<QWidget*, std::function<void()>> exitHandlers_;
};

// Controls placed at design coordinates (left, top, width, height in pixels).
// A label sizes to its text, also when its caption changes later inside a TForm;
// `focusControl` receives its accelerator.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, const QString& caption,
                  QWidget* focusControl = nullptr);
// maxLength 0 = no limit; passwordChar shows each character as '*'.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, int height,
                    int maxLength = 0, bool passwordChar = false);
QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width,
                        int height, const QString& caption);

}  // namespace gardix::platform::ui
