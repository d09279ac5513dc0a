/*
 * Runs account-bound operations one at a time and publishes their effect on the shared connectors
 * state. An operation captures a session (account id plus generation) before it waits for the
 * mutex, checks it again once inside, then marks the state, fetches the token, runs the action and
 * clears the markers. That session ties the pieces together: writes through updateIfCurrent fall
 * away once the account has changed, so late results do not land in another account's state.
 * Ordinary failures become an error in the state and a return value, while cancellation and other
 * failures are rethrown after the clean-up.
 */
#include "shared/connectors/connector_operation_runner.hpp"

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::connectors {

namespace {

std::optional<std::string> authenticatedUser(const account::AuthState& state) {
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.id;
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ConnectorsAccountState

ConnectorsAccountState::ConnectorsAccountState(std::shared_ptr<account::IAuthRepo> auth,
                                               std::shared_ptr<inference::INetworkStatusRepo> network)
    : auth_(std::move(auth)),
      network_(std::move(network)),
      mutableState_(ConnectorsState{}),
      trackedAccountId_(std::nullopt) {
  // Read once, so the tracked account and the signedIn flag agree even if the auth state changes
  // while this runs.
  const auto accountId = signedInAccountId();
  trackedAccountId_.set(accountId);
  ConnectorsState initial;
  initial.signedIn = accountId.has_value();
  initial.online = network_->isOnline().value();
  mutableState_.set(std::move(initial));
}

std::optional<std::string> ConnectorsAccountState::signedInAccountId() const {
  return authenticatedUser(auth_->state().value());
}

AccountSession ConnectorsAccountState::session(const std::string& accountId) const {
  return AccountSession{accountId, sessionGeneration_.value()};
}

bool ConnectorsAccountState::isCurrent(const AccountSession& session) const {
  // The id alone is not enough: if account A signs out and in again, a session {A, 3} meets
  // generation 5 and stays ended, although the ids match.
  if (signedInAccountId() != session.accountId) return false;
  // The auth state changes before the sign-in follower has caught up. In that gap the tracked id
  // still names the old account, so neither the old nor the new account has a current session.
  if (trackedAccountId_.value() != session.accountId) return false;
  return sessionGeneration_.value() == session.generation;
}

bool ConnectorsAccountState::isCurrentAndOnline(const AccountSession& session) const {
  return isCurrent(session) && isOnline();
}

bool ConnectorsAccountState::isOnline() const { return network_->isOnline().value(); }

void ConnectorsAccountState::update(const std::function<ConnectorsState(const ConnectorsState&)>& transform) {
  mutableState_.update([&](const ConnectorsState& current) { return transform(current); });
}

bool ConnectorsAccountState::updateIfCurrent(const AccountSession& session,
                                             const std::function<ConnectorsState(const ConnectorsState&)>& transform) {
  bool current = false;
  mutableState_.update([&](const ConnectorsState& state) {
    // Asked again in each attempt, because the transform may be rerun after a competing write. The
    // last attempt is the one applied, so its answer is the one returned.
    current = isCurrent(session);
    return current ? transform(state) : state;
  });
  return current;
}

void ConnectorsAccountState::advanceSession() {
  sessionGeneration_.update([](std::int64_t generation) { return generation + 1; });
}

// ---------------------------------------------------------------------------------------------
// ConnectorOperationMetrics

void ConnectorOperationMetrics::record(const std::string& operation, const std::string& outcome,
                                       std::int64_t durationMs, std::int32_t resultCount, bool filtered) const {
  if (!analytics_) return;
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties["operation"] = operation;
  properties["outcome"] = outcome;
  properties["duration_ms"] = durationMs;
  properties["catalog_cached"] = outcome == "cached";
  properties["catalog_filtered"] = filtered;
  properties["catalog_result_count"] = resultCount;
  analytics_->logEvent("connector_operation", properties);
}

std::string ConnectorOperationMetrics::catalogOperationName(bool more, const std::string& query,
                                                            const std::string& category) {
  // A further page takes precedence: with more set, a query of "mail" is still reported as a page,
  // not as a search.
  if (more) return "catalog_page";
  if (!platform::isBlank(query)) return "catalog_search";
  return platform::isBlank(category) ? "catalog_browse" : "catalog_search";
}

std::int64_t elapsedMilliseconds(const platform::TimeMark& mark) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(mark.elapsedNow()).count();
}

// ---------------------------------------------------------------------------------------------
// ConnectorOperationRunner

ConnectorOperationRunner::ConnectorOperationRunner(std::shared_ptr<account::IAuthRepo> auth,
                                                   std::shared_ptr<inference::INetworkStatusRepo> network,
                                                   ConnectorsAccountState& accountState,
                                                   const ConnectorOperationMetrics& metrics,
                                                   std::shared_ptr<const platform::MonotonicClock> timeSource)
    : auth_(std::move(auth)),
      network_(std::move(network)),
      accountState_(accountState),
      metrics_(metrics),
      timeSource_(std::move(timeSource)) {}

ConnectorsState ConnectorOperationRunner::showSignedOut(const ConnectorsState& state) {
  auto next = state;
  next.signedIn = false;
  next.busy = false;
  next.connectors.clear();
  next.accounts.clear();
  next.capabilities.clear();
  next.authorization.reset();
  next.authorizationConnectorId.reset();
  next.error = ConnectorsError::AUTH_REQUIRED;
  return next;
}

std::optional<ConnectorsError> ConnectorOperationRunner::operation(
    const std::optional<std::string>& operationName, const std::optional<std::string>& connectingConnectorId,
    const std::optional<std::string>& disconnectingAccountId, const std::function<bool()>& stillWanted,
    const Action& action) {
  const auto accountId = accountState_.signedInAccountId();
  // Signed out: the state is cleared without taking the mutex, so this answer does not wait behind
  // a running operation.
  if (!accountId) {
    if (!stillWanted()) return std::nullopt;
    accountState_.update(showSignedOut);
    return ConnectorsError::AUTH_REQUIRED;
  }
  // Captured before the wait for the mutex. Taken afterwards, an operation requested under one
  // account could run under the next.
  const auto session = accountState_.session(*accountId);

  mutex_.lock();
  platform::Mutex::Held held(mutex_);

  // The wait may have been long, so both the session and the caller's interest are checked again
  // before anything is shown or sent.
  if (!accountState_.isCurrent(session)) return std::nullopt;
  if (!stillWanted()) return std::nullopt;

  if (!network_->isOnline().value()) {
    // Being offline is shown by the online flag, with any older error cleared, while the caller
    // still gets OFFLINE. This path leaves before the busy markers are set and before timing
    // starts, so it has nothing to undo and records no event.
    accountState_.update([](const ConnectorsState& state) {
      auto next = state;
      next.online = false;
      next.error.reset();
      return next;
    });
    return ConnectorsError::OFFLINE;
  }

  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    auto next = state;
    next.signedIn = true;
    // An operation without a name, such as the plain refresh, runs without marking the screen
    // busy.
    next.busy = operationName.has_value();
    next.connectingConnectorId = connectingConnectorId;
    next.disconnectingAccountId = disconnectingAccountId;
    next.error.reset();
    return next;
  });

  // Taken after the mutex is held, so the reported duration leaves out the time spent queueing.
  const auto mark = platform::TimeMark::markNow(timeSource_);
  // Stays "error" when runOperation throws an ordinary failure, since the assignment below is then
  // never reached.
  std::string outcome = "error";
  std::optional<ConnectorsError> failure;

  // Runs on every way out of the action: its event, then the busy markers are cleared.
  auto close = [&] {
    if (stillWanted()) recordOutcome(operationName, session, outcome, mark);
    accountState_.updateIfCurrent(session, [](const ConnectorsState& state) {
      auto next = state;
      next.busy = false;
      next.connectingConnectorId.reset();
      next.disconnectingAccountId.reset();
      return next;
    });
  };

  try {
    // No value means the session ended while the token was being fetched and the action was not
    // started.
    outcome = runOperation(session, action).value_or("stale");
  } catch (...) {
    auto error = std::current_exception();
    // Tested before the general case so that a cancelled operation is recorded as such, shows no
    // error and still unwinds its caller.
    if (platform::isCancellation(error)) {
      outcome = "cancelled";
      close();
      throw;
    }
    // A failure that is not ordinary is passed on instead of being turned into UNAVAILABLE, but
    // the busy markers are cleared first.
    if (!platform::isOrdinaryFailure(error)) {
      close();
      throw;
    }
    // The error is published before close runs. It survives, because close resets the markers and
    // leaves the error field alone.
    failure = showFailure(session, error, stillWanted);
  }
  close();
  return failure;
}

