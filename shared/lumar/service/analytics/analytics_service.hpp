#pragma once
// The one door through which the shared core reports product analytics. The do-nothing
// service stands in until the application binds a real one.

#include <optional>
#include <string>

#include "platform/json/json.hpp"

namespace lumar {

// An analytics value: text, boolean, integer, floating-point number, nested map or list.
// Maps keep their insertion order, so that budgets that examine the first entries are stable.
using AnalyticsValue = platform::OrderedJson;
// A map from text keys to analytics values (a JSON object).
using AnalyticsProperties = platform::OrderedJson;

class IAnalyticsService {
 public:
  virtual ~IAnalyticsService() = default;
  virtual void logEvent(const std::string& name, const std::optional<AnalyticsProperties>& params = std::nullopt) = 0;
  virtual void setAnalyticsCollectionEnabled(bool enabled) = 0;
  virtual void setUserId(const std::optional<std::string>& userId) = 0;
  virtual void setUserProperty(const std::string& name, const std::optional<std::string>& value) = 0;
};

class NoOpAnalyticsService final : public IAnalyticsService {
 public:
  static NoOpAnalyticsService& instance() {
    static NoOpAnalyticsService service;
    return service;
  }
  void logEvent(const std::string&, const std::optional<AnalyticsProperties>&) override {}
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

}  // namespace lumar
