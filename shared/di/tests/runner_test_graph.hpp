/*
 * RunnerStandIns makes the shared objects once, and its module() registers them under the types
 * that other definitions ask for, so a test scripts or reads the very instance the container hands
 * out. TestAccess is the account access among them, and a test moves it from state to state by
 * hand. withoutEagerStart registers the runner's own factories as plain singles. BuildRecorder
 * listens to the container's construction hook, which lets a test check which definitions a
 * request really built.
 */
#pragma once
// A container over the runner module for its tests: the objects of other modules that its
// definitions ask for (real ones over temporary folders and the test's keychain, fakes where
// the real one needs a whole service), and a module that makes the eager definitions lazy so a
// test builds only what it asks for.

#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

#include "platform/backend/backend_client.hpp"
#include "platform/di/container.hpp"
#include "platform/http/http_client.hpp"
#include "platform/settings/settings_store.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/account/tests/access_test_support.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/di/tests/container_start_fixture.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/flowcoordinator/login_flow.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/testing/recording_analytics.hpp"
#include "shared/lumar/service/network/json_codec.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/services/storage/secure_storage_names.hpp"

namespace vorla::di::testing_support {

using AccessPtr = account::AccountAccessStatePtr;

// Wraps the state in a pointer to const, the form the access stream carries, so readers share one
// value that nobody can change under them.
inline AccessPtr accessValue(model::AccountAccessState state) {
  return std::make_shared<const model::AccountAccessState>(std::move(state));
}
// The state before a test sets another one. It names no account, so readyAccountId gives nullopt
// for it.
inline AccessPtr notEvaluated() {
  return accessValue(model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED});
}

// Holds whatever state it was last given: no rule checks the order of states, so a test can jump
// straight to the one it needs.
class TestAccess final : public account::IAccountAccessRepo {
 public:
  platform::StateStream<AccessPtr> state() const override { return current.asStateStream(); }
  void revoke() override { current.set(accessValue(model::account_access::Revoked{})); }
  void transition(model::AccountAccessState state) override { current.set(accessValue(std::move(state))); }

  // Public so that a test can also set the stream directly, without going through the interface.
  platform::MutableStateStream<AccessPtr> current{notEvaluated()};
};

// The objects of the other modules, one set per container.
struct RunnerStandIns {
  // Settings live in a file inside the given folder, so tests that must not see each other's
  // settings need different folders.
  explicit RunnerStandIns(const std::filesystem::path& folder, bool simulateOffline = false)
      : settings(std::make_shared<platform::SettingsStore>(folder / "settings.json")),
        network(std::make_shared<inference::NetworkStatusRepo>(true, simulateOffline)) {
    platform::BackendClientConfig config;
    config.baseUrl = "https://backend.example";
    config.publishableKey = "sb_publishable_test";
    config.http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
    // With loading and refreshing both switched off, the client starts without a stored session
    // and does not renew one by itself.
    config.loadFromStorage = false;
    config.autoRefresh = false;
    backend = std::make_shared<platform::BackendClient>(std::move(config));
  }

  // Each definition captures its shared pointer, so the module keeps the objects alive even after
  // this struct is gone. A second call shares the objects held in fields, but makes a new crypto
  // box, codec, stores, analytics, login flow and vault.
  std::shared_ptr<platform::Module> module() const {
    auto m = platform::Module::create();
    // The static type of the argument decides the type it is registered under, which is why most
    // calls cast to an interface first. Passing `auth` without the cast would register
    // ScriptedAuthRepo, and a request for IAuthRepo would not find it.
    auto constant = [&m](auto value) {
      using T = typename decltype(value)::element_type;
      m->single<T>([value](platform::Container&) { return value; });
    };
    constant(std::static_pointer_cast<account::IAccountAccessRepo>(access));
    constant(std::static_pointer_cast<::lumar::IErrorReportingService>(errors));
    constant(std::static_pointer_cast<encryption::ICryptoBox>(std::make_shared<encryption::LibsodiumCryptoBox>()));
    constant(backend);
    constant(std::make_shared<lumar::JsonCodec>());
    constant(std::static_pointer_cast<account::IAuthRepo>(auth));
    constant(settings);
    constant(std::static_pointer_cast<inference::INetworkStatusRepo>(network));
    constant(std::static_pointer_cast<persistence::IStoreManager>(
        std::make_shared<account::testing_support::ScriptedStores>(std::make_shared<platform::testing::CallLog>())));
    constant(std::static_pointer_cast<::lumar::IAnalyticsService>(std::make_shared<lumar::testing::RecordingAnalytics>()));
    constant(std::make_shared<flowcoordinator::LoginFlowCoordinator>());
    auto vault = std::static_pointer_cast<lumar::ISecureStorage>(
        std::make_shared<account::testing_support::MemorySecureStorage>());
    // Written out because `constant` takes no qualifier, and this storage is registered under the
    // LocalVault name.
    m->single<lumar::ISecureStorage>([vault](platform::Container&) { return vault; },
                                     platform::Qualifier{std::string(services::SecureStorageQualifiers::LocalVault)});
    return m;
  }

