// The connectors screen's state: its defaults, the sections derived from it and its text form.

#include "shared/connectors/connectors_state.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "platform/text/tests/search_spellings.hpp"
#include "shared/connectors/tests/connectors_test_support.hpp"

namespace vorla::connectors::connectors_state_test {
namespace {

using namespace testing_support;

std::vector<std::string> ids(const std::vector<model::dto::Connector>& connectors) {
  std::vector<std::string> out;
  for (const auto& c : connectors) out.push_back(c.id);
  return out;
}

TEST(ConnectorsStateTest, InitialLoadingOnlyWhileSignedInOnlineAndNotLoaded) {
  const ConnectorsState defaults;
  EXPECT_EQ(defaults.tab, ConnectorsTab::DISCOVER);
  EXPECT_TRUE(defaults.online);
  EXPECT_FALSE(defaults.signedIn);
  EXPECT_EQ(defaults.catalog, model::dto::ConnectorCatalogPage{});

  struct Case {
    bool signedIn, online, loaded, loading;
  };
  for (const auto& c : {Case{false, true, false, false}, Case{true, true, false, true}, Case{true, false, false, false},
                        Case{true, true, true, false}}) {
    ConnectorsState state;
    state.signedIn = c.signedIn;
    state.online = c.online;
    state.initialLoadComplete = c.loaded;
    EXPECT_EQ(state.initialLoading(), c.loading) << c.signedIn << c.online << c.loaded;
  }
}

TEST(ConnectorsStateTest, DiscoverLeavesOutConnectedPendingAndProactiveConnectors) {
  ConnectorsState state;
  state.catalog.connectors = {connector("initiated"), connector("pending"), connector("off"),
                              connector("flagged", "Flagged", true), connector("free"), connector("active")};
  state.accounts = {connection("c1", "initiated", "initiated"), connection("c2", "off", "active", "off"),
                    connection("c3", "active", "active")};
  state.authorizationConnectorId = "pending";
  EXPECT_EQ(ids(state.discoverConnectors()), (std::vector<std::string>{"free"}));
  EXPECT_EQ(state.proactiveIds(), (std::set<std::string>{"off", "flagged"}));
  EXPECT_EQ(ids(state.proactiveConnectors()), (std::vector<std::string>{"flagged", "off"}));

  // A category no connector carries empties the proactive section only.
  state.category = "nowhere";
  EXPECT_TRUE(state.proactiveConnectors().empty());
  EXPECT_EQ(ids(state.discoverConnectors()), (std::vector<std::string>{"free"}));
}

// The search field finds a connector by its name written another way.
TEST(ConnectorsStateTest, TheQueryFindsANameWrittenAnotherWay) {
  for (const auto& spelling : platform::testing::searchSpellings()) {
    SCOPED_TRACE(spelling.name);
    ConnectorsState state;
    state.catalog.connectors = {connector("named", spelling.stored, true)};
    state.query = spelling.typed;
    EXPECT_EQ(ids(state.proactiveConnectors()),
              spelling.found ? std::vector<std::string>{"named"} : std::vector<std::string>{});
  }
}

TEST(ConnectorsStateTest, ProactiveConnectorsAreListedOnceFilteredAndSortedByCodeUnits) {
  ConnectorsState state;
  auto fromCatalog = connector("mail", "Beta mail", true);
  fromCatalog.categories = {{"inbox", "Inbox"}};
  auto fromConnections = fromCatalog;
  fromConnections.description = "the connections' record";
  state.catalog.connectors = {connector("cal", "alpha calendar", true), fromCatalog};
  state.connectors = {fromConnections, connector("notes", " notes", true)};
  state.detail = connector("zeta", "Zeta", true);

  auto listed = state.proactiveConnectors();
  // " notes" (a blank) < "Beta mail" < "Zeta" < "alpha calendar": capitals before small letters.
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"notes", "mail", "zeta", "cal"}));
  EXPECT_EQ(listed[1].description, fromCatalog.description);

  struct Case {
    std::string query;
    std::string category;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"   ", "", {"notes", "mail", "zeta", "cal"}},
      {"\xC2\xA0", "", {"notes", "mail", "zeta", "cal"}},
      {"MAIL", "", {"mail"}},
      {" no", "", {"notes"}},
      {" mail", "", {"mail"}},
      {"", "inbox", {"mail"}},
      {"", "  ", {"notes", "mail", "zeta", "cal"}},
      {"alpha", "inbox", {}},
  };
  for (const auto& c : cases) {
    state.query = c.query;
    state.category = c.category;
    EXPECT_EQ(ids(state.proactiveConnectors()), c.expected) << "[" << c.query << "] [" << c.category << "]";
  }
}

TEST(ConnectorsStateTest, TheAuthorizationCountsForEqualityButNeverShowsInTheText) {
  ConnectorsState first;
  first.authorization = model::dto::ConnectionAuthorization{"conn-1", "https://connect.vorla.test/a"};
  first.authorizationConnectorId = "gmail";
  auto second = first;
  second.authorization->connectionId = "conn-2";
  EXPECT_NE(first, second);
  EXPECT_EQ(platform::toText(first), platform::toText(second));
  const auto text = platform::toText(first);
  EXPECT_NE(text.find("authorization=ConnectionAuthorization(REDACTED), authorizationConnectorId=gmail"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("conn-1"), std::string::npos);
  EXPECT_EQ(text.find("https://"), std::string::npos);
  EXPECT_EQ(text.rfind("ConnectorsState(tab=DISCOVER, query=, category=, catalog=ConnectorCatalogPage(", 0), 0u) << text;

  EXPECT_EQ(platform::toText(ConnectorActionFailure{ConnectorAction::DISCONNECT, std::nullopt, ConnectorsError::OFFLINE}),
            "ConnectorActionFailure(action=DISCONNECT, connectorId=null, error=OFFLINE)");
}

}  // namespace
}  // namespace vorla::connectors::connectors_state_test
