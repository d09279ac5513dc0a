// The operation runner over a scripted sign-in, the real network status and a recording
// analytics service: its preconditions, busy markers, error mapping and events.

#include "shared/connectors/connector_operation_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/connectors/tests/connectors_test_support.hpp"
#include "shared/services/rpc/web_tools.hpp"

namespace vorla::connectors::connector_operation_runner_test {
namespace {

using namespace testing_support;
using ::testing::ElementsAre;
using services::WebToolException;

// Wires the runner to a scripted sign-in that starts as user-1 and to a network that starts
// online. Members are initialised in the order they are declared, so auth, network and analytics
// must stay above the account state, metrics and runner built from them.
class RunnerFixture {
 protected:
  static std::shared_ptr<FakeAuthRepo> signedIn(const std::string& id) {
    auto auth = std::make_shared<FakeAuthRepo>();
    auth->signIn(id);
    return auth;
  }

  ConnectorsState state() const { return accountState.state().value(); }
  // Covers the operations that mark no connector and no account, since both ids go in empty. An
  // empty name stands for an operation that is neither shown as busy nor recorded, and stillWanted
  // says yes unless a test supplies its own.
  std::optional<ConnectorsError> run(const std::optional<std::string>& name, ConnectorOperationRunner::Action action,
                                     std::function<bool()> stillWanted = [] { return true; }) {
    return runner.operation(name, std::nullopt, std::nullopt, stillWanted, action);
  }

