#include <gtest/gtest.h>

#include "shared/lumar/sharedviewmodel/shared_view_model.hpp"

namespace lumar::shared_view_model_test {
namespace {

class RecordingAnalytics : public IAnalyticsService {
 public:
  std::vector<std::pair<std::string, AnalyticsProperties>> events;
  void logEvent(const std::string& name, const std::optional<AnalyticsProperties>& params) override {
    events.emplace_back(name, params.value_or(AnalyticsProperties()));
  }
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

class ChatSharedViewModel : public SharedViewModel {
 public:
  explicit ChatSharedViewModel(std::shared_ptr<IAnalyticsService> analytics)
      : SharedViewModel("chat", std::move(analytics), screenClassOf<ChatSharedViewModel>()) {}
};

class PinSetupViewModel : public FlowSharedViewModel {
 public:
  PinSetupViewModel(std::shared_ptr<IAnalyticsService> analytics, std::string_view screenClass)
      : FlowSharedViewModel("pin_setup", std::move(analytics), screenClass) {}
  void reset() override { ++resets; }
  int resets = 0;
};

TEST(SharedViewModel, LogsOneScreenViewWithItsOwnClassName) {
  auto analytics = std::make_shared<RecordingAnalytics>();
  ChatSharedViewModel viewModel(analytics);
  ASSERT_EQ(analytics->events.size(), 1u);
  EXPECT_EQ(analytics->events[0].first, "screen_view");
  EXPECT_EQ(analytics->events[0].second.dump(), R"({"screen_name":"chat","screen_class":"ChatSharedViewModel"})");
  EXPECT_EQ(viewModel.analytics(), analytics);
}

TEST(SharedViewModel, ClassWithoutASimpleNameLogsUnknown) {
  auto analytics = std::make_shared<RecordingAnalytics>();
  PinSetupViewModel blank(analytics, "");
  PinSetupViewModel lambda(analytics, "main::{lambda()#1}");
  ASSERT_EQ(analytics->events.size(), 2u);
  EXPECT_EQ(analytics->events[0].second["screen_class"], "Unknown");
  EXPECT_EQ(analytics->events[1].second["screen_class"], "Unknown");
  blank.reset();
  EXPECT_EQ(blank.resets, 1);
}

}  // namespace
}  // namespace lumar::shared_view_model_test
