// The connectors repository over a scripted sign-in, the real network status and a scripted
// connectors service: its followers, the connection refresh, the catalogue refresh and the
// failure stream.

#include "shared/connectors/connectors_repo.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/connectors/tests/connectors_test_support.hpp"

namespace vorla::connectors::connectors_repo_test {
namespace {

using namespace testing_support;
using model::dto::ConnectorsSnapshot;

// Signs in before handing the fake over, so a repository built on it starts out signed in and
// needs no wait for a follower.
std::shared_ptr<FakeAuthRepo> signedIn(const std::string& id) {
  auto auth = std::make_shared<FakeAuthRepo>();
  auth->signIn(id);
  return auth;
}

// Keeps the collaborators apart from the repository, which exists only after build(). A test can
// therefore change the sign-in or the scripted answers first; state() must not be called before
// build(), as repo is still null.
class RepoFixture {
 protected:
  // The body runs before the members are destroyed, so the joined tasks are over while the
  // service, sign-in and network they use still exist.
  ~RepoFixture() {
    repo.reset();
    scope.job()->cancelAndJoin();
  }

  // Leaves out the capability hints and the kept connections, so what the state holds comes from
  // the scripted service and the test alone.
  ConnectorsRepo& build() {
    repo =
        std::make_unique<ConnectorsRepo>(ConnectorsRepo::Collaborators{.service = service,
                                                                       .auth = auth,
                                                                       .network = network,
                                                                       .scope = scope,
                                                                       .analytics = analytics,
                                                                       .capabilityFreshness = std::chrono::minutes(5),
                                                                       .timeSource = platform::systemTimerClock(),
                                                                       .capabilityHints = nullptr,
                                                                       .keptConnections = nullptr});
    return *repo;
  }
  ConnectorsState state() const { return repo->state().value(); }
  // Returns false when the condition is not met in time, so callers wrap it in ASSERT_TRUE to stop
  // there and not compare a state that never came.
  bool awaitState(const std::function<bool(const ConnectorsState&)>& condition) {
    return eventually([&] { return condition(state()); });
  }
  // Captures the snapshot by value, so the answer stays valid after the caller's temporary is
  // gone.
  void answerList(ConnectorsSnapshot snapshot) {
    service->answerList([snapshot] { return snapshot; });
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<FakeAuthRepo> auth = signedIn("user-1");
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  std::shared_ptr<ScriptedConnectorsService> service = std::make_shared<ScriptedConnectorsService>();
  std::unique_ptr<ConnectorsRepo> repo;
};

// Tests whose calls finish on the test's own thread, so the state can be read as soon as a refresh
// returns.
class ConnectorsRepoTest : public ::testing::Test, public RepoFixture {};
// Tests that wait for the followers, which run on threads of their own.
class ConnectorsRepoThreads : public ::testing::Test, public RepoFixture {};

TEST_F(ConnectorsRepoTest, ANegativeOrInfiniteFreshnessIsRefused) {
  // NaN needs a case of its own because every ordering comparison with it is false, so a test for
  // being below zero does not catch it.
  for (double millis : {-1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    try {
      ConnectorsRepo refused({.service = service,
                              .auth = auth,
                              .network = network,
                              .scope = scope,
                              .analytics = analytics,
                              .capabilityFreshness = ConnectorsRepo::Freshness(millis),
                              .timeSource = platform::systemTimerClock()});
      ADD_FAILURE() << millis;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
  // The check has to come before any follower is launched: a constructor that throws runs no
  // destructor of its own, so nothing would stop them.
  EXPECT_EQ(scope.job()->activeChildren(), 0u);  // nothing was started
  // Zero is the lowest accepted value. The temporary is destroyed at the end of the statement, so
  // an immediate teardown is covered as well.
  EXPECT_NO_THROW(ConnectorsRepo({.service = service,
                                  .auth = auth,
                                  .network = network,
                                  .scope = scope,
                                  .analytics = analytics,
                                  .capabilityFreshness = ConnectorsRepo::Freshness(0),
                                  .timeSource = platform::systemTimerClock()}));
}

TEST_F(ConnectorsRepoThreads, ASignOutResetsEverythingButTheOnlineFlag) {
  build();
  EXPECT_TRUE(state().signedIn);
  answerList({{connector("gmail")}, {connection("c1", "gmail")}});
  service->answerCatalog([](const CatalogCall&) {
    return model::dto::ConnectorCatalogPage{{connector("gmail")}, {{"mail", "Mail"}}, "next", 9};
  });
  // The next calls move the connections, the search, the loaded page and the tab away from their
  // defaults, so comparing the whole state after the sign-out would reveal a field that was not
  // reset.
  repo->refreshCatalog();
  repo->search("gm", "mail");
  repo->loadCatalog(false);
  repo->setTab(ConnectorsTab::CONNECTED);
  ASSERT_FALSE(state().capabilities.empty());
  // Keeps a session from before the sign-out, to show below that it is no longer current.
  const auto before = repo->accountState().session("user-1");

  network->update(false);
  // Waiting for the offline flag first separates the two followers, so the sign-out acts on a
  // state whose online flag is already false.
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return !s.online; }));
  auth->signOut();
  // A default state with only the online flag lowered. The comparison covers all the fields, so a
  // value left behind by the account makes the wait fail.
  ConnectorsState signedOut;
  signedOut.online = false;
  ASSERT_TRUE(awaitState([&](const ConnectorsState& s) { return s == signedOut; }));
  EXPECT_FALSE(repo->accountState().isCurrent(before));
  EXPECT_EQ(repo->discoveryMetadata(), std::nullopt);

  // Signing in again starts afresh: signed in, no cached pages of the earlier account.
  network->update(true);
  auth->signIn("user-1");
  ConnectorsState fresh;
  fresh.signedIn = true;
  ASSERT_TRUE(awaitState([&](const ConnectorsState& s) { return s == fresh; }));
  // Leaving and returning are two account changes and take the counter to 2, although the id is
  // the same. The test below, where the account never changes, ends at 0.
  EXPECT_EQ(repo->authorizationAttempt().value(), 2);
  // Repeats the search whose page was loaded before the sign-out. A page kept from then would show
  // as loaded at once.
  repo->search("gm", "mail");
  EXPECT_FALSE(state().catalogLoaded);
}

TEST_F(ConnectorsRepoThreads, TheSameAccountAgainChangesOnlyTheOnlineFlag) {
  build();
  answerList({{connector("gmail")}, {connection("c1", "gmail")}});
  repo->refresh();
  const auto session = repo->accountState().session("user-1");
  const auto before = state();

  // A new sign-in value with the same id and another address: the follower sees a change, but the
  // account is the same, so the session must stay current.
  auth->current.set(account::auth_state::Authenticated{account::AuthUser{"user-1", "renamed@example.test"}});
  network->update(false);
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return !s.online; }));
  auto expected = before;
  expected.online = false;
  expected.capabilities.clear();  // offline: the capabilities are no longer usable
  EXPECT_EQ(state(), expected);
  EXPECT_TRUE(repo->accountState().isCurrent(session));
  // Discovery metadata is withheld while offline, though the connections themselves are still in
  // the state.
  EXPECT_EQ(repo->discoveryMetadata(), std::nullopt);

