#pragma once
// Watches the host's keyboard and mouse input, application-wide, and says when
// none came for a set time.
#include <QObject>
#include <QTimer>
#include <functional>

namespace gardix {

class TIdleWatch : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<qint64()>;
  TIdleWatch(Clock clock, std::function<void()> onIdle, QObject* parent = nullptr);
  ~TIdleWatch() override;

  // 0 stops watching.
  void SetMinutes(int minutes);
  int Minutes() const { return minutes_; }
  void SetClock(Clock clock);
  // Calls onIdle when the time has passed since the last input; the timer calls it.
  void Check();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Clock clock_;
  std::function<void()> onIdle_;
  QTimer timer_;
  int minutes_ = 0;
  qint64 lastInputMs_ = 0;
};

}  // namespace gardix
