// The capabilities of the connected connectors on a virtual monotonic clock: freshness, the
// fetch and its rules, invalidation during a fetch, and the stored hints shown at once and
// rebuilt from the connection list.

#include <gtest/gtest.h>

#include "shared/connectors/tests/live_repo_fixture.hpp"

namespace vorla::connectors::connector_capabilities_test {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using model::dto::ConnectorCapability;
using Json = nlohmann::ordered_json;

// Follows the capabilities of one account from request to state. The earlier tests build the repo
// without a hint cache and count the discovery_capabilities requests, which shows when a kept
// result is reused, dropped or asked for again. The later ones hand a ConnectorCapabilityCache to
// build(); the repo then also asks for connection_capabilities as it starts, shows the stored
// hints meanwhile, and replaces them in state and storage when the answer comes. Requests are held
// open where a test has to look or act between asking and answering.
Json capabilityJson(const std::string& id, const std::string& name, const std::string& description = "") {
  return {{"id", id}, {"name", name}, {"description", description}};
}

// The description is derived from the name, "About Mail" for "Mail", so the rebuilt hints show
// which entry of the list they were taken from.
Json connectionJson(const std::string& connectionId, const std::string& connectorId, const std::string& name,
                    const std::string& label = "me") {
  return {{"connectionId", connectionId}, {"connectorId", connectorId}, {"name", name},
          {"label", label},               {"description", "About " + name}};
}

class ConnectorCapabilitiesThreads : public ::testing::Test, public LiveRepoFixture {
 protected:
  std::vector<std::string> capabilityIds() const {
    std::vector<std::string> ids;
    for (const auto& capability : state().capabilities) ids.push_back(capability.id);
    return ids;
  }
  int fetches() const { return count("discovery_capabilities"); }
};

TEST_F(ConnectorCapabilitiesThreads, AResultIsFreshForStrictlyLessThanTheFreshness) {
  standIn.setConnections(ada.id, {connection("m1", "mail"), connection("n1", "notes")});
  build();
  repo->refreshCapabilities();
  EXPECT_EQ(capabilityIds(), (std::vector<std::string>{"mail", "notes"}));
  EXPECT_EQ(fetches(), 1);

  // The virtual clock moves only when told to, so the limit can be met to the nanosecond. At 5 min
  // - 1 ns the result is still used and the count stays 1; one nanosecond later its age equals the
  // freshness and a second request goes out. A comparison that let equality pass would stay at 1.
  clock->advanceBy(5min - 1ns);
  repo->prepareCapabilities();
  EXPECT_EQ(fetches(), 1);
  clock->advanceBy(1ns);  // exactly five minutes old: stale
  repo->prepareCapabilities();
  EXPECT_EQ(fetches(), 2);

  // A refresh fetches although the result is fresh; no event, no busy marker.
  repo->refreshCapabilities();
  EXPECT_EQ(fetches(), 3);
  EXPECT_TRUE(analytics->outcomes().empty());
  EXPECT_FALSE(state().busy);
}

TEST_F(ConnectorCapabilitiesThreads, AFreshnessOfZeroFetchesEveryTime) {
  // Follows from the strict comparison: an age of 0 is not less than a freshness of 0, so two
  // preparations at the same virtual instant both fetch.
  build(nullptr, nullptr, ConnectorsRepo::Freshness(0));
  repo->prepareCapabilities();
  repo->prepareCapabilities();
  EXPECT_EQ(fetches(), 2);
}

TEST_F(ConnectorCapabilitiesThreads, AnInvalidationDuringAFetchDiscardsItsResult) {
  standIn.setConnections(ada.id, {connection("m1", "mail")});
  build();
  hold("discovery_capabilities");
  auto fetch = inBackground([this] { repo->refreshCapabilities(); });
  ASSERT_TRUE(backend.server().waitHeld(1));
  // The reply to the running fetch is still held, so there is no result to drop yet. The repo has
  // to notice on the reply's return that it was asked for before the invalidation.
  repo->invalidateCapabilities();
  release("discovery_capabilities");
  fetch->join();
  EXPECT_TRUE(state().capabilities.empty());
  // Nothing fresh was kept: the next preparation fetches.
  repo->prepareCapabilities();
  // The clock has not moved, so a discarded result wrongly remembered as fresh would have left the
  // count at 1.
  EXPECT_EQ(fetches(), 2);
  EXPECT_EQ(capabilityIds(), std::vector<std::string>{"mail"});
}

TEST_F(ConnectorCapabilitiesThreads, AFailedFetchLeavesNothingAndShowsItsError) {
  build();
  standIn.script("discovery_capabilities",
                 StandIn::ActionScript{.status = 503, .error = std::pair{"unavailable", "Try later."}});
  // The service's 503 does not come out of refreshCapabilities as an exception; the caller learns
  // of it through the error in the state.
  repo->refreshCapabilities();
  EXPECT_TRUE(state().capabilities.empty());
  EXPECT_EQ(state().error, ConnectorsError::UNAVAILABLE);
}

TEST_F(ConnectorCapabilitiesThreads, TheServiceListIsFilteredEntryByEntry) {
  // Ten entries go in and two come out. ok_1 sits exactly on the limits of 200 for the name and
  // 4,000 for the description, and its neighbours go one beyond. ok-2 stands last on purpose: a
  // reader that gave up at the first bad entry, or at the one that does not decode, would lose it.
  Json entries = Json::array();
  entries.push_back(capabilityJson("ok_1", std::string(200, 'n'), std::string(4000, 'd')));
  entries.push_back(capabilityJson("empty-name", ""));
  entries.push_back(capabilityJson("long-name", std::string(201, 'n')));
  entries.push_back(capabilityJson("long-description", "Long", std::string(4001, 'd')));
  entries.push_back(capabilityJson(std::string(65, 'a'), "Long id"));
  entries.push_back(capabilityJson("Capital", "Capital"));
  entries.push_back(capabilityJson("", "No id"));
  entries.push_back(capabilityJson("ok_1", "Second of a repeated id"));
  entries.push_back({{"id", "no-name"}, {"description", ""}});  // does not decode
  entries.push_back(capabilityJson("ok-2", "Two"));
  standIn.scriptData("discovery_capabilities", {{"capabilities", entries}});
  build();
  repo->refreshCapabilities();
  ASSERT_EQ(capabilityIds(), (std::vector<std::string>{"ok_1", "ok-2"}));
  // The repeated id came with another name, so this shows that the first entry of an id wins.
  EXPECT_EQ(state().capabilities[0].name, std::string(200, 'n'));

  Json many = Json::array();
  for (int i = 0; i < 6000; ++i) many.push_back(capabilityJson("c" + std::to_string(i), "C"));
  standIn.scriptData("discovery_capabilities", {{"capabilities", many}});
  repo->refreshCapabilities();
  ASSERT_EQ(state().capabilities.size(), 5000u);
  // Ids start at c0, so c4999 as the last one means that the first 5,000 of the 6,000 were kept,
  // in their order.
  EXPECT_EQ(state().capabilities.back().id, "c4999");
}

TEST_F(ConnectorCapabilitiesThreads, StoredHintsShowAtOnceThenTheConnectionListReplacesThem) {
  auto hints = std::make_shared<ConnectorCapabilityCache>(storage);
  hints->save(ada.id, {{"mail", "Stored mail", "", {}}});
  // Six entries, two hints. Both notes entries fall, one for a connection id of 129 characters and
  // one for a label of 501, so notes gets no hint at all. The second m1 is refused for its
  // repeated connection id although its connector is new, which is why calendar is later named
  // "Cal" and not "Repeated connection".
  const Json connections = Json::array({connectionJson("m1", "mail", "Mail"), connectionJson("m2", "mail", "Other mail"),
                            connectionJson(std::string(129, 'x'), "notes", "Long id"),
                            connectionJson("n1", "notes", "Notes", std::string(501, 'l')),
                            connectionJson("m1", "calendar", "Repeated connection"),
                            connectionJson("c1", "calendar", "Cal")});
  backend.server().rearm();
  // The answer is scripted as held before build(), because the repo asks for the connection list
  // from its start. While it is held, what the state shows can only come from the stored hints.
  standIn.scriptData("connection_capabilities", {{"connections", connections}}, /*hold=*/true);
  build(hints);
  ASSERT_TRUE(backend.server().waitHeld(1));
  EXPECT_EQ(state().capabilities, (std::vector<ConnectorCapability>{{"mail", "Stored mail", "", {}}}));
  backend.server().release();

  // Two connections of one connector give one hint, with the first connection's name.
  const std::vector<ConnectorCapability> rebuilt = {{"mail", "Mail", "About Mail", {}},
                                                    {"calendar", "Cal", "About Cal", {}}};
  ASSERT_TRUE(awaitState([&](const ConnectorsState& s) { return s.capabilities == rebuilt; }));
  // State and storage are awaited one after the other, since seeing the new hints in the state
  // does not mean that they are stored already.
  ASSERT_TRUE(eventually([&] { return hints->load(ada.id) == rebuilt; }));
  EXPECT_EQ(count("connection_capabilities"), 1);
}

TEST_F(ConnectorCapabilitiesThreads, AnotherAccountsHintsAreNeverShownThenReplaced) {
  auto hints = std::make_shared<ConnectorCapabilityCache>(storage);
  hints->save("someone-else", {{"mail", "Not Ada's", "", {}}});
  standIn.setConnections(ada.id, {connection("n1", "notes")});
  hold("connection_capabilities");
  build(hints);
  ASSERT_TRUE(backend.server().waitHeld(1));
  EXPECT_TRUE(state().capabilities.empty());
  release("connection_capabilities");
  ASSERT_TRUE(eventually([&] { return hints->load(ada.id).size() == 1; }));
  // The cache holds a single record, so saving Ada's hints has overwritten the other account's,
  // and a load for that account comes back empty.
  EXPECT_EQ(hints->load("someone-else"), std::vector<ConnectorCapability>{});
  EXPECT_EQ(capabilityIds(), std::vector<std::string>{"notes"});
}

TEST_F(ConnectorCapabilitiesThreads, ASignOutRacingTheHintRefreshLeavesNoHintsOfTheDepartedAccount) {
  auto hints = std::make_shared<ConnectorCapabilityCache>(storage);
  standIn.setConnections(ada.id, {connection("n1", "notes")});
  std::atomic<bool> signedOut{false};
  // The hook runs inside the save of the hints, just before the write, which is the tightest
  // moment for a sign-out. exchange(true) returns the former value, so only the first such save
  // signs out and a later one passes through. The hook does not throw, so nothing in it stops the
  // save: the record has to be gone afterwards all the same.
  storage->setBeforeStore([&](const std::string& key) {
    if (key != ConnectorCapabilityCache::kStorageKey || signedOut.exchange(true)) return;
    auth->held.set(std::nullopt);
    auth->signOut();
  });
  build(hints);
  ASSERT_TRUE(eventually([&] { return signedOut.load(); }));
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return !s.signedIn; }));
  ASSERT_TRUE(eventually([&] { return !storage->text(ConnectorCapabilityCache::kStorageKey).has_value(); }));
  EXPECT_TRUE(state().capabilities.empty());
}

TEST_F(ConnectorCapabilitiesThreads, AReloadSavesItsCapabilitiesAsHintsAndARemovalClearsThem) {
  auto hints = std::make_shared<ConnectorCapabilityCache>(storage);
  standIn.setConnections(ada.id, {connection("m1", "mail")});
  build(hints);
  repo->refresh();
  ASSERT_TRUE(eventually([&] { return hints->load(ada.id).size() == 1; }));
  // The removal clears the stored hints; its reload then stores what is left: nothing.
  repo->disconnect("m1");
  // No polling here: once disconnect has returned, the stored record must no longer offer the hint
  // of the removed connection.
  EXPECT_EQ(hints->load(ada.id), std::vector<ConnectorCapability>{});
}

}  // namespace
}  // namespace vorla::connectors::connector_capabilities_test
