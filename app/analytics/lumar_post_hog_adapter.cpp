/*
 * Passes each call straight to the one shared client, with no queue, filter or state here. The
 * sole argument taken apart is a handled exception, which goes on as its type and stack trace
 * beside the properties.
 */
#include "app/analytics/lumar_post_hog_adapter.hpp"

#include "platform/core/errors.hpp"

namespace vorla::app {

LumarPostHogAdapter::LumarPostHogAdapter(std::shared_ptr<PostHogNativeClient> client) : client_(std::move(client)) {
  // The check reads client_ because the parameter has been moved from and is already empty here.
  // The methods below use the pointer unchecked, and it is const, so this one test covers the
  // adapter's whole life.
  if (!client_) throw platform::IllegalArgumentError();
}

void LumarPostHogAdapter::capture(const std::string& event, const lumar::AnalyticsProperties& properties) {
  client_->captureEvent(event, properties);
}

void LumarPostHogAdapter::captureHandledException(const lumar::PostHogHandledException& exception,
                                                  const lumar::AnalyticsProperties& properties) {
  client_->captureHandledException(exception.type, exception.stackTrace, properties);
}

void LumarPostHogAdapter::flush() { client_->flush(); }

void LumarPostHogAdapter::identify(const std::string& distinctId) { client_->identify(distinctId); }

void LumarPostHogAdapter::reset() { client_->reset(); }

void LumarPostHogAdapter::screen(const std::string& title, const lumar::AnalyticsProperties& properties) {
  client_->screen(title, properties);
}

void LumarPostHogAdapter::setCollectionEnabled(bool enabled) { client_->setCollectionEnabled(enabled); }

void LumarPostHogAdapter::setUserProperties(const lumar::AnalyticsProperties& properties) {
  client_->setUserProperties(properties);
}

}  // namespace vorla::app
