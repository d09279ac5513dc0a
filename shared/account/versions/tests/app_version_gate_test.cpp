/*
 * Runs the gate and its store against a real settings file in a temporary directory. The tests
 * share one pattern: feed a minimum through admits or directly as stored keys, then compare the
 * answer, the published state and the stored record. A second gate built over the same settings
 * stands for the next start of the app. Most cases use an installed Mac 1.4 build 120, so macOS
 * minimums of build 120 and 121 sit on either side of the decision.
 */
#include "shared/account/versions/app_version_gate.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::account::app_version_gate_test {
namespace {

using S = AppMinimumStore;

// Each test gets its own directory and store, so no minimum leaks from one test into another.
class AppVersionGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-gate-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why it needs a writable string.
    root_ = ::mkdtemp(pattern.data());
    settings_ = platform::SettingsStore::openFile(root_ / "group.json");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void putAll(std::initializer_list<std::pair<const char*, int>> entries) {
    for (auto& [key, value] : entries) settings_->putInt(key, value);
  }
  // Every call loads the state afresh from settings_, so calling it again after a change acts as a
  // restart.
  AppVersionGateRepo gate(InstalledAppVersion installed = InstalledAppVersion::mac("1.4", "120"), bool debug = false) {
    return AppVersionGateRepo(std::move(installed), debug, AppMinimumStore(settings_));
  }
  // The mobile versions are the lowest valid ones. They play no part for an installed Mac, leaving
  // the macOS argument to decide.
  static RunnerAppMinimum minimum(std::optional<IosAppVersion> macos) {
    return RunnerAppMinimum{IosAppVersion(1, 0, 0), AndroidAppVersion(1), macos};
  }

  std::filesystem::path root_;
  std::shared_ptr<platform::SettingsStore> settings_;
};

const std::initializer_list<std::pair<const char*, int>> MOBILE = {
    {S::IOS_MAJOR, 2}, {S::IOS_MINOR, 1}, {S::IOS_BUILD, 9}, {S::ANDROID_VERSION_CODE, 40}};

TEST_F(AppVersionGateTest, LoadsOnlyWholeGroups) {
  putAll(MOBILE);
  EXPECT_EQ(AppMinimumStore(settings_).load(),
            (RunnerAppMinimum{IosAppVersion(2, 1, 9), AndroidAppVersion(40), std::nullopt}));
  putAll({{S::MACOS_MAJOR, 1}, {S::MACOS_MINOR, 4}, {S::MACOS_BUILD, 121}});
  EXPECT_EQ(AppMinimumStore(settings_).load()->macos, IosAppVersion(1, 4, 121));
  auto first = gate().state().value();
  // Stored build 121 is above the installed 120, so the gate is closed at construction, before any
  // admits call.
  EXPECT_TRUE(first.updateRequired);

  // One or two macOS keys, a missing mobile key, code 0 or major 0: no minimum, no gate.
  const std::vector<std::function<void()>> damages = {
      [&] { settings_->remove(S::MACOS_BUILD); },
      [&] { settings_->remove(S::MACOS_BUILD), settings_->remove(S::MACOS_MINOR); },
      [&] { settings_->remove(S::IOS_MINOR); },
      [&] { settings_->putInt(S::ANDROID_VERSION_CODE, 0); },
      [&] { settings_->putInt(S::IOS_MAJOR, 0); },
  };
  for (std::size_t i = 0; i < damages.size(); ++i) {
    // Clearing and refilling each round leaves exactly one kind of damage in the record.
    settings_->clear();
    putAll(MOBILE);
    putAll({{S::MACOS_MAJOR, 1}, {S::MACOS_MINOR, 4}, {S::MACOS_BUILD, 121}});
    damages[i]();
    EXPECT_EQ(AppMinimumStore(settings_).load(), std::nullopt) << i;
    // A default state has no minimum and requires no update, so the damaged record leaves the gate
    // open.
    EXPECT_EQ(gate().state().value(), AppVersionGateState{}) << i;
  }
}