  network->update(true);
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return s.online; }));
  // Going online again restores only the flag. The capabilities cleared above stay empty, as no
  // refresh has run since.
  expected.online = true;
  EXPECT_EQ(state(), expected);
  // While signed in and online the metadata is the whole current state, even with no capabilities
  // in it.
  EXPECT_EQ(repo->discoveryMetadata(), expected);
  EXPECT_EQ(repo->authorizationAttempt().value(), 0);
}

TEST_F(ConnectorsRepoTest, AConnectionRefreshPublishesConnectionsAndTheirCapabilities) {
  build();
  // The toolkit differs from the id, so the check after the loop can tell that the capability
  // carries the toolkit and not a second copy of the id.
  auto gmail = connector("gmail", "Gmail");
  gmail.toolkit = "gmail-kit";
  struct Case {
    std::string what;
    ConnectorsSnapshot snapshot;
    std::vector<std::string> capabilityIds;
  };
  // A capability needs an active connection and a connector entry for it. In the first case c1 and
  // c2 both point to gmail and give one capability, so three connections give two ids.
  const std::vector<Case> cases = {
      {"two active connections to one connector",
       {{gmail, connector("notion")}, {connection("c1", "gmail"), connection("c2", "gmail"), connection("c3", "notion")}},
       {"gmail", "notion"}},
      {"inactive connections", {{gmail}, {connection("c1", "gmail", "initiated"), connection("c2", "gmail", "expired")}}, {}},
      {"an active connection whose connector is missing", {{gmail}, {connection("c1", "slack")}}, {}},
  };
  // The rounds share one repository, so the empty results also show that a refresh replaces the
  // previous capabilities instead of adding to them.
  for (const auto& c : cases) {
    answerList(c.snapshot);
    repo->refresh();
    std::vector<std::string> ids;
    for (const auto& capability : state().capabilities) ids.push_back(capability.id);
    EXPECT_EQ(ids, c.capabilityIds) << c.what;
    // Connections are published as they came, including those that give no capability.
    EXPECT_EQ(state().accounts, c.snapshot.connections) << c.what;
    EXPECT_EQ(state().connectors, c.snapshot.connectors) << c.what;
  }
  // The last round left no capabilities, so the first snapshot is loaded again before element 0 is
  // read.
  answerList(cases[0].snapshot);
  repo->refresh();
  EXPECT_EQ(state().capabilities[0], (model::dto::ConnectorCapability{"gmail", "Gmail", "About Gmail", "gmail-kit"}));
  // A successful refresh notes the session it ran for, which lets a reader see which account the
  // connections belong to.
  EXPECT_EQ(repo->refreshedSession().value(), repo->accountState().session("user-1"));

  // A failed reload shows its error; the refresh itself returns.
  service->answerList([]() -> ConnectorsSnapshot { throw services::WebToolException("feature_disabled", "off"); });
  EXPECT_NO_THROW(repo->refresh());
  EXPECT_EQ(state().error, ConnectorsError::NOT_CONFIGURED);
  repo->clearError();
  EXPECT_EQ(state().error, std::nullopt);
}

