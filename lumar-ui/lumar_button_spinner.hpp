#pragma once
// The prominent button's loading spinner: which spoke is bright and how the others fade. The
// bright spoke is read from the wall clock, not from when the spinner appeared, so every
// spinner on screen turns in step and one that reappears does not restart.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "platform/time/clock.hpp"

namespace lumar::ui {

// Seconds from 2001-01-01T00:00:00Z (Unix 978,307,200) to `instant`; negative before it.
double secondsSinceReferenceDate(platform::Instant instant);

// `spokes` spokes turning once per `revolution` seconds.
class LumarSpinnerTiming {
 public:
  // std::invalid_argument when `spokes` < 1 or `revolution` is not above zero (NaN included):
  // either would divide by zero or by nothing.
  LumarSpinnerTiming(int spokes, double revolution);

  int spokes() const { return spokes_; }
  double revolution() const { return revolution_; }

  // The bright spoke at `seconds` since the reference date: the integer part of
  // seconds / revolution × spokes, modulo spokes, in 0 ..< spokes also before the reference date.
  int head(double seconds) const;
  // 1 − 0.7 × d / spokes, d being how many places `index` trails `head` (0 for the head).
  double spokeOpacity(int head, int index) const;

 private:
  int spokes_;
  double revolution_;
};

// The clock the kit's spinners read. Tests install their own (null goes back to the system's);
// the clock must outlive its use. Main thread.
platform::WallClock& kitWallClock();
void setKitWallClockForProcess(platform::WallClock* clock);

// The timing for QML: `head` follows the kit's clock each time `tick()` runs (the spinner calls
// it every frame while it is visible). Values that the timing refuses are refused with a warning
// and the previous value kept.
class LumarSpinnerClock : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int spokes READ spokes WRITE setSpokes NOTIFY timingChanged)
  Q_PROPERTY(double revolution READ revolution WRITE setRevolution NOTIFY timingChanged)
  Q_PROPERTY(int head READ head NOTIFY headChanged)

 public:
  explicit LumarSpinnerClock(QObject* parent = nullptr);

  int spokes() const { return timing_.spokes(); }
  void setSpokes(int spokes);
  double revolution() const { return timing_.revolution(); }
  void setRevolution(double revolution);
  int head() const { return head_; }

  Q_INVOKABLE void tick();
  // The opacity of spoke `index` while spoke `head` is bright.
  Q_INVOKABLE double spokeOpacity(int index, int head) const;

 Q_SIGNALS:
  void timingChanged();
  void headChanged();

 private:
  void setTiming(int spokes, double revolution);

  LumarSpinnerTiming timing_{8, 1.0};
  int head_ = 0;
};

}  // namespace lumar::ui
