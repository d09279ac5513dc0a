#pragma once
// The device tools this device offers the runner (only the location lookup) and the place it
// answers with: one lookup at a time, within a time budget, reusing a place found less than a
// minute ago. The answer goes back to the runner with RunnerClient::answerDeviceRequest.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "platform/async/dispatcher.hpp"
#include "platform/async/mutex.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_mark.hpp"
#include "shared/model/tool_presentation.hpp"
#include "shared/model/vorla_settings.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/services/location/location_service.hpp"

namespace vorla::runner {

class RunnerDeviceTools {
 public:
  // The fix and geocode limits of the location service and one second more.
  static constexpr std::chrono::milliseconds DEFAULT_BUDGET =
      services::LocationTimeouts::FIX + services::LocationTimeouts::GEOCODE + std::chrono::seconds(1);
  static constexpr std::chrono::minutes REUSE_WINDOW{1};

  // Blocking: the current settings snapshot (the wiring binds the settings repository's get).
  using SettingsSource = std::function<model::VorlaSettings()>;

  // `authorizationContext` is where the authorization is read (never the main thread).
  RunnerDeviceTools(SettingsSource settings, std::shared_ptr<services::ILocationService> location,
                    std::shared_ptr<const platform::MonotonicClock> timeSource, std::chrono::nanoseconds budget,
                    std::shared_ptr<platform::Dispatcher> authorizationContext);

  // Blocking: empty, or GET_LOCATION while the user has location on and the app may locate.
  std::set<RunnerDeviceTool> offered();
  // Blocking: the device's place, or none when it will not or cannot tell. Failures of the
  // settings read, the authorization read or the lookup pass out; the last place stays.
  std::optional<model::GeographicLocation> answer(RunnerDeviceTool tool);

 private:
  struct FoundPlace {
    model::GeographicLocation place;
    platform::TimeMark mark;
  };

  bool locationSwitchedOn() const;
  services::LocationAuthorization authorization() const;
  std::optional<model::GeographicLocation> lookUp();

  SettingsSource settings_;
  std::shared_ptr<services::ILocationService> location_;
  std::shared_ptr<const platform::MonotonicClock> timeSource_;
  std::chrono::nanoseconds budget_;
  std::shared_ptr<platform::Dispatcher> authorizationContext_;
  platform::Mutex mutex_;
  std::optional<FoundPlace> lastPlace_;  // guarded by mutex_
};

}  // namespace vorla::runner
