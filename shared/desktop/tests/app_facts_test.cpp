/*
 * Checks the facts the app reports about itself and its machine: version and build texts, platform
 * context, user agent, OS version, memory figures and the diagnostics snapshot.
 * ScopedBundleOverride supplies the bundle values for a scope, so expected versions are fixed,
 * while facts of the running machine are compared with what deviceInfo returns. The memory test
 * changes a shared bridge object and puts it back at its end. FixedSettings stands in for the
 * settings store in the diagnostics test.
 */
#include "shared/desktop/app_facts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/bundle/bundle_info.hpp"
#include "platform/core/errors.hpp"
#include "shared/desktop/diagnostics_service.hpp"
#include "shared/lumar/utilities/platform_metadata.hpp"
#include "shared/model/presentation/support_email.hpp"

namespace vorla::desktop::app_facts_test {
namespace {

using platform::BundleInfo;
using platform::OrderedJson;
using platform::ScopedBundleOverride;

// A missing version reads differently by caller: "Unknown" from getAppVersion but "0.0.0" in the
// platform context.
TEST(AppFacts, BundleTextsHaveTheirOwnDefaults) {
  {
    ScopedBundleOverride bundle(BundleInfo(OrderedJson{{"CFBundleVersion", "57"}}));
    EXPECT_EQ(getAppVersion(), "Unknown");
    EXPECT_EQ(getPlatformContext().at("app_version"), "0.0.0");
    EXPECT_EQ(getAppBuildNumber(), "57");
  }
  {
    // The build is stored here as a JSON number, not a string. It is not converted: the build
    // reads as "0", and no installed version can be formed.
    ScopedBundleOverride bundle(BundleInfo(OrderedJson{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", 120}}));
    EXPECT_EQ(getAppVersion(), "1.4");
    EXPECT_EQ(getAppBuildNumber(), "0");
    EXPECT_EQ(std::get<account::installed::Mac>(installedAppVersion().kind()).version, std::nullopt);
  }
  {
    ScopedBundleOverride bundle(BundleInfo(OrderedJson{{"CFBundleShortVersionString", " 1.4 "}, {"CFBundleVersion", "120"}}));
    EXPECT_EQ(getAppVersion(), " 1.4 ");  // as stored, untrimmed
    // Takes over while the outer override is still alive. The two are destroyed in reverse order,
    // so the inner one ends first.
    ScopedBundleOverride readable(BundleInfo(OrderedJson{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "120"}}));
    EXPECT_EQ(std::get<account::installed::Mac>(installedAppVersion().kind()).version, account::IosAppVersion(1, 4, 120));
  }
}

TEST(AppFacts, BoundAsTheModelsSource) {
  ScopedBundleOverride bundle(BundleInfo(OrderedJson{{"CFBundleShortVersionString", "3.2"}, {"CFBundleVersion", "41"}}));
  model::ScopedAppFactsSource source(modelAppFacts);
  EXPECT_EQ(model::getAppVersionAndBuild(), "3.2 (41)");
  const auto environment = model::supportEnvironment();
  // The OS version depends on the machine running the test, so it is compared with deviceInfo and
  // not with a fixed text.
  EXPECT_EQ(environment.at(1).second, "Linux " + deviceInfo().osVersion);
  EXPECT_EQ(environment.at(2), (model::SupportDetail{"Device", "PC"}));
}

TEST(AppFacts, PlatformContextAndUserAgent) {
  ScopedBundleOverride bundle(BundleInfo(OrderedJson{{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "9"}}));
  auto context = getPlatformContext();
  std::vector<std::string> keys;
  for (const auto& [key, value] : context) keys.push_back(key);
  // ElementsAre also checks the order of the keys, so adding or moving a context entry fails here.
  EXPECT_THAT(keys, testing::ElementsAre("platform", "os_version", "app_version", "build_number"));
  EXPECT_EQ(context.at("platform"), "Linux");
  EXPECT_EQ(context.at("build_number"), "9");
  EXPECT_EQ(getUserAgent("Notes"), "Notes/2.1 (Linux; " + lumar::getOSVersion() + ")");
}

TEST(AppFacts, OsVersionFromOsRelease) {
  // The third part is shown just when it is not zero, while the second is always written.
  EXPECT_EQ(formatOsVersion(15, 0, 0), "15.0");
  EXPECT_EQ(formatOsVersion(14, 5, 1), "14.5.1");
  EXPECT_EQ(formatOsVersion(14, 0, 1), "14.0.1");
  // The process id in the name keeps test runs at the same time from overwriting each other's
  // file.
  auto dir = std::filesystem::temp_directory_path() / ("facts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto read = [&](const std::string& text) {
    // The temporary stream truncates the file and closes at the end of this statement, so the text
    // is on disk before deviceInfo reads it.
    std::ofstream(dir / "os-release") << text;
    return deviceInfo(dir / "os-release");
  };
  EXPECT_EQ(read("NAME=Debian\nVERSION_ID=\"12\"\n"), (model::DeviceInfo{"Linux", "12.0", "PC"}));
  EXPECT_EQ(read("VERSION_ID=24.04\n").osVersion, "24.4");  // parts are numbers, as the version triple is
  EXPECT_EQ(read("VERSION_ID=3.19.1\n").osVersion, "3.19.1");
  EXPECT_EQ(read("VERSION_ID=15.0.0\n").osVersion, "15.0");
  // Without a VERSION_ID line the version falls back to zeros.
  EXPECT_EQ(read("NAME=Arch\n").osVersion, "0.0");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(deviceInfo().platform, "Linux");
  EXPECT_GT(physicalMemoryBytes(), 0);
}

// Before anything is set, available memory reads as 0 and the footprint as absent.
TEST(AppFacts, MemoryBridgeAndDataBridge) {
  auto& bridge = AppleMemoryBridge::shared();
  EXPECT_EQ(availableMemoryBytes(), 0);
  EXPECT_EQ(memoryFootprintBytes(), std::nullopt);
  bridge.availableBytes = 42;
  EXPECT_EQ(availableMemoryBytes(), 42);
  bridge.setReadAvailableBytes([] { return std::optional<std::int64_t>(7); });
  bridge.setReadFootprintBytes([] { return std::optional<std::int64_t>(9); });
  // The reader function wins over the stored 42.
  EXPECT_EQ(availableMemoryBytes(), 7);
  EXPECT_EQ(memoryFootprintBytes(), 9);
  // The bridge is shared, so readers left in place would reach later tests. The checks above use
  // EXPECT, which goes on after a failure, so this reset still runs.
  bridge.setReadAvailableBytes(nullptr);
  bridge.setReadFootprintBytes(nullptr);
  bridge.availableBytes = 0;

  EXPECT_TRUE(AppleDataBridge::bytes({}).empty());
  EXPECT_TRUE(AppleDataBridge::data({}).empty());
  platform::Bytes source{1, 2, 3};
  auto copy = AppleDataBridge::bytes(source);
  // Changing the source after the call shows that `copy` owns its bytes.
  source[0] = 9;
  EXPECT_EQ(copy, (platform::Bytes{1, 2, 3}));
  // A view longer than the largest byte array is refused before anything is read.
  std::span<const std::uint8_t> huge(source.data(), std::size_t{2'147'483'648});
  // The length is one more than 2,147,483,647, the largest signed 32-bit number. Just three bytes
  // exist behind the view, so the refusal has to come before any access.
  EXPECT_THROW(AppleDataBridge::bytes(huge), platform::IllegalArgumentError);
}

// Returns the settings it was built with on every get. Updates and clearing have no effect, and
// the observed flow emits nothing.
class FixedSettings final : public lumar::ISettingsService<model::VorlaSettings> {
 public:
  explicit FixedSettings(model::VorlaSettings settings) : settings_(std::move(settings)) {}
  void clear() override {}
  model::VorlaSettings get() override { return settings_; }
  platform::Flow<model::VorlaSettings> observe() override {
    return platform::Flow<model::VorlaSettings>([](const auto&) {});
  }
  void update(const model::VorlaSettings&) override {}

 private:
  model::VorlaSettings settings_;
};

TEST(DiagnosticsService, ReportsTheActiveOrFirstVariantAndTheWebToolsSetting) {
  ScopedBundleOverride bundle(BundleInfo{});
  // Builds a new service per call, so the cases share no state. The variants are captured by value
  // and handed out whenever the service asks.
  auto collect = [](std::optional<std::string> active, bool webTools, std::vector<EnabledModelVariant> variants) {
    model::VorlaSettings settings;
    settings.activeModelVariantId = std::move(active);
    settings.webToolsEnabled = webTools;
    DiagnosticsService service(std::make_shared<FixedSettings>(settings), [variants] { return variants; });
    return service.collect();
  };
  const std::vector<EnabledModelVariant> variants = {{"a", "Alpha"}, {"b", "Beta"}};
  auto snapshot = collect("b", true, variants);
  EXPECT_EQ(snapshot.modelInfo, "Beta (hosted)");
  EXPECT_EQ(snapshot.settingsSummary, "webTools=true");
  EXPECT_EQ(snapshot.platform, "Linux");
  EXPECT_EQ(snapshot.appVersion, "Unknown");
  EXPECT_EQ(snapshot.deviceModel, "PC");
  // An id that matches no variant falls back to the first in the list, as does a missing id.
  EXPECT_EQ(collect("zzz", true, variants).modelInfo, "Alpha (hosted)");
  EXPECT_EQ(collect(std::nullopt, true, variants).modelInfo, "Alpha (hosted)");
  // With no variants there is nothing to fall back to, even though an active id is set.
  EXPECT_EQ(collect("a", false, {}).modelInfo, "No hosted model selected");
  EXPECT_EQ(collect("a", false, {}).settingsSummary, "webTools=false");
}

}  // namespace
}  // namespace vorla::desktop::app_facts_test