  std::shared_ptr<FakeAuthRepo> auth = signedIn("user-1");
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  ConnectorsAccountState accountState{auth, network};
  ConnectorOperationMetrics metrics{analytics};
  ConnectorOperationRunner runner{auth, network, accountState, metrics, platform::systemTimerClock()};
};

class ConnectorOperationRunnerTest : public ::testing::Test, public RunnerFixture {};

TEST_F(ConnectorOperationRunnerTest, SignedOutTheActionNeverRuns) {
  auth->signOut();
  // Fills the state as if an account were still present, so the later comparison can tell the
  // fields a sign-out clears from those it leaves.
  accountState.update([](ConnectorsState s) {
    s.query = "mail";
    s.tab = ConnectorsTab::CONNECTED;
    s.signedIn = true;
    s.accounts = {connection("c1", "gmail")};
    s.capabilities = {{"gmail", "Gmail", "Mail", std::nullopt}};
    s.authorization = model::dto::ConnectionAuthorization{"c2", "https://connect.vorla.test/a"};
    s.authorizationConnectorId = "gmail";
    return s;
  });
  const auto before = state();
  bool ran = false;
  auto action = [&](const std::string&, const AccountSession&) { ran = true; };

  // An unwanted operation is dropped before the sign-in is looked at: it gives no error, and the
  // stale signedIn flag stays true.
  EXPECT_EQ(run("connect", action, [] { return false; }), std::nullopt);
  EXPECT_EQ(state(), before);

  // The same call, now wanted, reports AUTH_REQUIRED and drops the accounts, the capabilities and
  // the pending authorization. The query "mail" and the CONNECTED tab belong to browsing and
  // survive.
  EXPECT_EQ(run("connect", action), ConnectorsError::AUTH_REQUIRED);
  auto expected = before;
  expected.signedIn = false;
  expected.accounts.clear();
  expected.capabilities.clear();
  expected.authorization.reset();
  expected.authorizationConnectorId.reset();
  expected.error = ConnectorsError::AUTH_REQUIRED;
  EXPECT_EQ(state(), expected);
  EXPECT_FALSE(ran);
  // A refusal for being signed out is not an outcome, so no event is sent even though the
  // operation has a name.
  EXPECT_TRUE(analytics->events().empty());
}

TEST_F(ConnectorOperationRunnerTest, OfflineReportsOfflineWithoutShowingIt) {
  // The old error is planted so that the test shows the refusal clearing it, not merely leaving an
  // empty field empty.
  accountState.update([](ConnectorsState s) {
    s.error = ConnectorsError::UNAVAILABLE;
    return s;
  });
  network->update(false);
  bool ran = false;
  // OFFLINE goes to the caller alone. The published state carries the online flag instead, and its
  // error ends up empty.
  EXPECT_EQ(run("disconnect", [&](const std::string&, const AccountSession&) { ran = true; }), ConnectorsError::OFFLINE);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(state().online);
  EXPECT_EQ(state().error, std::nullopt);
  EXPECT_FALSE(state().busy);
  EXPECT_TRUE(analytics->events().empty());
}

TEST_F(ConnectorOperationRunnerTest, ANamedOperationIsBusyWhileItRunsAndOnlyItsFailuresAndDisconnectsAreRecorded) {
  std::vector<bool> busyInside;
  std::string tokenSeen;
  // Shared by three of the four calls below; it samples the busy flag from inside the action, the
  // only time the flag should be up.
  auto action = [&](const std::string& token, const AccountSession& session) {
    tokenSeen = token;
    EXPECT_EQ(session.accountId, "user-1");
    busyInside.push_back(state().busy);
  };
  EXPECT_EQ(runner.operation("disconnect", std::nullopt, "conn-1", action), std::nullopt);
  // The connector id becomes the connecting marker before the action starts, so it can be read
  // from inside. For a disconnect the third argument plays the same part with the account's
  // marker.
  EXPECT_EQ(runner.operation("connect", "gmail", std::nullopt, [&](const std::string& t, const AccountSession& s) {
    EXPECT_EQ(state().connectingConnectorId, "gmail");
    action(t, s);
  }),
            std::nullopt);
  // Without a name the action still gets its token and session, and a failure is still mapped and
  // returned, but the busy flag stays down.
  EXPECT_EQ(run(std::nullopt, action), std::nullopt);
  EXPECT_EQ(run(std::nullopt, [](const std::string&, const AccountSession&) { throw std::runtime_error("down"); }),
            ConnectorsError::UNAVAILABLE);
  // The entries are the disconnect, the connect and the unnamed run. The fourth call throws
  // without adding one.
  EXPECT_EQ(busyInside, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(tokenSeen, "token");
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(state().connectingConnectorId, std::nullopt);
  EXPECT_EQ(state().disconnectingAccountId, std::nullopt);

  // Four operations leave one event: the successful connect is not recorded, and the unnamed runs
  // are not either, even the failing one.
  ASSERT_EQ(analytics->events().size(), 1u);
  const auto event = analytics->events()[0];
  EXPECT_EQ(event.name, "connector_operation");
  std::vector<std::string> keys;
  // The keys are compared in the order the properties hold them, which is not alphabetical, so the
  // properties must keep their insertion order.
  for (const auto& [key, value] : event.properties.items()) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("operation", "outcome", "duration_ms", "catalog_cached", "catalog_filtered",
                                "catalog_result_count"));
  EXPECT_EQ(event.properties["operation"], "disconnect");
  EXPECT_EQ(event.properties["outcome"], "success");
  // The runner uses the system clock here, so only the type of the duration can be checked, not
  // its value.
  EXPECT_TRUE(event.properties["duration_ms"].is_number_integer());
  // The catalogue properties are present for a disconnect too, with false and 0 in place of being
  // left out.
  EXPECT_EQ(event.properties["catalog_cached"], false);
  EXPECT_EQ(event.properties["catalog_filtered"], false);
  EXPECT_EQ(event.properties["catalog_result_count"], 0);
}

TEST_F(ConnectorOperationRunnerTest, FailuresMapToTheirErrors) {
  struct Case {
    std::function<void()> fail;
    ConnectorsError expected;
  };
  // Only the code of a WebToolException selects a particular error. The unlisted code "edge_error"
  // and exceptions of other types all end as UNAVAILABLE.
  const std::vector<Case> cases = {
      {[] { throw WebToolException("feature_disabled", "off"); }, ConnectorsError::NOT_CONFIGURED},
      {[] { throw WebToolException("auth_required", "Sign in required."); }, ConnectorsError::AUTH_REQUIRED},
      {[] { throw WebToolException("edge_error", "x"); }, ConnectorsError::UNAVAILABLE},
      {[] { throw platform::IoError("No connection"); }, ConnectorsError::UNAVAILABLE},
      {[] { throw std::invalid_argument("Failed requirement."); }, ConnectorsError::UNAVAILABLE},
  };
  for (const auto& c : cases) {
    // The failure is thrown inside the action, so each round also proves that the busy flag comes
    // down when the action is left by an exception.
    EXPECT_EQ(run("proactive", [&](const std::string&, const AccountSession&) { c.fail(); }), c.expected);
    EXPECT_EQ(state().error, c.expected);
    EXPECT_FALSE(state().busy);
  }
  // Each outcome reads as name, slash, result, so the five cases give five times
  // "proactive/error".
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>(cases.size(), "proactive/error"));

