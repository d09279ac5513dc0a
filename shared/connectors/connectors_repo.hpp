#pragma once
// The single source of the connectors screen's state and the user interface's only door to the
// connectors function: publishes one `ConnectorsState`, sends failed user actions on a stream of
// their own, follows the signed-in account and the network, and reloads the account's
// connections. Catalogue browsing is the browser's; sign-in, session and network checks, the
// serialisation of account operations and their error mapping are the operation runner's. The
// connection actions (connection_actions.cpp) and the capabilities with their stored hints
// (connector_capabilities.cpp) are members written in files of their own.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_stream.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_mark.hpp"
#include "shared/connectors/connector_capability_cache.hpp"
#include "shared/connectors/connector_catalog_browser.hpp"
#include "shared/connectors/connector_operation_runner.hpp"
#include "shared/connectors/connectors_service.hpp"
#include "shared/connectors/connectors_state.hpp"
#include "shared/connectors/kept_connections.hpp"

namespace vorla::connectors {

class IConnectorsRepo {
 public:
  virtual ~IConnectorsRepo() = default;

  // Failed user actions: no history, a collector sees only what is sent while it collects.
  virtual platform::Flow<ConnectorActionFailure> actionFailures() const = 0;
  // The state while the tracked account is the signed-in one and the device is online.
  virtual std::optional<ConnectorsState> discoveryMetadata() const = 0;
  virtual platform::StateStream<ConnectorsState> state() const = 0;

  virtual void cancelAuthorization() = 0;
  virtual void clearDetail() = 0;
  virtual void clearError() = 0;
  // The blocking members below wait until done; cancellation propagates.
  virtual void completeAuthorization(const std::string& sessionUri) = 0;
  virtual void connect(const std::string& connectorId) = 0;
  virtual void disconnect(const std::string& connectionId) = 0;
  virtual void loadCatalog(bool more) = 0;
  virtual void loadDetail(const std::string& id) = 0;
  // Fetches the capabilities of the connected connectors unless a fresh result is in hand.
  virtual void prepareCapabilities() = 0;
  virtual void refresh() = 0;
  // Forgets the capabilities in hand, then fetches them anew.
  virtual void refreshCapabilities() = 0;
  virtual void refreshCatalog() = 0;
  virtual void resetBrowsing() = 0;
  virtual void search(const std::string& query, const std::string& category) = 0;
  virtual void setProactive(const std::string& connectionId, bool enabled) = 0;
  virtual void setTab(ConnectorsTab tab) = 0;
};

class ConnectorsRepo final : public IConnectorsRepo {
 public:
  // Fetched capabilities may be reused this long; finite and not negative.
  using Freshness = std::chrono::duration<double, std::milli>;
  static constexpr std::size_t kFailureBuffer = 16;

  // A stamp of one fetched capability or connection result.
  struct CapabilityCache {
    AccountSession session;
    std::int64_t generation = 0;
    platform::TimeMark stampedAt;
  };

  // Throws IllegalArgumentError "Failed requirement." for a negative or infinite freshness,
  // before anything starts. The followers run in a child scope of `scope`, which the
  // destructor cancels and joins; `scope` itself is never cancelled here. `analytics`,
  // `capabilityHints` and `keptConnections` may be null.
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IConnectorsService> service;
    std::shared_ptr<account::IAuthRepo> auth;
    std::shared_ptr<inference::INetworkStatusRepo> network;
    platform::Scope scope;
    std::shared_ptr<lumar::IAnalyticsService> analytics;
    Freshness capabilityFreshness;
    std::shared_ptr<const platform::MonotonicClock> timeSource;
    std::shared_ptr<ConnectorCapabilityCache> capabilityHints;
    std::shared_ptr<KeptConnectionsStore> keptConnections;
  };

  explicit ConnectorsRepo(Collaborators collaborators);
  ~ConnectorsRepo() override;
  ConnectorsRepo(const ConnectorsRepo&) = delete;
  ConnectorsRepo& operator=(const ConnectorsRepo&) = delete;

  platform::Flow<ConnectorActionFailure> actionFailures() const override { return failures_.asFlow(); }
  std::optional<ConnectorsState> discoveryMetadata() const override;
  platform::StateStream<ConnectorsState> state() const override { return accountState_.state(); }

