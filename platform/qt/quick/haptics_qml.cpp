/*
 * Plays haptics for QML, which passes plain ints: a kind or flexibility outside its enum's range
 * is dropped silently before the cast.
 */
#include "platform/qt/quick/haptics_qml.hpp"

#include <algorithm>
#include <cmath>

#include "platform/qt/main_thread_guard.hpp"

namespace platform {

void Haptics::notify(int kind) const {
  if (kind < Success || kind > Error) return;
  runGuarded([&] { hapticPlayer().playNotification(static_cast<HapticNotification>(kind)); });
}

// Intensity is pulled into 0 to 1, so 1.7 plays as 1.0; NaN becomes 0.0 first, as its comparisons
// are all false and std::clamp would not catch it.
void Haptics::impact(int flexibility, double intensity) const {
  if (flexibility < Solid || flexibility > Rigid) return;
  const double clamped = std::isnan(intensity) ? 0.0 : std::clamp(intensity, 0.0, 1.0);
  runGuarded([&] { hapticPlayer().playImpact(static_cast<HapticImpactFlexibility>(flexibility), clamped); });
}

void Haptics::selection() const {
  runGuarded([] { hapticPlayer().playSelection(); });
}

}  // namespace platform
