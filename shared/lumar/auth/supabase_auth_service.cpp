/*
 * Translates between the backend client's types and the few users, states and failures the app
 * sees. Requests pass through executeAuthRequest, which rewrites refusals. The session status
 * reaches callers in two ways: as a stream mapped by toSessionState, or once through
 * restoreSession, which throws where the stream would carry an Error state. The service holds no
 * session of its own; the client does, and keeps it in the session store. The module at the end
 * wires store, client and service, each resolving the one before it.
 */
#include "shared/lumar/auth/supabase_auth_service.hpp"

#include "platform/async/operators.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace lumar {

namespace {

const char* failureText(SupabaseSessionFailure failure) {
  switch (failure) {
    case SupabaseSessionFailure::NETWORK:
      return "network";
    case SupabaseSessionFailure::SERVICE:
      return "service";
    case SupabaseSessionFailure::INVALID_RESPONSE:
      return "invalid_response";
  }
  // Reached only by a value outside the three enumerators; the switch has no default, so a
  // compiler can warn when a new one is not handled.
  return "invalid_response";
}

SupabaseSessionFailure failureOf(platform::backend_status::RefreshFailureCause cause) {
  // Every cause other than NETWORK counts as SERVICE, including one added later.
  return cause == platform::backend_status::RefreshFailureCause::NETWORK ? SupabaseSessionFailure::NETWORK
                                                                         : SupabaseSessionFailure::SERVICE;
}

// A refused request becomes the one failure callers read `code` from; everything else
// (transport, time-out, cancellation, session failures) passes unchanged.
template <class F>
auto executeAuthRequest(F call) -> decltype(call()) {
  // Handlers are tried in order, so the one that can supply an error code stands first. Both keep
  // the caught exception as the cause. The return also works when the call yields void, which lets
  // the same wrapper serve sendOTP and verifyOTP.
  try {
    return call();
  } catch (const platform::BackendAuthError& e) {
    throw SupabaseAuthRequestException(e.errorCode(), "Authentication request failed.", std::current_exception());
  } catch (const platform::BackendStatusError&) {
    throw SupabaseAuthRequestException(std::nullopt, "Authentication request failed.", std::current_exception());
  }
}

}  // namespace

SupabaseSessionException::SupabaseSessionException(SupabaseSessionFailure failure, std::exception_ptr cause)
    : Error(std::string("Authentication session failed: ") + failureText(failure), std::move(cause)),
      failure_(failure) {}

std::optional<SupabaseAuthUser> toAuthUser(const platform::BackendUser& user) {
  if (!user.email || platform::isBlank(*user.email)) return std::nullopt;
  if (platform::isBlank(user.id)) return std::nullopt;
  // Blankness is tested but nothing is trimmed: an address with spaces around it is passed on as
  // it came.
  return SupabaseAuthUser{user.id, *user.email};
}

SupabaseAuthService::SupabaseAuthService(std::shared_ptr<platform::BackendClient> client, bool createUserOnSignIn)
    : client_(std::move(client)), createUserOnSignIn_(createUserOnSignIn) {
  // The methods use client_ without checking it, so null is refused here.
  if (!client_) throw platform::IllegalArgumentError();
}

SupabaseSessionState SupabaseAuthService::toSessionState(const platform::BackendSessionStatus& status) {
  using namespace platform::backend_status;
  if (std::holds_alternative<Initializing>(status)) return supabase_session_state::Initializing{};
  if (std::holds_alternative<NotAuthenticated>(status)) return supabase_session_state::Unauthenticated{};
  if (const auto* failure = std::get_if<RefreshFailure>(&status))
    return supabase_session_state::Error{failureOf(failure->cause)};
  // The three other alternatives have returned by now. A new alternative in the status variant
  // needs its own branch above, or std::get throws bad_variant_access.
  const auto& session = std::get<Authenticated>(status).session;
  if (session && session->user) {
    if (auto user = toAuthUser(*session->user)) return supabase_session_state::Authenticated{*user};
  }
  // A signed-in status with no session, no user or a blank address lands here. It is an error and
  // not Unauthenticated, so observers can tell a bad answer from a signed-out user.
  return supabase_session_state::Error{SupabaseSessionFailure::INVALID_RESPONSE};
}

std::optional<SupabaseAuthUser> SupabaseAuthService::restoreSession() {
  using namespace platform::backend_status;
  // Blocks until the stored session is settled, so a start-up caller does not mistake a session
  // still being loaded for none.
  const auto status = client_->awaitInitialized();
  // An empty result has this one meaning, not signed in; the other outcomes without a user throw.
  if (std::holds_alternative<NotAuthenticated>(status)) return std::nullopt;
  // The client keeps no failure with its status, so the exception carries no cause.
  if (const auto* failure = std::get_if<RefreshFailure>(&status)) throw SupabaseSessionException(failureOf(failure->cause));
  if (const auto* authenticated = std::get_if<Authenticated>(&status)) {
    if (authenticated->session && authenticated->session->user) {
      if (auto user = toAuthUser(*authenticated->session->user)) return user;
    }
  }
  // Also catches a status that is none of the three handled above, so the function cannot end
  // without an answer.
  throw SupabaseSessionException(SupabaseSessionFailure::INVALID_RESPONSE);
}

