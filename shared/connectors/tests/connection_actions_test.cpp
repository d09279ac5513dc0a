// Connecting, completing and cancelling an authorization, removing a connection and the
// proactive mode, against the connectors function's stand-in. A held request stands for a
// service call in flight.

#include <gtest/gtest.h>

#include <mutex>

#include "shared/connectors/tests/live_repo_fixture.hpp"

namespace vorla::connectors::connection_actions_test {
namespace {

using namespace testing_support;

class ConnectionActionsThreads : public ::testing::Test, public LiveRepoFixture {
 protected:
  std::vector<std::string> capabilityIds() const {
    std::vector<std::string> ids;
    for (const auto& capability : state().capabilities) ids.push_back(capability.id);
    return ids;
  }
  // An id that is not listed gives nullopt, so comparing the result with a mode text fails cleanly
  // instead of reading an element that is not there.
  std::optional<std::string> proactiveOf(const std::string& connectionId) const {
    for (const auto& account : state().accounts) {
      if (account.id == connectionId) return account.proactive;
    }
    return std::nullopt;
  }
};

TEST_F(ConnectionActionsThreads, AConnectOpensTheAuthorizationPageAndACompletionConnects) {
  build();
  repo->connect("mail");
  const auto pending = state().authorization;
  ASSERT_TRUE(pending && pending->url);
  EXPECT_EQ(state().authorizationConnectorId, "mail");
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>{"connect/authorization_opened"});

  // A second connect while one is pending runs, counts and records nothing.
  const auto attempt = repo->authorizationAttempt().value();
  // Drops the calls of the first connect, so the empty list below speaks for the second one alone.
  // The action list further down starts from here too, which is why it holds no "connect".
  standIn.clearCalls();
  repo->connect("notes");
  EXPECT_TRUE(standIn.calls().empty());
  EXPECT_EQ(repo->authorizationAttempt().value(), attempt);
  // The analytics are not cleared, so the one outcome counted here is still the first connect's.
  EXPECT_EQ(analytics->outcomes().size(), 1u);

  const auto session = standIn.sessionOf(pending->connectionId);
  ASSERT_TRUE(session);
  repo->completeAuthorization(*session);
  EXPECT_EQ(state().authorization, std::nullopt);
  EXPECT_EQ(state().authorizationConnectorId, std::nullopt);
  // The completion is followed by a list call in the same action; the account checked next is
  // visible as soon as completeAuthorization returns, without polling.
  EXPECT_EQ(actions(), (std::vector<std::string>{"complete", "list"}));
  ASSERT_EQ(state().accounts.size(), 1u);
  EXPECT_EQ(state().accounts[0].status, "active");
  EXPECT_EQ(analytics->outcomes().back(), "complete/verified");
  EXPECT_TRUE(failuresSoFar().empty());
}

TEST_F(ConnectionActionsThreads, OnlyTheSessionIssuedForTheConnectionCompletesIt) {
  std::vector<StandIn::AuthorizationIssued> issued;
  std::mutex issuedMutex;
  // Registered before the connect, because the authorization is issued while the connect runs. The
  // callback and the test share the vector, so both take the mutex, and the inner block below
  // gives it up before the completions start.
  standIn.onAuthorization([&](const StandIn::AuthorizationIssued& one) {
    std::lock_guard lock(issuedMutex);
    issued.push_back(one);
  });
  build();
  repo->connect("mail");
  // Kept as a copy, since a completion empties state().authorization and the connection id is
  // still needed for the last check.
  const auto pending = state().authorization;
  ASSERT_TRUE(pending);
  const auto session = standIn.sessionOf(pending->connectionId);
  ASSERT_TRUE(session);
  {
    std::lock_guard lock(issuedMutex);
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0].name, "Mail");
    EXPECT_EQ(issued[0].callback, "vorla://connectors/verify#" + *session);
  }

  // Another session, or none at all, is refused: the authorization stays pending.
  for (const std::string other : {std::string("0123456789abcdef0123456789abcdef"), std::string()}) {
    // Failures add up over both passes and may arrive after the call returns, so each pass waits
    // for one more than it started with: the first for 1, the second for 2.
    const auto before = failuresSoFar().size();
    repo->completeAuthorization(other);
    ASSERT_TRUE(eventually([&] { return failuresSoFar().size() == before + 1; }));
    EXPECT_EQ(failuresSoFar().back().action, ConnectorAction::CONNECT);
    EXPECT_EQ(failuresSoFar().back().connectorId, "mail");
    EXPECT_EQ(state().authorizationConnectorId, "mail");
    // Looks at the service's own record as well: a refused session must not have moved the
    // connection on, or the genuine completion below would prove nothing.
    EXPECT_EQ(standIn.connections(ada.id)[0].status, "initiated");
  }
  repo->completeAuthorization(*session);
  EXPECT_EQ(standIn.connections(ada.id)[0].status, "active");
  EXPECT_FALSE(standIn.sessionOf(pending->connectionId));  // used once
}

