#pragma once
// Where the shared core reaches its services: the backend project (address and publishable
// key), its realtime channels and the website that publishes the legal versions. A build
// carries them as build settings; a build configured with VORLA_LOCAL_SERVICES=ON may be
// started against the local stand-ins instead (the start-up reads their services file and
// hands the settings to the container start, which keeps them as container properties).

#include <optional>
#include <string>

#include "platform/di/container.hpp"

namespace vorla::di {

struct ServiceSettings {
  // The https origin of the backend project, no path (`URL` of the backend configuration).
  std::string backendAddress;
  // The project's public client key, sent with every backend request.
  std::string publishableKey;
  // Where the realtime websocket lives when not at the backend address; empty: there.
  std::string realtimeOrigin;
  // The origin of the website whose "/legal/versions.json" names the current legal texts.
  std::string websiteOrigin;
  // The origin the model files are downloaded from.
  std::string downloadsOrigin;
  // The runner service's origin when not the runner client library's own; empty: its own.
  std::string runnerOrigin;
  // The services are the local stand-ins on this machine: plain http and ws to a loopback
  // address are allowed. Never set by the built-in settings.
  bool localStandIns = false;
  bool operator==(const ServiceSettings&) const = default;
};

// The build's own settings.
const ServiceSettings& builtInServiceSettings();

// The container properties that carry settings other than the built-in ones.
inline constexpr const char* BACKEND_ADDRESS_PROPERTY = "vorla.services.backendAddress";
inline constexpr const char* PUBLISHABLE_KEY_PROPERTY = "vorla.services.publishableKey";
inline constexpr const char* REALTIME_ORIGIN_PROPERTY = "vorla.services.realtimeOrigin";
inline constexpr const char* WEBSITE_ORIGIN_PROPERTY = "vorla.services.websiteOrigin";
inline constexpr const char* DOWNLOADS_ORIGIN_PROPERTY = "vorla.services.downloadsOrigin";
inline constexpr const char* RUNNER_ORIGIN_PROPERTY = "vorla.services.runnerOrigin";
inline constexpr const char* LOCAL_STAND_INS_PROPERTY = "vorla.services.localStandIns";

// Adds `settings` to `properties`, one property per field.
void addServiceSettingsProperties(const ServiceSettings& settings, platform::Container::Properties& properties);

// The settings `container` was started with: each field from its property, else built in.
ServiceSettings serviceSettings(const platform::Container& container);

}  // namespace vorla::di
