// The kept copy of the connections: the store's text and its bounds, and the repository that
// shows the copy at launch, saves it after a reload and deletes it on sign-out.

#include "shared/connectors/kept_connections.hpp"

#include <gtest/gtest.h>

#include "platform/core/values.hpp"
#include "shared/connectors/tests/live_repo_fixture.hpp"

namespace vorla::connectors::kept_connections_test {
namespace {

using namespace testing_support;
using model::dto::ConnectedAccount;
using model::dto::Connector;

constexpr const char* kKey = "kept_connections";

class KeptConnectionsStoreTest : public ::testing::Test {
 protected:
  std::optional<KeptConnections> loadText(const std::string& text, const std::string& accountId = "acct-A") {
    storage->put(kKey, text);
    return store.load(accountId);
  }

  std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
  KeptConnectionsStore store{storage};
  const std::function<bool()> wanted = [] { return true; };
};

TEST_F(KeptConnectionsStoreTest, ACopyIsReadOnlyForItsOwnAccountAndStays) {
  const KeptConnections kept{"acct-A", {connector("gmail")}, {connection("c1", "gmail", "active", "on")}};
  store.save(kept, wanted);
  EXPECT_EQ(store.load("acct-B"), std::nullopt);
  EXPECT_EQ(store.load("acct-A"), kept);
  EXPECT_EQ(platform::toText(kept), "KeptConnections(REDACTED)");
  EXPECT_EQ(platform::toText(KeptConnections{"acct-A", {}, {}}), "KeptConnections(REDACTED)");
  EXPECT_EQ(std::hash<KeptConnections>()(kept), std::hash<KeptConnections>()(*store.load("acct-A")));
  EXPECT_NE(std::hash<KeptConnections>()(kept), std::hash<KeptConnections>()(KeptConnections{"acct-A", {}, {}}));
}

TEST_F(KeptConnectionsStoreTest, ReadsLenientlyButNeedsTheAccount) {
  EXPECT_EQ(loadText(R"({"connectors":[],"connections":[]})"), std::nullopt);
  EXPECT_EQ(loadText(R"({"accountId":"acct-A",)"), std::nullopt);
  EXPECT_EQ(loadText(R"({"accountId":"acct-A","extra":{"a":1}})"), (KeptConnections{"acct-A", {}, {}}));

  // One malformed connector (no name) is skipped; the rest of the copy is used.
  const auto read = loadText(
      R"({"accountId":"acct-A","connectors":[{"id":"gmail","name":"Gmail","description":"","permissions":""},)"
      R"({"id":"broken","description":"","permissions":""}],)"
      R"("connections":[{"id":"c1","connectorId":"gmail","label":"me","status":"active"},{"id":"c2"}]})");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->connectors.size(), 1u);
  EXPECT_EQ(read->connectors[0].id, "gmail");
  ASSERT_EQ(read->connections.size(), 1u);
  EXPECT_EQ(read->connections[0].id, "c1");
}

TEST_F(KeptConnectionsStoreTest, SavesBoundedCopiesOnlyWhileWanted) {
  KeptConnections many{"acct-A", {}, {}};
  for (int i = 0; i < 250; ++i) {
    many.connectors.push_back(connector("c" + std::to_string(i)));
    many.connections.push_back(connection("x" + std::to_string(i), "c" + std::to_string(i)));
  }
  store.save(many, wanted);
  const auto kept = store.load("acct-A");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->connectors, std::vector<Connector>(many.connectors.begin(), many.connectors.begin() + 200));
  EXPECT_EQ(kept->connections, std::vector<ConnectedAccount>(many.connections.begin(), many.connections.begin() + 200));

  // Empty lists are left out of the text.
  store.save(KeptConnections{"acct-A", {}, {}}, wanted);
  EXPECT_EQ(storage->text(kKey), R"({"accountId":"acct-A"})");
  EXPECT_EQ(store.load("acct-A"), (KeptConnections{"acct-A", {}, {}}));

  // A save no longer wanted when it holds the lock leaves the copy as it was.
  store.save(many, [] { return false; });
  EXPECT_EQ(storage->text(kKey), R"({"accountId":"acct-A"})");
}

TEST_F(KeptConnectionsStoreTest, ACopyTooLongToReadBackDeletesTheStoredOne) {
  store.save(KeptConnections{"acct-A", {connector("gmail")}, {}}, wanted);
  KeptConnections huge{"acct-A", {}, {}};
  for (int i = 0; i < 200; ++i) {
    auto c = connector("c" + std::to_string(i));
    c.description = std::string(2600, 'd');  // 200 x 2,600 > 512,000 units
    huge.connectors.push_back(c);
  }
  store.save(huge, wanted);
  EXPECT_EQ(storage->text(kKey), std::nullopt);

  // Nor is such a text read.
  storage->put(kKey, R"({"accountId":"acct-A"})" + std::string(512001, ' '));
  EXPECT_EQ(store.load("acct-A"), std::nullopt);
}

