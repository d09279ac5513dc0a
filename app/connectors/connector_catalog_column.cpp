/*
 * Turns the connectors state, the open connector's id, the built-in tools and the search text into
 * one flat, ordered list of rows. catalogColumnRows decides which sections appear; savedConnectors
 * gathers the user's connectors, and waitingConnectors and connectedConnectors split that set in
 * two by the same test, isWaitingForAuthorization. rowStatus and proactiveTile choose the words
 * for a single entry. Everything reads the state and returns copies, so nothing is kept between
 * calls and a caller simply rebuilds the list after a change. The search text is applied here to
 * the tools and the saved groups; the proactive and discoverable connectors are taken as the state
 * gives them.
 */
#include "app/connectors/connector_catalog_column.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

#include "app/connectors/connectors_view_model.hpp"
#include "app/connectors/connectors_view_text.hpp"

namespace vorla::app {

using connectors::ConnectorsState;
using model::dto::ConnectedAccount;
using sharedviewmodel::BuiltinConnection;

namespace {

// Lowercases the whole text by the locale's rules, which can change its length, so positions in
// the result don't map back to `text`. Bytes that are not valid UTF-8 become replacement
// characters instead of failing.
icu::UnicodeString lowered(std::string_view text, const icu::Locale& locale) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(locale);
  return unicode;
}

// Plain UTF-16 code-unit order, as the names' QString forms compare.
bool nameBefore(const std::string& a, const std::string& b) {
  // Upper case sorts before lower case: "Zoom" comes before "asana", because Z is 0x5A and a is
  // 0x61.
  return QString::fromStdString(a) < QString::fromStdString(b);
}

// Connected, catalogued and discoverable rows: logo, name, status.
CatalogColumnRow connectorRow(const CatalogColumnInput& input, const std::string& prefix, const ConnectorRecord& c,
                              std::string status, bool connected) {
  // The prefix names the group, so a connector listed in two groups still gets two distinct keys.
  // With no selected id, no row is selected.
  return CatalogColumnRow{.key = prefix + ":" + c.id,
                          .kind = "row",
                          .connector = c,
                          .status = std::move(status),
                          .connected = connected,
                          .selected = input.selectedId && *input.selectedId == c.id};
}

// Also the base of the "failure" and "no-match" rows, which replace `kind` afterwards and keep the
// text, subtitle and padding.
CatalogColumnRow header(std::string id, std::string title, std::optional<std::string> subtitle = std::nullopt) {
  return CatalogColumnRow{.key = std::move(id), .kind = "header", .text = std::move(title),
                          .subtitle = std::move(subtitle), .topPadding = 14};
}

}  // namespace

bool isWaitingForAuthorization(const ConnectorsState& state, const ConnectorRecord& connector) {
  if (state.authorizationConnectorId == connector.id) return true;
  // A pending account is enough even beside an active one, so a connector can be waiting and have
  // an active account at the same time.
  return std::any_of(state.accounts.begin(), state.accounts.end(), [&](const ConnectedAccount& a) {
    return a.connectorId == connector.id && a.status == "pending";
  });
}

bool hasActiveAccount(const ConnectorsState& state, const ConnectorRecord& connector) {
  return std::any_of(state.accounts.begin(), state.accounts.end(), [&](const ConnectedAccount& a) {
    return a.connectorId == connector.id && a.status == "active";
  });
}

bool connectorNameMatches(std::string_view name, std::string_view query) {
  // Needed before the search below: ICU's indexOf returns -1 for an empty text, so an empty query
  // would otherwise match nothing.
  if (query.empty()) return true;
  // Both sides must be lowered with the same locale. Under Turkish, "GIT" becomes "gıt" with a
  // dotless i, and so is not found in "github"; under English it is.
  const icu::Locale locale(QLocale().name().toStdString().c_str());
  return lowered(name, locale).indexOf(lowered(query, locale)) >= 0;
}

std::vector<ConnectorRecord> savedConnectors(const ConnectorsState& state, std::string_view query) {
  // Pointers and string views into `state` avoid copying records that are then dropped; they stay
  // valid because the state is not changed during the call. Only the records that are kept are
  // copied.
  std::vector<const ConnectorRecord*> candidates;
  candidates.reserve(state.connectors.size() + state.catalog.connectors.size() + 1);
  for (const auto& c : state.connectors) candidates.push_back(&c);
  for (const auto& c : state.catalog.connectors) candidates.push_back(&c);
  if (state.detail) candidates.push_back(&*state.detail);
  std::set<std::string_view> accountConnectors;
  for (const auto& account : state.accounts) accountConnectors.insert(account.connectorId);
  std::set<std::string_view> seen;
  std::vector<ConnectorRecord> saved;
  for (const ConnectorRecord* candidate : candidates) {
    // The id is marked as seen before the tests below, so the first record of an id decides for
    // all of them. If `connectors` calls it "Mail" and the catalogue calls the same id "Post", the
    // query "post" doesn't find it.
    if (!seen.insert(candidate->id).second) continue;
    const bool mine = accountConnectors.contains(candidate->id) || state.authorizationConnectorId == candidate->id;
    if (!mine || !connectorNameMatches(candidate->name, query)) continue;
    saved.push_back(*candidate);
  }
  return saved;
}

