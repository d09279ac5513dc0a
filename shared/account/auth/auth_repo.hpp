#pragma once
// The one owner of the signed-in state: restores the backend session at start, signs in with
// a mailed one-time code (reviewers through the review exchange), changes the e-mail address,
// signs out, follows the backend client's own session stream, completes a session loss on the
// device and hands out the access token.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/result.hpp"
#include "shared/account/auth/auth_failures.hpp"
#include "shared/account/auth/auth_state.hpp"
#include "shared/account/auth/reviewer_accounts.hpp"
#include "shared/lumar/auth/supabase_auth_service.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/services/review_sign_in_service.hpp"
#include "shared/services/rpc/app_rpc.hpp"

namespace vorla::account {

// Operations that hand back a result never throw an ordinary failure: it is an AuthException
// whose message is the sentence to show. Cancellation propagates.
using AuthResult = platform::Result<std::monostate>;

class IAuthRepo {
 public:
  virtual ~IAuthRepo() = default;
  // The account whose data the device keeps; it survives a temporarily unusable session.
  virtual platform::StateStream<std::optional<std::string>> heldAccountId() const = 0;
  virtual platform::StateStream<AuthState> state() const = 0;
  virtual AuthResult changeEmail(const std::string& newEmail) = 0;
  virtual AuthResult clearLocalSession() = 0;
  virtual std::optional<std::string> getCurrentToken() = 0;
  virtual std::optional<std::string> heldAccount() const = 0;
  virtual void initialize() = 0;
  virtual AuthResult logout() = 0;
  virtual AuthResult logoutOtherSessions() = 0;
  // True when `accessToken` was still the current one and the session was dropped.
  virtual platform::Result<bool> rejectSession(const std::string& accessToken) = 0;
  virtual AuthResult resendEmailChange(const std::string& newEmail) = 0;
  virtual AuthResult resendOTP(const std::string& email) = 0;
  virtual void retryInitialization() = 0;
  virtual AuthResult sendOTP(const std::string& email) = 0;
  virtual AuthResult verifyEmailChange(const std::string& newEmail, const std::string& code) = 0;
  virtual platform::Result<AuthUser> verifyOTP(const std::string& email, const std::string& code) = 0;
};

class AuthRepo final : public IAuthRepo, public services::AccessTokenProvider {
 public:
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<lumar::ISupabaseAuthService> authService;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    std::function<bool()> isAccountDeletionPending;
    std::function<void()> onSessionLoss;
    std::function<std::optional<std::string>()> storedSessionAccountId;
    // May be null.
    std::shared_ptr<services::IReviewSignInService> reviewSignIn;
    ReviewerAccounts reviewers = ReviewerAccounts::instance();
  };

  // The three functions block and may fail.
  explicit AuthRepo(Collaborators collaborators);
  // Stops the session observer, which refers to this object.
  ~AuthRepo() override;

  platform::StateStream<std::optional<std::string>> heldAccountId() const override {
    return heldAccountId_.asStateStream();
  }
  platform::StateStream<AuthState> state() const override { return state_.asStateStream(); }
  AuthResult changeEmail(const std::string& newEmail) override;
  AuthResult clearLocalSession() override;
  std::optional<std::string> getCurrentToken() override;
  std::optional<std::string> heldAccount() const override { return heldAccountId_.value(); }
  void initialize() override;
  AuthResult logout() override;
  AuthResult logoutOtherSessions() override;
  platform::Result<bool> rejectSession(const std::string& accessToken) override;
  AuthResult resendEmailChange(const std::string& newEmail) override;
  AuthResult resendOTP(const std::string& email) override { return sendOTP(email); }
  void retryInitialization() override { initialize(); }
  AuthResult sendOTP(const std::string& email) override;
  AuthResult verifyEmailChange(const std::string& newEmail, const std::string& code) override;
  platform::Result<AuthUser> verifyOTP(const std::string& email, const std::string& code) override;

  std::int32_t initializationAttempt() const { return initializationAttempt_.load(); }

 private:
  template <class F>
  auto authResult(AuthOperation operation, F block) -> platform::Result<std::invoke_result_t<F>>;
  AuthResult emailChange(AuthOperation operation, const std::function<void(const AuthUser&)>& block);

  void transitionTo(AuthState next, const std::string& source, const std::optional<std::string>& failureCode = {});
  void setUnavailable(auth_state::Error error, const std::string& source, const std::optional<std::string>& failureCode);
  void finishSessionLoss();
  void initializeAuth();
  void observeSessionChanges();
  void handleSessionValue(const lumar::SupabaseSessionState& value);
  std::optional<AuthUser> matchingAuthenticatedUser(const std::string& address);
  void requireNoPendingDeletion();
  void report(std::string_view operation, const std::exception_ptr& error);

  std::shared_ptr<lumar::ISupabaseAuthService> authService_;
  platform::Scope scope_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  std::function<bool()> isAccountDeletionPending_;
  std::function<void()> onSessionLoss_;
  std::function<std::optional<std::string>()> storedSessionAccountId_;
  std::shared_ptr<services::IReviewSignInService> reviewSignIn_;
  ReviewerAccounts reviewers_;

  platform::MutableStateStream<AuthState> state_{auth_state::Initializing{}};
  platform::MutableStateStream<std::optional<std::string>> heldAccountId_{std::nullopt};
  platform::Mutex operationMutex_;
  std::mutex observerMutex_;
  std::shared_ptr<platform::Job> sessionObserver_;
  std::atomic<std::int32_t> initializationAttempt_{0};
  std::atomic<bool> sessionLossPending_{false};
};

// Trimmed, lower-cased (full Unicode, root locale) and checked: AuthException "Enter a valid
// email address." otherwise.
std::string normalizedEmail(std::string_view email);

// The access token for hosted inference, only when it belongs to the account that is signed in
// both before and after it was fetched.
std::optional<std::string> authenticatedInferenceToken(IAuthRepo& repo);

}  // namespace vorla::account
