// The location lookup the runner may ask for while it works on a turn.
#include "platform/async/scope.hpp"
#include "shared/model/agent_tools.hpp"
#include "shared/runner/client/runner_device_tools.hpp"

namespace vorla::runner {

// Decides which tools the device may offer for a turn and answers the runner's location request.
// Both paths read the settings afresh, so switching the tool off takes effect without rebuilding
// this object. A lookup is bounded by the budget, and its place is kept under the mutex for reuse
// within REUSE_WINDOW.
RunnerDeviceTools::RunnerDeviceTools(SettingsSource settings, std::shared_ptr<services::ILocationService> location,
                                     std::shared_ptr<const platform::MonotonicClock> timeSource,
                                     std::chrono::nanoseconds budget,
                                     std::shared_ptr<platform::Dispatcher> authorizationContext)
    : settings_(std::move(settings)),
      location_(std::move(location)),
      timeSource_(std::move(timeSource)),
      budget_(budget),
      authorizationContext_(std::move(authorizationContext)) {}

bool RunnerDeviceTools::locationSwitchedOn() const {
  return settings_().enabledToolIds.contains(model::AgentTools::instance().LOCATION().id);
}

services::LocationAuthorization RunnerDeviceTools::authorization() const {
  // The authorization is read through the given dispatcher, whichever task asks.
  return platform::withDispatcher(authorizationContext_, [&] { return location_->authorization(); });
}

std::set<RunnerDeviceTool> RunnerDeviceTools::offered() {
  if (!locationSwitchedOn()) return {};
  if (!services::mayLocate(authorization())) return {};
  return {RunnerDeviceTool::GET_LOCATION};
}

std::optional<model::GeographicLocation> RunnerDeviceTools::answer(RunnerDeviceTool tool) {
  switch (tool) {
    case RunnerDeviceTool::GET_LOCATION:
      return lookUp();
  }
  return std::nullopt;
}

std::optional<model::GeographicLocation> RunnerDeviceTools::lookUp() {
  if (!locationSwitchedOn()) return std::nullopt;
  // The lock is held through the whole lookup, so a second caller waits and can then reuse the
  // first one's place instead of starting another search.
  return mutex_.withLock([&]() -> std::optional<model::GeographicLocation> {
    if (lastPlace_ && lastPlace_->mark.elapsedNow() < REUSE_WINDOW) return lastPlace_->place;
    if (!services::mayLocate(authorization())) return std::nullopt;

    // Whole milliseconds, rounded up; no budget at all gives up at once.
    const auto limit = std::chrono::ceil<std::chrono::milliseconds>(budget_);
    std::optional<services::LocationResult> result;
    if (limit > std::chrono::milliseconds::zero()) {
      result = platform::withTimeoutOrNull(limit, [&] { return location_->currentPlace(); });
    }
    const auto* place = result ? std::get_if<services::location_result::Place>(&*result) : nullptr;
    if (!place) {
      // A timeout or any result other than a place also drops the older place, so it cannot be
      // reused later.
      lastPlace_.reset();
      return std::nullopt;
    }
    lastPlace_ = FoundPlace{place->location, platform::TimeMark::markNow(timeSource_)};
    return place->location;
  });
}

}  // namespace vorla::runner
