#pragma once
// The rules a capability or a connection from the connectors function must meet before the
// repository uses it, and the filters that apply them to a whole reply: entries that break a
// rule are dropped one by one, the first of a repeated id wins, and at most 5,000 are kept.
// Lengths count UTF-16 code units; the id rules are plain ASCII checks over the whole text.

#include <cstddef>
#include <string_view>
#include <vector>

#include "shared/model/dto/connection_records.hpp"

namespace vorla::connectors {

inline constexpr std::size_t kMostServiceEntries = 5000;

// "[a-z0-9_-]{1,64}": a connector id (its slug).
bool isConnectorId(std::string_view id);
// "[A-Za-z0-9_-]{1,128}".
bool isConnectionId(std::string_view id);
// Connector id, name of 1 to 200 units, description of at most 4,000; the toolkit is free.
bool isValidCapability(const model::dto::ConnectorCapability& capability);
// As a capability, plus a connection id and a label of at most 500 units.
bool isValidConnection(const model::dto::ConnectorConnection& connection);

std::vector<model::dto::ConnectorCapability> acceptedCapabilities(
    const std::vector<model::dto::ConnectorCapability>& capabilities);
std::vector<model::dto::ConnectorConnection> acceptedConnections(
    const std::vector<model::dto::ConnectorConnection>& connections);

}  // namespace vorla::connectors
