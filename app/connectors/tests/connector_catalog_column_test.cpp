// The catalogue column's rules: the saved groups and their orders, the row and tile statuses,
// the matching, and which rows the column holds in each of its states.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/connectors/connector_catalog_column.hpp"
#include "app/connectors/connectors_view_model.hpp"

namespace vorla::app::connector_catalog_column_test {
namespace {

using connectors::ConnectorsState;
using model::dto::ConnectedAccount;
using sharedviewmodel::BuiltinConnection;

// The name falls back to the id, and the description is built from whichever was used. The other
// fields keep their defaults, and a test changes them on the copy it gets.
ConnectorRecord connector(const std::string& id, const std::string& name = {}) {
  ConnectorRecord c;
  c.id = id;
  c.name = name.empty() ? id : name;
  c.description = "About " + c.name;
  return c;
}

// Without `proactive` the account carries no flag at all, which is a different case from the flag
// "off": the tile then says "Connected" and not "Proactive off".
ConnectedAccount account(const std::string& id, const std::string& connectorId, const std::string& status,
                         std::optional<std::string> proactive = std::nullopt) {
  return ConnectedAccount{.id = id, .connectorId = connectorId, .status = status, .proactive = std::move(proactive)};
}

std::vector<std::string> names(const std::vector<ConnectorRecord>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.name);
  return out;
}

// A connector's key is its section and its id, as in "connected:notes", so comparing keys checks
// both the section and the order of the rows.
std::vector<std::string> ids(const std::vector<CatalogColumnRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.key);
  return out;
}

// A state past its first load: signed in, online, the catalogue loaded.
ConnectorsState loaded() {
  // Only these three flags are set. `online` keeps its default, and the tests that depend on it
  // set it themselves.
  ConnectorsState s;
  s.signedIn = true;
  s.initialLoadComplete = true;
  s.catalogLoaded = true;
  return s;
}

// Shortens the usual call: no search, no built-in tools and nothing selected unless the test says
// so.
std::vector<CatalogColumnRow> rows(const ConnectorsState& state, std::string_view query = "",
                                   const std::vector<BuiltinConnection>& builtins = {},
                                   std::optional<std::string> selected = std::nullopt) {
  return catalogColumnRows(CatalogColumnInput{state, selected, builtins, query, std::nullopt});
}

TEST(ConnectorCatalogColumn, ConnectedOrderPutsAttentionFirstThenPlainNameOrder) {
  ConnectorsState s = loaded();
  s.connectors = {connector("b"), connector("A"), connector("a")};
  s.accounts = {account("1", "b", "expired"), account("2", "A", "active"), account("3", "a", "expired")};
  // "a" and "b" are expired and come first, in name order. "A" is active and comes last, although
  // by character code it would stand before both.
  EXPECT_EQ(names(connectedConnectors(s, "")), (std::vector<std::string>{"a", "b", "A"}));
  // Equal names keep their candidate order (stable), whatever their ids.
  s.connectors = {connector("x1", "Same"), connector("x2", "Same")};
  // The accounts are listed in the opposite order to the connectors, so x1 coming first shows that
  // the connectors' order decides.
  s.accounts = {account("1", "x2", "active"), account("2", "x1", "active")};
  const auto connected = connectedConnectors(s, "");
  ASSERT_EQ(connected.size(), 2u);
  EXPECT_EQ(connected[0].id, "x1");
}

TEST(ConnectorCatalogColumn, SavedConnectorsShowOnceFromConnectorsAndSkipProactiveOnes) {
  ConnectorsState s = loaded();
  auto mine = connector("notes", "Notes");
  mine.description = "from the connections";
  auto listed = connector("notes", "Notes");
  listed.description = "from the catalogue";
  auto mail = connector("gmail", "Mail");
  mail.proactive = true;
  auto opened = connector("drive", "Drive");
  // The same id stands here and in the catalogue with different descriptions, so the description
  // tells which copy was taken.
  s.connectors = {mine, mail};
  s.catalog.connectors = {listed, connector("other")};
  // This connector is in neither list, so only the opened detail can supply it.
  s.detail = opened;
  s.accounts = {account("1", "notes", "active"), account("2", "gmail", "active", "on"), account("3", "drive", "expired")};
  const auto saved = savedConnectors(s, "");
  ASSERT_EQ(saved.size(), 3u);  // notes, gmail, drive (the opened detail counts too)
  EXPECT_EQ(saved[0].description, "from the connections");
  const auto connected = connectedConnectors(s, "");
  // The proactive connector counts as saved but is left out of this section. "other" has no
  // account and is in neither result.
  EXPECT_EQ(names(connected), (std::vector<std::string>{"Drive", "Notes"}));
  const auto column = rows(s);
  // Compares whole rows, so this looks for an exact copy of the first row; the checks below look
  // at the keys.
  EXPECT_EQ(std::count(column.begin(), column.end(), column[0]), 1);
  for (const auto& r : column) EXPECT_NE(r.key, "connected:gmail");
  EXPECT_EQ(std::count_if(column.begin(), column.end(), [](const auto& r) { return r.key == "connected:notes"; }), 1);
}

