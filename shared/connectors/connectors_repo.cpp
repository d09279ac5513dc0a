/*
 * Keeps the connectors state in step with the signed-in account, the network and the backend's
 * connector list. One launched flow watches sign-in and network and, on an account change, ends
 * the old session and publishes a fresh state; optional flows show connections kept from an
 * earlier launch and warm capability hints. A refresh goes through the runner, fetches the list,
 * derives the capabilities and then feeds the optional stores. Results are tied to the session
 * captured at the start, so the order of steps in an account change matters.
 */
#include "shared/connectors/connectors_repo.hpp"

#include <cmath>
#include <set>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::connectors {

namespace {

std::optional<std::string> accountOf(const account::AuthState& state) {
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.id;
  return std::nullopt;
}

ConnectorsRepo::Freshness checkedFreshness(ConnectorsRepo::Freshness freshness) {
  // Zero is accepted. The finite check is needed beside the sign check because NaN < 0 is false
  // and would otherwise pass.
  if (!std::isfinite(freshness.count()) || freshness.count() < 0) throw platform::IllegalArgumentError();
  return freshness;
}

}  // namespace

// The later initialisers read the members, not k, whose pointers have already been moved out.
// Members are initialised in declaration order, so the ones passed on here have to be declared
// before those that use them.
ConnectorsRepo::ConnectorsRepo(Collaborators k)
    : service_(std::move(k.service)),
      auth_(std::move(k.auth)),
      network_(std::move(k.network)),
      capabilityFreshness_(checkedFreshness(k.capabilityFreshness)),
      scope_(platform::Scope::child(k.scope.job())),
      analytics_(std::move(k.analytics)),
      timeSource_(std::move(k.timeSource)),
      capabilityHints_(std::move(k.capabilityHints)),
      keptConnections_(std::move(k.keptConnections)),
      metrics_(analytics_),
      accountState_(auth_, network_),
      failures_(0, kFailureBuffer, platform::BufferOverflow::Suspend),
      runner_(auth_, network_, accountState_, metrics_, timeSource_),
      browser_({.service = service_,
                .auth = auth_,
                .network = network_,
                .scope = scope_,
                .accountState = accountState_,
                .metrics = metrics_,
                .timeSource = timeSource_}) {
  // Started from the body, when all members exist, because the launched flows use them through
  // this.
  followSignIn();
  if (keptConnections_) keepConnectionsAcrossLaunches();
  if (capabilityHints_) followHintAccount();
}

// The launched flows hold a bare this, so they are stopped and waited for before any member is
// destroyed.
ConnectorsRepo::~ConnectorsRepo() { scope_.job()->cancelAndJoin("The connectors repository has ended"); }

void ConnectorsRepo::followSignIn() {
  auto accounts = platform::map(auth_->state().asFlow(), accountOf);
  auto pairs = platform::combine(std::move(accounts), network_->isOnline().asFlow(),
                                 [](const std::optional<std::string>& id, bool online) { return std::pair(id, online); });
  scope_.launch([this, pairs = std::move(pairs)] {
    pairs.collect([this](const std::pair<std::optional<std::string>, bool>& pair) {
      handleSignIn(pair.first, pair.second);
    });
  });
}

void ConnectorsRepo::handleSignIn(const std::optional<std::string>& accountId, bool online) {
  // Same account: this is a network change, and the session and the rest of the state stay. Going
  // offline also drops the capabilities; coming back online does not restore them here.
  if (accountId == accountState_.trackedAccountId().value()) {
    if (!online) invalidateCapabilities();
    accountState_.update([&](const ConnectorsState& state) {
      auto next = state;
      next.online = online;
      return next;
    });
    return;
  }
  // Read before the tracked id is overwritten below, since the hints of this account are cleared
  // at the end.
  const auto previous = accountState_.trackedAccountId().value();
  invalidateCapabilities();
  browser_.forgetAccount();
  // Advanced before the state is replaced, so an operation of the old account can no longer write
  // into the fresh state. The new account is tracked last, which means no session of it counts as
  // current until its fresh state is in place.
  accountState_.advanceSession();
  authorizationAttempt_.update([](std::int64_t attempt) { return attempt + 1; });
  ConnectorsState fresh;
  fresh.signedIn = accountId.has_value();
  fresh.online = online;
  accountState_.reset(std::move(fresh));
  accountState_.setTrackedAccountId(accountId);
  // The hints of an account that is gone must not outlive it in the store.
  if (previous && capabilityHints_) capabilityHints_->clear(*previous);
}

