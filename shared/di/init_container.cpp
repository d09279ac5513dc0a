#include "shared/di/init_container.hpp"

#include <vector>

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
                                   const std::optional<ServiceSettings>& services,
                                   platform::EagerBuilds eager) {
  // Names the folders of the settings store and the file keychain before either is opened.
  platform::setApplicationName(lumar::kApplicationName);
  // Nothing else holds the preparation at launch; were it under way elsewhere, start would
  // not wait for it, and its answer changes nothing here.
  (void)services::platformStoragePreparation()->prepareAtLaunch();
  platform::Container::Properties properties{{SIMULATE_OFFLINE_PROPERTY, simulateOffline ? "true" : "false"}};
  std::vector<std::shared_ptr<platform::Module>> modules{
      lumar::lumarModule(desktop::macAppGroupId(), lumar::NetworkConfig::DEFAULT,
                         lumar::HttpClientFactory::defaultJson()),
      desktop::vorlaDatabaseModule(desktop::macAppStoragePath()),
      appleProviderModule(std::move(postHogClient)),
      commonModule(),
      deviceOwnerModule(std::move(deviceOwnerBridge)),
  };
  // The settings reach the definitions as the value they are.
  if (services) modules.push_back(serviceSettingsModule(*services));
  return platform::startGlobal(modules, std::move(properties), eager);
}

}  // namespace vorla::di
