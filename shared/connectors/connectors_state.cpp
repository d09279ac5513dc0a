/*
 * Derives the sections of the connectors screen from the fields of one state value, without
 * changing or caching anything. `proactiveIds` is the shared base: `discoverConnectors` leaves
 * those ids out and `proactiveConnectors` keeps only them, so no connector shows in both.
 */
#include "shared/connectors/connectors_state.hpp"

#include <algorithm>

#include "platform/text/search.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::connectors {

using model::dto::Connector;

bool ConnectorsState::initialLoading() const { return signedIn && online && !initialLoadComplete; }

std::set<std::string> ConnectorsState::proactiveIds() const {
  std::set<std::string> ids;
  auto addFlagged = [&](const Connector& connector) {
    if (connector.proactive) ids.insert(connector.id);
  };
  for (const auto& connector : connectors) addFlagged(connector);
  for (const auto& connector : catalog.connectors) addFlagged(connector);
  if (detail) addFlagged(*detail);
  // An id may come from an account alone, with no connector record; it is then missing from both
  // sections.
  for (const auto& account : accounts) {
    if (account.proactive) ids.insert(account.connectorId);
  }
  return ids;
}

std::vector<Connector> ConnectorsState::discoverConnectors() const {
  std::set<std::string> taken;
  for (const auto& account : accounts) taken.insert(account.connectorId);
  if (authorizationConnectorId) taken.insert(*authorizationConnectorId);
  const auto proactive = proactiveIds();
  std::vector<Connector> out;
  for (const auto& connector : catalog.connectors) {
    if (!taken.contains(connector.id) && !proactive.contains(connector.id)) out.push_back(connector);
  }
  return out;
}

std::vector<Connector> ConnectorsState::proactiveConnectors() const {
  const auto proactive = proactiveIds();
  // Pointers into this state's own fields avoid copying records that get filtered out. The order
  // of filling decides which record of a repeated id is tried first.
  std::vector<const Connector*> candidates;
  for (const auto& connector : catalog.connectors) candidates.push_back(&connector);
  if (detail) candidates.push_back(&*detail);
  for (const auto& connector : connectors) candidates.push_back(&connector);

  const bool byQuery = !platform::isBlank(query);
  const bool byCategory = !platform::isBlank(category);
  std::set<std::string> seen;
  std::vector<Connector> out;
  for (const Connector* connector : candidates) {
    if (!proactive.contains(connector->id)) continue;
    if (byQuery && !platform::containsIgnoringCaseAndDiacritics(connector->name, query)) continue;
    if (byCategory && std::none_of(connector->categories.begin(), connector->categories.end(),
                                   [&](const auto& c) { return c.id == category; })) {
      continue;
    }
    // Marked as seen only after the filters: if the catalogue's record of "x" lacks the category
    // but the detail's has it, the detail's is still taken.
    if (!seen.insert(connector->id).second) continue;
    out.push_back(*connector);
  }
  // Stable, so connectors with equal names keep the candidate order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Connector& a, const Connector& b) { return platform::compareUtf16(a.name, b.name) < 0; });
  return out;
}

}  // namespace vorla::connectors
