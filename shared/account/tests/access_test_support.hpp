/*
 * Answers the auth, store and keychain interfaces from public fields and memory. The logging
 * operations add their name before they return or throw the scripted outcome, so a failed step
 * still shows in the order. Give the auth and store fakes the same log to compare their steps with
 * each other. Operations outside these tests mostly fail with UnsupportedOperationError, either
 * inside the result or thrown, so unexpected use shows up.
 */
#pragma once
// Fakes for the account's access, clean-up and deletion tests: one call log that every fake
// writes to, so a test can read the order of the whole clean-up.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "platform/keychain/keychain_backend.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/lumar/security/secure_storage.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/store/store_manager.hpp"
#include "shared/lumar/tests/recording_error_reporting.hpp"
#include "platform/core/testing/call_log.hpp"

namespace vorla::account::testing_support {

using CallLog = platform::testing::CallLog;

inline AuthResult succeeded() { return AuthResult::success(std::monostate{}); }
inline AuthResult failedWith(std::exception_ptr error) { return AuthResult::failure(std::move(error)); }

// The state, the token and the two sign-out results are the test's to set.
class ScriptedAuthRepo final : public IAuthRepo {
 public:
  // Without an argument the fake gets a log of its own, so pass the shared one when the order
  // across fakes matters.
  explicit ScriptedAuthRepo(std::shared_ptr<CallLog> log = std::make_shared<CallLog>()) : log(std::move(log)) {}

  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<AuthState> state() const override { return current.asStateStream(); }
  AuthResult changeEmail(const std::string&) override { return unsupported(); }
  // Only logs and returns the scripted result. Neither this nor logout touches the state or held
  // account streams; a test that needs the change calls signOut or sets held itself.
  AuthResult clearLocalSession() override {
    log->add("clearLocalSession");
    return clearResult;
  }
  // The function is called on every request, so a test can vary the token or throw. Left empty, it
  // means there is no token.
  std::optional<std::string> getCurrentToken() override { return token ? token() : std::nullopt; }
  std::optional<std::string> heldAccount() const override { return held.value(); }
  void initialize() override {}
  AuthResult logout() override {
    log->add("logout");
    return logoutResult;
  }
  AuthResult logoutOtherSessions() override { return unsupported(); }
  // Succeeds with false where its neighbours fail, so a caller that rejects a session carries on
  // as if nothing was rejected.
  platform::Result<bool> rejectSession(const std::string&) override { return platform::Result<bool>::success(false); }
  AuthResult resendEmailChange(const std::string&) override { return unsupported(); }
  AuthResult resendOTP(const std::string&) override { return unsupported(); }
  void retryInitialization() override {}
  AuthResult sendOTP(const std::string&) override { return unsupported(); }
  AuthResult verifyEmailChange(const std::string&, const std::string&) override { return unsupported(); }
  platform::Result<AuthUser> verifyOTP(const std::string&, const std::string&) override {
    return platform::Result<AuthUser>::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }

  // Changes the state only. The held account is a separate stream, so the two can be set to
  // disagree.
  void signIn(const std::string& id, const std::string& email) {
    current.set(auth_state::Authenticated{AuthUser{id, email}});
  }
  void signOut() { current.set(auth_state::Unauthenticated{}); }

  std::shared_ptr<CallLog> log;
  platform::MutableStateStream<AuthState> current{auth_state::Unauthenticated{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};
  std::function<std::optional<std::string>()> token;
  AuthResult logoutResult = succeeded();
  AuthResult clearResult = succeeded();

 private:
  static AuthResult unsupported() {
    return AuthResult::failure(std::make_exception_ptr(platform::UnsupportedOperationError()));
  }
};

// Only whether a space cache is held and its clearing matter here.
class ScriptedStores final : public persistence::IStoreManager {
 public:
  explicit ScriptedStores(std::shared_ptr<CallLog> log) : log(std::move(log)) {}

  platform::StateStream<persistence::VorlaStorePtr> activeStore() const override { return active.asStateStream(); }
  // Throws at once instead of waiting, even if a test has put a store into the active stream.
  persistence::VorlaStorePtr awaitActiveStore() override { throw platform::CancellationError("No space cache is open"); }
  // Leaves holds and the active stream as they were, so a later holdsSpaceCache still gives the
  // scripted answer.
  void clearSpaceCache() override {
    log->add("clearSpaceCache");
    if (clearFailure) std::rethrow_exception(clearFailure);
  }
  // The question is logged as well, so an expected order has to include it.
  bool holdsSpaceCache() override {
    log->add("holdsSpaceCache");
    return holds;
  }

  std::shared_ptr<CallLog> log;
  bool holds = false;
  // Null lets clearing succeed. Once set, it is thrown again on every call until a test resets it.
  std::exception_ptr clearFailure;
  platform::MutableStateStream<persistence::VorlaStorePtr> active{nullptr};

 protected:
  void runWithSpaceCache(const std::string&, const IsCurrent&, const Block&) override {
    throw platform::UnsupportedOperationError();
  }
  bool runWithKeptSpaceCache(const std::string&, const IsCurrent&, const Block&) override {
    throw platform::UnsupportedOperationError();
  }
};

using RecordingErrorReporting = lumar::testing::RecordingErrorReporting;

// Keychain items in memory; `failWrites` makes every store fail.
class MemorySecureStorage final : public lumar::ISecureStorage {
 public:
  void clear() override {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  void deleteItem(const std::string& key) override {
    std::lock_guard lock(mutex_);
    items_.erase(key);
  }
  bool exists(const std::string& key) override {
    std::lock_guard lock(mutex_);
    return items_.contains(key);
  }
  // Finds nothing even for a key that storeString has filled, because only the string operations
  // are backed by the map.
  std::optional<platform::Bytes> retrieve(const std::string&) override { return std::nullopt; }
  std::optional<std::string> retrieveString(const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }
  void store(const std::string&, const platform::Bytes&) override { throw platform::UnsupportedOperationError(); }
  void storeString(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    // Thrown before the map is touched, so an earlier value under the key survives a failed write.
    if (failWrites) throw lumar::SecureStorageException("keychain locked", platform::kKeychainNotAvailable);
    items_[key] = value;
  }

  // Reading, deleting and clearing ignore this, so a test can still inspect or empty the items
  // while writes fail.
  bool failWrites = false;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> items_;
};

}  // namespace vorla::account::testing_support