TEST_F(AppVersionGateTest, AdmitsFromTheGivenMinimumAndKeepsIt) {
  auto repo = gate();
  EXPECT_FALSE(repo.admits(minimum(IosAppVersion(1, 4, 121))));
  EXPECT_TRUE(repo.state().value().updateRequired);
  // A separate store object over the same settings shows that the minimum was saved, not just held
  // by the repo.
  EXPECT_EQ(AppMinimumStore(settings_).load(), minimum(IosAppVersion(1, 4, 121)));

  // A lower minimum reopens the gate.
  EXPECT_TRUE(repo.admits(minimum(IosAppVersion(1, 4, 120))));
  EXPECT_FALSE(repo.state().value().updateRequired);

  // No macOS minimum: admitted, and its keys leave the store.
  EXPECT_TRUE(repo.admits(minimum(std::nullopt)));
  EXPECT_EQ(repo.state().value(), (AppVersionGateState{minimum(std::nullopt), false, false}));
  // Mac keys left behind would bring the 1.4.120 demand back at the next start.
  EXPECT_FALSE(settings_->contains(S::MACOS_MAJOR));
  EXPECT_FALSE(settings_->contains(S::MACOS_MINOR));
  EXPECT_FALSE(settings_->contains(S::MACOS_BUILD));
  EXPECT_TRUE(settings_->contains(S::IOS_MAJOR));

  // A restart starts from what was stored.
  EXPECT_EQ(gate().state().value().minimum, minimum(std::nullopt));
}

TEST_F(AppVersionGateTest, TheSameMinimumWritesNothing) {
  auto repo = gate();
  const auto demanding = minimum(IosAppVersion(1, 4, 121));
  EXPECT_FALSE(repo.admits(demanding));
  int writes = 0;
  // Registered after the first admits, whose save would otherwise be counted.
  auto token = settings_->addChangeListener([&](const std::vector<std::string>&) { ++writes; });
  // The repeated minimum skips the swap and the save but is still compared, so the refusal stays.
  EXPECT_FALSE(repo.admits(demanding));
  EXPECT_EQ(writes, 0);
}

TEST_F(AppVersionGateTest, UnreadableInstalledVersionIsRefusedByAnyMacosMinimum) {
  // A missing short version gives a Mac without version, which even macOS 1.0.0 refuses.
  auto repo = gate(InstalledAppVersion::mac(std::nullopt, "120"));
  EXPECT_FALSE(repo.admits(minimum(IosAppVersion(1, 0, 0))));
  EXPECT_TRUE(repo.admits(minimum(std::nullopt)));
  // The Unreadable kind is refused even where the minimum names no macOS version, unlike the Mac
  // above.
  auto other = gate(InstalledAppVersion::unreadable());
  EXPECT_FALSE(other.admits(minimum(std::nullopt)));
}

TEST_F(AppVersionGateTest, DebugBuildFollowsOnlyTheForcedFlag) {
  auto repo = gate(InstalledAppVersion::mac("1.4", "120"), true);
  // Mac 1.4 is far below 9.0.0, yet a debug build is admitted. The minimum is still kept, as the
  // state compared after forcing shows.
  EXPECT_TRUE(repo.admits(minimum(IosAppVersion(9, 0, 0))));
  EXPECT_FALSE(repo.state().value().updateRequired);
  repo.forceUpdateScreen(true);
  EXPECT_EQ(repo.state().value(), (AppVersionGateState{minimum(IosAppVersion(9, 0, 0)), true, true}));
  EXPECT_TRUE(repo.admits(minimum(std::nullopt)));
  // The new minimum replaced the old one, but admits carried the forced flag over.
  EXPECT_TRUE(repo.state().value().updateRequired);
  repo.forceUpdateScreen(false);
  EXPECT_FALSE(repo.state().value().updateRequired);

  // In a release build the call returns before touching the state.
  auto release = gate();
  release.forceUpdateScreen(true);
  EXPECT_FALSE(release.state().value().forced);
}

TEST_F(AppVersionGateTest, AFailedSaveStillAnswers) {
  auto repo = gate();
  // Makes the save fail with an IoError. The state was swapped before the save, so the refusal and
  // updateRequired still hold in memory.
  settings_->setBeforeRenameHook([] { throw platform::IoError("disk full"); });
  EXPECT_FALSE(repo.admits(minimum(IosAppVersion(1, 4, 121))));
  EXPECT_TRUE(repo.state().value().updateRequired);
  settings_->setBeforeRenameHook(nullptr);
  // None of the failed write reaches a later load, so a restart would begin without a minimum.
  EXPECT_EQ(AppMinimumStore(settings_).load(), std::nullopt);
}

TEST(AppVersionGateState, PrintsItsFields) {
  EXPECT_EQ(platform::toText(AppVersionGateState{}), "AppVersionGateState(minimum=null, forced=false, updateRequired=false)");
}

}  // namespace
}  // namespace vorla::account::app_version_gate_test
