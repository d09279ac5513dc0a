// The repository's actions on the account's connections: connecting a connector through its
// authorization page, completing or abandoning that authorization, removing a connection and
// switching a connection's proactive mode. Every server call runs through the operation runner;
// its result reaches the user interface on the failure stream.

#include <algorithm>

#include "platform/core/errors.hpp"
#include "shared/connectors/connectors_repo.hpp"

namespace vorla::connectors {

namespace {

// Absent when the state lists no such connection.
std::optional<std::string> connectorOf(const ConnectorsState& state, const std::string& connectionId) {
  for (const auto& account : state.accounts) {
    if (account.id == connectionId) return account.connectorId;
  }
  return std::nullopt;
}

// The state once `connectionId` is gone: its capabilities stay only while another active
// connection of the same connector remains.
ConnectorsState withoutConnection(const ConnectorsState& state, const std::string& connectionId,
                                  const std::vector<model::dto::ConnectorCapability>& capabilitiesBefore) {
  auto next = state;
  std::erase_if(next.accounts, [&](const auto& account) { return account.id == connectionId; });
  // Rebuilt from `capabilitiesBefore`, because the caller invalidates the capabilities before it
  // asks for this state.
  next.capabilities.clear();
  for (const auto& capability : capabilitiesBefore) {
    // state.accounts still holds the removed connection, so it is excluded by id. With two active
    // connections of one connector, removing the first keeps the capability and removing the
    // second drops it.
    const bool stillActive = std::any_of(state.accounts.begin(), state.accounts.end(), [&](const auto& account) {
      return account.id != connectionId && account.status == "active" && account.connectorId == capability.id;
    });
    if (stillActive) next.capabilities.push_back(capability);
  }
  // An authorization waiting for this very connection can no longer be completed; its two fields
  // are reset together.
  if (state.authorization && state.authorization->connectionId == connectionId) {
    next.authorization.reset();
    next.authorizationConnectorId.reset();
  }
  return next;
}

}  // namespace

std::int64_t ConnectorsRepo::nextAuthorizationAttempt() {
  // Each new number makes the stillWanted checks of earlier attempts fail. connect() and
  // cancelAuthorization() draw one; completeAuthorization() joins the current attempt without
  // drawing.
  return authorizationAttempt_.update([](std::int64_t attempt) { return attempt + 1; });
}

void ConnectorsRepo::connect(const std::string& connectorId) {
  // While an authorization is pending, a further connect does nothing.
  if (accountState_.state().value().authorization) return;
  const auto attempt = nextAuthorizationAttempt();
  const auto stillWanted = [this, attempt] { return authorizationAttempt_.value() == attempt; };
  const auto failure = runner_.operation(
      "connect", connectorId, std::nullopt, stillWanted, [&](const std::string& token, const AccountSession& session) {
        // Checked again right before the server call, so that an attempt cancelled in the meantime
        // creates no connection.
        if (!stillWanted()) return;
        const auto mark = platform::TimeMark::markNow(timeSource_);
        const auto result = service_->connect(token, connectorId);
        // Both may have changed during the call: the attempt through a cancel or a newer connect,
        // the session through another account.
        if (stillWanted() && accountState_.isCurrent(session)) {
          // With a URL the user still has to authorize: the result goes into the state for
          // completeAuthorization() and nothing is refreshed yet. Without one the connection
          // already stands, and the refresh brings it in.
          if (result.url) {
            accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
              auto next = state;
              next.authorization = result;
              next.authorizationConnectorId = connectorId;
              return next;
            });
            metrics_.record("connect", "authorization_opened", elapsedMilliseconds(mark), 0, false);
            return;
          }
          refresh(token, session);
          metrics_.record("connect", "success", elapsedMilliseconds(mark), 0, false);
          return;
        }
        // Cancelled, superseded or another account meanwhile: the connection the service has
        // just made for this attempt would otherwise linger on the platform.
        service_->disconnect(token, result.connectionId);
      });
  emitFailure(ConnectorAction::CONNECT, connectorId, failure);
}

void ConnectorsRepo::completeAuthorization(const std::string& sessionUri) {
  // Goes on only if the tracked state belongs to the account signed in now.
  if (accountState_.trackedAccountId().value() != accountState_.signedInAccountId()) return;
  const auto initial = accountState_.state().value();
  const auto pending = initial.authorization;
  if (!pending) return;
  // Taken from the first snapshot because the body clears the field, while a failure, say in the
  // refresh, still has to name the connector.
  const auto connectorId = initial.authorizationConnectorId;
  const auto attempt = authorizationAttempt_.value();
  const auto stillWanted = [this, attempt] { return authorizationAttempt_.value() == attempt; };
  const auto failure = runner_.operation(
      "complete", std::nullopt, std::nullopt, stillWanted, [&](const std::string& token, const AccountSession& session) {
        if (!stillWanted()) return;
        // The state may hold no authorization or a different one by now; `sessionUri` is used only
        // for the one seen at the start.
        if (accountState_.state().value().authorization != pending) return;
        const auto mark = platform::TimeMark::markNow(timeSource_);
        service_->complete(token, pending->connectionId, sessionUri);
        // The server call is done, but a cancel or a change of account since then means this state
        // is no longer ours to change.
        if (!stillWanted() || !accountState_.isCurrent(session)) return;
        accountState_.updateIfCurrent(session, [](const ConnectorsState& state) {
          auto next = state;
          next.authorization.reset();
          next.authorizationConnectorId.reset();
          return next;
        });
        metrics_.record("complete", "verified", elapsedMilliseconds(mark), 0, false);
        refresh(token, session);
      });
  emitFailure(ConnectorAction::CONNECT, connectorId, failure);
}

