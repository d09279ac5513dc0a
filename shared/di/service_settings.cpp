#include "shared/di/service_settings.hpp"

namespace vorla::di {

const ServiceSettings& builtInServiceSettings() {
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

void addServiceSettingsProperties(const ServiceSettings& settings, platform::Container::Properties& properties) {
  properties[BACKEND_ADDRESS_PROPERTY] = settings.backendAddress;
  properties[PUBLISHABLE_KEY_PROPERTY] = settings.publishableKey;
  properties[REALTIME_ORIGIN_PROPERTY] = settings.realtimeOrigin;
  properties[WEBSITE_ORIGIN_PROPERTY] = settings.websiteOrigin;
  properties[DOWNLOADS_ORIGIN_PROPERTY] = settings.downloadsOrigin;
  properties[RUNNER_ORIGIN_PROPERTY] = settings.runnerOrigin;
  properties[LOCAL_STAND_INS_PROPERTY] = settings.localStandIns ? "true" : "false";
}

ServiceSettings serviceSettings(const platform::Container& container) {
  const ServiceSettings& builtIn = builtInServiceSettings();
  return ServiceSettings{
      .backendAddress = container.propertyOr(BACKEND_ADDRESS_PROPERTY, builtIn.backendAddress),
      .publishableKey = container.propertyOr(PUBLISHABLE_KEY_PROPERTY, builtIn.publishableKey),
      .realtimeOrigin = container.propertyOr(REALTIME_ORIGIN_PROPERTY, builtIn.realtimeOrigin),
      .websiteOrigin = container.propertyOr(WEBSITE_ORIGIN_PROPERTY, builtIn.websiteOrigin),
      .downloadsOrigin = container.propertyOr(DOWNLOADS_ORIGIN_PROPERTY, builtIn.downloadsOrigin),
      .runnerOrigin = container.propertyOr(RUNNER_ORIGIN_PROPERTY, builtIn.runnerOrigin),
      .localStandIns = container.propertyOr<bool>(LOCAL_STAND_INS_PROPERTY, false),
  };
}

}  // namespace vorla::di