std::optional<std::string> ConnectorOperationRunner::runOperation(const AccountSession& session, const Action& action) {
  auto token = auth_->getCurrentToken();
  // Thrown instead of returned, so a missing token takes the same path as a backend refusal with
  // this code: showFailure turns it into AUTH_REQUIRED.
  if (!token) throw services::WebToolException("auth_required", "Sign in required.");
  // The account may have changed during the token fetch; the action must not run with a token and
  // a session that belong to different accounts.
  if (!accountState_.isCurrent(session)) return std::nullopt;
  action(*token, session);
  return accountState_.isCurrent(session) ? "success" : "stale";
}

std::optional<ConnectorsError> ConnectorOperationRunner::showFailure(const AccountSession& session,
                                                                     const std::exception_ptr& failure,
                                                                     const std::function<bool()>& stillWanted) {
  if (!stillWanted()) return std::nullopt;
  ConnectorsError error = ConnectorsError::UNAVAILABLE;
  try {
    // Rethrown to sort it by type. A WebToolException with code "feature_disabled" gives
    // NOT_CONFIGURED; one with another unlisted code, or a different exception type, keeps
    // UNAVAILABLE.
    std::rethrow_exception(failure);
  } catch (const services::WebToolException& e) {
    if (e.code() == "feature_disabled") error = ConnectorsError::NOT_CONFIGURED;
    if (e.code() == "auth_required") error = ConnectorsError::AUTH_REQUIRED;
  } catch (...) {
  }
  const bool current = accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    auto next = state;
    next.error = error;
    return next;
  });
  // An error that was not published is not returned either, so the caller does not report a
  // failure to an account that did not cause it.
  return current ? std::optional<ConnectorsError>(error) : std::nullopt;
}

void ConnectorOperationRunner::recordOutcome(const std::optional<std::string>& operationName,
                                             const AccountSession& session, const std::string& outcome,
                                             const platform::TimeMark& mark) {
  if (!operationName || !accountState_.isCurrent(session)) return;
  // Success is recorded for "disconnect" alone. Under other names an "error" or "cancelled"
  // outcome produces an event and a success does not.
  if (*operationName != "disconnect" && outcome == "success") return;
  metrics_.record(*operationName, outcome, elapsedMilliseconds(mark), 0, false);
}

}  // namespace vorla::connectors