void ConnectorsRepo::followHintAccount() {
  // The account whose hints may be shown: tracked, signed in and online; none otherwise.
  auto accounts = platform::distinct(platform::combine(
      accountState_.trackedAccountId().asFlow(), network_->isOnline().asFlow(),
      [this](const std::optional<std::string>& tracked, bool online) -> std::optional<std::string> {
        // The tracked id can lag behind the auth state. If "a" is tracked while "b" has signed in,
        // the result is none until the follower tracks "b".
        if (tracked && online && tracked == accountState_.signedInAccountId()) return tracked;
        return std::nullopt;
      }));
  scope_.launch([this, accounts = std::move(accounts)] {
    // A new value cancels the warming still running for the previous one, so a change to none
    // starts nothing but ends the work in progress.
    platform::collectLatest(accounts, [this](const std::optional<std::string>& accountId) {
      if (accountId) warmCapabilityHints(*accountId);
    });
  });
}

void ConnectorsRepo::keepConnectionsAcrossLaunches() {
  auto pairs = platform::combine(auth_->heldAccountId().asFlow(), accountState_.trackedAccountId().asFlow(),
                                 [](const std::optional<std::string>& held, const std::optional<std::string>& tracked) {
                                   return std::pair(held, tracked);
                                 });
  scope_.launch([this, pairs = std::move(pairs)] {
    using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
    platform::collectLatest(pairs, [this](const Pair& pair) {
      const auto& [held, tracked] = pair;
      // With "a" held and nothing tracked yet, the kept list can appear before sign-in has
      // settled. With "a" held and "b" tracked, nothing is shown.
      if (held && (!tracked || tracked == held)) showKeptConnections(*keptConnections_, *held);
    });
  });
  scope_.launch([this] {
    auth_->state().asFlow().collect([this](const account::AuthState& state) {
      // Cleared on a definite sign-out only; other unauthenticated-looking moments, such as a
      // state still being settled, leave the store alone.
      if (std::holds_alternative<account::auth_state::Unauthenticated>(state)) keptConnections_->clear();
    });
  });
}

void ConnectorsRepo::keepConnections(const AccountSession& session,
                                     const std::vector<model::dto::Connector>& connectors,
                                     const std::vector<model::dto::ConnectedAccount>& connections) {
  if (!keptConnections_) return;
  // Only connectors that some connection uses are kept. From connectors a, b and c with two
  // connections on b, the record holds connector b once and both connections.
  std::set<std::string> used;
  for (const auto& connection : connections) used.insert(connection.connectorId);
  KeptConnections kept{session.accountId, {}, connections};
  for (const auto& connector : connectors) {
    if (used.contains(connector.id)) kept.connectors.push_back(connector);
  }
  // Asked under the store's lock: a save whose session ended while it waited is dropped.
  keptConnections_->save(kept, [this, &session] { return accountState_.isCurrent(session); });
}

void ConnectorsRepo::showKeptConnections(KeptConnectionsStore& store, const std::string& accountId) {
  // Loaded outside the update, whose transform may run more than once. The conditions are checked
  // inside it, so they hold for the attempt that is applied.
  const auto kept = store.load(accountId);
  if (!kept) return;
  accountState_.update([&](const ConnectorsState& state) {
    if (auth_->heldAccount() != accountId) return state;
    const auto tracked = accountState_.trackedAccountId().value();
    if (tracked && *tracked != accountId) return state;
    // The live list of the current session is on show already.
    const auto refreshed = refreshedSession_.value();
    if (refreshed && accountState_.isCurrent(*refreshed)) return state;
    auto next = state;
    // Connectors and accounts are the only fields filled from the store; capabilities are left to
    // a live refresh or the hints.
    next.connectors = kept->connectors;
    next.accounts = kept->connections;
    return next;
  });
}

std::optional<ConnectorsState> ConnectorsRepo::discoveryMetadata() const {
  const auto tracked = accountState_.trackedAccountId().value();
  // Gives no state at all when offline or between accounts, so a caller does not take an old
  // account's connectors for the present one's.
  if (!tracked || tracked != accountState_.signedInAccountId() || !accountState_.isOnline()) return std::nullopt;
  return accountState_.state().value();
}

