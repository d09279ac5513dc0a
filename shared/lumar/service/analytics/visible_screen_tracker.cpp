/*
 * Remembers the presentation now on screen and reports a SCREEN_VIEW only when show() changes it;
 * hide() forgets it.
 */
#include "shared/lumar/service/analytics/visible_screen_tracker.hpp"

#include "shared/lumar/service/analytics/core_analytics.hpp"

namespace lumar {

void VisibleScreenTracker::show(const std::string& visitId, const std::string& screenName,
                                const std::string& screenClass) {
  Presentation presentation{visitId, screenName, screenClass};
  {
    std::lock_guard lock(mutex_);
    // All three fields count: the same visitId with another screenName logs a new view.
    if (current_ == presentation) return;
    current_ = presentation;
  }
  AnalyticsProperties params = AnalyticsProperties::object();
  params[CoreAnalyticsParams::SCREEN_NAME] = screenName;
  params[CoreAnalyticsParams::SCREEN_CLASS] = screenClass;
  analytics_.logEvent(CoreAnalyticsEvents::SCREEN_VIEW, params);
}

void VisibleScreenTracker::hide(const std::string& visitId) {
  std::lock_guard lock(mutex_);
  // A late hide is ignored: after showing visit 1, then visit 2, hiding 1 leaves 2 current.
  if (current_ && current_->visitId == visitId) current_.reset();
}

std::optional<VisibleScreenTracker::Presentation> VisibleScreenTracker::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace lumar