std::vector<ConnectorRecord> waitingConnectors(const ConnectorsState& state, std::string_view query) {
  const auto proactive = state.proactiveIds();
  std::vector<ConnectorRecord> waiting;
  for (auto& c : savedConnectors(state, query)) {
    // Moving is fine here because the loop owns the temporary vector; the tests read `c` before it
    // is moved from.
    if (!proactive.contains(c.id) && isWaitingForAuthorization(state, c)) waiting.push_back(std::move(c));
  }
  // Stable, so connectors with equal names keep the order savedConnectors gave them and rows don't
  // swap between rebuilds.
  std::stable_sort(waiting.begin(), waiting.end(),
                   [](const ConnectorRecord& a, const ConnectorRecord& b) { return nameBefore(a.name, b.name); });
  return waiting;
}

// Attention outranks the name: "Zoom" with an account that isn't active comes before "Asana" with
// only active ones. A connector without accounts needs no attention. Equal attention and equal
// names give false both ways, as a sort comparison must.
bool connectedOrder(const ConnectorsState& state, const ConnectorRecord& a, const ConnectorRecord& b) {
  auto needsAttention = [&](const ConnectorRecord& c) {
    return std::any_of(state.accounts.begin(), state.accounts.end(), [&](const ConnectedAccount& account) {
      return account.connectorId == c.id && account.status != "active";
    });
  };
  const bool attentionA = needsAttention(a);
  const bool attentionB = needsAttention(b);
  if (attentionA != attentionB) return attentionA;
  return nameBefore(a.name, b.name);
}

std::vector<ConnectorRecord> connectedConnectors(const ConnectorsState& state, std::string_view query) {
  const auto proactive = state.proactiveIds();
  std::vector<ConnectorRecord> connected;
  for (auto& c : savedConnectors(state, query)) {
    // The exact opposite of the waiting test in waitingConnectors, so a saved connector outside
    // the proactive ids lands in exactly one of the two groups. Change both together, or
    // connectors will be missing or listed twice.
    if (!proactive.contains(c.id) && !isWaitingForAuthorization(state, c)) connected.push_back(std::move(c));
  }
  std::stable_sort(connected.begin(), connected.end(), [&](const ConnectorRecord& a, const ConnectorRecord& b) {
    return connectedOrder(state, a, b);
  });
  return connected;
}

// The first rule that fits wins: waiting, then the first listed account whatever its status, then
// availability, then whether an account is needed. The availability texts are therefore reached
// only by connectors without accounts.
std::string rowStatus(const ConnectorsState& state, const ConnectorRecord& connector) {
  if (isWaitingForAuthorization(state, connector)) return trConnectors("Waiting for authorization");
  for (const auto& account : state.accounts) {
    if (account.connectorId == connector.id) return connectorStatusText(account.status).toStdString();
  }
  if (connector.availability == "setup_required") return trConnectors("Setup required");
  if (connector.availability == "unavailable") return trConnectors("Not available yet");
  if (connector.authRequired) return {};
  return trConnectors("No account required");
}

ProactiveTile proactiveTile(const ConnectorsState& state, const std::optional<std::string>& selectedId,
                            const ConnectorRecord& connector) {
  const ConnectedAccount* picked = nullptr;
  // The first active account wins; without one, the first account of any status. For accounts that
  // are pending, active, active, the second is picked. `picked` points into the state and is used
  // only within this call.
  for (const auto& account : state.accounts) {
    if (account.connectorId != connector.id) continue;
    if (account.status == "active") {
      picked = &account;
      break;
    }
    if (!picked) picked = &account;
  }
  ProactiveTile tile{.connector = connector, .isSelected = selectedId && *selectedId == connector.id};
  // Waiting overrides the picked account, even an active one with Proactive on: the tile counts as
  // connected, but `isOn` stays false.
  if (isWaitingForAuthorization(state, connector)) {
    tile.status = trConnectors("Waiting for authorization");
    tile.isConnected = true;
  } else if (!picked) {
    tile.status = trConnectors("Connect");
  } else if (picked->status == "active") {
    // An account without a Proactive flag reads "Connected" rather than "Proactive off"; the flag
    // has to be tested before its value means anything.
    tile.status = !picked->proactive     ? trConnectors("Connected")
                  : picked->proactiveOn() ? trConnectors("Proactive")
                                          : trConnectors("Proactive off");
    tile.isConnected = true;
    tile.isOn = picked->proactiveOn();
  } else {
    tile.status = connectorStatusText(picked->status).toStdString();
    tile.isConnected = true;
  }
  return tile;
}

