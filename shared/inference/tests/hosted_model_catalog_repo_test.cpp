// The hosted model catalogue over a model library of hosted variants, scripted settings and
// sign-in, and the real network status.

#include <gtest/gtest.h>

#include "shared/inference/hosted_model_catalog_repo.hpp"
#include "shared/inference/tests/library_fixture.hpp"

namespace vorla::inference::hosted_model_catalog_repo_test {
namespace {

using namespace testing_support;
namespace ma = model_availability;

// Serves observe and get from one snapshot stream, so a stored change reaches both. Only the
// active variant id can be changed through it, and failures are switched on by the test.
class FakeSettingsRepo : public services::ISettingsRepo {
 public:
  platform::Flow<model::VorlaSettings> observe() override { return snapshot.asFlow(); }
  model::VorlaSettings get() override {
    // Each failing read uses up one count, so a test can wait for zero to know that the failure
    // has happened.
    if (failGets.load() > 0) {
      failGets.fetch_sub(1);
      throw platform::IoError("settings unreadable");
    }
    return snapshot.value();
  }
  void setActiveModelVariantId(const std::optional<std::string>& value) override {
    // Counted before the failure check, so a refused write is counted too.
    writes.fetch_add(1);
    // Thrown before the snapshot changes, so a failed write leaves the old id stored.
    if (failWrites) throw platform::IoError("settings not written");
    snapshot.update([&](model::VorlaSettings settings) {
      settings.activeModelVariantId = value;
      return settings;
    });
  }
  // Changes the stored id without counting a write or obeying failWrites. The writes count
  // therefore shows only what came through setActiveModelVariantId.
  void store(std::optional<std::string> id) {
    snapshot.update([&](model::VorlaSettings settings) {
      // Copied rather than moved, so a second run still finds the id.
      settings.activeModelVariantId = id;  // the update may run this more than once
      return settings;
    });
  }

  // These setters keep nothing, so a test cannot tell through this fake whether one was called.
  void acceptLegal(const std::string&, const std::string&, std::int64_t) override {}
  void completeOnboarding() override {}
  void setAutomaticToolSelection(bool) override {}
  void setBatchSize(std::int32_t) override {}
  void setCurrentLegalVersions(const model::LegalVersions&) override {}
  void setEnabledToolIds(const platform::OrderedSet<std::string>&) override {}
  void setFlashAttentionEnabled(bool) override {}
  void setGpuAccelerationEnabled(bool) override {}
  void setHasCompletedOnboarding(bool) override {}
  void setOnboardingStepId(const std::optional<std::string>&) override {}
  void setResponseStyle(model::ResponseStyle) override {}
  void setShowInferenceStats(bool) override {}
  void setSpeculativeDecodingEnabled(bool) override {}
  void setThinkingEnabled(bool) override {}
  void setWebToolsEnabled(bool) override {}

