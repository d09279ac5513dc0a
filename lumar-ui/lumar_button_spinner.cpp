#include "lumar-ui/lumar_button_spinner.hpp"

#include <QtQml/qqmlinfo.h>
#include <QString>

#include <cmath>
#include <stdexcept>

namespace lumar::ui {
namespace {

constexpr std::int64_t kReferenceDateUnixMillis = 978'307'200'000;

platform::WallClock* installedClock = nullptr;

}  // namespace

double secondsSinceReferenceDate(platform::Instant instant) {
  return static_cast<double>(instant.time_since_epoch().count() - kReferenceDateUnixMillis) / 1000.0;
}

LumarSpinnerTiming::LumarSpinnerTiming(int spokes, double revolution) : spokes_(spokes), revolution_(revolution) {
  if (spokes < 1) throw std::invalid_argument("a spinner needs at least one spoke");
  if (!(revolution > 0)) throw std::invalid_argument("a spinner's revolution must be longer than zero");
}

int LumarSpinnerTiming::head(double seconds) const {
  // Kept in doubles: fmod of the whole part is exact and cannot overflow as an integer would.
  const double steps = std::trunc(seconds / revolution_ * spokes_);
  if (!std::isfinite(steps)) return 0;
  double place = std::fmod(steps, static_cast<double>(spokes_));
  if (place < 0) place += spokes_;
  const int head = static_cast<int>(place);
  return head >= spokes_ ? 0 : head;
}

double LumarSpinnerTiming::spokeOpacity(int head, int index) const {
  const int behind = (((head - index) % spokes_) + spokes_) % spokes_;
  return 1.0 - 0.7 * behind / spokes_;
}

platform::WallClock& kitWallClock() { return installedClock != nullptr ? *installedClock : platform::systemWallClock(); }

void setKitWallClockForProcess(platform::WallClock* clock) { installedClock = clock; }

LumarSpinnerClock::LumarSpinnerClock(QObject* parent) : QObject(parent) { tick(); }

void LumarSpinnerClock::setTiming(int spokes, double revolution) {
  try {
    timing_ = LumarSpinnerTiming(spokes, revolution);
  } catch (const std::invalid_argument& refused) {
    qmlWarning(this) << QString::fromUtf8(refused.what());
    return;
  }
  Q_EMIT timingChanged();
  tick();
}

void LumarSpinnerClock::setSpokes(int spokes) {
  if (spokes != timing_.spokes()) setTiming(spokes, timing_.revolution());
}

void LumarSpinnerClock::setRevolution(double revolution) {
  if (revolution != timing_.revolution()) setTiming(timing_.spokes(), revolution);
}

void LumarSpinnerClock::tick() {
  const int head = timing_.head(secondsSinceReferenceDate(kitWallClock().now()));
  if (head == head_) return;
  head_ = head;
  Q_EMIT headChanged();
}

double LumarSpinnerClock::spokeOpacity(int index, int head) const { return timing_.spokeOpacity(head, index); }

}  // namespace lumar::ui
