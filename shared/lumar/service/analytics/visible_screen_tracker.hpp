#pragma once
// Logs one screen view per showing of a screen: showing the same presentation again logs
// nothing until it has been hidden.

#include <boost/describe.hpp>

#include <mutex>
#include <optional>
#include <string>

#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace lumar {

class VisibleScreenTracker {
 public:
  struct Presentation {
    std::string visitId;  // identifies one showing of a screen
    std::string screenName;
    std::string screenClass;
    bool operator==(const Presentation&) const = default;
  };

  // `analytics` must outlive the tracker.
  explicit VisibleScreenTracker(IAnalyticsService& analytics) : analytics_(analytics) {}

  void show(const std::string& visitId, const std::string& screenName, const std::string& screenClass);
  void hide(const std::string& visitId);

  std::optional<Presentation> current() const;

 private:
  IAnalyticsService& analytics_;
  // Calls may come from several threads; the event itself is logged outside the lock.
  mutable std::mutex mutex_;
  std::optional<Presentation> current_;
};

BOOST_DESCRIBE_STRUCT(VisibleScreenTracker::Presentation, (), (visitId, screenName, screenClass))

}  // namespace lumar
