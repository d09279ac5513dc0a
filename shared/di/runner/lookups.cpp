// The lookups that the runner module's factories share.
#include <algorithm>
#include <cctype>

#include "shared/di/graph_scopes.hpp"
#include "shared/di/runner/runner_wiring.hpp"
#include "shared/di/runner_module.hpp"
#include "shared/services/storage/secure_storage_names.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::di::runner_wiring {

namespace {

// True for the empty string too, since all_of holds on an empty range: "" and " \n" are blank, "
// a" is not. The parameter is unsigned char because std::isspace has undefined behaviour for
// negative char values.
bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char ch) { return std::isspace(ch) != 0; });
}

}  // namespace

const platform::Qualifier& spaceIdentityQualifier() {
  // Built at the first call; C++ makes that initialization thread-safe, and later calls return a
  // reference to the same object.
  static const platform::ProcessStatic<platform::Qualifier> qualifier(
      platform::Qualifier{std::string(services::SecureStorageQualifiers::SpaceIdentity)});
  return *qualifier;
}

std::shared_ptr<lumar::ISecureStorage> spaceIdentityStorage(Container& c) {
  return c.get<lumar::ISecureStorage>(spaceIdentityQualifier());
}

// Each call asks GraphScopes for the next scope, so a factory that needs one scope in two places
// has to keep the result in a local.
platform::Scope childScope(Container& c) { return c.get<GraphScopes>()->next(); }

std::shared_ptr<const platform::MonotonicClock> monotonicClock() {
  // The process's clock lives for ever: a non-owning pointer.
  return std::shared_ptr<const platform::MonotonicClock>(std::shared_ptr<void>(), &platform::systemMonotonicClock());
}

// The returned function shares ownership of the reporting service, so it can be called after the
// caller has let go of its own pointer.
std::function<void(std::exception_ptr)> captureException(std::shared_ptr<::lumar::IErrorReportingService> reporting) {
  return [reporting = std::move(reporting)](std::exception_ptr error) { reporting->captureException(error); };
}

std::string readyAccount(const AccessStates& access) {
  // std::get throws std::bad_variant_access for any other alternative. Code that has to cope with
  // an account that is not ready uses readyAccountId, which returns an optional.
  return std::get<model::account_access::SpaceReady>(*spaceReadyRead(access)).accountId;
}

// The di:: qualifier is needed: inside this namespace the plain name finds this function and hides
// the outer one that takes a state value.
std::optional<std::string> readyAccountId(const AccessStates& access) { return di::readyAccountId(access.value()); }

void followWithDefaults(account::IAccountRefresh& refresh, std::function<void()> action) {
  // The adapter drops the account id and the cause, so the action has to find out for itself which
  // account it concerns.
  refresh.follow(account::FollowOptions{},
                 [action = std::move(action)](const std::string&, const account::RefreshCause&) { action(); });
}

std::function<std::optional<std::string>()> signedInUser(std::shared_ptr<platform::BackendClient> backend) {
  return [backend = std::move(backend)]() -> std::optional<std::string> {
    const auto session = backend->currentSessionOrNull();
    if (!session || !session->user) return std::nullopt;
    return session->user->id;
  };
}

std::function<std::optional<std::string>(const std::string&)> accessTokenFor(
    std::shared_ptr<platform::BackendClient> backend) {
  return [backend = std::move(backend)](const std::string& accountId) -> std::optional<std::string> {
    const auto session = backend->currentSessionOrNull();
    // The tests run from left to right, so the user is not touched without a session. Matching the
    // id keeps one account's token from going out for another, and a blank token counts as none.
    if (!session || !session->user || session->user->id != accountId || isBlank(session->accessToken)) {
      return std::nullopt;
    }
    return session->accessToken;
  };
}

std::function<std::optional<std::pair<std::string, std::string>>()> signedInSession(
    std::shared_ptr<platform::BackendClient> backend) {
  return [backend = std::move(backend)]() -> std::optional<std::pair<std::string, std::string>> {
    const auto session = backend->currentSessionOrNull();
    if (!session || !session->user || isBlank(session->accessToken)) return std::nullopt;
    // Id and token come from the same session read. Asking signedInUser and accessTokenFor one
    // after the other could straddle a change of session.
    return std::make_pair(session->user->id, session->accessToken);
  };
}

std::function<std::optional<std::string>(const std::string&)> sessionIdFor(
    std::shared_ptr<platform::BackendClient> backend) {
  return [backend = std::move(backend)](const std::string& accountId) -> std::optional<std::string> {
    const auto session = backend->currentSessionOrNull();
    if (!session || !session->user || session->user->id != accountId) return std::nullopt;
    // The token itself is not handed out; the session id is derived from it once the account has
    // matched.
    return services::accessTokenSessionId(session->accessToken);
  };
}

}  // namespace vorla::di::runner_wiring
