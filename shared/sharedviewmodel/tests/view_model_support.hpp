#pragma once
// Fakes of the repositories the sign-in view models call, a gate their calls can wait on, the
// main thread the flows' followers deliver to, and the local backend behind a real auth and
// profile repository.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/dispatcher.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "platform/http/http_client.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/account/profile/profile_repo.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/services/account_profile_service.hpp"
#include "shared/services/device_owner_repo.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "testing/backend/account_functions.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::sharedviewmodel::testing_support {

using namespace std::chrono_literals;

// A barrier a fake call waits at until the test opens it. The wait is no cancellation point,
// so a call that the view model has given up on still returns, late, as a backend call does.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Blocks (at most 10 s) until a call waits here.
  bool awaitWaiter() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

inline platform::Result<std::monostate> ok() { return platform::Result<std::monostate>::success({}); }
inline platform::Result<std::monostate> failed(std::optional<std::string> message) {
  return platform::Result<std::monostate>::failure(std::make_exception_ptr(account::AuthException(std::move(message))));
}

// Records every call; each answer is scripted, and a call passes its gate first when one is set.
class FakeAuthRepo final : public account::IAuthRepo {
 public:
  platform::MutableStateStream<account::AuthState> authState{account::auth_state::Unauthenticated{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};

  std::mutex mutex;
  std::vector<std::string> calls;  // "sendOTP a@b", "verifyOTP a@b 123456", ...
  std::shared_ptr<Gate> sendGate;
  platform::Result<std::monostate> sendResult = ok();
  platform::Result<std::monostate> changeResult = ok();
  platform::Result<std::monostate> resendResult = ok();
  std::shared_ptr<Gate> resendGate;
  std::optional<std::string> verifyFailure;
  std::shared_ptr<Gate> verifyGate;
  std::atomic<int> sendsReturned{0};
  std::atomic<int> resendsReturned{0};
  std::atomic<int> verifiesReturned{0};

  void signIn(const std::string& id, const std::string& email) {
    authState.set(account::auth_state::Authenticated{account::AuthUser{id, email}});
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return calls;
  }

  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return authState.asStateStream(); }
  account::AuthResult changeEmail(const std::string& newEmail) override {
    record("changeEmail " + newEmail);
    return changeResult;
  }
  account::AuthResult clearLocalSession() override { return ok(); }
  std::optional<std::string> getCurrentToken() override { return std::nullopt; }
  std::optional<std::string> heldAccount() const override { return held.value(); }
  void initialize() override {}
  account::AuthResult logout() override { return ok(); }
  account::AuthResult logoutOtherSessions() override { return ok(); }
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  account::AuthResult resendEmailChange(const std::string& newEmail) override {
    record("resendEmailChange " + newEmail);
    return ok();
  }
  account::AuthResult resendOTP(const std::string& email) override {
    record("resendOTP " + email);
    if (resendGate) resendGate->pass();
    auto result = resendResult;
    ++resendsReturned;
    return result;
  }
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string& email) override {
    record("sendOTP " + email);
    if (sendGate) sendGate->pass();
    ++sendsReturned;
    return sendResult;
  }
  account::AuthResult verifyEmailChange(const std::string& newEmail, const std::string& code) override {
    record("verifyEmailChange " + newEmail + " " + code);
    return ok();
  }
  platform::Result<account::AuthUser> verifyOTP(const std::string& email, const std::string& code) override {
    record("verifyOTP " + email + " " + code);
    if (verifyGate) verifyGate->pass();
    struct Returned {
      std::atomic<int>& count;
      ~Returned() { ++count; }
    } returned{verifiesReturned};
    if (verifyFailure) {
      return platform::Result<account::AuthUser>::failure(
          std::make_exception_ptr(account::AuthException(*verifyFailure)));
    }
    signIn("account-1", email);
    return platform::Result<account::AuthUser>::success(account::AuthUser{"account-1", email});
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

class FakeProfileRepo final : public account::IProfileRepo {
 public:
  platform::MutableStateStream<std::optional<account::Profile>> stored{std::nullopt};
  std::shared_ptr<Gate> refreshGate;
  std::shared_ptr<Gate> saveGate;
  bool refreshFails = false;
  std::optional<std::string> saveFailure;  // the repository's own message
  std::atomic<int> refreshesReturned{0};
  std::atomic<int> savesReturned{0};
  std::mutex mutex;
  std::vector<std::optional<std::string>> saved;

  platform::StateStream<std::optional<account::Profile>> profile() const override { return stored.asStateStream(); }
  void refresh() override {
    if (refreshGate) refreshGate->pass();
    ++refreshesReturned;
    if (refreshFails) throw platform::Error("profile store unreadable");
  }
  account::AuthResult setPreferredName(const std::optional<std::string>& name) override {
    {
      std::lock_guard lock(mutex);
      saved.push_back(name);
    }
    if (saveGate) saveGate->pass();
    ++savesReturned;
    if (saveFailure) return failed(saveFailure);
    return ok();
  }
  std::vector<std::optional<std::string>> saves() {
    std::lock_guard lock(mutex);
    return saved;
  }
};

class FakeDeviceOwner final : public services::IDeviceOwnerRepo {
 public:
  model::DeviceOwnerDecision decision = model::device_owner::Authenticated{};
  std::vector<std::string> reasons;
  model::DeviceOwnerDecision check(const std::string& reason) override {
    reasons.push_back(reason);
    return decision;
  }
};

// The test thread as the main thread: a state change made on it is delivered at once, one
// made on a worker is queued until the test drains.
struct MainThread {
  std::shared_ptr<platform::ManualDispatcher> queue = std::make_shared<platform::ManualDispatcher>();
  std::shared_ptr<platform::Dispatcher> immediate = std::make_shared<platform::ImmediateMainDispatcher>(queue);

  // Runs the queued deliveries until `done` holds (at most 20 s). A condition that a worker
  // makes true without queueing anything is looked at again every few milliseconds.
  bool drainUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      queue->drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      queue->awaitTask(5ms);
    }
  }
  // Deliveries still queued hold their subscribers, which hold this queue.
  ~MainThread() { queue->drain(); }
};

