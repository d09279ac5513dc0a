/*
 * Checks how user settings are loaded from, saved to and cleared from a key-value store kept in a
 * JSON file, and that the repository above the service adds nothing of its own. Tests work on both
 * sides: they put raw keys in the store and read settings through a service, or call setters and
 * look at the raw keys. A new service over the same store shows what loading makes of the keys,
 * and relaunch() opens the file afresh to show what outlives the process. Several rules rest on
 * marker keys, which tell a user's choice from a default.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/async/flow.hpp"
#include "shared/services/settings_repo.hpp"
#include "shared/services/vorla_settings_service.hpp"

namespace vorla::services::settings_service_test {
namespace {

using model::VorlaSettings;
using Ids = platform::OrderedSet<std::string>;

// Copies the ids in iteration order, so that the expectations check the order as well as the
// members.
std::vector<std::string> inOrder(const Ids& ids) { return {ids.begin(), ids.end()}; }

class SettingsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-settings-XXXXXX").string();
    // mkdtemp writes the directory's final name into the pattern, so the string must be writable.
    root_ = ::mkdtemp(pattern.data());
    store_ = openStore();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::shared_ptr<platform::SettingsStore> openStore() { return platform::SettingsStore::openFile(root_ / "suite.json"); }
  // A later launch: a new store over the same file and a new service.
  std::shared_ptr<VorlaSettingsService> relaunch() { return std::make_shared<VorlaSettingsService>(openStore()); }
  // Each call builds a new service, so keys put in the store just before are what it loads. A test
  // that follows a series of changes keeps one service.
  std::shared_ptr<VorlaSettingsService> service() { return std::make_shared<VorlaSettingsService>(store_); }

  std::filesystem::path root_;
  // Shared with the services from service(), which lets a test read the raw keys right after a
  // setter.
  std::shared_ptr<platform::SettingsStore> store_;
};

TEST_F(SettingsServiceTest, AnEmptyStoreLoadsTheDefaults) {
  auto settings = service()->get();
  EXPECT_EQ(settings, VorlaSettingsService::defaultSettings());
  EXPECT_EQ(settings, VorlaSettings::defaults());
  EXPECT_EQ(inOrder(settings.enabledToolIds), std::vector<std::string>{"get_location"});
  EXPECT_TRUE(store_->keys().empty());  // loading writes nothing
}

TEST_F(SettingsServiceTest, ToolIdsAreSplitTrimmedAndKeptInFirstOrder) {
  // Blanks around ids are cut, the empty entry is dropped, and the second web_search adds nothing.
  // get_location is appended because locationDefaultApplied is not set yet.
  store_->putString("enabledToolIds", " web_search , ,get_weather,web_search");
  EXPECT_EQ(inOrder(service()->get().enabledToolIds),
            (std::vector<std::string>{"web_search", "get_weather", "get_location"}));
  // With the marker set, the stored list is taken as it is; otherwise a user who turned
  // get_location off would get it back at the next load.
  store_->putBoolean("locationDefaultApplied", true);
  EXPECT_EQ(inOrder(service()->get().enabledToolIds), (std::vector<std::string>{"web_search", "get_weather"}));
  // The foundation's white space, not only ASCII blanks.
  store_->putString("enabledToolIds", "\xE2\x80\x83get_weather\t");
  EXPECT_EQ(inOrder(service()->get().enabledToolIds), std::vector<std::string>{"get_weather"});
  // Stored empty text means that no tools are chosen. The marker set above is still in the store,
  // so get_location is not added.
  store_->putString("enabledToolIds", "");
  EXPECT_TRUE(service()->get().enabledToolIds.empty());
}

TEST_F(SettingsServiceTest, LoadsEachKeyAsItsTableSays) {
  struct Case {
    const char* name;
    std::function<void(platform::SettingsStore&)> store;
    std::function<void(const VorlaSettings&)> check;
  };
  // webToolsEnabled counts only together with webToolsUserChoice: a stored false without the
  // choice loads as on, and a choice without a value loads as off. Unknown style names fall back
  // to balanced.
  const std::vector<Case> cases = {
      {"web tools on without a user choice",
       [](auto& s) { s.putBoolean("webToolsEnabled", false); },
       [](const auto& v) {
         EXPECT_TRUE(v.webToolsEnabled);
         EXPECT_FALSE(v.webToolsPreferenceSet);
       }},
      {"a user choice without a value reads off",
       [](auto& s) { s.putBoolean("webToolsUserChoice", true); },
       [](const auto& v) {
         EXPECT_FALSE(v.webToolsEnabled);
         EXPECT_TRUE(v.webToolsPreferenceSet);
       }},
      {"unknown response style", [](auto& s) { s.putString("responseStyle", "loud"); },
       [](const auto& v) { EXPECT_EQ(v.responseStyle, model::ResponseStyle::BALANCED); }},
      {"known response style", [](auto& s) { s.putString("responseStyle", "precise"); },
       [](const auto& v) { EXPECT_EQ(v.responseStyle, model::ResponseStyle::PRECISE); }},
      {"retired and renamed keys",
       [](auto& s) {
         // The first key is not read at all, and the old speculative decoding key loses to its V2
         // successor, so the stored true has no effect.
         s.putBoolean("automaticToolSelection", false);
         s.putBoolean("speculativeDecodingEnabled", true);
         s.putBoolean("speculativeDecodingEnabledV2", false);
       },
       [](const auto& v) {
         EXPECT_TRUE(v.automaticToolSelection);
         EXPECT_FALSE(v.speculativeDecodingEnabled);
       }},
      {"wide numbers",
       [](auto& s) {
         // This value does not fit in 32 bits, so it would come back changed if it were stored or
         // read as an int.
         s.putLong("legalAcceptedAtEpochMilliseconds", 1'735'689'600'000);
         s.putInt("batchSize", 512);
       },
       [](const auto& v) {
         EXPECT_EQ(v.legalAcceptedAtEpochMilliseconds, 1'735'689'600'000);
         EXPECT_EQ(v.batchSize, 512);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store; without this, keys from an earlier case would affect the next.
    store_->clear();
    c.store(*store_);
    c.check(service()->get());
  }
}

TEST_F(SettingsServiceTest, SavesWriteTheTableAndRetireOldKeys) {
  // Puts the retired keys in place first, so their absence after the save shows that it removes
  // them.
  for (const char* retired : {"automaticToolSelection", "webToolsPreferenceSet", "webToolsConsented"}) {
    store_->putBoolean(retired, true);
  }
  auto settings = service();
  // One setter saves the whole table, not just its own key, which is why the checks below find
  // keys this test did not set.
  settings->setThinkingEnabled(true);
  EXPECT_EQ(store_->getBoolean("locationDefaultApplied"), true);
  for (const char* retired : {"automaticToolSelection", "webToolsPreferenceSet", "webToolsConsented"}) {
    EXPECT_FALSE(store_->contains(retired)) << retired;
  }
  EXPECT_EQ(store_->getString("enabledToolIds"), "get_location");
  EXPECT_EQ(store_->getString("responseStyle"), "balanced");
  EXPECT_EQ(store_->getBoolean("speculativeDecodingEnabledV2"), false);
  // An optional value that is not set has no key; it is not stored as empty text.
  EXPECT_FALSE(store_->contains("onboardingStepId"));
  // Every always-written key, nothing else.
  auto keys = store_->keys();
  // Sorted because the test is about which keys exist, not the order in which the store lists
  // them.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"batchSize", "enabledToolIds", "flashAttentionEnabled",
                                            "gpuAccelerationEnabled", "hasCompletedOnboarding",
                                            "locationDefaultApplied", "responseStyle", "showInferenceStats",
                                            "speculativeDecodingEnabledV2", "thinkingEnabled", "webToolsEnabled",
                                            "webToolsUserChoice"}));

  // This set leaves out get_location. The save above stored the marker, so the relaunch does not
  // add it again.
  settings->setEnabledToolIds(Ids{"web_search", "get_weather"});
  EXPECT_EQ(store_->getString("enabledToolIds"), "web_search,get_weather");
  auto reloaded = relaunch()->get();
  EXPECT_EQ(inOrder(reloaded.enabledToolIds), (std::vector<std::string>{"web_search", "get_weather"}));
  EXPECT_TRUE(reloaded.thinkingEnabled);

  settings->setEnabledToolIds(Ids{});
  // An empty set is stored as empty text and the key stays, which keeps "no tools" distinct from
  // "nothing saved yet".
  EXPECT_EQ(store_->getString("enabledToolIds"), "");
  EXPECT_TRUE(relaunch()->get().enabledToolIds.empty());
}

TEST_F(SettingsServiceTest, WebToolsChoiceSurvivesARestart) {
  auto settings = service();
  settings->setWebToolsEnabled(false);
  EXPECT_EQ(store_->getBoolean("webToolsEnabled"), false);
  // Written together with the value; without it the stored false would be ignored and web tools
  // would load as on.
  EXPECT_EQ(store_->getBoolean("webToolsUserChoice"), true);
  auto reloaded = relaunch()->get();
  EXPECT_FALSE(reloaded.webToolsEnabled);
  EXPECT_TRUE(reloaded.webToolsPreferenceSet);
}

TEST_F(SettingsServiceTest, AutomaticToolSelectionLivesInMemoryOnly) {
  auto settings = service();
  settings->setAutomaticToolSelection(false);
  EXPECT_FALSE(settings->get().automaticToolSelection);
  // The change reaches observers although it is not saved, and a relaunch starts again from true.
  EXPECT_FALSE(platform::first(settings->observe()).automaticToolSelection);
  EXPECT_FALSE(store_->contains("automaticToolSelection"));
  EXPECT_TRUE(relaunch()->get().automaticToolSelection);
}

TEST_F(SettingsServiceTest, LegalVersionsAndOnboarding) {
  auto settings = service();
  // Current and accepted versions are stored separately: this sets the pair in force, and the next
  // call records what the user agreed to and when.
  settings->setCurrentLegalVersions({"3", "4"});
  settings->acceptLegal("3", "4", 1'735'689'600'000);
  EXPECT_EQ(store_->getString("currentPrivacyPolicyVersion"), "3");
  EXPECT_EQ(store_->getString("currentTermsVersion"), "4");
  EXPECT_EQ(store_->getLong("legalAcceptedAtEpochMilliseconds"), 1'735'689'600'000);
  auto reloaded = relaunch()->get();
  EXPECT_EQ(reloaded.acceptedPrivacyPolicyVersion, "3");
  EXPECT_EQ(reloaded.acceptedTermsVersion, "4");
  EXPECT_EQ(reloaded.currentTermsVersion, "4");

  // One current version alone is no pair: both keys go.
  auto half = settings->get();
  half.currentTermsVersion.reset();
  // Saves the whole value passed in, so a field reset in the copy also loses its stored key.
  settings->update(half);
  EXPECT_FALSE(store_->contains("currentPrivacyPolicyVersion"));
  EXPECT_FALSE(store_->contains("currentTermsVersion"));
  reloaded = relaunch()->get();
  EXPECT_EQ(reloaded.currentPrivacyPolicyVersion, std::nullopt);
  EXPECT_EQ(reloaded.currentTermsVersion, std::nullopt);

  settings->setOnboardingStepId("welcome");
  EXPECT_EQ(store_->getString("onboardingStepId"), "welcome");
  // Even the value false clears the step in progress, in memory and in the store.
  settings->setHasCompletedOnboarding(false);
  EXPECT_EQ(settings->get().onboardingStepId, std::nullopt);
  EXPECT_FALSE(store_->contains("onboardingStepId"));
  settings->setOnboardingStepId("models");
  // Completing clears the step as well, so "models" does not remain beside a finished onboarding.
  settings->completeOnboarding();
  EXPECT_TRUE(settings->get().hasCompletedOnboarding);
  EXPECT_EQ(settings->get().onboardingStepId, std::nullopt);
}

TEST_F(SettingsServiceTest, EverySetterChangesItsFields) {
  auto settings = service();
  settings->setActiveModelVariantId("e4b");
  settings->setBatchSize(256);
  settings->setFlashAttentionEnabled(false);
  settings->setGpuAccelerationEnabled(false);
  settings->setResponseStyle(model::ResponseStyle::CREATIVE);
  settings->setShowInferenceStats(true);
  settings->setSpeculativeDecodingEnabled(true);
  // Starts from the defaults so that the comparison also catches a setter that changes a field it
  // should leave alone.
  VorlaSettings expected = VorlaSettings::defaults();
  expected.activeModelVariantId = "e4b";
  expected.batchSize = 256;
  expected.flashAttentionEnabled = false;
  expected.gpuAccelerationEnabled = false;
  expected.responseStyle = model::ResponseStyle::CREATIVE;
  expected.showInferenceStats = true;
  expected.speculativeDecodingEnabled = true;
  EXPECT_EQ(settings->get(), expected);
  // The same comparison after reopening the file shows that these fields were saved and not just
  // held in memory.
  EXPECT_EQ(relaunch()->get(), expected);
  EXPECT_EQ(store_->getString("responseStyle"), "creative");

  settings->setActiveModelVariantId(std::nullopt);
  // Passing no id removes the key.
  EXPECT_FALSE(store_->contains("activeModelVariantId"));
}

TEST_F(SettingsServiceTest, ClearEmptiesTheWholeSuiteAndPublishesTheDefaults) {
  auto settings = service();
  settings->setThinkingEnabled(true);
  // A key the service does not know, to show that clear() empties the store and does not just
  // delete the settings' own keys.
  store_->putString("someoneElsesKey", "x");
  settings->clear();
  EXPECT_TRUE(store_->keys().empty());
  EXPECT_EQ(settings->get(), VorlaSettings::defaults());
  EXPECT_EQ(platform::first(settings->observe()), VorlaSettings::defaults());
  // A second store opened on the file is empty too, so the clear reached the disk.
  EXPECT_TRUE(openStore()->keys().empty());
}

TEST_F(SettingsServiceTest, TheRepositoryPassesEverythingThrough) {
  auto settings = service();
  SettingsRepo repo(settings);
  repo.setWebToolsEnabled(false);
  repo.setEnabledToolIds(Ids{"web_search"});
  repo.acceptLegal("1", "2", 5);
  // The same state must be visible four ways: read and observed, through the repository and
  // through the service below it. A repository with a copy of its own would differ in one of them.
  for (const auto& seen : {repo.get(), settings->get(), platform::first(repo.observe()),
                           platform::first(settings->observe())}) {
    EXPECT_FALSE(seen.webToolsEnabled);
    EXPECT_TRUE(seen.webToolsPreferenceSet);
    EXPECT_EQ(inOrder(seen.enabledToolIds), std::vector<std::string>{"web_search"});
    EXPECT_EQ(seen.legalAcceptedAtEpochMilliseconds, 5);
  }
  repo.setCurrentLegalVersions({"a", "b"});
  repo.setHasCompletedOnboarding(true);
  repo.setThinkingEnabled(true);
  repo.setBatchSize(64);
  // These setters are called on the repository and checked below it, in the store and in the
  // service, so a call that was not passed on would show.
  EXPECT_EQ(store_->getString("currentTermsVersion"), "b");
  EXPECT_EQ(settings->get().batchSize, 64);
  EXPECT_TRUE(settings->get().thinkingEnabled);
  EXPECT_TRUE(settings->get().hasCompletedOnboarding);
}

}  // namespace
}  // namespace vorla::services::settings_service_test