TEST_F(ConnectorsRepoTest, APendingAuthorizationClearsOnlyOnceItsConnectionIsActive) {
  build();
  const auto session = repo->accountState().session("user-1");
  // Plants the pending authorization directly in the state, so the test depends on no connect
  // call.
  repo->accountState().updateIfCurrent(session, [](ConnectorsState s) {
    s.authorization = model::dto::ConnectionAuthorization{"c9", "https://connect.vorla.test/a"};
    s.authorizationConnectorId = "gmail";
    return s;
  });
  // Connection c1 to the same connector is active in both rounds. Only c9, the one being
  // authorized, may end the wait, so the match is by connection id and not by connector.
  for (const auto& [status, cleared] : {std::pair{"initiated", false}, std::pair{"active", true}}) {
    answerList({{connector("gmail")}, {connection("c1", "gmail"), connection("c9", "gmail", status)}});
    repo->refresh();
    EXPECT_EQ(state().authorization.has_value(), !cleared) << status;
    EXPECT_EQ(state().authorizationConnectorId.has_value(), !cleared) << status;
  }
}

TEST_F(ConnectorsRepoTest, TheTabTurnsToConnectedUnlessChosenOrEmpty) {
  build();
  answerList({{}, {}});
  repo->refresh();
  EXPECT_EQ(state().tab, ConnectorsTab::DISCOVER);

  // A connection that is merely initiated is enough to turn the tab; it need not be active.
  answerList({{connector("gmail")}, {connection("c1", "gmail", "initiated")}});
  repo->refresh();
  EXPECT_EQ(state().tab, ConnectorsTab::CONNECTED);

  // Setting the tab counts as the user's choice, so the refresh leaves DISCOVER alone although
  // there is a connection to show.
  repo->setTab(ConnectorsTab::DISCOVER);
  repo->refresh();
  EXPECT_EQ(state().tab, ConnectorsTab::DISCOVER);

  // Resetting the browsing also forgets that choice, so the next refresh may turn the tab again.
  repo->resetBrowsing();
  repo->refresh();
  EXPECT_EQ(state().tab, ConnectorsTab::CONNECTED);
}

TEST_F(ConnectorsRepoThreads, RefreshCatalogLoadsConnectionsThenTheFirstPage) {
  // Signing out before build() gives a repository that starts without an account. Refreshing it
  // asks the service nothing and does not count as the initial load.
  auth->signOut();
  build();
  repo->refreshCatalog();
  EXPECT_EQ(service->lists(), 0);
  EXPECT_FALSE(state().initialLoadComplete);

  auth->signIn("user-1");
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return s.signedIn; }));
  EXPECT_TRUE(state().initialLoading());
  answerList({{connector("gmail")}, {connection("c1", "gmail")}});
  // The connections have been published by the time this throws, so the failure must not take them
  // back.
  service->answerCatalog([](const CatalogCall& call) -> model::dto::ConnectorCatalogPage {
    throw std::runtime_error("catalogue down");
  });
  repo->refreshCatalog();
  // The initial load is over even though the page failed. The failure shows in catalogError, next
  // to the one account that did load.
  EXPECT_TRUE(state().initialLoadComplete);
  EXPECT_FALSE(state().isRefreshing);
  EXPECT_FALSE(state().initialLoading());
  EXPECT_EQ(state().accounts.size(), 1u);
  EXPECT_TRUE(state().catalogError);
  EXPECT_EQ(service->catalogs().size(), 1u);
}

