/*
 * Derives the detail column from the connectors state without changing it. connectorDetailPane
 * chooses between card, loading and empty views; connectorDetailCard fills the card from the
 * connector and its accounts, taking its texts from connectorStatusLine and connectBlockedReason.
 * The card is filled from top to bottom, and a pending authorization ends it before the connection
 * actions. The explanation texts of the Proactive row are built separately from the connector's
 * subject and name.
 */
#include "app/connectors/connector_detail_pane.hpp"

#include <QCoreApplication>
#include <QString>

#include <algorithm>

#include "app/connectors/connectors_view_model.hpp"
#include "app/connectors/connectors_view_text.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::app {

using connectors::ConnectorsState;
using model::dto::ConnectedAccount;
using model::dto::ProactiveSubject;

namespace {

// One pass: the name is put in as it is, never read as a pattern.
std::string fill(const char* format, const std::string& name) {
  return QCoreApplication::translate("ConnectorsView", format).arg(QString::fromStdString(name)).toStdString();
}

// Keeps the state's account order, which the "first active account" rules below rely on. The
// pointers are valid only while `state.accounts` is unchanged.
std::vector<const ConnectedAccount*> accountsOf(const ConnectorsState& state, const ConnectorRecord& connector) {
  std::vector<const ConnectedAccount*> mine;
  for (const auto& account : state.accounts) {
    if (account.connectorId == connector.id) mine.push_back(&account);
  }
  return mine;
}

}  // namespace

std::optional<std::string> connectorStatusLine(const ConnectorsState& state, const ConnectorRecord& connector) {
  const auto accounts = accountsOf(state, connector);
  // Active accounts are looked at before waiting: a connector with an active and a pending account
  // reads "Connected" here, whereas rowStatus in the catalogue column gives "Waiting for
  // authorization".
  for (const ConnectedAccount* account : accounts) {
    if (account->status != "active") continue;
    if (!account->proactive) return trConnectors("Connected");
    return account->proactiveOn() ? trConnectors("Connected · Proactive") : trConnectors("Connected · Proactive off");
  }
  if (isWaitingForAuthorization(state, connector)) return trConnectors("Waiting for authorization");
  if (accounts.empty()) {
    return connector.authRequired ? trConnectors("Connect your account") : trConnectors("No account required");
  }
  return std::nullopt;
}

std::optional<std::string> connectBlockedReason(const ConnectorsState& state) {
  // Being offline is reported first, so with both causes present the user sees only the connection
  // hint.
  if (!state.online) return trConnectors("Connect to the internet to continue.");
  if (state.authorization) return trConnectors("Finish or cancel the connection already in progress.");
  return std::nullopt;
}

ConnectorDetailCard connectorDetailCard(const ConnectorsState& state, const ConnectorRecord& connector) {
  const auto accounts = accountsOf(state, connector);
  const bool active = std::any_of(accounts.begin(), accounts.end(), [](auto* a) { return a->status == "active"; });
  ConnectorDetailCard card{.connector = connector, .busy = state.busy};
  card.statusLine = connectorStatusLine(state, connector);
  card.statusLineAccent = active;

  if (state.proactiveIds().contains(connector.id)) {
    card.showsProactive = true;
    card.proactiveDisabled = state.busy || !state.online;
    // May pass over the account behind the status line: if the first active account has no
    // Proactive flag and the second has one, the line reads "Connected" and the switch acts on the
    // second. If none fits, the id stays empty.
    for (const ConnectedAccount* account : accounts) {
      if (account->status == "active" && account->proactive) {
        card.proactiveAccountId = account->id;
        card.proactiveOn = account->proactiveOn();
        break;
      }
    }
  }
  for (const auto& category : connector.categories) card.categories.push_back({category.id, category.title()});
  card.showsAccessDetails = !platform::isBlank(connector.permissions);

  // Returns with the header, Proactive, category and access fields filled and all action fields at
  // their defaults, so no account rows, Connect or notes appear beside the authorization buttons.
  if (state.authorizationConnectorId == connector.id) {
    card.authorizationPending = true;
    return card;
  }
  if (active) {
    card.showsUseInChat = true;
    if (!state.online) card.offlineNote = trConnectors("You’re offline. Reconnect to use or change this connection.");
    card.useInChatDisabled = !state.online;
  }
  for (const ConnectedAccount* account : accounts) {
    DetailAccountRow row{.id = account->id,
                         .besidePrimaryAction = active,
                         .isDisconnecting = state.disconnectingAccountId == account->id,
                         .isDisabled = state.busy || !state.online};
    if (account->status != "active") row.statusText = connectorStatusText(account->status).toStdString();
    card.accounts.push_back(std::move(row));
  }
  if (!accounts.empty()) {
    // A pending account doesn't count as failed, so it alone brings no reconnect note.
    const bool failed = std::any_of(accounts.begin(), accounts.end(),
                                    [](auto* a) { return a->status != "active" && a->status != "pending"; });
    if (failed) card.reconnectNote = trConnectors("To reconnect, disconnect the old account and connect again.");
  } else if (connector.availability == "available") {
    card.showsConnect = true;
    card.connectLoading = state.connectingConnectorId == connector.id;
    // Both causes that connectBlockedReason names also disable the button, so a reason never
    // stands under an enabled one. Being busy or signed out disables it without a reason.
    card.connectDisabled = state.busy || !state.online || !state.signedIn || state.authorization.has_value();
    card.connectBlockedReason = connectBlockedReason(state);
  } else if (connector.availability == "setup_required") {
    card.availabilityNote = trConnectors("This service needs additional configuration before it can connect to Vorla.");
  } else {
    card.availabilityNote = trConnectors("This service isn’t available to connect yet.");
  }
  return card;
}

ConnectorDetailPane connectorDetailPane(const ConnectorsState& state, const std::optional<std::string>& selectedId) {
  ConnectorDetailPane pane;
  // A loaded detail wins over `detailLoading`, so the card stays visible during a reload.
  if (state.detail) {
    pane.content = "card";
    pane.card = connectorDetailCard(state, *state.detail);
  } else {
    pane.content = state.detailLoading ? "loading" : "empty";
  }
  // Independent of the content, so retry can also stand below a card; without a selected id there
  // is nothing to load again.
  pane.showsRetry = state.detailError && selectedId.has_value();
  return pane;
}

std::string proactiveExplanation(const ConnectorRecord& connector, bool hasAccount) {
  std::string subject;
  // There is no default, so a subject added to the enum needs its own case here; otherwise the
  // text stays empty.
  switch (connector.proactiveSubject()) {
    case ProactiveSubject::MAIL:
      subject = trConnectors("Vorla reads new mail as it arrives and suggests notes for you to okay.");
      break;
    case ProactiveSubject::CALENDAR:
      subject = trConnectors("Vorla sees calendar changes as they happen and suggests notes for you to okay.");
      break;
    case ProactiveSubject::OTHER:
      subject = fill("Vorla looks at what’s new in %1 as it arrives and suggests notes for you to okay.", connector.name);
      break;
  }
  if (hasAccount) return subject;
  // The trailing space separates the two sentences and is part of the text looked up for
  // translation, so a translation has to keep it.
  return trConnectors("Once connected, Proactive is on. ") + subject;
}

std::string proactiveOffText(const std::string& name) {
  return fill("Off: Vorla only opens %1 when you ask in a chat.", name);
}

}  // namespace vorla::app
