#pragma once
// The shared core's analytics client, handed to its start: every call goes on to the
// application's own client.

#include <memory>

#include "app/analytics/post_hog_native_client.hpp"
#include "shared/lumar/service/analytics/post_hog_client.hpp"

namespace vorla::app {

class LumarPostHogAdapter final : public lumar::IPostHogClient {
 public:
  explicit LumarPostHogAdapter(std::shared_ptr<PostHogNativeClient> client);

  void capture(const std::string& event, const lumar::AnalyticsProperties& properties) override;
  // The cause types already travel as a property, so only the type and the stack go on.
  void captureHandledException(const lumar::PostHogHandledException& exception,
                               const lumar::AnalyticsProperties& properties) override;
  void flush() override;
  void identify(const std::string& distinctId) override;
  void reset() override;
  void screen(const std::string& title, const lumar::AnalyticsProperties& properties) override;
  void setCollectionEnabled(bool enabled) override;
  void setUserProperties(const lumar::AnalyticsProperties& properties) override;

 private:
  const std::shared_ptr<PostHogNativeClient> client_;
};

}  // namespace vorla::app
