/*
 * Builds containers from the lumar modules and checks which object each type and qualifier
 * resolves to. containerModules joins the foundation module with the app's own modules, while
 * lumarModule is also used alone to pass a settings suite or a codec directly. Comparing pointers
 * shows whether two requests share one instance and whether an app's definition has replaced the
 * foundation's. The fixture gives each test its own VORLA_CONFIG_HOME.
 */
#include "shared/lumar/di/lumar_module.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/settings/settings_store.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/lumar/utilities/string_date_formatter.hpp"

namespace lumar::lumar_module_test {
namespace {

using platform::Container;
using platform::Module;

// The process id and test name in the directory keep parallel runs apart. The environment variable
// belongs to the whole process, so it is set before a test builds its container and unset before
// the directory is removed.
class LumarModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("lumar-module-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_);
    ::setenv("VORLA_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VORLA_CONFIG_HOME");
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

// Keeps nothing; the test using it only asks whether the container hands back this very object.
struct RecordingAnalytics final : IAnalyticsService {
  void logEvent(const std::string&, const std::optional<AnalyticsProperties>&) override {}
  void setAnalyticsCollectionEnabled(bool) override {}
  void setUserId(const std::optional<std::string>&) override {}
  void setUserProperty(const std::string&, const std::optional<std::string>&) override {}
};

TEST_F(LumarModuleTest, AnEmptyAppListGivesExactlyTheFoundationTypes) {
  auto container = Container::create(containerModules({}, std::nullopt));
  auto json = container->get<JsonCodec>();
  EXPECT_EQ(json, HttpClientFactory::defaultJson());
  EXPECT_EQ(container->get<JsonCodec>(LumarQualifiers::DefaultJson), json);
  auto client = container->get<platform::HttpClient>();
  // A second request returns the same client, and so does the qualified one below, until an app
  // module redefines the unqualified type.
  EXPECT_EQ(client, container->get<platform::HttpClient>());
  EXPECT_EQ(client, container->get<platform::HttpClient>(LumarQualifiers::DefaultHttpClient));
  EXPECT_NE(container->get<IAnalyticsService>(), nullptr);
  EXPECT_NE(container->get<IErrorReportingService>(), nullptr);
  EXPECT_NE(container->get<StringDateFormatter>(), nullptr);
  // Without a suite name the store falls back to kStandardSettingsSuite, and ".json" is appended.
  EXPECT_EQ(container->get<platform::SettingsStore>()->file().filename(), std::string(kStandardSettingsSuite) + ".json");
  // A qualifier built elsewhere from the same name finds the same codec.
  EXPECT_EQ(container->get<JsonCodec>(platform::Qualifier{std::string("lumar.json.") + "default"}), json);
}

TEST_F(LumarModuleTest, TheSuiteNameChoosesTheSettingsStore) {
  auto viaInit = Container::create(containerModules({}, "group.suite"));
  EXPECT_EQ(viaInit->get<platform::SettingsStore>()->file().filename(), "group.suite.json");
  auto viaModule = Container::create({lumarModule("other.suite", NetworkConfig::DEFAULT, HttpClientFactory::defaultJson())});
  EXPECT_EQ(viaModule->get<platform::SettingsStore>()->file().filename(), "other.suite.json");
}

TEST_F(LumarModuleTest, ARefusedSuiteNameFailsTheFirstRequestOfTheStore) {
  auto container = Container::create(containerModules({}, "a/b"));
  // Stores are built on first request: Create succeeds with "a/b", and the refusal arrives here
  // wrapped in InstanceCreationError. The other definitions keep working.
  EXPECT_THROW(container->get<platform::SettingsStore>(), platform::InstanceCreationError);
  EXPECT_NE(container->get<JsonCodec>(), nullptr);
}

TEST_F(LumarModuleTest, TheModulesOwnJsonIsTheUnqualifiedCodec) {
  // A separate codec, so pointer equality proves the module uses the one passed in and not
  // defaultJson().
  auto json = std::make_shared<JsonCodec>();
  auto container = Container::create({lumarModule(NetworkConfig::DEFAULT, json)});
  EXPECT_EQ(container->get<JsonCodec>(), json);
}

TEST_F(LumarModuleTest, LaterModulesReplaceAnalyticsAndTheUnqualifiedClientOnly) {
  auto analytics = std::make_shared<RecordingAnalytics>();
  auto appClient = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
  auto app = Module::create();
  // The lambda holds its own shared_ptr, so the object lives as long as the definition does.
  app->single<IAnalyticsService>([analytics](Container&) { return analytics; });
  app->single<platform::HttpClient>([appClient](Container&) { return appClient; });
  auto container = Container::create(containerModules({app}, std::nullopt));
  EXPECT_EQ(container->get<IAnalyticsService>(), analytics);
  EXPECT_EQ(container->get<platform::HttpClient>(), appClient);
  // Overriding goes by type and qualifier together, so code asking for DefaultHttpClient keeps the
  // foundation's client.
  EXPECT_NE(container->get<platform::HttpClient>(LumarQualifiers::DefaultHttpClient), appClient);
}

}  // namespace
}  // namespace lumar::lumar_module_test
