#pragma once
// Where the shared core reaches its services: the backend project (address and publishable
// key), its realtime channels and the website that publishes the legal versions. A build
// carries them as build settings; a build configured with VORLA_LOCAL_SERVICES=ON may be
// started against the local stand-ins instead (the start-up reads their services file and
// hands the settings to the container start, which keeps them as a value of its own).

#include <memory>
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
  // The host of the connectors' authorization pages when not the built-in one; empty: that one.
  std::string connectHost;
  bool operator==(const ServiceSettings&) const = default;
};

// The build's own settings.
const ServiceSettings& builtInServiceSettings();

// The module that hands `settings` to the container as they are (never written out as text):
// every definition that reads serviceSettings(c) gets them.
std::shared_ptr<platform::Module> serviceSettingsModule(ServiceSettings settings);

// The settings `container` was given by serviceSettingsModule, else the built-in ones.
ServiceSettings serviceSettings(platform::Container& container);

}  // namespace vorla::di