// A connector that needs no authorization page leaves nothing to complete, so the repo goes
// straight from the connect to a list call, and that is how the account becomes visible. The
// action is recorded once, as a success and not as an opened authorization.
TEST_F(ConnectionActionsThreads, AConnectWithoutAPageReloadsTheConnections) {
  build();
  repo->connect("weather");
  EXPECT_EQ(state().authorization, std::nullopt);
  EXPECT_EQ(actions(), (std::vector<std::string>{"connect", "list"}));
  ASSERT_EQ(state().accounts.size(), 1u);
  EXPECT_EQ(state().accounts[0].id, "noauth_weather");
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>{"connect/success"});
}

// The cancel comes before the connect's reply, so there is no connection id to remove yet. It can
// only move the attempt on; the connect then finds itself outdated when its reply arrives and
// sends the disconnect itself. The user gave up on purpose, so neither a failure nor an outcome is
// recorded.
TEST_F(ConnectionActionsThreads, ACancelDuringAConnectRemovesTheNewConnectionQuietly) {
  build();
  hold("connect");
  auto connecting = inBackground([this] { repo->connect("mail"); });
  // Without this wait the cancel could run before the connect was sent, and the test would check
  // another order than the one it is about.
  ASSERT_TRUE(backend.server().waitHeld(1));
  repo->cancelAuthorization();  // nothing pending yet: no removal task
  release("connect");
  connecting->join();

  EXPECT_EQ(state().authorization, std::nullopt);
  EXPECT_EQ(actions(), (std::vector<std::string>{"connect", "disconnect"}));
  EXPECT_TRUE(standIn.connections(ada.id).empty());
  EXPECT_TRUE(failuresSoFar().empty());
  EXPECT_TRUE(analytics->outcomes().empty());
}

TEST_F(ConnectionActionsThreads, ACancelWithNothingPendingOnlyMovesTheAttempt) {
  build();
  repo->cancelAuthorization();
  EXPECT_EQ(repo->authorizationAttempt().value(), 1);
  // The refresh gives the call list something to be compared with: a removal queued by the cancel
  // would stand beside "list".
  repo->refresh();
  EXPECT_EQ(actions(), std::vector<std::string>{"list"});
  EXPECT_TRUE(analytics->outcomes().empty());
  repo->completeAuthorization("vorla://connectors/done");  // nothing pending: nothing runs
  EXPECT_EQ(actions(), std::vector<std::string>{"list"});
}

TEST_F(ConnectionActionsThreads, ACompletionQueuedBehindACancelDoesNothingEvenAfterANewConnect) {
  build();
  repo->connect("mail");
  const auto abandoned = state().authorization->connectionId;

  // A reload holds the runner, so the completion waits for it.
  hold("list");
  auto reload = inBackground([this] { repo->refresh(); });
  ASSERT_TRUE(backend.server().waitHeld(1));
  auto completing = inBackground([this] { repo->completeAuthorization("vorla://connectors/done"); });
  // Makes sure that the completion is already queued when the cancel comes. Were the cancel first,
  // the completion would find nothing pending when called, which is the simpler case of the test
  // above.
  ASSERT_TRUE(eventually([&] { return repo->runner().waiting() == 1; }));
  // The reload is still held here, yet the cleared state and the outcome are checked right after
  // the call: a cancel takes effect without waiting for the runner.
  repo->cancelAuthorization();
  EXPECT_EQ(state().authorization, std::nullopt);
  EXPECT_EQ(analytics->outcomes().back(), "cancel/success");
  auto reconnecting = inBackground([this] { repo->connect("calendar"); });
  // From here the queue drains: the reload ends, then the completion gets its turn and must see
  // that the authorization it was called for is gone. It must not take the calendar authorization
  // for its own.
  release("list");
  reload->join();
  completing->join();
  reconnecting->join();

  EXPECT_EQ(count("complete"), 0);
  // The three joins do not cover the removal of the abandoned connection, so its call and its
  // effect on the service are polled for.
  ASSERT_TRUE(eventually([&] { return count("disconnect") == 1; }));  // the abandoned connection
  ASSERT_TRUE(eventually([&] {
    const auto left = standIn.connections(ada.id);
    return left.size() == 1 && left[0].connectorId == "calendar";
  }));
  ASSERT_TRUE(state().authorization);
  EXPECT_EQ(state().authorizationConnectorId, "calendar");
  EXPECT_NE(state().authorization->connectionId, abandoned);
  EXPECT_TRUE(failuresSoFar().empty());
}