  // Kept under their concrete types so that a test can reach the scripting and recording members
  // that the interfaces lack.
  std::shared_ptr<TestAccess> access = std::make_shared<TestAccess>();
  std::shared_ptr<lumar::testing::RecordingErrorReporting> errors =
      std::make_shared<lumar::testing::RecordingErrorReporting>();
  std::shared_ptr<account::testing_support::ScriptedAuthRepo> auth =
      std::make_shared<account::testing_support::ScriptedAuthRepo>();
  std::shared_ptr<platform::SettingsStore> settings;
  std::shared_ptr<inference::NetworkStatusRepo> network;
  std::shared_ptr<platform::BackendClient> backend;
};

// The runner module's eager definitions again, built on first request only.
inline std::shared_ptr<platform::Module> withoutEagerStart() {
  using namespace runner_wiring;
  // The factories are the functions from runner_wiring, so a test still runs the real building
  // code. The list is kept by hand: an eager runner definition without a line here is not made
  // lazy by this module.
  auto m = platform::Module::create();
  m->single<account::AccountRefresh>(makeAccountRefresh);
  m->single<family::FamilyRepo>(makeFamilyRepo);
  m->single<sharedviewmodel::AccessChangesSource>(makeAccessChangesSource);
  m->single<family::FamilyInvitationRepo>(makeFamilyInvitationRepo);
  m->single<family::InvitationInbox>(makeInvitationInbox);
  m->single<family::JoinHostConsent>(makeJoinHostConsent);
  m->single<family::FamilyRunnerRepo>(makeFamilyRunnerRepo);
  m->single<family::AgentListRepo>(makeAgentListRepo);
  m->single<family::PinRecoveryRepo>(makePinRecoveryRepo);
  m->single<account::InactiveDeviceSignOut>(makeInactiveDeviceSignOut);
  m->single<family::PinGuardMaintainer>(makePinGuardMaintainer);
  m->single<family::RunnerReplacementAdopter>(makeRunnerReplacementAdopter);
  return m;
}

// Records the type of every definition whose build begins, in every container.
class BuildRecorder {
 public:
  BuildRecorder() {
    // The hook is static and holds `this`, so keep one recorder at a time: the destructor of any
    // recorder clears the hook for all.
    platform::Container::setConstructionRecorderForTesting([this](const platform::DefinitionKey& key) {
      std::lock_guard lock(mutex_);
      // Only the type is kept, without the qualifier, so two definitions of one type look the same
      // here.
      built_.push_back(key.type);
    });
  }
  // Without this the hook would go on pointing at a destroyed recorder.
  ~BuildRecorder() { platform::Container::setConstructionRecorderForTesting({}); }

  // A copy taken under the lock, in the order the builds began; a type built in two containers
  // appears twice.
  std::vector<std::type_index> built() const {
    std::lock_guard lock(mutex_);
    return built_;
  }
  // Matches the exact type of the definition: one registered as an interface is not found by its
  // implementation's type.
  template <class T>
  bool wasBuilt() const {
    std::lock_guard lock(mutex_);
    for (const auto& type : built_) {
      if (type == typeid(T)) return true;
    }
    return false;
  }
  // Lets a test forget the builds of its setup and look only at those of the next step.
  void clear() {
    std::lock_guard lock(mutex_);
    built_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::type_index> built_;
};

}  // namespace vorla::di::testing_support
