/*
 * Applies the id and length rules to single entries and filters whole lists by them. Both public
 * filters run through accepted(), differing only in the validity check and the id that must be
 * unique. Input order is kept and the input itself is left unchanged.
 */
#include "shared/connectors/capability_lists.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "platform/text/utf16.hpp"

namespace vorla::connectors {

namespace {

bool isIdCharacter(char c, bool upperCaseAllowed) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         (upperCaseAllowed && c >= 'A' && c <= 'Z');
}

bool isId(std::string_view id, std::size_t longest, bool upperCaseAllowed) {
  // Bytes can stand for characters here, since the check below refuses every non-ASCII byte.
  if (id.empty() || id.size() > longest) return false;
  return std::all_of(id.begin(), id.end(), [&](char c) { return isIdCharacter(c, upperCaseAllowed); });
}

bool fits(std::string_view text, std::size_t shortest, std::size_t longest) {
  // A UTF-8 text has at least as many bytes as UTF-16 units: a short one needs no count.
  if (text.size() < shortest) return false;
  // No more bytes than `longest` means no more units either. The lower bound holds too as long as
  // `shortest` is 0 or 1, because a non-empty text has at least one unit.
  if (text.size() <= longest) return true;
  // Needed for longer texts only: 150 two-byte letters are 300 bytes but 150 units, and fit a
  // limit of 200.
  const auto units = platform::utf16Length(text);
  return units >= shortest && units <= longest;
}

template <class Entry, class Valid, class Key>
std::vector<Entry> accepted(const std::vector<Entry>& entries, Valid valid, Key key) {
  std::vector<Entry> kept;
  std::set<std::string> seen;
  for (const auto& entry : entries) {
    if (kept.size() == kMostServiceEntries) break;
    // Validity is tested first, so an invalid entry does not claim its id and a later valid one
    // with the same id is kept.
    if (!valid(entry) || !seen.insert(key(entry)).second) continue;
    kept.push_back(entry);
  }
  return kept;
}

}  // namespace

bool isConnectorId(std::string_view id) { return isId(id, 64, false); }

bool isConnectionId(std::string_view id) { return isId(id, 128, true); }

bool isValidCapability(const model::dto::ConnectorCapability& capability) {
  return isConnectorId(capability.id) && fits(capability.name, 1, 200) && fits(capability.description, 0, 4000);
}

bool isValidConnection(const model::dto::ConnectorConnection& connection) {
  return isConnectionId(connection.connectionId) && isConnectorId(connection.connectorId) &&
         fits(connection.name, 1, 200) && fits(connection.label, 0, 500) && fits(connection.description, 0, 4000);
}

std::vector<model::dto::ConnectorCapability> acceptedCapabilities(
    const std::vector<model::dto::ConnectorCapability>& capabilities) {
  return accepted(capabilities, isValidCapability, [](const auto& c) { return c.id; });
}

std::vector<model::dto::ConnectorConnection> acceptedConnections(
    const std::vector<model::dto::ConnectorConnection>& connections) {
  return accepted(connections, isValidConnection, [](const auto& c) { return c.connectionId; });
}

}  // namespace vorla::connectors
