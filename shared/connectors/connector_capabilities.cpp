// The capabilities of the connected connectors: fetched from the connectors function and kept
// for a freshness window of the repository's monotonic clock, the connection list behind the
// stored hints, and the hint warm-up that shows the stored hints at once and then rebuilds them.
// A result is applied only when no invalidation happened while it was being fetched.

#include <set>

#include "platform/core/errors.hpp"
#include "shared/connectors/capability_lists.hpp"
#include "shared/connectors/connectors_repo.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::connectors {

namespace {

services::WebToolException signInRequired() { return {"auth_required", "Sign in required."}; }
services::WebToolException discoveryUnavailable() { return {"tool_unavailable", "Connection discovery is unavailable."}; }

}  // namespace

std::optional<ConnectorsRepo::CapabilityCache> ConnectorsRepo::capabilityStamp() const {
  std::lock_guard lock(capabilityMutex_);
  return capabilityStamp_;
}

bool ConnectorsRepo::isCapabilityFresh(const std::optional<CapabilityCache>& stamp) const {
  if (!stamp) return false;
  if (!network_->isOnline().value()) return false;
  if (!accountState_.isCurrent(stamp->session)) return false;
  if (stamp->generation != capabilityGeneration_.load()) return false;
  // Exactly the freshness old is stale; a freshness of zero makes every result stale.
  return stamp->stampedAt.elapsedNow() < capabilityFreshness_;
}

void ConnectorsRepo::refreshCapabilities() {
  invalidateCapabilities();
  prepareCapabilities();
}

void ConnectorsRepo::prepareCapabilities() {
  if (isCapabilityFresh(capabilityStamp())) return;
  if (accountState_.trackedAccountId().value() != accountState_.signedInAccountId() ||
      !network_->isOnline().value()) {
    invalidateCapabilities();
  }
  // No name: the screen is not marked busy and no event is recorded. Failures are in the state.
  (void)runner_.operation(std::nullopt, std::nullopt, std::nullopt,
                          [this](const std::string& token, const AccountSession& session) {
                            fetchCapabilities(token, session);
                          });
}

void ConnectorsRepo::fetchCapabilities(const std::string& token, const AccountSession& session) {
  // A call that waited for the runner finds what the call before it applied.
  if (isCapabilityFresh(capabilityStamp())) return;
  invalidateCapabilities();
  const auto start = capabilityGeneration_.load();
  const auto kept = acceptedCapabilities(service_->capabilities(token).capabilities);
  if (capabilityGeneration_.load() != start || !accountState_.isCurrentAndOnline(session)) return;
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    if (capabilityGeneration_.load() != start) return state;
    auto next = state;
    next.capabilities = kept;
    return next;
  });
  std::lock_guard lock(capabilityMutex_);
  capabilityStamp_ = CapabilityCache{session, start, platform::TimeMark::markNow(timeSource_)};
}

model::dto::ConnectorConnections ConnectorsRepo::connections() {
  {
    std::unique_lock lock(capabilityMutex_);
    const auto cached = connectionsCache_;
    lock.unlock();
    if (cached && isCapabilityFresh(cached->first)) return cached->second;
  }
  const auto list = connectionsLock_.withLock([this] { return readConnections(); });
  if (!list) throw services::WebToolException("tool_unavailable", "Connection discovery is unavailable. Try again.");
  return *list;
}

std::optional<model::dto::ConnectorConnections> ConnectorsRepo::readConnections() {
  const auto accountId = accountState_.signedInAccountId();
  if (!accountId) throw signInRequired();
  const auto session = accountState_.session(*accountId);
  if (!accountState_.isCurrentAndOnline(session)) throw discoveryUnavailable();
  {
    std::unique_lock lock(capabilityMutex_);
    const auto cached = connectionsCache_;
    lock.unlock();
    // A read that finished while this caller waited for the lock.
    if (cached && isCapabilityFresh(cached->first)) return cached->second;
  }
  const auto token = auth_->getCurrentToken();
  if (!token) throw signInRequired();
  if (!accountState_.isCurrentAndOnline(session)) throw discoveryUnavailable();
  const auto start = capabilityGeneration_.load();
  model::dto::ConnectorConnections list{acceptedConnections(service_->connections(*token).connections)};
  if (!accountState_.isCurrentAndOnline(session) || capabilityGeneration_.load() != start) return std::nullopt;
  std::lock_guard lock(capabilityMutex_);
  connectionsCache_.emplace(CapabilityCache{session, start, platform::TimeMark::markNow(timeSource_)}, list);
  return list;
}

void ConnectorsRepo::warmCapabilityHints(const std::string& accountId) {
  if (!capabilityHints_) return;
  const auto session = accountState_.session(accountId);
  if (!accountState_.isCurrentAndOnline(session)) return;
  const auto stored = capabilityHints_->load(accountId);
  if (!accountState_.isCurrentAndOnline(session)) return;
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    if (!state.capabilities.empty()) return state;
    auto next = state;
    next.capabilities = stored;
    return next;
  });
  try {
    refreshCapabilityHints(*capabilityHints_, session);
  } catch (...) {
    // The stored hints stay on show; the next warm-up tries again.
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
  }
}

void ConnectorsRepo::refreshCapabilityHints(ConnectorCapabilityCache& hints, const AccountSession& session) {
  const auto list = connections();
  if (!accountState_.isCurrentAndOnline(session)) return;
  std::vector<model::dto::ConnectorCapability> rebuilt;
  std::set<std::string> seen;
  for (const auto& connection : list.connections) {
    if (!seen.insert(connection.connectorId).second) continue;
    rebuilt.push_back({connection.connectorId, connection.name, connection.description, connection.toolkit});
  }
  accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
    auto next = state;
    next.capabilities = rebuilt;
    return next;
  });
  hints.save(session.accountId, rebuilt);
  // A save that raced a sign-out or a switch of account leaves nothing of the departed account.
  if (!accountState_.isCurrentAndOnline(session) && accountState_.signedInAccountId() != session.accountId) {
    hints.clear(session.accountId);
  }
}

}  // namespace vorla::connectors
