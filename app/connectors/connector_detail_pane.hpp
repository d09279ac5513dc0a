#pragma once
// What the connectors screen's detail column shows, as a function of the mirrored state and the
// open connector's id: the card of the open connector (header with its status line, the
// Proactive row, the category chips, the description, the access details and the actions that
// fit its state), else the loading view, else the empty state; and below, "Retry loading
// details" after a failed load of a remembered connector. The texts of the Proactive row.
// Main thread; no calls.
//
// Kept as decided: the first active account decides the status line while the Proactive row may
// use a later active account that carries a Proactive flag; no Connect while any account exists.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/connectors/connector_catalog_column.hpp"

namespace vorla::app {

// One account's entry in the actions area: its status words when it is not "active", and its
// disconnect button.
struct DetailAccountRow {
  std::string id;
  std::optional<std::string> statusText;
  bool besidePrimaryAction = false;
  bool isDisconnecting = false;
  bool isDisabled = false;
  bool operator==(const DetailAccountRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(DetailAccountRow, (), (id, statusText, besidePrimaryAction, isDisconnecting, isDisabled))

struct DetailCategoryChip {
  std::string id;
  std::string title;
  bool operator==(const DetailCategoryChip&) const = default;
};
BOOST_DESCRIBE_STRUCT(DetailCategoryChip, (), (id, title))

struct ConnectorDetailCard {
  ConnectorRecord connector;
  // Below the name; `statusLineAccent` draws it as the "Connected" texts are.
  std::optional<std::string> statusLine;
  bool statusLineAccent = false;
  // The Proactive row: shown for a proactive id; the account it switches (the first active one
  // with a Proactive flag), none for a row without a switch.
  bool showsProactive = false;
  std::optional<std::string> proactiveAccountId;
  bool proactiveOn = false;
  bool proactiveDisabled = false;
  std::vector<DetailCategoryChip> categories;
  // The permissions hold more than white space.
  bool showsAccessDetails = false;
  // This connector's authorization is pending: "Open authorization" (loading while busy) and
  // "Cancel connection" (disabled while busy) stand in place of the connection actions.
  bool authorizationPending = false;
  bool busy = false;
  // Connection actions.
  bool showsUseInChat = false;
  std::optional<std::string> offlineNote;
  bool useInChatDisabled = false;
  std::vector<DetailAccountRow> accounts;
  std::optional<std::string> reconnectNote;
  bool showsConnect = false;
  bool connectLoading = false;
  bool connectDisabled = false;
  std::optional<std::string> connectBlockedReason;
  std::optional<std::string> availabilityNote;
  bool operator==(const ConnectorDetailCard&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorDetailCard, (),
                      (connector, statusLine, statusLineAccent, showsProactive, proactiveAccountId, proactiveOn,
                       proactiveDisabled, categories, showsAccessDetails, authorizationPending, busy, showsUseInChat,
                       offlineNote, useInChatDisabled, accounts, reconnectNote, showsConnect, connectLoading,
                       connectDisabled, connectBlockedReason, availabilityNote))

struct ConnectorDetailPane {
  // "card", "loading" or "empty".
  std::string content;
  std::optional<ConnectorDetailCard> card;
  bool showsRetry = false;
  bool operator==(const ConnectorDetailPane&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorDetailPane, (), (content, card, showsRetry))

// The status line of a connector with these accounts (none when it has accounts and none of
// them is active or pending).
std::optional<std::string> connectorStatusLine(const connectors::ConnectorsState& state, const ConnectorRecord& connector);
// The reason under a Connect button that is disabled, none when nothing explains it.
std::optional<std::string> connectBlockedReason(const connectors::ConnectorsState& state);
ConnectorDetailCard connectorDetailCard(const connectors::ConnectorsState& state, const ConnectorRecord& connector);
ConnectorDetailPane connectorDetailPane(const connectors::ConnectorsState& state,
                                        const std::optional<std::string>& selectedId);

// The Proactive row's explanation: by the connector's subject, after "Once connected, Proactive
// is on. " while it has no account.
std::string proactiveExplanation(const ConnectorRecord& connector, bool hasAccount);
// "Off: Vorla only opens <name> when you ask in a chat."
std::string proactiveOffText(const std::string& name);

}  // namespace vorla::app