TEST(ConnectorCatalogColumn, WaitingSectionHoldsPendingAuthorizationsByName) {
  ConnectorsState s = loaded();
  s.catalog.connectors = {connector("z", "Zed"), connector("y", "Yak"), connector("x", "Ox")};
  // There are two ways into the waiting section: "z" is the connector being authorized now, and
  // "y" has a pending account. "x" has neither and stays out.
  s.authorizationConnectorId = "z";
  s.accounts = {account("1", "y", "pending"), account("2", "z", "active")};
  EXPECT_EQ(names(waitingConnectors(s, "")), (std::vector<std::string>{"Yak", "Zed"}));
  // "z" also has an active account, yet the authorization in progress keeps it out of the
  // connected section, so it does not show twice.
  EXPECT_TRUE(connectedConnectors(s, "").empty());
  const auto column = rows(s);
  auto zed = std::find_if(column.begin(), column.end(), [](const auto& r) { return r.key == "waiting:z"; });
  ASSERT_NE(zed, column.end());
  EXPECT_EQ(zed->status, "Waiting for authorization");
  EXPECT_FALSE(zed->connected);
}

TEST(ConnectorCatalogColumn, RowAndTileStatuses) {
  // `row` is the expected status in the column and `tile` the one on the proactive tile for the
  // same state. `what` only labels a failure.
  struct Case {
    const char* what;
    std::vector<ConnectedAccount> accounts;
    std::optional<std::string> authorizing;
    std::string availability;
    bool authRequired;
    std::string row;
    std::string tile;
    bool tileConnected;
    bool tileOn;
  };
  // The two statuses part in several cases. With an expired account before an active one, the row
  // reports the expiry while the tile says "Connected". Setup and availability appear only in the
  // row; a tile without an account says "Connect". A tile counts as connected even while it waits
  // or is disabled, and the flag "pending" already counts as on.
  const std::vector<Case> cases = {
      {"authorizing", {}, "c", "available", true, "Waiting for authorization", "Waiting for authorization", true, false},
      {"pending account", {account("1", "c", "pending")}, {}, "available", true, "Waiting for authorization",
       "Waiting for authorization", true, false},
      {"first expired", {account("1", "c", "expired"), account("2", "c", "active")}, {}, "available", true,
       "Authorization expired", "Connected", true, false},
      {"disabled", {account("1", "c", "disabled")}, {}, "available", true, "Connection disabled",
       "Connection disabled", true, false},
      {"setup", {}, {}, "setup_required", true, "Setup required", "Connect", false, false},
      {"unavailable", {}, {}, "unavailable", true, "Not available yet", "Connect", false, false},
      {"needs an account", {}, {}, "available", true, "", "Connect", false, false},
      {"needs none", {}, {}, "available", false, "No account required", "Connect", false, false},
      {"proactive on", {account("1", "c", "active", "pending")}, {}, "available", true, "Connected", "Proactive", true,
       true},
      {"proactive off", {account("1", "c", "active", "off")}, {}, "available", true, "Connected", "Proactive off", true,
       false},
      {"no flag", {account("1", "c", "active")}, {}, "available", true, "Connected", "Connected", true, false},
  };
  for (const auto& c : cases) {
    ConnectorsState s = loaded();
    s.accounts = c.accounts;
    s.authorizationConnectorId = c.authorizing;
    // The id must be "c", because the accounts and the authorizing id in the table refer to it.
    auto record = connector("c");
    record.availability = c.availability;
    record.authRequired = c.authRequired;
    EXPECT_EQ(rowStatus(s, record), c.row) << c.what;
    const auto tile = proactiveTile(s, std::string("c"), record);
    EXPECT_EQ(tile.status, c.tile) << c.what;
    EXPECT_EQ(tile.isConnected, c.tileConnected) << c.what;
    EXPECT_EQ(tile.isOn, c.tileOn) << c.what;
    // The id passed to proactiveTile as the selected one is the record's own, so the tile is
    // selected in each case.
    EXPECT_TRUE(tile.isSelected) << c.what;
  }
}

