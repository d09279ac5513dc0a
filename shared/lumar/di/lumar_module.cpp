/*
 * Assembles the dependency modules and fixes the order in which the container receives them.
 * initContainer takes its list from containerModules, which puts the foundation first, the
 * platform module for the requested suite next and the app's modules last. Order carries meaning,
 * because a later binding replaces an earlier one of the same type and qualifier. The factories
 * run lazily, so what they need is captured by value.
 */
#include "shared/lumar/di/lumar_module.hpp"

#include "platform/settings/settings_store.hpp"
#include "platform/time/time_zone.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/lumar/utilities/string_date_formatter.hpp"

#include "platform/core/app_paths.hpp"
#include "platform/core/process_static.hpp"

namespace lumar {

using platform::Container;
using platform::Module;

namespace {
// These two must stay above the references below: objects in one source file are initialised in
// order of definition, and the references dereference them.
const platform::ProcessStatic<platform::Qualifier> defaultJson(platform::Qualifier{"lumar.json.default"});
const platform::ProcessStatic<platform::Qualifier> defaultHttpClient(platform::Qualifier{"lumar.http.default"});
}  // namespace

const platform::Qualifier& LumarQualifiers::DefaultJson = *defaultJson;
const platform::Qualifier& LumarQualifiers::DefaultHttpClient = *defaultHttpClient;

std::shared_ptr<Module> platformLumarModule(const std::optional<std::string>& suiteName) {
  auto module = Module::create();
  module->single<platform::SettingsStore>([suiteName](Container&) {
    // Only an absent name becomes the standard suite; a given name is passed on unchanged.
    return platform::SettingsStore::openSuite(suiteName.value_or(kStandardSettingsSuite));
  });
  return module;
}

std::shared_ptr<Module> lumarModule(const std::optional<std::string>& settingsSuiteName,
                                    const NetworkConfig& httpConfig, std::shared_ptr<JsonCodec> json) {
  auto module = Module::create();
  module->includes(platformLumarModule(settingsSuiteName));
  // The HTTP client below captures the same codec object, so both bindings agree on how JSON is
  // handled.
  module->single<JsonCodec>([json](Container&) { return json; }, LumarQualifiers::DefaultJson);
  module->single<platform::HttpClient>(
      [httpConfig, json](Container&) { return createPlatformHttpClient(httpConfig, json); },
      LumarQualifiers::DefaultHttpClient);
  // The singletons are bound only under qualifiers; the aliases let a plain request for either
  // type reach the same object.
  module->alias<JsonCodec, JsonCodec>(LumarQualifiers::DefaultJson);
  module->alias<platform::HttpClient, platform::HttpClient>(LumarQualifiers::DefaultHttpClient);
  // The no-op services are process-wide objects: the container only refers to them.
  module->single<IErrorReportingService>([](Container&) {
    // Sharing ownership with an empty pointer gives a non-null pointer that never deletes the
    // static object.
    return std::shared_ptr<IErrorReportingService>(std::shared_ptr<void>(), &NoOpErrorReportingService::instance());
  });
  module->single<IAnalyticsService>([](Container&) {
    return std::shared_ptr<IAnalyticsService>(std::shared_ptr<void>(), &NoOpAnalyticsService::instance());
  });
  module->single<StringDateFormatter>(
      [](Container&) { return std::make_shared<StringDateFormatter>(platform::currentTimeZone()); });
  return module;
}

std::shared_ptr<Module> lumarModule(const NetworkConfig& httpConfig, std::shared_ptr<JsonCodec> json) {
  return lumarModule(std::nullopt, httpConfig, std::move(json));
}

std::vector<std::shared_ptr<Module>> containerModules(const std::vector<std::shared_ptr<Module>>& appModules,
                                                      const std::optional<std::string>& suiteName) {
  // Names the folders of the settings store and the file keychain before either is opened.
  platform::setApplicationName(kApplicationName);
  // The foundation already includes a settings store over the standard suite; the second entry
  // replaces it with the one for suiteName. With "x" given, the store opens "x".
  std::vector<std::shared_ptr<Module>> modules{
      lumarModule(std::nullopt, NetworkConfig::DEFAULT, HttpClientFactory::defaultJson()),
      platformLumarModule(suiteName)};
  // Appended last so that an app module can override a foundation binding.
  modules.insert(modules.end(), appModules.begin(), appModules.end());
  return modules;
}

Container& initContainer(const std::vector<std::shared_ptr<Module>>& appModules,
                         const std::optional<std::string>& suiteName) {
  return Container::startGlobal(containerModules(appModules, suiteName));
}

}  // namespace lumar