TEST_F(KeptConnectionsStoreTest, StoreFailuresAreDroppedAndCancellationPasses) {
  store.save(KeptConnections{"acct-A", {}, {}}, wanted);
  storage->setFailAll(true);
  EXPECT_EQ(store.load("acct-A"), std::nullopt);
  EXPECT_NO_THROW(store.save(KeptConnections{"acct-A", {connector("x")}, {}}, wanted));
  EXPECT_NO_THROW(store.clear());
  storage->setFailAll(false);
  EXPECT_EQ(store.load("acct-A"), (KeptConnections{"acct-A", {}, {}}));

  EXPECT_THROW(store.save(KeptConnections{"acct-A", {}, {}}, []() -> bool { throw platform::CancellationError(); }),
               platform::CancellationError);
  store.clear();  // the lock was released
  EXPECT_EQ(storage->text(kKey), std::nullopt);
}

// The repository's use of the copy, over the connectors function's stand-in.
class KeptConnectionsRepoThreads : public ::testing::Test, public LiveRepoFixture {
 protected:
  std::shared_ptr<KeptConnectionsStore> keptStore = std::make_shared<KeptConnectionsStore>(storage);
};

TEST_F(KeptConnectionsRepoThreads, AtLaunchTheCopyShowsBeforeAnyServerAnswer) {
  const std::vector<ConnectedAccount> keptConnections = {connection("old_1", "mail", "active", "off")};
  keptStore->save(KeptConnections{ada.id, {StandIn::sampleCatalogue()[0]}, keptConnections}, [] { return true; });
  standIn.setConnections(ada.id, {connection("conn_live", "notes")});

  hold("list");
  build(nullptr, keptStore);
  ASSERT_TRUE(awaitState([&](const ConnectorsState& s) { return s.accounts == keptConnections; }));
  auto refresh = inBackground([this] { repo->refresh(); });
  ASSERT_TRUE(backend.server().waitHeld(1));
  EXPECT_EQ(state().accounts, keptConnections);
  release("list");
  refresh->join();
  EXPECT_EQ(state().accounts, standIn.connections(ada.id));

  // The reload saved a fresh copy, and a late showing for the same session changes nothing.
  const auto kept = keptStore->load(ada.id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->connections, standIn.connections(ada.id));
  keptStore->save(KeptConnections{ada.id, {}, keptConnections}, [] { return true; });
  auth->held.set(std::nullopt);
  auth->held.set(ada.id);
  EXPECT_FALSE(eventually([&] { return state().accounts != standIn.connections(ada.id); }, std::chrono::milliseconds(300)));
}

TEST_F(KeptConnectionsRepoThreads, KeepsOnlyTheConnectorsSomeConnectionPointsTo) {
  const auto catalogue = StandIn::sampleCatalogue();
  nlohmann::ordered_json connectors = nlohmann::ordered_json::array();
  for (const auto& entry : catalogue) connectors.push_back(model::codec::RecordJson().encodeToJson(entry));
  standIn.scriptData("list", {{"connectors", connectors},
                              {"connections",
                               {{{"id", "c1"}, {"connectorId", "mail"}, {"label", "me"}, {"status", "expired"}},
                                {{"id", "c2"}, {"connectorId", "notes"}, {"label", "me"}, {"status", "active"}}}}});
  build(nullptr, keptStore);
  repo->refresh();
  const auto kept = keptStore->load(ada.id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->connectors, (std::vector<Connector>{catalogue[0], catalogue[2]}));
  EXPECT_EQ(kept->connections.size(), 2u);  // whatever their status
}

TEST_F(KeptConnectionsRepoThreads, SignOutDeletesTheCopyAndAnotherAccountNeverSeesIt) {
  standIn.setConnections(ada.id, {connection("conn_a", "mail", "active", "off")});
  build(nullptr, keptStore);
  repo->refresh();
  ASSERT_TRUE(keptStore->load(ada.id));

  auth->held.set(std::nullopt);
  auth->signOut();
  ASSERT_TRUE(eventually([&] { return !storage->text(kKey).has_value(); }));
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return !s.signedIn && s.accounts.empty(); }));

  // A copy of Ada's left in the store is not shown for Bob.
  keptStore->save(KeptConnections{ada.id, {}, {connection("conn_a", "mail")}}, [] { return true; });
  const auto bob = account("bob@example.test");
  signIn(bob);
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return s.signedIn; }));
  EXPECT_FALSE(eventually([&] { return !state().accounts.empty(); }, std::chrono::milliseconds(200)));
}

TEST_F(KeptConnectionsRepoThreads, ALostSessionShowsTheCopyAgain) {
  standIn.setConnections(ada.id, {connection("conn_a", "mail", "active", "off")});
  build(nullptr, keptStore);
  repo->refresh();
  const auto live = state().accounts;

  // Initializing again: Ada is still held, the repository tracks nobody.
  auth->current.set(account::auth_state::Initializing{});
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return !s.signedIn; }));
  ASSERT_TRUE(awaitState([&](const ConnectorsState& s) { return s.accounts == live; }));
}

}  // namespace
}  // namespace vorla::connectors::kept_connections_test
