#pragma once
// Plain controls with the behaviour forms rely on: pages, a toolbar of buttons
// that never take the focus, and a pick-only combo box.
#include <QComboBox>
#include <QFrame>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

namespace gardix::platform::ui {

class TTabSheet : public QWidget {
  Q_OBJECT
 public:
  TTabSheet(const char* name, const QString& caption);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

 private:
  QString caption_;
};

// The active page is the one shown. OnChange runs only after the user changed the
// page (a click on a tab or a key on the tab bar), not when code sets ActivePage.
// Enter/exit of a page: TForm::OnEnter/OnExit on the sheet; leaving the page with
// the focus inside moves the focus out, which is the page's exit.
class TPageControl : public QTabWidget {
  Q_OBJECT
 public:
  explicit TPageControl(QWidget* parent, const char* name);
  void AddPage(TTabSheet* page);
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  std::function<void()> OnChange;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed(int index);
  bool byCode_ = false;
};

// Looks like a flat button, acts on a click, never takes the keyboard focus.
class TSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  TSpeedButton(QWidget* parent, const char* name, int left, int top, int width, int height,
               const QString& caption, const QString& hint = {});
};

// A bar along the top of its parent with edge borders.
class TToolBar : public QFrame {
  Q_OBJECT
 public:
  TToolBar(QWidget* parent, const char* name, int height);
};

// A drop-down list: a choice, no typing. ItemIndex -1 is no entry. A pick by the
// user runs OnClick, then OnChange. OnKeyDown sees a key before the list acts on
// it; setting the key to 0 swallows it.
class TComboBox : public QComboBox {
  Q_OBJECT
 public:
  TComboBox(QWidget* parent, const char* name, int left, int top, int width);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  std::function<void()> OnClick;
  std::function<void()> OnChange;
  std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Picked();
};

}  // namespace gardix::platform::ui