void ConnectorsRepo::cancelAuthorization() {
  // No lock: a connect or completion in flight finds itself superseded at its next check.
  nextAuthorizationAttempt();
  // Read before the update below clears it; the connection id is needed for the removal.
  const auto pending = accountState_.state().value().authorization;
  if (pending) metrics_.record("cancel", "success", 0, 0, false);
  // Remembered for the launched task, which may run after another account has signed in.
  const auto accountAtCancel = accountState_.trackedAccountId().value();
  accountState_.update([](const ConnectorsState& state) {
    auto next = state;
    next.authorization.reset();
    next.authorizationConnectorId.reset();
    return next;
  });
  if (!pending) return;
  // The platform may still hold a connection for the abandoned authorization.
  scope_.launch([this, accountAtCancel, connectionId = pending->connectionId] {
    // removeAccount() works with the current session, so it must not run for a different account.
    // Its failure is dropped: the user has cancelled and is shown nothing more.
    if (accountState_.signedInAccountId() != accountAtCancel) return;
    (void)removeAccount(connectionId);
  });
}

void ConnectorsRepo::disconnect(const std::string& connectionId) {
  // Looked up before the removal, after which the state no longer lists the connection.
  const auto connectorId = connectorOf(accountState_.state().value(), connectionId);
  const auto failure = removeAccount(connectionId);
  emitFailure(ConnectorAction::DISCONNECT, connectorId, failure);
}

std::optional<ConnectorsError> ConnectorsRepo::removeAccount(const std::string& connectionId) {
  // Returns the failure instead of emitting it, so disconnect() can report it and
  // cancelAuthorization() can ignore it.
  return runner_.operation("disconnect", std::nullopt, connectionId,
                           [&](const std::string& token, const AccountSession& session) {
                             removeConnectionBody(token, session, connectionId);
                           });
}

void ConnectorsRepo::removeConnectionBody(const std::string& token, const AccountSession& session,
                                          const std::string& connectionId) {
  // Comes first: if the server call throws, the local state, the hints and the kept lists stay as
  // they were.
  service_->disconnect(token, connectionId);
  if (accountState_.isCurrent(session)) {
    // Must be read before invalidateCapabilities(); withoutConnection() picks the surviving
    // capabilities from this copy.
    const auto capabilitiesBefore = accountState_.state().value().capabilities;
    invalidateCapabilities();
    if (capabilityHints_) capabilityHints_->clear(session.accountId);
    accountState_.updateIfCurrent(session, [&](const ConnectorsState& state) {
      return withoutConnection(state, connectionId, capabilitiesBefore);
    });
    // Read again after the update, so the lists that are kept no longer contain the removed
    // connection.
    const auto now = accountState_.state().value();
    keepConnections(session, now.connectors, now.accounts);
  }
  // The refresh checks the session itself.
  refresh(token, session);
}

void ConnectorsRepo::setProactive(const std::string& connectionId, bool enabled) {
  // A copy of the state that lives to the end of the method; `entry` points into it and is used
  // again after the operation.
  const auto state = accountState_.state().value();
  const auto entry = std::find_if(state.accounts.begin(), state.accounts.end(),
                                  [&](const auto& account) { return account.id == connectionId; });
  // Does nothing for an unknown connection or one that has no proactive mode.
  if (entry == state.accounts.end() || !entry->proactive) return;
  const std::string previous = *entry->proactive;
  // Switching on shows "pending" until the server answers, switching off shows "off" at once.
  const std::string requested = enabled ? "pending" : "off";
  const auto failure = runner_.operation(
      "proactive", std::nullopt, std::nullopt, [&](const std::string& token, const AccountSession& session) {
        const auto show = [&](const std::string& mode) {
          // Changes the mode in the state as it is now, so other updates made meanwhile survive.
          // If the connection is gone, nothing changes.
          accountState_.updateIfCurrent(session, [&](const ConnectorsState& current) {
            auto next = current;
            for (auto& account : next.accounts) {
              if (account.id == connectionId) account.proactive = mode;
            }
            return next;
          });
        };
        // Shown before the server call so the switch reacts at once; the answer or the previous
        // mode replaces it.
        show(requested);
        std::string answer;
        try {
          answer = service_->setProactive(token, connectionId, enabled);
          // Any other word counts as a failure: the handler below then brings back the previous
          // mode.
          if (answer != "on" && answer != "off" && answer != "pending") throw platform::IllegalArgumentError();
        } catch (...) {
          // A cancellation leaves the screen as it is: whoever cancelled decides what follows.
          if (platform::isOrdinaryFailure(std::current_exception())) show(previous);
          // Thrown on so that the runner still sees the failure.
          throw;
        }
        // The server's answer has the last word: a switch from "off" may show "pending" and then
        // "on".
        show(answer);
        const auto now = accountState_.state().value();
        // Reached only after a valid answer, so a failed switch keeps nothing from here.
        keepConnections(session, now.connectors, now.accounts);
      });
  emitFailure(ConnectorAction::PROACTIVE, entry->connectorId, failure);
}

}  // namespace vorla::connectors