  void cancelAuthorization() override;
  void clearDetail() override { browser_.clearDetail(); }
  void clearError() override;
  void completeAuthorization(const std::string& sessionUri) override;
  void connect(const std::string& connectorId) override;
  void disconnect(const std::string& connectionId) override;
  void loadCatalog(bool more) override { browser_.loadCatalog(more); }
  void loadDetail(const std::string& id) override { browser_.loadDetail(id); }
  void prepareCapabilities() override;
  void refresh() override;
  void refreshCapabilities() override;
  void refreshCatalog() override;
  void resetBrowsing() override { browser_.resetBrowsing(); }
  void search(const std::string& query, const std::string& category) override { browser_.search(query, category); }
  void setProactive(const std::string& connectionId, bool enabled) override;
  void setTab(ConnectorsTab tab) override { browser_.setTab(tab); }

  // The connection refresh shared by the account operations: reloads the connections with the
  // runner's token under `session` and applies them while the session is current. Service
  // failures propagate.
  void refresh(const std::string& token, const AccountSession& session);
  // Sends the failure when `error` is present; waits while a collector's buffer is full.
  void emitFailure(ConnectorAction action, const std::optional<std::string>& connectorId,
                   const std::optional<ConnectorsError>& error);
  // Forgets every cached capability result and empties the published capabilities.
  void invalidateCapabilities();

  // The account bookkeeping and state updates the connection actions share with the browser.
  ConnectorsAccountState& accountState() { return accountState_; }
  const ConnectorOperationRunner& runner() const { return runner_; }
  platform::StateStream<std::int64_t> authorizationAttempt() const { return authorizationAttempt_.asStateStream(); }
  platform::StateStream<std::optional<AccountSession>> refreshedSession() const {
    return refreshedSession_.asStateStream();
  }

 private:
  void followSignIn();
  void handleSignIn(const std::optional<std::string>& accountId, bool online);
  void keepConnectionsAcrossLaunches();
  void followHintAccount();

  // Connection actions.
  std::int64_t nextAuthorizationAttempt();
  std::optional<ConnectorsError> removeAccount(const std::string& connectionId);
  void removeConnectionBody(const std::string& token, const AccountSession& session, const std::string& connectionId);

  // Kept connections.
  void keepConnections(const AccountSession& session, const std::vector<model::dto::Connector>& connectors,
                       const std::vector<model::dto::ConnectedAccount>& connections);
  void showKeptConnections(KeptConnectionsStore& store, const std::string& accountId);

  // Capabilities.
  // Shows the account's stored hints while nothing else fills the capabilities, then replaces
  // them with hints rebuilt from the connection list; failures of the rebuild are dropped.
  void warmCapabilityHints(const std::string& accountId);
  bool isCapabilityFresh(const std::optional<CapabilityCache>& stamp) const;
  std::optional<CapabilityCache> capabilityStamp() const;
  void fetchCapabilities(const std::string& token, const AccountSession& session);
  model::dto::ConnectorConnections connections();
  std::optional<model::dto::ConnectorConnections> readConnections();
  void refreshCapabilityHints(ConnectorCapabilityCache& hints, const AccountSession& session);

  std::shared_ptr<IConnectorsService> service_;
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<inference::INetworkStatusRepo> network_;
  // Checked before the scope below is made, so a refused construction leaves nothing behind.
  Freshness capabilityFreshness_;
  platform::Scope scope_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  std::shared_ptr<const platform::MonotonicClock> timeSource_;
  std::shared_ptr<ConnectorCapabilityCache> capabilityHints_;
  std::shared_ptr<KeptConnectionsStore> keptConnections_;
  ConnectorOperationMetrics metrics_;
  ConnectorsAccountState accountState_;
  platform::MutableSharedStream<ConnectorActionFailure> failures_;
  std::atomic<std::int64_t> capabilityGeneration_{0};
  mutable std::mutex capabilityMutex_;
  std::optional<CapabilityCache> capabilityStamp_;
  std::optional<std::pair<CapabilityCache, model::dto::ConnectorConnections>> connectionsCache_;
  ConnectorOperationRunner runner_;
  platform::Mutex connectionsLock_;
  ConnectorCatalogBrowser browser_;
  platform::MutableStateStream<std::int64_t> authorizationAttempt_{0};
  platform::MutableStateStream<std::optional<AccountSession>> refreshedSession_{std::nullopt};
};

}  // namespace vorla::connectors
