#pragma once
// Scripted collaborators of the root, deep-link and app coordinator tests: a sign-in state set
// by the test and a connectors repository that records completions (or fails them).

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/connectors/connectors_repo.hpp"

namespace vorla::flowcoordinator::testing {

class ScriptedAuthState : public account::IAuthRepo {
 public:
  platform::StateStream<std::optional<std::string>> heldAccountId() const override { return held.asStateStream(); }
  platform::StateStream<account::AuthState> state() const override { return current.asStateStream(); }
  account::AuthResult changeEmail(const std::string&) override { throw unused(); }
  account::AuthResult clearLocalSession() override { throw unused(); }
  std::optional<std::string> getCurrentToken() override { throw unused(); }
  std::optional<std::string> heldAccount() const override { return held.value(); }
  // Notes the call and publishes no state: current stays at Initializing until the test calls
  // signIn, signOut or fail.
  void initialize() override {
    std::lock_guard lock(mutex);
    calls.push_back("initialize");
  }
  account::AuthResult logout() override { throw unused(); }
  account::AuthResult logoutOtherSessions() override { throw unused(); }
  platform::Result<bool> rejectSession(const std::string&) override { throw unused(); }
  account::AuthResult resendEmailChange(const std::string&) override { throw unused(); }
  account::AuthResult resendOTP(const std::string&) override { throw unused(); }
  // Accepted without a trace: it neither throws like the unscripted calls nor adds to calls.
  void retryInitialization() override {}
  account::AuthResult sendOTP(const std::string&) override { throw unused(); }
  account::AuthResult verifyEmailChange(const std::string&, const std::string&) override { throw unused(); }
  platform::Result<account::AuthUser> verifyOTP(const std::string&, const std::string&) override { throw unused(); }

  // Changes current only. A test that needs heldAccount to name the same account has to set held
  // itself.
  void signIn(const std::string& accountId = "account-1") {
    current.set(account::auth_state::Authenticated{account::AuthUser{accountId, "ann@example.com"}});
  }
  void signOut() { current.set(account::auth_state::Unauthenticated{}); }
  void fail() { current.set(account::auth_state::Error{"offline"}); }

  platform::MutableStateStream<account::AuthState> current{account::auth_state::Initializing{}};
  platform::MutableStateStream<std::optional<std::string>> held{std::nullopt};
  // Guards calls, which is public, so a test reading it while another thread may call initialize
  // has to take this lock too.
  std::mutex mutex;
  std::vector<std::string> calls;

 private:
  // Builds the exception and leaves the throw to the caller, so methods with a return type need no
  // return statement.
  static std::logic_error unused() { return std::logic_error("not used here"); }
};

class RecordingConnectorsRepo : public connectors::IConnectorsRepo {
 public:
  platform::Flow<connectors::ConnectorActionFailure> actionFailures() const override { throw unused(); }
  std::optional<connectors::ConnectorsState> discoveryMetadata() const override { throw unused(); }
  platform::StateStream<connectors::ConnectorsState> state() const override { throw unused(); }
  void cancelAuthorization() override { throw unused(); }
  void clearDetail() override { throw unused(); }
  void clearError() override { throw unused(); }
  void completeAuthorization(const std::string& sessionUri) override {
    // The URI is recorded before the failing check, so a refused completion still appears in
    // completed; two attempts, one of them refused, leave two entries.
    completed.update([&](std::vector<std::string> all) {
      all.push_back(sessionUri);
      return all;
    });
    if (failing) throw std::runtime_error("refused");
  }
  void connect(const std::string&) override { throw unused(); }
  void disconnect(const std::string&) override { throw unused(); }
  void loadCatalog(bool) override { throw unused(); }
  void loadDetail(const std::string&) override { throw unused(); }
  void prepareCapabilities() override { throw unused(); }
  void refresh() override { throw unused(); }
  void refreshCapabilities() override { throw unused(); }
  void refreshCatalog() override { throw unused(); }
  void resetBrowsing() override { throw unused(); }
  void search(const std::string&, const std::string&) override { throw unused(); }
  void setProactive(const std::string&, bool) override { throw unused(); }
  void setTab(connectors::ConnectorsTab) override { throw unused(); }

  platform::MutableStateStream<std::vector<std::string>> completed{{}};
  // Atomic, so a test may switch it while a completion runs on another thread.
  std::atomic<bool> failing{false};

 private:
  static std::logic_error unused() { return std::logic_error("not used here"); }
};

}  // namespace vorla::flowcoordinator::testing
