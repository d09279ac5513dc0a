#include "shared/connectors/connectors_repo.hpp"

#include <cmath>
#include <set>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::connectors {

namespace {

std::optional<std::string> accountOf(const account::AuthState& state) {
  if (const auto* signedIn = std::get_if<account::auth_state::Authenticated>(&state)) return signedIn->user.id;
  return std::nullopt;
}

ConnectorsRepo::Freshness checkedFreshness(ConnectorsRepo::Freshness freshness) {
  if (!std::isfinite(freshness.count()) || freshness.count() < 0) throw platform::IllegalArgumentError();
  return freshness;
}

}  // namespace

ConnectorsRepo::ConnectorsRepo(std::shared_ptr<IConnectorsService> service, std::shared_ptr<account::IAuthRepo> auth,
                               std::shared_ptr<inference::INetworkStatusRepo> network, platform::Scope scope,
                               std::shared_ptr<lumar::IAnalyticsService> analytics, Freshness capabilityFreshness,
                               std::shared_ptr<const platform::MonotonicClock> timeSource,
                               std::shared_ptr<ConnectorCapabilityCache> capabilityHints,
                               std::shared_ptr<KeptConnectionsStore> keptConnections)
    : service_(std::move(service)),
      auth_(std::move(auth)),
      network_(std::move(network)),
      capabilityFreshness_(checkedFreshness(capabilityFreshness)),
      scope_(platform::Scope::child(scope.job())),
      analytics_(std::move(analytics)),
      timeSource_(std::move(timeSource)),
      capabilityHints_(std::move(capabilityHints)),
      keptConnections_(std::move(keptConnections)),
      metrics_(analytics_),
      accountState_(auth_, network_),
      failures_(0, kFailureBuffer, platform::BufferOverflow::Suspend),
      runner_(auth_, network_, accountState_, metrics_, timeSource_),
      browser_(service_, auth_, network_, scope_, accountState_, metrics_, timeSource_) {
  // The stored hints and the kept connections join the followers once their stores exist.
  followSignIn();
}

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
  if (accountId == accountState_.trackedAccountId().value()) {
    if (!online) invalidateCapabilities();
    accountState_.update([&](const ConnectorsState& state) {
      auto next = state;
      next.online = online;
      return next;
    });
    return;
  }
  invalidateCapabilities();
  browser_.forgetAccount();
  accountState_.advanceSession();
  authorizationAttempt_.update([](std::int64_t attempt) { return attempt + 1; });
  ConnectorsState fresh;
  fresh.signedIn = accountId.has_value();
  fresh.online = online;
  accountState_.reset(std::move(fresh));
  accountState_.setTrackedAccountId(accountId);
}

std::optional<ConnectorsState> ConnectorsRepo::discoveryMetadata() const {
  const auto tracked = accountState_.trackedAccountId().value();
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

void ConnectorsRepo::refresh() {
  // Any failure is already in the state: the runner put it there.
  runner_.operation(std::nullopt, std::nullopt, std::nullopt,
                    [this](const std::string& token, const AccountSession& session) { refresh(token, session); });
}

void ConnectorsRepo::refresh(const std::string& token, const AccountSession& session) {
  if (accountState_.isCurrent(session)) invalidateCapabilities();
  const auto snapshot = service_->list(token);
  if (!accountState_.isCurrent(session)) return;
  refreshedSession_.set(session);
  const bool keepTab = browser_.tabChosen() || snapshot.connections.empty();
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    auto next = state;
    std::set<std::string> seen;
    std::vector<model::dto::ConnectorCapability> capabilities;
    for (const auto& connection : snapshot.connections) {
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
}

void ConnectorsRepo::refreshCatalog() {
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
    if (accountState_.isCurrent(session)) loadCatalog(false);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Connecting, completing and cancelling an authorization, disconnecting, the proactive mode and
// the capability fetch arrive with the connection actions; nothing calls them before then.
void ConnectorsRepo::cancelAuthorization() { throw platform::UnsupportedOperationError("cancelAuthorization"); }
void ConnectorsRepo::completeAuthorization(const std::string&) {
  throw platform::UnsupportedOperationError("completeAuthorization");
}
void ConnectorsRepo::connect(const std::string&) { throw platform::UnsupportedOperationError("connect"); }
void ConnectorsRepo::disconnect(const std::string&) { throw platform::UnsupportedOperationError("disconnect"); }
void ConnectorsRepo::setProactive(const std::string&, bool) {
  throw platform::UnsupportedOperationError("setProactive");
}
void ConnectorsRepo::prepareCapabilities() { throw platform::UnsupportedOperationError("prepareCapabilities"); }
void ConnectorsRepo::refreshCapabilities() { throw platform::UnsupportedOperationError("refreshCapabilities"); }

}  // namespace vorla::connectors