platform::Flow<SupabaseSessionState> SupabaseAuthService::observeSession() {
  // The mapper captures nothing, so it does not depend on this service staying alive.
  return platform::map(client_->status().asFlow(),
                       [](const platform::BackendSessionStatus& status) { return toSessionState(status); });
}

void SupabaseAuthService::sendOTP(const std::string& email) {
  // Capturing by reference is enough because executeAuthRequest runs the call before it returns;
  // the other wrapped calls rely on this too.
  executeAuthRequest([&] { client_->signInWithOtp(email, createUserOnSignIn_); });
}

SupabaseAuthUser SupabaseAuthService::verifyOTP(const std::string& email, const std::string& code) {
  return executeAuthRequest([&] {
    auto session = client_->verifyEmailOtp(platform::OtpType::EMAIL, email, code);
    // This exception is thrown inside the wrapped call, yet reaches the caller unchanged, since
    // executeAuthRequest catches only the two backend error types.
    if (!session || !session->user) throw SupabaseSessionException(SupabaseSessionFailure::INVALID_RESPONSE);
    auto user = toAuthUser(*session->user);
    if (!user) throw SupabaseSessionException(SupabaseSessionFailure::INVALID_RESPONSE);
    return *user;
  });
}

void SupabaseAuthService::changeEmail(const std::string& newEmail) {
  executeAuthRequest([&] { client_->updateUser(platform::OrderedJson{{"email", newEmail}}); });
}

void SupabaseAuthService::verifyEmailChange(const std::string& newEmail, const std::string& code) {
  // The returned session is ignored: unlike verifyOTP, an answer without a user is no failure
  // here.
  executeAuthRequest([&] { client_->verifyEmailOtp(platform::OtpType::EMAIL_CHANGE, newEmail, code); });
}

void SupabaseAuthService::resendEmailChange(const std::string& newEmail) {
  executeAuthRequest([&] { client_->resendEmail(platform::OtpType::EMAIL_CHANGE, newEmail); });
}

void SupabaseAuthService::signOut() {
  executeAuthRequest([&] { client_->signOut(platform::SignOutScope::LOCAL); });
}

void SupabaseAuthService::signOutOtherSessions() {
  // Only the scope differs from signOut: OTHERS aims at the user's other sessions, LOCAL at this
  // one.
  executeAuthRequest([&] { client_->signOut(platform::SignOutScope::OTHERS); });
}

// Makes no request that could be refused, so it needs no executeAuthRequest.
std::optional<std::string> SupabaseAuthService::getAccessToken() { return client_->currentAccessTokenOrNull(); }

void SupabaseAuthService::clearSession() { client_->clearSession(); }

std::shared_ptr<platform::BackendClient> createSupabaseAuthClient(const SupabaseAuthConfig& config,
                                                                  std::shared_ptr<platform::SessionStore> sessionManager,
                                                                  std::shared_ptr<platform::HttpClient> http) {
  platform::BackendClientConfig client;
  client.baseUrl = config.url;
  client.publishableKey = config.publishableKey;
  client.http = http ? std::move(http) : createPlatformHttpClient(NetworkConfig::DEFAULT, HttpClientFactory::defaultJson());
  // With loading and saving both switched on below, a SecureSessionManager given here applies its
  // persistence check to what the client restores and to what it stores.
  client.store = std::move(sessionManager);
  client.loadFromStorage = true;
  client.autoRefresh = config.alwaysAutoRefresh;
  client.saveSessions = true;
  return std::make_shared<platform::BackendClient>(std::move(client));
}

std::shared_ptr<platform::Module> supabaseAuthModule(const SupabaseAuthConfig& config,
                                                     std::shared_ptr<ISecureStorage> storage,
                                                     std::shared_ptr<ILegacySessionCleaner> legacySessionCleaner,
                                                     SecureSessionManager::IsPersistenceAllowed isPersistenceAllowed) {
  auto module = platform::Module::create();
  // The factory runs on first resolution, after this function has returned, so it captures copies
  // and not references.
  module->single<platform::SessionStore>(
      [storage, legacySessionCleaner, isPersistenceAllowed](platform::Container&) {
        // The cleaner may remove a key of the same name, but it works on the settings store and
        // not on this storage.
        return std::make_shared<SecureSessionManager>(storage, legacySessionCleaner, sessionJson, "session",
                                                      isPersistenceAllowed);
      });
  module->single<platform::BackendClient>(
      [config](platform::Container& c) { return createSupabaseAuthClient(config, c.get<platform::SessionStore>()); },
      {}, false, [](platform::BackendClient& client) { client.close(); });
  module->single<ISupabaseAuthService>([config](platform::Container& c) {
    return std::make_shared<SupabaseAuthService>(c.get<platform::BackendClient>(), config.createUserOnSignIn);
  });
  return module;
}

}  // namespace lumar
