/*
 * Maps connection data between JSON and plain value records, through one jsonSchema overload for
 * each record. The snapshot, capabilities and connections records are thin wrappers around lists,
 * and their list fields go through the SkippingListSerializer aliases, which in turn work on the
 * element records. Those lists are optional keys, while the identifying members of the elements
 * are required. The two records marked IsSecret have no Boost.Describe listing, unlike the others
 * here. Connector itself comes from connector_records.hpp.
 */
#pragma once
// The connectors function's replies about the user's connections: connected accounts, the
// authorization of a new connection, and the capabilities of connectors and connections.
// Keys are the fields' camelCase names.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"
#include "shared/model/dto/connector_records.hpp"
#include "shared/model/dto/skipping_list_serializer.hpp"

namespace vorla::model::dto {

// Identifies the user's account at an outside service: prints only as "ConnectedAccount(REDACTED)".
struct ConnectedAccount {
  using IsSecret = void;

  std::string id;
  std::string connectorId;
  std::string label;
  std::string status;
  // Kept as text rather than an enum, so a value other than the two that proactiveOn() knows can
  // still be held and compared. It is separate from Connector::proactive, which is a bool about
  // the connector and not about this account.
  std::optional<std::string> proactive;

  // True for "on" and "pending" (exact, case-sensitive); false otherwise, null included.
  bool proactiveOn() const { return proactive == "on" || proactive == "pending"; }

  bool operator==(const ConnectedAccount&) const = default;
};

using ConnectedAccountListSerializer = SkippingListSerializer<ConnectedAccount>;

// Nothing here checks that an account's connectorId matches the id of a connector in the same
// snapshot, so a lookup from one list into the other has to allow for a miss.
struct ConnectorsSnapshot {
  std::vector<Connector> connectors;
  // The IsSecret marker sits on the element type, not on the snapshot. Copying a label or id out
  // into another record or a log line leaves that marker behind.
  std::vector<ConnectedAccount> connections;

  bool operator==(const ConnectorsSnapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorsSnapshot, (), (connectors, connections))

// The authorization address carries a one-time grant: prints only as
// "ConnectionAuthorization(REDACTED)".
struct ConnectionAuthorization {
  using IsSecret = void;

  std::string connectionId;
  // Can be absent even when connectionId is present, so test it before use.
  std::optional<std::string> url;

  bool operator==(const ConnectionAuthorization&) const = default;
};

struct ConnectorCapability {
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> toolkit;

  bool operator==(const ConnectorCapability&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorCapability, (), (id, name, description, toolkit))

using ConnectorCapabilityListSerializer = SkippingListSerializer<ConnectorCapability>;

// Equality compares the list element by element in order: the same capabilities in another order
// make a different record.
struct ConnectorCapabilities {
  std::vector<ConnectorCapability> capabilities;

  bool operator==(const ConnectorCapabilities&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorCapabilities, (), (capabilities))

struct ConnectorConnection {
  std::string connectionId;
  std::string connectorId;
  std::string name;
  std::string label;
  std::string description;
  // The one member of this record that a reply may leave out; the five strings above are required
  // keys.
  std::optional<std::string> toolkit;

  bool operator==(const ConnectorConnection&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorConnection, (), (connectionId, connectorId, name, label, description, toolkit))

using ConnectorConnectionListSerializer = SkippingListSerializer<ConnectorConnection>;

struct ConnectorConnections {
  std::vector<ConnectorConnection> connections;

  bool operator==(const ConnectorConnections&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConnectorConnections, (), (connections))

inline auto jsonSchema(std::type_identity<ConnectedAccount>) {
  using namespace codec;
  // A reply such as {"id":"a","connectorId":"gmail","label":"x","status":"y"} is complete:
  // proactive stays null and proactiveOn() gives false.
  return recordSchema<ConnectedAccount>(
      "model.dto.ConnectedAccount",  //
      requiredField("id", &ConnectedAccount::id), requiredField("connectorId", &ConnectedAccount::connectorId),
      requiredField("label", &ConnectedAccount::label), requiredField("status", &ConnectedAccount::status),
      optionalField("proactive", &ConnectedAccount::proactive));
}

// The std::type_identity argument carries no data; it selects the overload by type.
// Argument-dependent lookup finds the overload through the record's namespace, so keep both in
// vorla::model::dto.
inline auto jsonSchema(std::type_identity<ConnectorsSnapshot>) {
  using namespace codec;
  return recordSchema<ConnectorsSnapshot>(
      "model.dto.ConnectorsSnapshot",  //
      optionalField<ConnectorListSerializer>("connectors", &ConnectorsSnapshot::connectors),
      optionalField<ConnectedAccountListSerializer>("connections", &ConnectorsSnapshot::connections));
}

inline auto jsonSchema(std::type_identity<ConnectionAuthorization>) {
  using namespace codec;
  return recordSchema<ConnectionAuthorization>(
      "model.dto.ConnectionAuthorization",  //
      requiredField("connectionId", &ConnectionAuthorization::connectionId),
      optionalField("url", &ConnectionAuthorization::url));
}

inline auto jsonSchema(std::type_identity<ConnectorCapability>) {
  using namespace codec;
  return recordSchema<ConnectorCapability>(
      "model.dto.ConnectorCapability",  //
      requiredField("id", &ConnectorCapability::id), requiredField("name", &ConnectorCapability::name),
      requiredField("description", &ConnectorCapability::description),
      optionalField("toolkit", &ConnectorCapability::toolkit));
}

inline auto jsonSchema(std::type_identity<ConnectorCapabilities>) {
  using namespace codec;
  // With the key optional and the member a plain vector, a missing "capabilities" and an empty
  // array both end as an empty list, and callers cannot tell them apart.
  return recordSchema<ConnectorCapabilities>(
      "model.dto.ConnectorCapabilities",  //
      optionalField<ConnectorCapabilityListSerializer>("capabilities", &ConnectorCapabilities::capabilities));
}

inline auto jsonSchema(std::type_identity<ConnectorConnection>) {
  using namespace codec;
  return recordSchema<ConnectorConnection>(
      "model.dto.ConnectorConnection",  //
      requiredField("connectionId", &ConnectorConnection::connectionId),
      requiredField("connectorId", &ConnectorConnection::connectorId),
      requiredField("name", &ConnectorConnection::name), requiredField("label", &ConnectorConnection::label),
      requiredField("description", &ConnectorConnection::description),
      optionalField("toolkit", &ConnectorConnection::toolkit));
}

inline auto jsonSchema(std::type_identity<ConnectorConnections>) {
  using namespace codec;
  // The element serializer is named explicitly here; without it the field would use the codec's
  // own choice for a vector, as "tools" does in LoadedConnectorPresentation.
  return recordSchema<ConnectorConnections>(
      "model.dto.ConnectorConnections",  //
      optionalField<ConnectorConnectionListSerializer>("connections", &ConnectorConnections::connections));
}

}  // namespace vorla::model::dto
