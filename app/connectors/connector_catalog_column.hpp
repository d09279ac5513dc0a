#pragma once
// What the connectors screen's catalogue column shows, as functions of the mirrored state, the
// open connector, the built-in tools and the search field's text. The column is one list of
// rows keyed by stable ids, so a new state changes only the rows it touches:
//   "notice:offline", "notice:error", "header:tools", "tool:<id>", "loading",
//   "proactive" (the box with its tiles), "header:waiting", "waiting:<connector>",
//   "header:connected", "connected:<connector>", "header:discover", "chip",
//   "discover-loading", "discover:<connector>", "failure", "no-match", "spinner:<cursor>".
// The search row stands above the list and is not one of them.
//
// Matching (the saved groups and the tools): the name contains the search text, case ignored
// under the current locale (ICU), accents counting; "" matches everything, blanks are matched as
// they are. The proactive box is never filtered. Sorts compare names as plain UTF-16 text and
// keep equal names in their order. Main thread; no calls.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/connectors/connectors_state.hpp"
#include "shared/sharedviewmodel/connectors/connectors_shared_view_model.hpp"

namespace vorla::app {

using ConnectorRecord = model::dto::Connector;

// `authorizationConnectorId` is the connector's, or one of its accounts is "pending".
bool isWaitingForAuthorization(const connectors::ConnectorsState& state, const ConnectorRecord& connector);
// One of its accounts is "active".
bool hasActiveAccount(const connectors::ConnectorsState& state, const ConnectorRecord& connector);
// Whether `name` contains `query`, case ignored under the current locale.
bool connectorNameMatches(std::string_view name, std::string_view query);

// The user's connectors: `connectors`, then the catalogue, then the detail, the first record of
// an id winning; kept when an account or the pending authorization names it, then matched.
std::vector<ConnectorRecord> savedConnectors(const connectors::ConnectorsState& state, std::string_view query);
// The saved ones outside the proactive ids waiting for authorization, by name.
std::vector<ConnectorRecord> waitingConnectors(const connectors::ConnectorsState& state, std::string_view query);
// The other saved ones outside the proactive ids, by connectedOrder.
std::vector<ConnectorRecord> connectedConnectors(const connectors::ConnectorsState& state, std::string_view query);
// `a` before `b`: one with an account that is not "active" first, then the smaller name.
bool connectedOrder(const connectors::ConnectorsState& state, const ConnectorRecord& a, const ConnectorRecord& b);

// The subtitle of a connected or discoverable row ("" shows the description).
std::string rowStatus(const connectors::ConnectorsState& state, const ConnectorRecord& connector);

struct ProactiveTile {
  ConnectorRecord connector;
  std::string status;
  bool isOn = false;
  bool isConnected = false;
  bool isSelected = false;
  bool operator==(const ProactiveTile&) const = default;
};
BOOST_DESCRIBE_STRUCT(ProactiveTile, (), (connector, status, isOn, isConnected, isSelected))

ProactiveTile proactiveTile(const connectors::ConnectorsState& state, const std::optional<std::string>& selectedId,
                            const ConnectorRecord& connector);

// The chosen category's title, "All categories" when `category` names none.
std::string selectedCategoryTitle(const connectors::ConnectorsState& state);
std::vector<sharedviewmodel::BuiltinConnection> filteredBuiltins(
    const std::vector<sharedviewmodel::BuiltinConnection>& builtins, std::string_view query);

// One child of the column, keyed by `key` (the ids above). `kind`: "notice", "header", "tool", "loading", "proactive", "row",
// "chip", "failure", "noMatch", "spinner". A header has `text` (and `subtitle`), a notice and
// the loading view `text`, a tool `text` (name), `subtitle` (description), `iconName`
// ("ic_" + its icon) and `isOn` (its switch) with its id in `itemId`; a row its `connector`, `status`,
// `connected` and `selected`; the box its `tiles`; the chip `text` (the category's title).
struct CatalogColumnRow {
  std::string key;
  std::string kind;
  std::string text;
  std::optional<std::string> subtitle;
  double topPadding = 0;
  std::string itemId;
  std::string iconName;
  bool isOn = false;
  std::optional<ConnectorRecord> connector;
  std::string status;
  bool connected = false;
  bool selected = false;
  std::vector<ProactiveTile> tiles;
  bool operator==(const CatalogColumnRow&) const = default;
};
BOOST_DESCRIBE_STRUCT(CatalogColumnRow, (),
                      (key, kind, text, subtitle, topPadding, itemId, iconName, isOn, connector, status, connected,
                       selected, tiles))

struct CatalogColumnInput {
  const connectors::ConnectorsState& state;
  const std::optional<std::string>& selectedId;
  const std::vector<sharedviewmodel::BuiltinConnection>& builtins;
  std::string_view query;
  // The text of `state.error`, none without one.
  std::optional<std::string> errorMessage;
};

// The column's rows below the search row, in order.
std::vector<CatalogColumnRow> catalogColumnRows(const CatalogColumnInput& input);

}  // namespace vorla::app
