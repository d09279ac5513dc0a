#pragma once
// An analytics service for tests: keeps every event logged, with its properties (an empty
// object when none were given), in order. Thread-safe.

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace lumar::testing {

class RecordingAnalytics final : public IAnalyticsService {
 public:
  void logEvent(const std::string& name, const std::optional<AnalyticsProperties>& params) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(name, params.value_or(AnalyticsProperties::object()));
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}

  std::vector<std::pair<std::string, AnalyticsProperties>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, AnalyticsProperties>> events_;
};

}  // namespace lumar::testing
