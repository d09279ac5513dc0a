#pragma once
// The shared core's door to the backend's authentication: e-mail one-time codes for sign-in and
// for an e-mail change, the session as a stream and at start, sign-out and the access token.
// `SupabaseAuthService` implements it over the backend client; its session-state model hides
// the client's session record, and two failure types stand for what the callers tell apart.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/backend/backend_client.hpp"
#include "platform/di/container.hpp"
#include "shared/lumar/auth/secure_session_manager.hpp"
#include "shared/lumar/security/secure_storage.hpp"

namespace lumar {

struct SupabaseAuthConfig {
  std::string url;
  std::string publishableKey;
  bool createUserOnSignIn;
  bool alwaysAutoRefresh;

  bool operator==(const SupabaseAuthConfig&) const = default;
};
BOOST_DESCRIBE_STRUCT(SupabaseAuthConfig, (), (url, publishableKey, createUserOnSignIn, alwaysAutoRefresh))

// Holds the user's address: its text form shows it, so it is never logged.
struct SupabaseAuthUser {
  std::string id;
  std::string email;

  bool operator==(const SupabaseAuthUser&) const = default;
};
BOOST_DESCRIBE_STRUCT(SupabaseAuthUser, (), (id, email))

enum class SupabaseSessionFailure { NETWORK, SERVICE, INVALID_RESPONSE };
BOOST_DESCRIBE_ENUM(SupabaseSessionFailure, NETWORK, SERVICE, INVALID_RESPONSE)

namespace supabase_session_state {

struct Initializing {
  bool operator==(const Initializing&) const = default;
};
BOOST_DESCRIBE_STRUCT(Initializing, (), ())

struct Unauthenticated {
  bool operator==(const Unauthenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(Unauthenticated, (), ())

struct Authenticated {
  SupabaseAuthUser user;
  bool operator==(const Authenticated&) const = default;
};
BOOST_DESCRIBE_STRUCT(Authenticated, (), (user))

struct Error {
  SupabaseSessionFailure failure;
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (failure))

}  // namespace supabase_session_state

using SupabaseSessionState =
    std::variant<supabase_session_state::Initializing, supabase_session_state::Unauthenticated,
                 supabase_session_state::Authenticated, supabase_session_state::Error>;

// "Authentication session failed: " + "network", "service" or "invalid_response".
class SupabaseSessionException : public platform::Error {
 public:
  explicit SupabaseSessionException(SupabaseSessionFailure failure, std::exception_ptr cause = nullptr);
  SupabaseSessionFailure failure() const { return failure_; }

 private:
  SupabaseSessionFailure failure_;
};

// The backend refused a request. `code`: the auth error code's wire text, absent for request
// errors that are no authentication errors.
class SupabaseAuthRequestException : public platform::Error {
 public:
  SupabaseAuthRequestException(std::optional<std::string> code, std::string message, std::exception_ptr cause = nullptr)
      : Error(std::move(message), std::move(cause)), code_(std::move(code)) {}
  const std::optional<std::string>& code() const { return code_; }

 private:
  std::optional<std::string> code_;
};

// Every operation but observeSession blocks the calling task.
class ISupabaseAuthService {
 public:
  virtual ~ISupabaseAuthService() = default;
  virtual std::optional<SupabaseAuthUser> restoreSession() = 0;
  virtual platform::Flow<SupabaseSessionState> observeSession() = 0;
  virtual void sendOTP(const std::string& email) = 0;
  virtual SupabaseAuthUser verifyOTP(const std::string& email, const std::string& code) = 0;
  virtual void changeEmail(const std::string& newEmail) = 0;
  virtual void verifyEmailChange(const std::string& newEmail, const std::string& code) = 0;
  virtual void resendEmailChange(const std::string& newEmail) = 0;
  virtual void signOut() = 0;
  virtual void signOutOtherSessions() = 0;
  virtual std::optional<std::string> getAccessToken() = 0;
  virtual void clearSession() = 0;
};

// The user as the app sees it: none when the id or the address is missing or blank.
std::optional<SupabaseAuthUser> toAuthUser(const platform::BackendUser& user);

class SupabaseAuthService final : public ISupabaseAuthService {
 public:
  SupabaseAuthService(std::shared_ptr<platform::BackendClient> client, bool createUserOnSignIn);

  // Waits until the client has settled its stored session. SupabaseSessionException: NETWORK
  // or SERVICE when its refresh failed, INVALID_RESPONSE for a session without a usable user.
  std::optional<SupabaseAuthUser> restoreSession() override;
  // The client's status, each value mapped; equal consecutive states are all delivered.
  platform::Flow<SupabaseSessionState> observeSession() override;
  // These raise SupabaseAuthRequestException for a refused request; transport failures,
  // time-outs, cancellation and SupabaseSessionException pass through.
  void sendOTP(const std::string& email) override;
  SupabaseAuthUser verifyOTP(const std::string& email, const std::string& code) override;
  void changeEmail(const std::string& newEmail) override;
  void verifyEmailChange(const std::string& newEmail, const std::string& code) override;
  void resendEmailChange(const std::string& newEmail) override;
  void signOut() override;
  void signOutOtherSessions() override;
  // Local: no request, no refresh.
  std::optional<std::string> getAccessToken() override;
  // Local: the stored session is deleted and the status becomes not signed in.
  void clearSession() override;

  static SupabaseSessionState toSessionState(const platform::BackendSessionStatus& status);

 private:
  std::shared_ptr<platform::BackendClient> client_;
  bool createUserOnSignIn_;
};

// A backend client for the config's address and key whose session store is `sessionManager`:
// the stored session is loaded at start, every new or refreshed session saved, refreshed in
// the background when `alwaysAutoRefresh`. `http` null: a new client that logs nothing.
std::shared_ptr<platform::BackendClient> createSupabaseAuthClient(
    const SupabaseAuthConfig& config, std::shared_ptr<platform::SessionStore> sessionManager,
    std::shared_ptr<platform::HttpClient> http = nullptr);

// Binds the session store (a SecureSessionManager under "session"), the backend client over it
// (closed with the container) and ISupabaseAuthService.
std::shared_ptr<platform::Module> supabaseAuthModule(const SupabaseAuthConfig& config,
                                                     std::shared_ptr<ISecureStorage> storage,
                                                     std::shared_ptr<ILegacySessionCleaner> legacySessionCleaner,
                                                     SecureSessionManager::IsPersistenceAllowed isPersistenceAllowed);

}  // namespace lumar
