/*
 * Qt widgets with settable callbacks in place of signals: tab pages, a flat button, a panel bar
 * and a drop-down list. Page changes reach OnChange through Changed(), which a flag silences while
 * SetActivePage() runs. The combo box reports picks through Picked() and offers keys to OnKeyDown
 * before Qt handles them.
 */
#include "platform/ui/StdControls.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>

namespace gardix::platform::ui {

TTabSheet::TTabSheet(const char* name, const QString& caption) : caption_(caption) {
  setObjectName(QString::fromLatin1(name));
}

void TTabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  // QTabWidget keeps its pages in an inner stacked widget, so the page control is the grandparent.
  // A sheet not yet added only stores the caption, which AddPage() uses later.
  if (auto* pages = qobject_cast<QTabWidget*>(parentWidget() ? parentWidget()->parentWidget() : nullptr)) {
    const int index = pages->indexOf(this);
    if (index >= 0) pages->setTabText(index, caption);
  }
}

TPageControl::TPageControl(QWidget* parent, const char* name) : QTabWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  connect(this, &QTabWidget::currentChanged, this, &TPageControl::Changed);
}

// The frame fills the whole pane. Under the region a paint leaves (the pane less its
// opaque children) Qt fills it span by span and hands tall fills to its thread pool;
// clipped to one rectangle at a time, each fill is one plain fill on this thread.
void TPageControl::paintEvent(QPaintEvent* event) {
  // Above this many rectangles the base class paints instead; each part costs one full draw of the
  // frame.
  constexpr int kMostParts = 16;
  const QRegion& region = event->region();
  if (documentMode() || region.rectCount() > kMostParts) return QTabWidget::paintEvent(event);
  QStyleOptionTabWidgetFrame frame;
  initStyleOption(&frame);
  frame.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &frame, this);
  QStylePainter painter(this);
  for (const QRect& part : region) {
    painter.setClipRect(part);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
  }
}

void TPageControl::AddPage(TTabSheet* page) { addTab(page, page->Caption()); }

TTabSheet* TPageControl::ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }

void TPageControl::SetActivePage(TTabSheet* page) {
  // setCurrentWidget emits currentChanged before it returns, so the flag covers just this call.
  // OnChange stays quiet for switches made here.
  byCode_ = true;
  setCurrentWidget(page);
  byCode_ = false;
}

void TPageControl::Changed(int /*index*/) {
  if (!byCode_ && OnChange) OnChange();
}

TSpeedButton::TSpeedButton(QWidget* parent, const char* name, int left, int top, int width, int height,
                           const QString& caption, const QString& hint)
    : QToolButton(parent) {
  setObjectName(QString::fromLatin1(name));
  // A click leaves the focus where it was, so it triggers no focus move in the form.
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(true);
  setText(caption);
  setToolTip(hint);
  setGeometry(left, top, width, height);
}

TToolBar::TToolBar(QWidget* parent, const char* name, int height) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  // The width is taken from the parent once, here, so the parent must not be null and should
  // already have its size.
  setGeometry(0, 0, parent->width(), height);
}

TComboBox::TComboBox(QWidget* parent, const char* name, int left, int top, int width) : QComboBox(parent) {
  setObjectName(QString::fromLatin1(name));
  setEditable(false);
  setGeometry(left, top, width, sizeHint().height());
  connect(this, qOverload<int>(&QComboBox::activated), this, [this] { Picked(); });
}

// Runs on activated, so picking the item that is already current calls both handlers too, OnClick
// first.
void TComboBox::Picked() {
  if (OnClick) OnClick();
  if (OnChange) OnChange();
}

void TComboBox::keyPressEvent(QKeyEvent* e) {
  if (OnKeyDown) {
    int key = e->key();
    OnKeyDown(key, e->modifiers());
    // Setting key to 0 swallows the key. Another value has no effect, since the base class gets
    // the original event.
    if (key == 0) return;
  }
  QComboBox::keyPressEvent(e);
}

}  // namespace gardix::platform::ui
