#include "shared/di/init_container.hpp"

#include "platform/core/app_paths.hpp"
#include "shared/desktop/app_group_storage.hpp"
#include "shared/desktop/store_platform.hpp"
#include "shared/di/apple_provider_module.hpp"
#include "shared/di/common_module.hpp"
#include "shared/di/network_module.hpp"
#include "shared/lumar/di/lumar_module.hpp"
#include "shared/services/apple_device_owner_authenticator.hpp"
#include "shared/services/prepared_secure_storage.hpp"

namespace vorla::di {

std::shared_ptr<platform::Module> deviceOwnerModule(std::shared_ptr<desktop::IDeviceOwnerPromptBridge> bridge) {
  auto module = platform::Module::create();
  module->single<services::IDeviceOwnerAuthenticator>([bridge](platform::Container&) {
    return std::make_shared<services::AppleDeviceOwnerAuthenticator>(bridge);
  });
  return module;
}

platform::Container& initContainer(std::shared_ptr<lumar::IPostHogClient> postHogClient,
                                   std::shared_ptr<desktop::IDeviceOwnerPromptBridge> deviceOwnerBridge,
                                   bool simulateOffline,
                                   const std::optional<ServiceSettings>& services) {
  // Names the folders of the settings store and the file keychain before either is opened.
  platform::setApplicationName(lumar::kApplicationName);
  // Nothing else holds the preparation at launch; were it under way elsewhere, start would
  // not wait for it, and its answer changes nothing here.
  (void)services::platformStoragePreparation()->prepareAtLaunch();
  platform::Container::Properties properties{{SIMULATE_OFFLINE_PROPERTY, simulateOffline ? "true" : "false"}};
  if (services) addServiceSettingsProperties(*services, properties);
  return platform::Container::startGlobal(
      {
          lumar::lumarModule(desktop::macAppGroupId(), lumar::NetworkConfig::DEFAULT,
                             lumar::HttpClientFactory::defaultJson()),
          desktop::vorlaDatabaseModule(desktop::macAppStoragePath()),
          appleProviderModule(std::move(postHogClient)),
          commonModule(),
          deviceOwnerModule(std::move(deviceOwnerBridge)),
      },
      std::move(properties));
}

}  // namespace vorla::di