TEST_F(ConnectionActionsThreads, ARemovalKeepsACapabilityOnlyWhileAnotherActiveConnectionServesIt) {
  // Three situations in one list: mail has two active connections, notes has one, and calendar has
  // one active and one expired. An expired connection serves nothing, so calendar depends on c1
  // alone.
  standIn.setConnections(ada.id, {connection("m1", "mail"), connection("m2", "mail"), connection("n1", "notes"),
                                  connection("c1", "calendar"), connection("c2", "calendar", "expired")});
  // What the removal itself shows: the state when it saves the kept copy, before its reload.
  std::mutex mutex;
  std::vector<std::vector<std::string>> shown;
  // The hook sees each key the storage is about to write, so other keys are passed over. It reads
  // the state at that very moment, which shows what the removal computed by itself.
  storage->setBeforeStore([&](const std::string& key) {
    if (key != KeptConnectionsStore::kStorageKey) return;
    std::lock_guard lock(mutex);
    shown.push_back(capabilityIds());
  });
  build(nullptr, std::make_shared<KeptConnectionsStore>(storage));
  repo->refresh();
  repo->connect("weather");  // active at once: a fourth capability
  ASSERT_EQ(capabilityIds(), (std::vector<std::string>{"mail", "notes", "calendar", "weather"}));

  // Removes one connection and returns the capability ids seen at the first save after it. The
  // first save counts because the reload that follows may save again, and by then the service's
  // answer would hide a wrong local result. If nothing was saved, a marker text is returned, since
  // front() on an empty vector is undefined.
  const auto removing = [&](const std::string& connectionId) {
    {
      std::lock_guard lock(mutex);
      shown.clear();
    }
    repo->disconnect(connectionId);
    const auto accounts = state().accounts;
    EXPECT_TRUE(std::none_of(accounts.begin(), accounts.end(), [&](const auto& a) { return a.id == connectionId; }));
    std::lock_guard lock(mutex);
    return shown.empty() ? std::vector<std::string>{"nothing saved"} : shown.front();
  };
  // m2 still serves mail, so removing m1 changes nothing. n1 was the sole connection of notes, so
  // its removal takes the capability with it.
  EXPECT_EQ(removing("m1"), (std::vector<std::string>{"mail", "notes", "calendar", "weather"}));
  EXPECT_EQ(removing("n1"), (std::vector<std::string>{"mail", "calendar", "weather"}));
  EXPECT_EQ(removing("c1"), (std::vector<std::string>{"mail", "weather"}));  // c2 is not active

  // Removing the connection of the pending authorization clears it.
  repo->connect("notes");
  const auto pending = state().authorization->connectionId;
  repo->disconnect(pending);
  EXPECT_EQ(state().authorization, std::nullopt);
  EXPECT_EQ(state().authorizationConnectorId, std::nullopt);
  EXPECT_TRUE(failuresSoFar().empty());
}

TEST_F(ConnectionActionsThreads, ADisconnectOfAnUnknownIdStillAsksAndFailsWithoutAConnector) {
  build();
  // The id is not checked against the known accounts first: the call goes out, and the failure
  // that comes back has no connector to name, because no account carries this id.
  repo->disconnect("nobody");
  EXPECT_EQ(actions(), std::vector<std::string>{"disconnect"});
  ASSERT_TRUE(eventually([&] { return failuresSoFar().size() == 1; }));
  EXPECT_EQ(failuresSoFar()[0],
            (ConnectorActionFailure{ConnectorAction::DISCONNECT, std::nullopt, ConnectorsError::UNAVAILABLE}));
  EXPECT_EQ(analytics->outcomes(), std::vector<std::string>{"disconnect/error"});
}

TEST_F(ConnectionActionsThreads, TheProactiveModeShowsAtOnceAndIsKeptOnlyAfterSuccess) {
  auto keptStore = std::make_shared<KeptConnectionsStore>(storage);
  standIn.setConnections(ada.id, {connection("m1", "mail", "active", "off"), connection("n1", "notes")});
  build(nullptr, keptStore);
  repo->refresh();

  hold("set_proactive");
  auto job = inBackground([this] { repo->setProactive("m1", true); });
  ASSERT_TRUE(backend.server().waitHeld(1));
  // The held call keeps the mode in between visible: "pending" from the moment of the request,
  // then "on" once the service has answered.
  EXPECT_EQ(proactiveOf("m1"), "pending");
  release("set_proactive");
  job->join();
  EXPECT_EQ(proactiveOf("m1"), "on");
  // Reads the kept copy from storage and not from the state, to show that the confirmed mode was
  // written as well.
  EXPECT_EQ(keptStore->load(ada.id)->connections[0].proactive, "on");

  // An answer outside "on", "off", "pending" brings the previous mode back and saves nothing.
  const auto writes = storage->writes();
  standIn.scriptData("set_proactive", {{"proactive", "maybe"}});
  repo->setProactive("m1", false);
  EXPECT_EQ(proactiveOf("m1"), "on");
  ASSERT_TRUE(eventually([&] { return failuresSoFar().size() == 1; }));
  EXPECT_EQ(failuresSoFar()[0],
            (ConnectorActionFailure{ConnectorAction::PROACTIVE, "mail", ConnectorsError::UNAVAILABLE}));
  // The write count is unchanged, so the earlier "on" was restored in the state alone and the kept
  // copy never saw the refused answer.
  EXPECT_EQ(storage->writes(), writes);

  // A connection without a proactive mode is left alone.
  standIn.clearCalls();
  repo->setProactive("n1", true);
  EXPECT_TRUE(standIn.calls().empty());
}

}  // namespace
}  // namespace vorla::connectors::connection_actions_test