  // Public, so a test can read the stored settings without using up a scripted get failure.
  platform::MutableStateStream<model::VorlaSettings> snapshot{model::VorlaSettings{}};
  std::atomic<int> failGets{0};
  std::atomic<bool> failWrites{false};
  std::atomic<int> writes{0};
};

// Only the state and the token matter to the catalogue.
class TokenAuthRepo : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return current.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { return no(); }
  account::AuthResult clearLocalSession() override { return no(); }
  // The token follows the state: there is one only while the state is Authenticated.
  std::optional<std::string> getCurrentToken() override {
    if (std::holds_alternative<account::auth_state::Authenticated>(current.value())) return "token";
    return std::nullopt;
  }
  std::optional<std::string> heldAccount() const override { return std::nullopt; }
  void initialize() override {}
  account::AuthResult logout() override { return no(); }
  account::AuthResult logoutOtherSessions() override { return no(); }
  // Unlike the other refused operations, this one succeeds with false.
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string&) override { return no(); }
  account::AuthResult resendOTP(const std::string&) override { return no(); }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { return no(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { return no(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<account::AuthUser>::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }

  // Nothing here signs out again, so a test needs its signed-out checks before this call.
  void signIn() { current.set(account::auth_state::Authenticated{account::AuthUser{"user-1", "u@example.com"}}); }
  platform::MutableStateStream<account::AuthState> current{account::auth_state::Unauthenticated{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};

 private:
  // Refusal comes back as a failed result and is not thrown, so a caller sees it only by looking
  // at the result.
  static account::AuthResult no() {
    return account::AuthResult::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }
};

class HostedModelCatalogRepoTest : public ::testing::Test {
 protected:
  // The catalogue holds the library, so it is released first. Joining the scope here ends its
  // tasks before the settings, sign-in and network members are destroyed.
  ~HostedModelCatalogRepoTest() override {
    catalogue.reset();
    library.reset();
    scope.job()->cancelAndJoin();
  }

  // Kept apart from build so that a test can construct the catalogue itself and catch what its
  // constructor throws. No file ever exists for this library.
  void buildLibrary(std::vector<ModelVariant> variants) {
    library = std::make_shared<ModelLibrary>(ModelLibrary::Collaborators{
        .downloadService = [service = std::make_shared<FakeDownloadService>()] { return service; },
        .readPhysicalMemoryBytes = [] { return kLargeMemory; },
        .resolveStorageDirectory = []() -> std::optional<std::string> { return "/m"; },
        .fileExists = [](const std::string&) { return false; },
        // No `resolveModelPackage`: the current platform's package.
        .availableVariants = std::move(variants),
        .retiredVariants = std::vector<ModelVariant>{},
        .scope = scope,
        .platform = ModelPlatform::MACOS});
  }
  // An empty list means the default pair, so an empty catalogue cannot be requested here; that
  // case goes through buildLibrary.
  HostedModelCatalogRepo& build(std::vector<ModelVariant> variants = {}) {
    buildLibrary(variants.empty() ? std::vector<ModelVariant>{first, second} : std::move(variants));
    catalogue = std::make_unique<HostedModelCatalogRepo>(library, settings, auth, network, scope);
    return *catalogue;
  }
  // Polls because a stored choice is followed in the background and shows some time after the
  // store.
  bool awaitActive(const ModelVariant& variant) {
    return eventually([&] { return catalogue->activeVariant().value() == variant; });
  }

  // Only the second variant takes images, so supports(IMAGE_INPUT) tells which of the two is
  // active.
  ModelVariant first = remoteVariant("first", {ModelCapability::TEXT});
  ModelVariant second = remoteVariant("second", {ModelCapability::TEXT, ModelCapability::IMAGE_INPUT});
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeSettingsRepo> settings = std::make_shared<FakeSettingsRepo>();
  std::shared_ptr<TokenAuthRepo> auth = std::make_shared<TokenAuthRepo>();
  std::shared_ptr<NetworkStatusRepo> network = std::make_shared<NetworkStatusRepo>(true, false);
  std::shared_ptr<ModelLibrary> library;
  std::unique_ptr<HostedModelCatalogRepo> catalogue;
};

TEST_F(HostedModelCatalogRepoTest, RefusesAnEmptyOrNotHostedCatalogue) {
  // The second list puts the installed variant after a hosted one, so a check of the first entry
  // alone would not pass this test.
  for (const auto& variants :
       {std::vector<ModelVariant>{}, std::vector<ModelVariant>{first, installedVariant("local", {asset("l.gguf", 1)})}}) {
    buildLibrary(variants);
    try {
      HostedModelCatalogRepo repo(library, settings, auth, network, scope);
      // Reached only if the constructor accepts the list; it ends the test, so a later list is not
      // tried.
      FAIL() << "refused";
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
}

TEST_F(HostedModelCatalogRepoTest, FollowsTheStoredChoice) {
  // Nothing stored: the first variant, nothing written.
  auto& repo = build();
  EXPECT_EQ(repo.activeVariant().value(), first);
  settings->store("second");
  ASSERT_TRUE(awaitActive(second));
  EXPECT_TRUE(repo.supports(ModelCapability::IMAGE_INPUT));
  // The choice was changed in the settings themselves, so following it must not write it back.
  EXPECT_EQ(settings->writes.load(), 0);

  // An id that names no variant: the first, written back.
  settings->store("retired");
  ASSERT_TRUE(awaitActive(first));
  // Polled on its own, because the first variant being active does not prove that the write has
  // happened yet.
  EXPECT_TRUE(eventually([&] { return settings->snapshot.value().activeModelVariantId == "first"; }));
  EXPECT_EQ(repo.activeCapabilities().value(), first.capabilities);
  EXPECT_FALSE(repo.supports(ModelCapability::IMAGE_INPUT));
}

TEST_F(HostedModelCatalogRepoTest, AFailingReadDoesNotEndTheFollowing) {
  settings->failGets = 1;
  auto& repo = build();
  // Waits until the failing read has taken place, so the store below tests what the catalogue does
  // after it.
  ASSERT_TRUE(eventually([&] { return settings->failGets.load() == 0; }));
  EXPECT_EQ(repo.activeVariant().value(), first);
  settings->store("second");
  EXPECT_TRUE(awaitActive(second));
}

TEST_F(HostedModelCatalogRepoTest, SetActiveVariantStoresThenPublishes) {
  auto& repo = build();
  // Equal by value, though built separately.
  repo.setActiveVariant(remoteVariant("second", {ModelCapability::TEXT, ModelCapability::IMAGE_INPUT}));
  EXPECT_EQ(repo.activeVariant().value(), second);
  EXPECT_TRUE(repo.supports(ModelCapability::IMAGE_INPUT));
  EXPECT_EQ(settings->snapshot.value().activeModelVariantId, "second");

  // The id is known but this variant has no capabilities, so it equals no entry: membership goes
  // by the whole value, not the id.
  EXPECT_THROW(repo.setActiveVariant(remoteVariant("second")), platform::IllegalArgumentError);
  settings->failWrites = true;
  // The write fails, and both the published and the stored choice must stay at the second variant.
  // Publishing before storing would break the first of the two checks below.
  EXPECT_THROW(repo.setActiveVariant(first), platform::IoError);
  EXPECT_EQ(repo.activeVariant().value(), second);
  EXPECT_EQ(settings->snapshot.value().activeModelVariantId, "second");
}

TEST_F(HostedModelCatalogRepoTest, AvailabilityNamesWhatIsMissing) {
  auto& repo = build();
  struct Case {
    const char* name;
    ModelVariant variant;
    bool online;
    bool signedIn;
    ModelAvailability expected;
  };
  // The cases run in order against one catalogue, and signing in is never undone, so the signed-in
  // case comes last. The first shows that membership is judged before connectivity, the second
  // that being offline is named before being signed out.
  const Case cases[] = {
      {"outside the catalogue, offline and signed out", remoteVariant("other"), false, false,
       ma::Unavailable{ModelUnavailableReason::DEVICE_INELIGIBLE, std::nullopt}},
      {"offline and signed out", first, false, false,
       ma::Unavailable{ModelUnavailableReason::MODEL_NOT_READY, "Connect to the internet to use private cloud inference."}},
      {"online, signed out", first, true, false,
       ma::Unavailable{ModelUnavailableReason::SERVICE_DISABLED, "Sign in to use private cloud inference."}},
      {"online, signed in", second, true, true, ma::Available{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    network->update(c.online);
    if (c.signedIn) auth->signIn();
    EXPECT_EQ(repo.availability(c.variant), c.expected);
  }
  // A missing message is written as null, so it can be told from an empty one.
  EXPECT_EQ(toText(ma::Unavailable{ModelUnavailableReason::MODEL_NOT_READY, std::nullopt}),
            "Unavailable(reason=MODEL_NOT_READY, message=null)");
  EXPECT_EQ(toText(ma::Available{}), "Available");
}

TEST_F(HostedModelCatalogRepoTest, ActsOnTheActiveVariantThroughTheLibrary) {
  auto& repo = build();
  repo.awaitValidation();
  // A hosted variant counts as present although the library's file test always says no; its file
  // name is empty and its size zero.
  EXPECT_TRUE(repo.isModelPresent());
  EXPECT_EQ(repo.modelFileName(), "");
  EXPECT_EQ(repo.modelSizeOnDiskBytes(), 0);
  repo.startOrResumeDownload();
  repo.deleteModel();
  // The generation is still 0 because deleteVariant returns for a source that is not installed
  // before it bumps anything.
  EXPECT_EQ(library->generation(first), 0);
  EXPECT_EQ(repo.downloadState().value(), DownloadState(download_state::Idle{}));
  EXPECT_EQ(repo.availableVariants(), (std::vector<ModelVariant>{first, second}));
}

}  // namespace
}  // namespace vorla::inference::hosted_model_catalog_repo_test
