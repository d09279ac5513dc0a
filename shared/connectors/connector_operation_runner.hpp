#pragma once
// How the connectors repository runs account operations: the account bookkeeping beside the
// published state (`ConnectorsAccountState`: the tracked account, a session generation, and
// the state updates that apply only while a session is current), the analytics of connector
// operations (`ConnectorOperationMetrics`), and the runner that checks sign-in, session and
// network, serialises operations under one non-reentrant mutex, marks the screen busy, hands
// the action the access token and maps its failure to a `ConnectorsError`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/time_mark.hpp"
#include "shared/account/auth/auth_repo.hpp"
#include "shared/connectors/connectors_state.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace vorla::connectors {

// The account and session generation captured when an operation starts.
struct AccountSession {
  std::string accountId;
  std::int64_t generation = 0;

  bool operator==(const AccountSession&) const = default;
};
BOOST_DESCRIBE_STRUCT(AccountSession, (), (accountId, generation))

class ConnectorsAccountState {
 public:
  // The state starts at its defaults, signed in exactly when the auth state names a user, with
  // the network's current online flag; the tracked account is that user, the generation 0.
  ConnectorsAccountState(std::shared_ptr<account::IAuthRepo> auth, std::shared_ptr<inference::INetworkStatusRepo> network);

  platform::StateStream<ConnectorsState> state() const { return mutableState_.asStateStream(); }
  platform::StateStream<std::optional<std::string>> trackedAccountId() const {
    return trackedAccountId_.asStateStream();
  }
  platform::StateStream<std::int64_t> sessionGeneration() const { return sessionGeneration_.asStateStream(); }

  // The user of an authenticated auth state, else none. Never blocks.
  std::optional<std::string> signedInAccountId() const;
  AccountSession session(const std::string& accountId) const;
  // Signed in as the session's account, that account tracked, and the generation unchanged.
  bool isCurrent(const AccountSession& session) const;
  bool isCurrentAndOnline(const AccountSession& session) const;
  bool isOnline() const;

  // Atomic read-modify-write of the state; `transform` may run more than once.
  void update(const std::function<ConnectorsState(const ConnectorsState&)>& transform);
  // As update, but the state is transformed only in an attempt where the session is current.
  // Returns whether it was current in the attempt that was applied.
  bool updateIfCurrent(const AccountSession& session,
                       const std::function<ConnectorsState(const ConnectorsState&)>& transform);
  // Replaces the whole state (an account change).
  void reset(ConnectorsState state) { mutableState_.set(std::move(state)); }

  // Owned by the repository's sign-in follower: every earlier session stops being current.
  void advanceSession();
  void setTrackedAccountId(std::optional<std::string> accountId) { trackedAccountId_.set(std::move(accountId)); }

  const std::shared_ptr<account::IAuthRepo>& auth() const { return auth_; }
  const std::shared_ptr<inference::INetworkStatusRepo>& network() const { return network_; }

 private:
  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<inference::INetworkStatusRepo> network_;
  platform::MutableStateStream<ConnectorsState> mutableState_;
  platform::MutableStateStream<std::optional<std::string>> trackedAccountId_;
  platform::MutableStateStream<std::int64_t> sessionGeneration_{0};
};

// The "connector_operation" analytics event; silent without an analytics service.
class ConnectorOperationMetrics {
 public:
  explicit ConnectorOperationMetrics(std::shared_ptr<lumar::IAnalyticsService> analytics)
      : analytics_(std::move(analytics)) {}

  void record(const std::string& operation, const std::string& outcome, std::int64_t durationMs,
              std::int32_t resultCount, bool filtered) const;
  void recordDetail(const std::string& outcome, std::int64_t durationMs) const {
    record("detail", outcome, durationMs, 0, false);
  }
  // "catalog_page" for a further page; else "catalog_search" when the query or the category is
  // not blank, "catalog_browse" otherwise.
  static std::string catalogOperationName(bool more, const std::string& query, const std::string& category);

 private:
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
};

// Whole milliseconds since `mark`, truncated.
std::int64_t elapsedMilliseconds(const platform::TimeMark& mark);

class ConnectorOperationRunner {
 public:
  // Runs with the access token and the session it was started under; publishes its own
  // results through updateIfCurrent. Must not start another operation of this runner.
  using Action = std::function<void(const std::string& token, const AccountSession& session)>;

  ConnectorOperationRunner(std::shared_ptr<account::IAuthRepo> auth,
                           std::shared_ptr<inference::INetworkStatusRepo> network, ConnectorsAccountState& accountState,
                           const ConnectorOperationMetrics& metrics,
                           std::shared_ptr<const platform::MonotonicClock> timeSource);

  // Blocks. None when the operation ran to its end, was dropped (session changed, attempt no
  // longer wanted) or its failure was not shown; otherwise the error it published. A name marks
  // the screen busy and makes the operation eligible for an event. Cancellation propagates.
  std::optional<ConnectorsError> operation(const std::optional<std::string>& operationName,
                                           const std::optional<std::string>& connectingConnectorId,
                                           const std::optional<std::string>& disconnectingAccountId,
                                           const std::function<bool()>& stillWanted, const Action& action);
  std::optional<ConnectorsError> operation(const std::optional<std::string>& operationName,
                                           const std::optional<std::string>& connectingConnectorId,
                                           const std::optional<std::string>& disconnectingAccountId,
                                           const Action& action) {
    return operation(operationName, connectingConnectorId, disconnectingAccountId, [] { return true; }, action);
  }

  // The state of a signed-out account: connections, capabilities and authorization gone,
  // `error` AUTH_REQUIRED; browsing fields kept.
  static ConnectorsState showSignedOut(const ConnectorsState& state);

 private:
  std::optional<std::string> runOperation(const AccountSession& session, const Action& action);
  std::optional<ConnectorsError> showFailure(const AccountSession& session, const std::exception_ptr& failure,
                                             const std::function<bool()>& stillWanted);
  void recordOutcome(const std::optional<std::string>& operationName, const AccountSession& session,
                     const std::string& outcome, const platform::TimeMark& mark);

  std::shared_ptr<account::IAuthRepo> auth_;
  std::shared_ptr<inference::INetworkStatusRepo> network_;
  ConnectorsAccountState& accountState_;
  const ConnectorOperationMetrics& metrics_;
  std::shared_ptr<const platform::MonotonicClock> timeSource_;
  platform::Mutex mutex_;
};

}  // namespace vorla::connectors