std::string selectedCategoryTitle(const ConnectorsState& state) {
  for (const auto& category : state.catalog.categories) {
    if (category.id == state.category) return category.title();
  }
  return trConnectors("All categories");
}

std::vector<BuiltinConnection> filteredBuiltins(const std::vector<BuiltinConnection>& builtins,
                                                std::string_view query) {
  std::vector<BuiltinConnection> kept;
  for (const auto& builtin : builtins) {
    // Only the name is searched, not the description that the row shows as its subtitle.
    if (connectorNameMatches(builtin.name, query)) kept.push_back(builtin);
  }
  return kept;
}

std::vector<CatalogColumnRow> catalogColumnRows(const CatalogColumnInput& input) {
  const ConnectorsState& state = input.state;
  std::vector<CatalogColumnRow> rows;
  // The offline and error notices are independent, so both can stand at the top, offline first.
  if (!state.online) {
    rows.push_back({.key = "notice:offline",
                    .kind = "notice",
                    .text = trConnectors("You’re offline. Showing recently loaded connectors.")});
  }
  if (input.errorMessage) rows.push_back({.key = "notice:error", .kind = "notice", .text = *input.errorMessage});
  const auto tools = filteredBuiltins(input.builtins, input.query);
  if (!tools.empty()) {
    rows.push_back(header("header:tools", trConnectors("Tools")));
    for (const auto& tool : tools) {
      rows.push_back({.key = "tool:" + tool.id, .kind = "tool", .text = tool.name, .subtitle = tool.description,
                      .itemId = tool.id, .iconName = "ic_" + tool.iconName, .isOn = tool.enabled});
    }
  }
  // The first load ends the list here: notices and tools stay usable above the loading row, while
  // no connector section is built yet.
  if (state.initialLoading()) {
    rows.push_back(
        {.key = "loading", .kind = "loading", .text = trConnectors("Loading connectors…"), .topPadding = 28});
    return rows;
  }

  const auto proactive = state.proactiveConnectors();
  if (!proactive.empty()) {
    // All tiles share one row with a fixed key, so a change in any tile updates this row instead
    // of adding or removing rows.
    CatalogColumnRow box{.key = "proactive", .kind = "proactive", .topPadding = 14};
    for (const auto& c : proactive) box.tiles.push_back(proactiveTile(state, input.selectedId, c));
    rows.push_back(std::move(box));
  }
  const auto waiting = waitingConnectors(state, input.query);
  if (!waiting.empty()) {
    rows.push_back(header("header:waiting", trConnectors("Waiting for authorization")));
    for (const auto& c : waiting) {
      // `connected` is false even if the connector also has an active account, since waiting
      // decides the group.
      rows.push_back(connectorRow(input, "waiting", c, trConnectors("Waiting for authorization"), false));
    }
  }
  const auto connected = connectedConnectors(state, input.query);
  if (!connected.empty()) {
    rows.push_back(header("header:connected", trConnectors("Connected")));
    for (const auto& c : connected) {
      rows.push_back(connectorRow(input, "connected", c, rowStatus(state, c), hasActiveAccount(state, c)));
    }
  }
  const auto discover = state.discoverConnectors();
  if (!discover.empty()) rows.push_back(header("header:discover", trConnectors("Discover")));
  // The chip doesn't depend on results: a category that yields nothing still shows its title, then
  // without the "Discover" header above it.
  if (!state.category.empty()) rows.push_back({.key = "chip", .kind = "chip", .text = selectedCategoryTitle(state)});

  // Only for an empty catalogue; when records are already there, a further load leaves them in
  // place without this row.
  if (state.catalogLoading && state.catalog.connectors.empty()) {
    rows.push_back({.key = "discover-loading", .kind = "loading"});
  }
  for (const auto& c : discover) {
    rows.push_back(connectorRow(input, "discover", c, rowStatus(state, c), hasActiveAccount(state, c)));
  }
  if (state.catalogError) {
    auto failure = header("failure", trConnectors("Couldn’t load connectors"),
                          trConnectors("Your recent results are still here. Try again when you’re online."));
    failure.kind = "failure";
    // A failed load excludes the "no match" row, which needs a finished load with no records and
    // no further page. An empty page that has a next cursor is therefore not yet reported as no
    // match.
    rows.push_back(std::move(failure));
  } else if (state.catalogLoaded && !state.catalogLoading && state.catalog.connectors.empty() &&
             !state.catalog.nextCursor) {
    auto noMatch = header("no-match", trConnectors("No matching connectors"),
                          trConnectors("Try another name or clear your filters."));
    noMatch.kind = "noMatch";
    rows.push_back(std::move(noMatch));
  }
  if (state.catalog.nextCursor && !state.catalogError && state.online) {
    // The cursor is part of the key, so the spinner for the next page is a new row, not the old
    // one updated. It is left out after an error or while offline.
    rows.push_back({.key = "spinner:" + *state.catalog.nextCursor, .kind = "spinner"});
  }
  return rows;
}

}  // namespace vorla::app
