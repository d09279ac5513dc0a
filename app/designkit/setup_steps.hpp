#pragma once
// The rules of the setup-step card (SetupStepList.qml, StepSpinner.qml): the running step's
// arc turns once a second in step with the wall clock, and each state has its spoken value.
// States are the shared core's names: "DONE", "ACTIVE", "WAITING", "FAILED". Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace platform {
class WallClock;
}

namespace vorla::app {

// Seconds between the Unix epoch and 2001-01-01T00:00:00Z, the clock's reference date.
inline constexpr std::int64_t kReferenceDateUnixSeconds = 978'307'200;

// The arc's rotation in degrees at `unixMillis`: the fractional part of the seconds since the
// reference date, its sign kept (so negative before 2001), times 360.
double stepSpinnerAngle(std::int64_t unixMillis);

// "Done", "In progress", "Waiting", "Didn’t finish" (localized); empty for an unknown state.
QString setupStepAccessibleValue(const QString& state);

class SetupSteps : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // The arc's rotation now, on the installed wall clock.
  Q_INVOKABLE double spinnerAngle() const;
  Q_INVOKABLE QString accessibleValue(const QString& state) const { return setupStepAccessibleValue(state); }

  // Tests only: the wall clock of the spinner (null: the system's).
  static void setClockForTesting(std::shared_ptr<platform::WallClock> clock);
};

}  // namespace vorla::app
