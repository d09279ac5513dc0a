/*
 * Turns a time into the rotation of the running step's arc and a state name into its spoken text.
 * spinnerAngle() takes the time from the clock installed for tests, or the system's when there is
 * none, and passes its tick count on as Unix milliseconds. The installed clock is shared by the
 * whole process.
 */
#include "app/designkit/setup_steps.hpp"

#include <cmath>

#include "platform/qt/localized.hpp"
#include "platform/time/clock.hpp"

namespace vorla::app {

namespace {
std::shared_ptr<platform::WallClock>& clockForTesting() {
  static std::shared_ptr<platform::WallClock> clock;
  return clock;
}
}  // namespace

double stepSpinnerAngle(std::int64_t unixMillis) {
  // The remainder keeps the sign of the dividend: before the reference date it is negative.
  const std::int64_t sinceReference = unixMillis - kReferenceDateUnixSeconds * 1000;
  // Taking the remainder in integers keeps the fraction exact to the millisecond: 978307200250
  // leaves 250, so 0.25 and 90 degrees.
  const double fraction = static_cast<double>(sinceReference % 1000) / 1000.0;
  return fraction * 360.0;
}

QString setupStepAccessibleValue(const QString& state) {
  if (state == QLatin1String("DONE")) return platform::localized("Done", QStringLiteral("Done"));
  if (state == QLatin1String("ACTIVE")) return platform::localized("In progress", QStringLiteral("In progress"));
  if (state == QLatin1String("WAITING")) return platform::localized("Waiting", QStringLiteral("Waiting"));
  if (state == QLatin1String("FAILED")) return platform::localized("Didn’t finish", QStringLiteral("Didn’t finish"));
  return {};
}

double SetupSteps::spinnerAngle() const {
  const auto& clock = clockForTesting();
  const platform::Instant now = clock ? clock->now() : platform::systemWallClock().now();
  return stepSpinnerAngle(now.time_since_epoch().count());
}

void SetupSteps::setClockForTesting(std::shared_ptr<platform::WallClock> clock) { clockForTesting() = std::move(clock); }

}  // namespace vorla::app
