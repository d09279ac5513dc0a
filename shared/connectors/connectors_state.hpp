#pragma once
// The whole state of the connectors screen as one immutable value (the catalogue being
// browsed, the detail on show, the account's connections, a pending authorization, busy and
// error markers, the capabilities of the connected connectors), the subsystem's small
// enumerations, and the item of the repository's stream of failed actions. The sections of the
// screen are derived from the fields on every read.

#include <boost/describe.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/model/dto/connection_records.hpp"
#include "shared/model/dto/connector_records.hpp"

namespace vorla::connectors {

enum class ConnectorsTab { DISCOVER, CONNECTED };
BOOST_DESCRIBE_ENUM(ConnectorsTab, DISCOVER, CONNECTED)

enum class ConnectorsError { UNAVAILABLE, NOT_CONFIGURED, AUTH_REQUIRED, OFFLINE };
BOOST_DESCRIBE_ENUM(ConnectorsError, UNAVAILABLE, NOT_CONFIGURED, AUTH_REQUIRED, OFFLINE)

// The user action a failure reports: connecting or completing an authorization, removing a
// connection, switching the proactive mode.
enum class ConnectorAction { CONNECT, DISCONNECT, PROACTIVE };
BOOST_DESCRIBE_ENUM(ConnectorAction, CONNECT, DISCONNECT, PROACTIVE)

struct ConnectorActionFailure {
  ConnectorAction action = ConnectorAction::CONNECT;
  std::optional<std::string> connectorId;
  ConnectorsError error = ConnectorsError::UNAVAILABLE;

  bool operator==(const ConnectorActionFailure&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorActionFailure, (), (action, connectorId, error))

struct ConnectorsState {
  ConnectorsTab tab = ConnectorsTab::DISCOVER;
  std::string query;
  // A category id; empty for all categories.
  std::string category;
  model::dto::ConnectorCatalogPage catalog;
  bool catalogLoading = false;
  bool initialLoadComplete = false;
  bool isRefreshing = false;
  bool catalogErrorOnMore = false;
  bool catalogError = false;
  bool catalogLoaded = false;
  std::optional<model::dto::Connector> detail;
  bool detailLoading = false;
  bool detailError = false;
  bool signedIn = false;
  bool online = true;
  bool busy = false;
  std::optional<std::string> connectingConnectorId;
  std::optional<std::string> disconnectingAccountId;
  std::vector<model::dto::Connector> connectors;
  std::vector<model::dto::ConnectedAccount> accounts;
  // Prints as "ConnectionAuthorization(REDACTED)": it carries a one-time grant.
  std::optional<model::dto::ConnectionAuthorization> authorization;
  std::optional<std::string> authorizationConnectorId;
  std::optional<ConnectorsError> error;
  std::vector<model::dto::ConnectorCapability> capabilities;

  bool operator==(const ConnectorsState&) const = default;

  // Signed in, online and the first full refresh not yet finished.
  bool initialLoading() const;
  // Connectors flagged proactive (connections' records, the catalogue, the detail) and those
  // of every connection that carries a proactive value, whatever it is.
  std::set<std::string> proactiveIds() const;
  // The catalogue page without the connectors the account is connected to (any status), the
  // one being authorized, and the proactive ones; in page order.
  std::vector<model::dto::Connector> discoverConnectors() const;
  // The proactive connectors of the catalogue, the detail and the connections, once each
  // (the first record wins), filtered by the query and category, sorted by name in UTF-16
  // code-unit order.
  std::vector<model::dto::Connector> proactiveConnectors() const;
};
BOOST_DESCRIBE_STRUCT(ConnectorsState, (),
                      (tab, query, category, catalog, catalogLoading, initialLoadComplete, isRefreshing,
                       catalogErrorOnMore, catalogError, catalogLoaded, detail, detailLoading, detailError, signedIn,
                       online, busy, connectingConnectorId, disconnectingAccountId, connectors, accounts,
                       authorization, authorizationConnectorId, error, capabilities))

}  // namespace vorla::connectors