// The local backend with the account routes, and the real auth and profile repositories of
// one app launch over it.
struct LocalAccount {
  localservices::LocalBackend backend;
  localservices::LocalAccountFunctions functions{backend};
  std::filesystem::path root;
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<platform::BackendClient> client;
  std::shared_ptr<account::AuthRepo> auth;
  std::shared_ptr<account::ProfileRepo> profile;

  LocalAccount() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorla-signin-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    auto storage = std::make_shared<lumar::KeychainSecureStorage>(
        "svc", lumar::SecureStoragePolicy::STANDARD, false, std::make_shared<platform::FileKeychain>(root / "keychain"));
    auto sessions = std::make_shared<lumar::SecureSessionManager>(storage, lumar::NoOpLegacySessionCleaner::shared(),
                                                                  lumar::sessionJson, "session", [] { return true; });
    auto http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = 20s});
    client = lumar::createSupabaseAuthClient(
        lumar::SupabaseAuthConfig{backend.url(), backend.publishableKey(), true, false}, sessions, http);
    auth = std::make_shared<account::AuthRepo>(account::AuthRepo::Collaborators{
        .authService = std::make_shared<lumar::SupabaseAuthService>(client, true),
        .scope = scope,
        .analytics = std::make_shared<lumar::NoOpAnalyticsService>(),
        .isAccountDeletionPending = [] { return false; },
        .onSessionLoss = [] {},
        .storedSessionAccountId = [] { return std::optional<std::string>(); },
        // No `reviewSignIn`: no reviewer signs in here.
    });
    auth->initialize();
    auto profiles = std::make_shared<services::AccountProfileService>(std::make_shared<services::SupabaseAppRpc>(
        [http] { return http; }, client, backend.url(), backend.publishableKey()));
    profile = std::make_shared<account::ProfileRepo>(profiles, storage, auth, scope);
  }
  ~LocalAccount() {
    profile.reset();
    auth.reset();
    scope.job()->cancelAndJoin();
    client.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

}  // namespace vorla::sharedviewmodel::testing_support
