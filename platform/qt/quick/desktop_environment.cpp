/*
 * Copies two desktop settings into the environment's defaults, once at the call, since the signals
 * tell only of later changes, and then at each signal.
 */
#include "platform/qt/quick/desktop_environment.hpp"

#include "platform/qt/quick/environment_values.hpp"

namespace platform {

void followDesktopAppearance(DesktopAppearance& appearance) {
  auto applyScheme = [&appearance] {
    EnvironmentValues::setDefault(EnvironmentKey::ColorScheme, static_cast<int>(appearance.colorScheme()));
  };
  auto applyMotion = [&appearance] {
    EnvironmentValues::setDefault(EnvironmentKey::ReduceMotion, appearance.reduceMotion());
  };
  applyScheme();
  applyMotion();
  // With `appearance` as receiver too, the connection ends with the object the lambda refers to.
  QObject::connect(&appearance, &DesktopAppearance::colorSchemeChanged, &appearance, applyScheme);
  QObject::connect(&appearance, &DesktopAppearance::reduceMotionChanged, &appearance, applyMotion);
}

}  // namespace platform