void ConnectorsRepo::clearError() {
  accountState_.update([](const ConnectorsState& state) {
    auto next = state;
    next.error.reset();
    return next;
  });
}

void ConnectorsRepo::emitFailure(ConnectorAction action, const std::optional<std::string>& connectorId,
                                 const std::optional<ConnectorsError>& error) {
  // The runner returns no error for an operation that finished or was dropped, so neither is
  // announced as a failure.
  if (!error) return;
  failures_.emit(ConnectorActionFailure{action, connectorId, *error});
}

void ConnectorsRepo::invalidateCapabilities() {
  capabilityGeneration_.fetch_add(1);
  {
    std::lock_guard lock(capabilityMutex_);
    capabilityStamp_.reset();
    connectionsCache_.reset();
  }
  accountState_.update([](const ConnectorsState& state) {
    auto next = state;
    next.capabilities.clear();
    return next;
  });
}

// Passes no operation name, so it neither marks the screen busy nor records an event.
void ConnectorsRepo::refresh() {
  // Any failure is already in the state: the runner put it there.
  runner_.operation(std::nullopt, std::nullopt, std::nullopt,
                    [this](const std::string& token, const AccountSession& session) { refresh(token, session); });
}

void ConnectorsRepo::refresh(const std::string& token, const AccountSession& session) {
  if (accountState_.isCurrent(session)) invalidateCapabilities();
  const auto snapshot = service_->list(token);
  // The list call can outlast the session; a late answer is dropped before it touches the state or
  // the stores.
  if (!accountState_.isCurrent(session)) return;
  // Set before the live list is published, so kept connections loaded at the same moment no longer
  // replace it.
  refreshedSession_.set(session);
  // The tab moves to CONNECTED only if there is a connection to show and the browser reports no
  // chosen tab.
  const bool keepTab = browser_.tabChosen() || snapshot.connections.empty();
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    auto next = state;
    std::set<std::string> seen;
    std::vector<model::dto::ConnectorCapability> capabilities;
    for (const auto& connection : snapshot.connections) {
      // One capability per connector with an active connection, in connection order. The status is
      // tested first, so an inactive connection does not use up its connector's place: b inactive,
      // b active, b active gives b once. A connector absent from the list gives none.
      if (connection.status != "active" || !seen.insert(connection.connectorId).second) continue;
      for (const auto& connector : snapshot.connectors) {
        if (connector.id != connection.connectorId) continue;
        capabilities.push_back({connector.id, connector.name, connector.description, connector.toolkit});
        break;
      }
    }
    next.capabilities = std::move(capabilities);
    if (state.authorization) {
      const bool active = std::any_of(snapshot.connections.begin(), snapshot.connections.end(), [&](const auto& c) {
        return c.id == state.authorization->connectionId && c.status == "active";
      });
      // The pending authorization is finished once the list shows its own connection as active;
      // another active connection does not end it.
      if (active) {
        next.authorization.reset();
        next.authorizationConnectorId.reset();
      }
    }
    if (!keepTab) next.tab = ConnectorsTab::CONNECTED;
    next.connectors = snapshot.connectors;
    next.accounts = snapshot.connections;
    return next;
  });
  if (capabilityHints_) capabilityHints_->save(session.accountId, accountState_.state().value().capabilities);
  keepConnections(session, snapshot.connectors, snapshot.connections);
}

void ConnectorsRepo::refreshCatalog() {
  // A refresh already under way makes this call a no-op, which is why the flag has to be cleared
  // on every way out below.
  if (accountState_.state().value().isRefreshing) return;
  const auto accountId = accountState_.signedInAccountId();
  if (!accountId) return;
  const auto session = accountState_.session(*accountId);
  accountState_.updateIfCurrent(session, [](const ConnectorsState& state) {
    auto next = state;
    next.isRefreshing = true;
    return next;
  });
  auto finish = [&] {
    accountState_.updateIfCurrent(session, [](const ConnectorsState& state) {
      auto next = state;
      next.initialLoadComplete = true;
      next.isRefreshing = false;
      return next;
    });
  };
  try {
    refresh();
    // Ordinary failures do not throw out of refresh, so the catalog is loaded even after the
    // account list failed, provided the session still stands.
    if (accountState_.isCurrent(session)) loadCatalog(false);
  } catch (...) {
    // Reached by cancellation, for one. Without this the flag would stay set and later calls would
    // return at the first check.
    finish();
    throw;
  }
  finish();
}

}  // namespace vorla::connectors
