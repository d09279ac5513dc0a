/*
 * Supplies the service settings, either the build's own or a set placed in the container by
 * serviceSettingsModule(), which serviceSettings() prefers.
 */
#include "shared/di/service_settings.hpp"

#include <utility>

namespace vorla::di {

const ServiceSettings& builtInServiceSettings() {
  // connectHost is not named here and so stays empty, which selects the built-in host.
  static const ServiceSettings settings{
      .backendAddress = VORLA_BACKEND_ADDRESS,
      .publishableKey = VORLA_PUBLISHABLE_KEY,
      .realtimeOrigin = {},
      .websiteOrigin = VORLA_WEBSITE_ORIGIN,
      .downloadsOrigin = VORLA_DOWNLOADS_ORIGIN,
      .runnerOrigin = {},
      .localStandIns = false,
  };
  return settings;
}

std::shared_ptr<platform::Module> serviceSettingsModule(ServiceSettings settings) {
  auto module = platform::Module::create();
  auto value = std::make_shared<const ServiceSettings>(std::move(settings));
  // Registered under the const type; the lookup in serviceSettings() must name the same type to
  // find it.
  module->single<const ServiceSettings>([value](platform::Container&) { return value; });
  return module;
}

ServiceSettings serviceSettings(platform::Container& container) {
  if (auto given = container.getOrNull<const ServiceSettings>()) return *given;
  return builtInServiceSettings();
}

}  // namespace vorla::di
