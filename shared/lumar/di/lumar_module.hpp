#pragma once
// What the foundation contributes to the container: the default JSON codec and HTTP client
// (unqualified and under their named qualifiers), the settings store, the no-op analytics and
// error-reporting services and the date formatter. Every definition is a lazily built
// singleton; a module loaded later may bind the same type and qualifier again and replace it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/di/container.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace lumar {

// Process-wide objects (platform::ProcessStatic): pool threads may resolve through them until
// the background work has ended.
struct LumarQualifiers {
  static const platform::Qualifier& DefaultJson;        // "lumar.json.default"
  static const platform::Qualifier& DefaultHttpClient;  // "lumar.http.default"
};

// The suite the settings store uses when no suite name is given.
inline constexpr const char* kStandardSettingsSuite = "standard";

// The platform module: the settings store over the suite `suiteName`, or over the standard
// suite when absent. A name the settings store refuses makes the first request of the store
// fail (a null-value failure, reported by the container as a creation failure).
std::shared_ptr<platform::Module> platformLumarModule(const std::optional<std::string>& suiteName = std::nullopt);

// The foundation module; it includes platformLumarModule(settingsSuiteName).
std::shared_ptr<platform::Module> lumarModule(const std::optional<std::string>& settingsSuiteName,
                                              const NetworkConfig& httpConfig, std::shared_ptr<JsonCodec> json);
std::shared_ptr<platform::Module> lumarModule(const NetworkConfig& httpConfig, std::shared_ptr<JsonCodec> json);

// Starts the process-wide container with the foundation module (default network
// configuration and JSON codec), the platform module of `suiteName`, then `appModules`.
platform::Container& initContainer(const std::vector<std::shared_ptr<platform::Module>>& appModules,
                                   const std::optional<std::string>& suiteName);
template <class... Modules>
platform::Container& initContainer(Modules... appModules) {
  return initContainer(std::vector<std::shared_ptr<platform::Module>>{appModules...}, std::nullopt);
}

// The module list initContainer starts with; also for containers owned by tests.
// The application's name: its folders under the XDG base directories ("vorla") and the
// prefix of the variables that move them for tests (VORLA_DATA_HOME, VORLA_CONFIG_HOME).
inline constexpr const char* kApplicationName = "vorla";

std::vector<std::shared_ptr<platform::Module>> containerModules(
    const std::vector<std::shared_ptr<platform::Module>>& appModules, const std::optional<std::string>& suiteName);

}  // namespace lumar
