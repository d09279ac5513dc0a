/*
 * Lookups and adapters that take a container, or read app facts, and give the service definitions
 * what they need: a deferred HTTP client, two secure storages told apart by qualifier, app and
 * device facts, and settings snapshots.
 */
#include <mutex>

#include "platform/async/dispatcher.hpp"
#include "platform/time/clock.hpp"
#include "shared/desktop/app_facts.hpp"
#include "shared/di/common/common_definitions.hpp"
#include "shared/services/vorla_settings_service.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::di::common {



std::function<std::shared_ptr<platform::HttpClient>()> lazyHttpClient(platform::Container& c) {
  // Copies of the returned function share this one Lazy and keep it alive; its get() runs only
  // when the function is called.
  auto lazy = std::make_shared<platform::Lazy<platform::HttpClient>>(c);
  return [lazy] { return lazy->get(); };
}

std::shared_ptr<lumar::ISecureStorage> authStorage(platform::Container& c) {
  return c.get<lumar::ISecureStorage>(platform::Qualifier{std::string(services::SecureStorageQualifiers::Auth)});
}

std::shared_ptr<lumar::ISecureStorage> localVaultStorage(platform::Container& c) {
  return c.get<lumar::ISecureStorage>(
      platform::Qualifier{std::string(services::SecureStorageQualifiers::LocalVault)});
}




services::WebToolAppInfo webToolAppInfo() {
  return services::WebToolAppInfo{desktop::getAppVersion(), desktop::getAppBuildNumber(),
                                  desktop::deviceInfo().platform};
}

std::shared_ptr<lumar::ISettingsService<model::VorlaSettings>> settingsSnapshots(platform::Container& c) {
  auto snapshots = std::dynamic_pointer_cast<lumar::ISettingsService<model::VorlaSettings>>(
      c.get<services::ISettingsService>());
  // The cast gives null when the registered service lacks the snapshot interface. Throwing here
  // spares callers, which use the pointer unchecked, a null dereference later.
  if (!snapshots) throw platform::IllegalStateError("The settings service gives no settings snapshots.");
  return snapshots;
}


}  // namespace vorla::di::common
