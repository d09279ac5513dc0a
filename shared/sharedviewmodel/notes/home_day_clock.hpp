#pragma once
// The home screen's greeting by the part of the day in the user's zone, and when it can next
// change, so that the screen recomputes it exactly then instead of polling.

#include <boost/describe.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_zone.hpp"
#include "platform/time/zoned_instant.hpp"

namespace vorla::sharedviewmodel {

enum class DayPeriod { MORNING, AFTERNOON, EVENING };
BOOST_DESCRIBE_ENUM(DayPeriod, MORNING, AFTERNOON, EVENING)

struct HomeGreeting {
  DayPeriod period = DayPeriod::MORNING;
  std::optional<std::string> name;  // trimmed; none when absent or blank
  // The start of the local day, or for a clock that shows the time the instant floored to the
  // whole minute; milliseconds since the epoch.
  std::int64_t atMillis = 0;
  bool showsTime = false;

  bool operator==(const HomeGreeting&) const = default;
};
BOOST_DESCRIBE_STRUCT(HomeGreeting, (), (period, name, atMillis, showsTime))

class HomeDayClock {
 public:
  static constexpr platform::TimeOfDay MORNING_START{5, 0, 0, 0};
  static constexpr platform::TimeOfDay AFTERNOON_START{12, 0, 0, 0};
  static constexpr platform::TimeOfDay EVENING_START{17, 0, 0, 0};
  static constexpr bool SHOWS_TIME = false;
  static constexpr std::chrono::milliseconds SHORTEST_WAIT{1};

  using TimeZoneSource = std::function<platform::TimeZone()>;

  // `timeZone` is called afresh on every use, so a change of the system's zone applies from the
  // next call.
  HomeDayClock(std::shared_ptr<const platform::WallClock> clock, TimeZoneSource timeZone, bool showsTime);
  // The system clock, the system's current zone and SHOWS_TIME: the application's clock.
  static HomeDayClock system();

  static DayPeriod period(const platform::TimeOfDay& time);

  HomeGreeting greeting(const std::optional<std::string>& name) const;
  // From now to the next instant at which greeting() can change; at least SHORTEST_WAIT.
  std::chrono::milliseconds untilNextChange() const;
  // A tick at once, then one whenever the greeting may have changed, for each collector; never
  // ends by itself.
  platform::Flow<std::monostate> changes() const;

  bool showsTime() const { return showsTime_; }

 private:
  platform::Instant nextChangeAfter(platform::Instant now) const;

  std::shared_ptr<const platform::WallClock> clock_;
  TimeZoneSource timeZone_;
  bool showsTime_;
};

}  // namespace vorla::sharedviewmodel
