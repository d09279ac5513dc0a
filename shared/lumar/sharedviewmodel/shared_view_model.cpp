/*
 * Logs one screen view while a view model is constructed, with its class name reduced to ASCII
 * letters, digits and underscores or else "Unknown".
 */
#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

#include <algorithm>

namespace lumar {

namespace {

std::string simpleClassName(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? std::string(name) : "Unknown";
}

}  // namespace

// Without an analytics service the no-op instance stands in, under a deleter that does nothing
// because this pointer does not own it; analytics_ is therefore set before logEvent is called on
// it.
SharedViewModel::SharedViewModel(std::string screenName, std::shared_ptr<IAnalyticsService> analytics,
                                 std::string_view screenClass)
    : screenName_(std::move(screenName)),
      analytics_(analytics ? std::move(analytics)
                           : std::shared_ptr<IAnalyticsService>(&NoOpAnalyticsService::instance(),
                                                                [](IAnalyticsService*) {})) {
  AnalyticsProperties params = AnalyticsProperties::object();
  params[PARAM_SCREEN_NAME] = screenName_;
  params[PARAM_SCREEN_CLASS] = simpleClassName(screenClass);
  analytics_->logEvent(SCREEN_VIEW_EVENT, params);
}

}  // namespace lumar
