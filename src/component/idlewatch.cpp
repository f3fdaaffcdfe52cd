/*
 * Stamps a clock reading on each input event that passes the application object, and lets a
 * repeating timer compare that stamp with the current reading. The filter and the timer start once
 * SetMinutes gets a positive count; they meet only in lastInputMs_.
 */
#include "component/idlewatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

namespace gardix {

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress: return true;
    default: return false;
  }
}

// Often enough that a lock comes at most this late.
constexpr int kCheckEveryMs = 5000;

}  // namespace

TIdleWatch::TIdleWatch(Clock clock, std::function<void()> onIdle, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), onIdle_(std::move(onIdle)) {
  timer_.setInterval(kCheckEveryMs);
  connect(&timer_, &QTimer::timeout, this, &TIdleWatch::Check);
}

TIdleWatch::~TIdleWatch() {
  if (QCoreApplication* app = QCoreApplication::instance(); app && minutes_ > 0) app->removeEventFilter(this);
}

void TIdleWatch::SetMinutes(int minutes) {
  minutes = std::max(minutes, 0);
  QCoreApplication* app = QCoreApplication::instance();
  // The filter goes in only on the step from 0 to a positive count, so changing 5 minutes to 10
  // leaves it alone.
  if (app && minutes_ == 0 && minutes > 0) app->installEventFilter(this);
  if (app && minutes_ > 0 && minutes == 0) app->removeEventFilter(this);
  minutes_ = minutes;
  lastInputMs_ = clock_();
  if (minutes_ > 0 && app) timer_.start();
  else timer_.stop();
}

void TIdleWatch::SetClock(Clock clock) {
  clock_ = std::move(clock);
  // The new clock may count from another origin, so the old stamp could not be compared with it.
  lastInputMs_ = clock_();
}

void TIdleWatch::Check() {
  // Widened before multiplying: as an int the product would overflow from 35792 minutes on.
  if (minutes_ == 0 || clock_() - lastInputMs_ < qint64{minutes_} * 60'000) return;
  lastInputMs_ = clock_();  // the lock itself is the next input
  // Runs after the stamp is renewed, so ticks inside an event loop the callback may open wait a
  // full period again.
  onIdle_();
}

bool TIdleWatch::eventFilter(QObject* watched, QEvent* event) {
  if (IsInput(event->type())) lastInputMs_ = clock_();
  return QObject::eventFilter(watched, event);
}

}  // namespace gardix