  // No access token: the action never runs and the failure is AUTH_REQUIRED.
  auth->setToken(std::nullopt);
  bool ran = false;
  // The user is still signed in here and only the token is absent. Unlike the signed-out refusal,
  // this counts as a failure of the operation and is recorded.
  EXPECT_EQ(run("complete", [&](const std::string&, const AccountSession&) { ran = true; }),
            ConnectorsError::AUTH_REQUIRED);
  EXPECT_FALSE(ran);
  EXPECT_EQ(state().error, ConnectorsError::AUTH_REQUIRED);
  EXPECT_EQ(analytics->outcomes().back(), "complete/error");
}

TEST_F(ConnectorOperationRunnerTest, AnAccountChangeDuringTheActionPublishesAndRecordsNothing) {
  for (bool fails : {false, true}) {
    // The first round leaves user-2 signed in, so the second has to go back to user-1 before it
    // starts.
    auth->signIn("user-1");
    const auto before = state();
    auto result = run("disconnect", [&](const std::string&, const AccountSession& session) {
      // The session handed to the action belongs to user-1. Once user-2 signs in it is no longer
      // current, so updateIfCurrent returns false and its change to the query is not applied.
      auth->signIn("user-2");
      EXPECT_FALSE(accountState.updateIfCurrent(session, [](ConnectorsState s) {
        s.query = "published";
        return s;
      }));
      // For a current session this code would give NOT_CONFIGURED. After the switch the caller
      // gets no error at all, the same as when the action succeeds.
      if (fails) throw WebToolException("feature_disabled", "off");
    });
    EXPECT_EQ(result, std::nullopt) << fails;
    EXPECT_EQ(state().query, before.query);
    EXPECT_EQ(state().error, std::nullopt);
    // A disconnect is recorded on success and on failure alike, so an empty list in both rounds
    // can only come from the account change.
    EXPECT_TRUE(analytics->events().empty());
  }
}

TEST_F(ConnectorOperationRunnerTest, ASupersededAttemptShowsNoErrorButClearsTheBusyMarkers) {
  bool wanted = true;
  auto result = run(
      "connect",
      [&](const std::string&, const AccountSession&) {
        // The flag falls after the action has begun, so the runner has to ask stillWanted again
        // once the action fails; a check made only at the start would publish UNAVAILABLE.
        wanted = false;
        throw WebToolException("edge_error", "x");
      },
      [&] { return wanted; });
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(state().error, std::nullopt);
  EXPECT_FALSE(state().busy);
  EXPECT_TRUE(analytics->events().empty());

  // A session already stale when the lock is taken runs nothing.
  auth->signIn("user-2");
  bool ran = false;
  EXPECT_EQ(run("connect", [&](const std::string&, const AccountSession&) { ran = true; }), std::nullopt);
  EXPECT_FALSE(ran);
}

TEST_F(ConnectorOperationRunnerTest, WithoutAnalyticsRecordingIsSilent) {
  // Metrics built on a null analytics service must accept a failing disconnect, which would
  // otherwise be recorded, without disturbing the error mapping.
  ConnectorOperationMetrics silent(nullptr);
  ConnectorOperationRunner quiet(auth, network, accountState, silent, platform::systemTimerClock());
  EXPECT_EQ(quiet.operation("disconnect", std::nullopt, "c1", [](const std::string&, const AccountSession&) {
    throw WebToolException("edge_error", "x");
  }),
            ConnectorsError::UNAVAILABLE);
  // The first argument wins over any query: true with "q" is a page. Otherwise a query of blanks
  // counts as none, so " " alone is browsing, while " " with the category "mail" is a search.
  EXPECT_EQ(ConnectorOperationMetrics::catalogOperationName(true, "q", ""), "catalog_page");
  EXPECT_EQ(ConnectorOperationMetrics::catalogOperationName(false, " ", ""), "catalog_browse");
  EXPECT_EQ(ConnectorOperationMetrics::catalogOperationName(false, " ", "mail"), "catalog_search");
  EXPECT_EQ(ConnectorOperationMetrics::catalogOperationName(false, "q", ""), "catalog_search");
}

class ConnectorOperationRunnerThreads : public ::testing::Test, public RunnerFixture {};

TEST_F(ConnectorOperationRunnerThreads, ACancelledOperationRecordsItClearsTheMarkersAndFreesTheLock) {
  auto scope = platform::Scope::create();
  platform::CompletableDeferred<void> started;
  auto job = scope.launch([&] {
    runner.operation("disconnect", std::nullopt, "conn-1", [&](const std::string&, const AccountSession&) {
      started.complete();
      // Far longer than the test may take, so the operation can only end by the cancellation
      // reaching this wait.
      platform::delay(std::chrono::hours(1));
    });
  });
  // The signal comes from inside the action, when the markers are already set, so the busy check
  // does not race with the start.
  started.asDeferred().await();
  EXPECT_TRUE(state().busy);
  // Joining waits until the runner has unwound, which is why the state and the outcomes can be
  // read next without polling.
  job->cancelAndJoin();
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(state().disconnectingAccountId, std::nullopt);
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>{"disconnect/cancelled"});

  // Operations run one at a time: the second waits for the first to leave the lock.
  platform::CompletableDeferred<void> release;
  std::vector<std::string> order;
  // The notes come from two tasks, so the list needs its own lock and must not lean on the
  // runner's lock that is being tested.
  std::mutex orderMutex;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(orderMutex);
    order.push_back(what);
  };
  platform::CompletableDeferred<void> firstIn;
  // This also proves that the cancelled operation gave up the lock: were it still held, firstIn
  // would never complete and the test would hang below.
  auto first = scope.launch([&] {
    run(std::nullopt, [&](const std::string&, const AccountSession&) {
      note("first in");
      firstIn.complete();
      release.asDeferred().await();
      note("first out");
    });
  });
  // The first operation must be inside the lock before the second is launched, or the two could
  // enter in either order.
  firstIn.asDeferred().await();
  auto second = scope.launch([&] { run(std::nullopt, [&](const std::string&, const AccountSession&) { note("second"); }); });
  // Whether the second task is already waiting or has not yet reached the lock, it can enter only
  // after "first out" is noted.
  release.complete();
  first->join();
  second->join();
  // Both tasks have been joined, so the list is read without the mutex.
  EXPECT_EQ(order, (std::vector<std::string>{"first in", "first out", "second"}));
  scope.job()->cancelAndJoin();
}

}  // namespace
}  // namespace vorla::connectors::connector_operation_runner_test