TEST(ConnectorCatalogColumn, MatchingIgnoresCaseByLocaleAndKeepsAccentsAndBlanks) {
  struct Case {
    const char* name;
    const char* query;
    bool matches;
  };
  // The query is not trimmed: a single blank finds "My Notes" but not "Notes". The Greek name
  // holds both small forms of sigma, σ within the word and ς at its end, and both have to match
  // the capital Σ.
  for (const auto& c : std::vector<Case>{{"Google Drive", "", true},
                                         {"Google Drive", "DRIVE", true},
                                         {"Café Notes", "CAFÉ", true},
                                         {"Cafe Notes", "café", false},
                                         {"Notes", " ", false},
                                         {"My Notes", " ", true},
                                         {"Σίσυφος", "ΣΊΣΥΦΟΣ", true}}) {
    EXPECT_EQ(connectorNameMatches(c.name, c.query), c.matches) << c.name << " / " << c.query;
  }
  const std::vector<BuiltinConnection> tools = {{"search", "Web search", "", "search", true},
                                                {"location", "Location", "", "map_pin", false}};
  EXPECT_EQ(filteredBuiltins(tools, "").size(), 2u);
  // The size is asserted first because the next line reads element 0.
  ASSERT_EQ(filteredBuiltins(tools, "SEARCH").size(), 1u);
  EXPECT_EQ(filteredBuiltins(tools, "SEARCH")[0].id, "search");
}

TEST(ConnectorCatalogColumn, SearchRemovesUnmatchedSectionsButNotTheProactiveBox) {
  ConnectorsState s = loaded();
  auto mail = connector("gmail", "Mail");
  mail.proactive = true;
  s.catalog.connectors = {mail, connector("notes", "Notes")};
  s.accounts = {account("1", "notes", "active")};
  const std::vector<BuiltinConnection> tools = {{"search", "Web search", "Finds pages", "search", true}};
  auto all = ids(rows(s, "", tools));
  // The proactive connector has no account, yet it gets no discover row of its own. With the only
  // other connector connected, the discover header is missing too.
  EXPECT_EQ(all, (std::vector<std::string>{"header:tools", "tool:search", "proactive", "header:connected",
                                           "connected:notes"}));
  // A section's header goes together with its last row. The proactive row stays, and no no-match
  // row is added beside it.
  EXPECT_EQ(ids(rows(s, "nothing like it", tools)), (std::vector<std::string>{"proactive"}));
  const auto column = rows(s, "", tools);
  // Row 0 is the section's header, so the tool is row 1. Its icon is "search" with "ic_" put in
  // front.
  EXPECT_EQ(column[1].iconName, "ic_search");
  EXPECT_EQ(column[1].subtitle, "Finds pages");
}

TEST(ConnectorCatalogColumn, ColumnStates) {
  // Builds a new state for each block below, so that what one block changes cannot reach the next.
  auto page = [] {
    ConnectorsState s = loaded();
    s.catalog.connectors = {connector("a", "Alpha"), connector("b", "Beta")};
    s.catalog.categories = {{"dev", "developer tools"}};
    return s;
  };
  auto kinds = [](const std::vector<CatalogColumnRow>& column) {
    std::vector<std::string> out;
    for (const auto& r : column) out.push_back(r.key);
    return out;
  };
  {
    ConnectorsState s = page();
    s.initialLoadComplete = false;
    s.online = true;
    // The catalogue already holds two connectors here, but until the first load is complete the
    // loading row stands alone.
    EXPECT_EQ(kinds(rows(s)), (std::vector<std::string>{"loading"}));
    EXPECT_EQ(rows(s)[0].text, "Loading connectors…");
  }
  {
    ConnectorsState s = page();
    s.catalog.connectors.clear();
    s.catalogLoading = true;
    // With no connector to show yet, the loading row takes the place of the whole section, its
    // header included.
    EXPECT_EQ(kinds(rows(s)), (std::vector<std::string>{"discover-loading"}));
  }
  {
    ConnectorsState s = page();
    s.catalogLoading = true;  // a further page: the rows stay, no loading view
    s.catalog.nextCursor = "20";
    // The spinner's key carries the cursor, so the spinner of a later page with another cursor is
    // a different row.
    EXPECT_EQ(kinds(rows(s)),
              (std::vector<std::string>{"header:discover", "discover:a", "discover:b", "spinner:20"}));
  }
  {
    ConnectorsState s = page();
    s.catalogError = true;
    s.catalog.nextCursor = "20";
    const auto column = rows(s);
    // The cursor is still set, but after an error the failure row takes the spinner's place.
    EXPECT_EQ(kinds(column), (std::vector<std::string>{"header:discover", "discover:a", "discover:b", "failure"}));
    EXPECT_EQ(column.back().text, "Couldn’t load connectors");
    s.catalog.connectors.clear();  // a failed load with nothing loaded: still no no-match block
    EXPECT_EQ(kinds(rows(s)), (std::vector<std::string>{"failure"}));
  }
  {
    ConnectorsState s = page();
    s.catalog.connectors.clear();
    s.category = "dev";
    const auto column = rows(s);
    // The chip shows because a category is chosen. Its text is the category's name with each word
    // capitalized, "developer tools" becoming "Developer Tools".
    EXPECT_EQ(kinds(column), (std::vector<std::string>{"chip", "no-match"}));
    EXPECT_EQ(column[0].text, "Developer Tools");
    EXPECT_EQ(column[1].text, "No matching connectors");
    EXPECT_EQ(column[1].subtitle, "Try another name or clear your filters.");
  }
  {
    ConnectorsState s = page();
    s.catalog.connectors.clear();
    s.catalog.nextCursor = "40";
    s.online = false;  // a cursor offline: neither spinner nor no-match block
    // The cursor says that more could be loaded, so an empty list does not yet mean that nothing
    // matches.
    EXPECT_EQ(kinds(rows(s)), (std::vector<std::string>{"notice:offline"}));
  }
  {
    // Every match already connected: the discover section is empty and no no-match block shows.
    ConnectorsState s = page();
    s.accounts = {account("1", "a", "active"), account("2", "b", "active")};
    EXPECT_EQ(kinds(rows(s)), (std::vector<std::string>{"header:connected", "connected:a", "connected:b"}));
  }
}

