/*
 * Collects the analytics settings, then hands the analytics adapter and the device-owner prompt to
 * the container's start. The second function works on the same global container, for a start that
 * left its eager singletons unbuilt.
 */
#include "app/shell/main/start_shared_module.hpp"

#include <memory>

#include "app/analytics/lumar_post_hog_adapter.hpp"
#include "app/analytics/post_hog_sdk_client.hpp"
#include "app/analytics/post_hog_settings.hpp"
#include "platform/core/app_paths.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/desktop/device_owner_authenticator.hpp"
#include "shared/di/init_container.hpp"
#include "shared/lumar/di/lumar_module.hpp"

namespace vorla::app {

void startSharedModule(const SharedModuleSettings& settings, platform::EagerBuilds eager) {
  // The settings folder is named after the application: name it before the first read.
  platform::setApplicationName(lumar::kApplicationName);
  PostHogSettings analytics;
  if (const auto store = platform::SettingsStore::openSuite(lumar::kStandardSettingsSuite)) {
    analytics = PostHogSettings::load(*store);
  }
  // Must follow the load, which replaces the whole settings object: set earlier, the caller's host
  // would be lost. Without a store, the other fields keep their defaults.
  if (settings.analyticsHost) analytics.host = *settings.analyticsHost;
  auto client = std::make_shared<PostHogSDKClient>(analytics, true);
  auto adapter = std::make_shared<LumarPostHogAdapter>(std::move(client));
  auto authenticator = std::make_shared<desktop::DeviceOwnerAuthenticator>();
  di::initContainer(std::move(adapter), std::move(authenticator), false, settings.services, eager);
}

void buildEagerSingletons() { platform::Container::global().createEagerInstances(); }

}  // namespace vorla::app