TEST_F(ConnectorsRepoThreads, FailuresReachOnlyPresentCollectorsAndAFullBufferMakesTheSenderWait) {
  build();
  repo->emitFailure(ConnectorAction::CONNECT, "lost", ConnectorsError::OFFLINE);  // nobody collects: lost
  repo->emitFailure(ConnectorAction::CONNECT, "none", std::nullopt);              // no error: nothing sent

  // Holds the collector on its first real failure, so that later ones pile up in the buffer.
  platform::CompletableDeferred<void> release;
  std::mutex mutex;
  std::vector<ConnectorActionFailure> received;
  std::atomic<bool> collecting{false};
  auto collector = scope.launch([&] {
    repo->actionFailures().collect([&](const ConnectorActionFailure& failure) {
      // A probe returns before the gate and is not stored, so leftover probes drain by themselves
      // and take no place from the eighteen counted failures.
      if (failure.connectorId == "probe") {
        collecting.store(true);
        return;
      }
      {
        std::lock_guard lock(mutex);
        received.push_back(failure);
      }
      release.asDeferred().await();
    });
  });
  // Probes until the collector is there (a failure sent before it is lost).
  ASSERT_TRUE(eventually([&] {
    repo->emitFailure(ConnectorAction::CONNECT, "probe", ConnectorsError::OFFLINE);
    return collecting.load();
  }));
  std::atomic<int> sent{0};
  auto sender = scope.launch([&] {
    // Eighteen is one more than fits: one in hand and sixteen buffered make 17. The counter rises
    // only after a send returns, so it stops at 17 while the last send waits.
    for (int i = 0; i < 18; ++i) {
      repo->emitFailure(ConnectorAction::DISCONNECT, std::to_string(i), ConnectorsError::UNAVAILABLE);
      sent.fetch_add(1);
    }
  });
  // One failure sits in the collector's hands, sixteen wait in its buffer; the next one waits.
  ASSERT_TRUE(eventually([&] { return sent.load() == 17; }));
  EXPECT_FALSE(eventually([&] { return sent.load() == 18; }, std::chrono::milliseconds(200)));
  release.complete();
  sender->join();
  // The sender is done once its last failure is buffered, which is before the collector has
  // handled it, so the count has to be polled.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return received.size() == 18;
  }));
  collector->cancelAndJoin();
  // The collector has been joined, so the list is read without the mutex. First "0" and last "17"
  // among eighteen entries show that waiting lost nothing.
  EXPECT_EQ(received.front(), (ConnectorActionFailure{ConnectorAction::DISCONNECT, "0", ConnectorsError::UNAVAILABLE}));
  EXPECT_EQ(received.back().connectorId, "17");
}

TEST_F(ConnectorsRepoThreads, ASnapshotThatArrivesAfterASignOutIsDropped) {
  build();
  platform::CompletableDeferred<void> inList;
  platform::CompletableDeferred<void> answer;
  // Signals that the request is under way and then holds its answer, which opens a gap for the
  // sign-out.
  service->answerList([&] {
    inList.complete();
    answer.asDeferred().await();
    return ConnectorsSnapshot{{connector("gmail")}, {connection("c1", "gmail")}};
  });
  auto refresh = scope.launch([&] { repo->refresh(); });
  inList.asDeferred().await();
  auth->signOut();
  // The follower must have handled the sign-out before the answer is let go, or the snapshot could
  // still arrive for a current session.
  ASSERT_TRUE(awaitState([](const ConnectorsState& s) { return !s.signedIn; }));
  answer.complete();
  refresh->join();
  EXPECT_TRUE(state().accounts.empty());
  // A dropped snapshot does not count as a refresh either, so no session is noted.
  EXPECT_EQ(repo->refreshedSession().value(), std::nullopt);
}

}  // namespace
}  // namespace vorla::connectors::connectors_repo_test