TEST(ConnectorCatalogColumn, CategoryTitleAndSelection) {
  ConnectorsState s = loaded();
  s.catalog.categories = {{"dev", "developer tools"}};
  EXPECT_EQ(selectedCategoryTitle(s), "All categories");
  s.category = "dev";
  EXPECT_EQ(selectedCategoryTitle(s), "Developer Tools");
  s.category = "gone";
  // An id missing from the loaded categories reads the same as no choice at all.
  EXPECT_EQ(selectedCategoryTitle(s), "All categories");
  s.category.clear();
  s.catalog.connectors = {connector("a"), connector("b")};
  const auto column = rows(s, "", {}, std::string("b"));
  // Row 0 is the discover header, so "a" is row 1 and "b" is row 2.
  EXPECT_FALSE(column[1].selected);
  EXPECT_TRUE(column[2].selected);
}

TEST(ConnectorCatalogColumn, RowModelChangesOnlyTheRowsAStateTouches) {
  ConnectorsState s = loaded();
  for (int i = 0; i < 30; ++i) s.catalog.connectors.push_back(connector("c" + std::to_string(i)));
  s.accounts = {account("1", "c3", "active"), account("2", "c7", "active")};
  // The factory returns a plain pointer, and the unique_ptr takes over deleting the model.
  std::unique_ptr<CatalogColumnModel> owned(makeCatalogColumnModel());
  CatalogColumnModel& model = *owned;
  const std::vector<BuiltinConnection> none;
  // Fills the model before the spies are attached, so that the first insertions are not counted.
  updateCatalogColumn(model, CatalogColumnInput{s, std::nullopt, none, "", std::nullopt});
  // Two of the 30 connectors are connected, which leaves 28 discover rows. Connecting c1 later
  // makes that 3 and 27, so the total holds.
  const int count = model.rowCount();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  s.accounts[0].status = "expired";
  // c3 already stood before c7 by name. Expiring puts it first for another reason, so its place
  // stays the same and only its data changes.
  updateCatalogColumn(model, CatalogColumnInput{s, std::nullopt, none, "", std::nullopt});
  ASSERT_EQ(changed.count(), 1);
  // The first argument of dataChanged is the top left index of the changed range.
  const auto index = changed.at(0).at(0).value<QModelIndex>();
  EXPECT_EQ(model.data(index, CatalogColumnModel::firstRole()).toString(), "connected:c3");
  EXPECT_EQ(inserted.count() + removed.count() + moved.count() + reset.count(), 0);
  EXPECT_EQ(model.rowCount(), count);
  // A new connection moves its connector out of the discover rows and into the connected ones.
  s.accounts.push_back(account("3", "c1", "active"));
  updateCatalogColumn(model, CatalogColumnInput{s, std::nullopt, none, "", std::nullopt});
  // The row may be moved, or removed and inserted, but the model must not be reset, since a reset
  // makes a view build all its rows again.
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(model.records()[1].key, "connected:c3");  // needs attention: first
  // c1 and c7 are both active and follow in name order; only c3 is lifted by its status.
  EXPECT_EQ(model.records()[2].key, "connected:c1");
  EXPECT_EQ(model.rowCount(), count);  // one row more above, one fewer below
}

}  // namespace
}  // namespace vorla::app::connector_catalog_column_test
