/*
 * Checks a space change feed from both ends: the signals a collection yields and the frames that
 * reach a local realtime server. The fixture signs one account in against a local backend and
 * builds the feed from that client. Each test then opens Collection objects, which run the feed's
 * flow in a task and pass its signals to the test thread through a channel. Client timers run on a
 * virtual clock, so heartbeats and join limits come due when a test advances it. A test usually
 * scripts the server, collects, waits for the join frame or the Joined signal, and then causes the
 * event it is about.
 */
#include "shared/space/space_change_feed.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/values.hpp"
#include "platform/http/http_client.hpp"
#include "testing/backend/local_backend.hpp"
#include "testing/realtime/local_realtime.hpp"

namespace vorla::space::space_change_feed_test {
namespace {

using namespace std::chrono_literals;
using localservices::LocalBackend;
using localservices::LocalRealtime;
using platform::OrderedJson;
using Frame = LocalRealtime::Frame;
namespace signal = space_change_signal;

// Limit on a wait for the next signal or for the end of a stream, so a signal that never comes
// fails the test instead of hanging it.
constexpr auto kBound = std::chrono::seconds(10);
const std::string kEmail = "ada@example.test";
const std::string kSpace = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
// The same id as kSpace in lower case. Tests collect kSpace but watch kTopic, which is built from
// this form, so they also hold the feed to lower-casing the id in its topic.
const std::string kLowerSpace = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
const std::string kTopic = "realtime:space:" + kLowerSpace;

SpaceChangeSignal joined() { return {signal::Joined{}}; }
SpaceChangeSignal changed(std::string space, std::int64_t revision) { return {signal::Changed{std::move(space), revision}}; }
SpaceChangeSignal authority(std::string space, AuthorityEventKind kind, std::int64_t revision) {
  return {signal::Authority{std::move(space), kind, revision}};
}

std::function<bool(const Frame&)> frameOf(const std::string& topic, const std::string& event) {
  // Captures copies of both strings, so the predicate stays valid after temporaries passed as
  // arguments are gone.
  return [=](const Frame& frame) { return frame.topic() == topic && frame.event() == event; };
}

// One collection of a feed's stream, driven from the test thread.
class Collection {
 public:
  Collection(const platform::Scope& scope, platform::Flow<SpaceChangeSignal> flow)
      : done_(scope.async([this, flow = std::move(flow)] {
          flow.collect([this](const SpaceChangeSignal& s) { signals_.send(s); });
        })) {}

  // The collecting task refers to this object: it has ended before the object goes.
  ~Collection() {
    // A stream may stay open for as long as its channels do, so the join needs the cancel before
    // it. Without the join the task could still send into a channel that is being destroyed.
    done_.cancel();
    done_.job()->joinNonCancellable();
  }

  // Hands out signals in the order the stream gave them, removing each one.
  SpaceChangeSignal next() {
    return platform::withTimeout(kBound, [&] { return signals_.receive(); });
  }
  // Waits for the end; rethrows the stream's failure.
  void awaitEnd() {
    // Returns normally when the stream completed by itself and throws CancellationError after
    // cancel(); the tests tell a clean end from a cancelled one this way.
    platform::withTimeout(kBound, [&] { done_.await(); });
  }
  // A clean end gives a fixed text instead of an empty one, so a comparison with an expected
  // message fails readably.
  std::string failureMessage() {
    try {
      awaitEnd();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // Does not wait, and takes the signal it finds out of the channel. A false result is final only
  // once the stream has ended; before that it tells what has arrived so far.
  bool hasPending() { return signals_.tryReceive().has_value(); }
  void cancel() { done_.cancel(); }
  bool isCompleted() const { return done_.isCompleted(); }

 private:
  // Declared before done_ because members are initialised in declaration order: the task may send
  // as soon as it is started. The unlimited capacity lets the collector run on while the test
  // thread is not reading.
  platform::Channel<SpaceChangeSignal> signals_{platform::kUnlimited};
  platform::Deferred<void> done_;
};

class SpaceChangeFeedTest : public ::testing::Test {
 protected:
  SpaceChangeFeedTest() {
    platform::BackendClientConfig config;
    config.baseUrl = backend_.url();
    config.publishableKey = backend_.publishableKey();
    config.http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{.requestTimeout = 20s});
    // The scope carries the virtual clock, so the client's timers and those of the collections
    // advance together.
    config.scope = scope_;
    // Sessions are refreshed by the tests that want it: a refresh loop would keep a timer of
    // its own on the virtual clock beside the heartbeat's, and a wait for the heartbeat's timer
    // could then see the refresh's instead and advance the clock before the beat was due.
    config.autoRefresh = false;
    // An hour lies far beyond the ten-second join limit, so a test that advances to that limit
    // does not set off a heartbeat as well.
    config.realtime = platform::BackendRealtimeSettings{
        .origin = realtime_.origin(), .heartbeatInterval = 1h, .allowPlainLoopback = true};
    client_ = std::make_shared<platform::BackendClient>(std::move(config));
    client_->awaitInitialized();
    // The order matters: the request makes the backend issue a code, which is then read back and
    // verified. If no code was issued, value() throws and the setup fails here.
    client_->signInWithOtp(kEmail);
    session_ = client_->verifyEmailOtp(platform::OtpType::EMAIL, kEmail, backend_.latestCode(kEmail).value());
    accountId_ = session_->user->id;
    feed_ = RealtimeSpaceChangeFeed::fromClient(client_);
  }

  ~SpaceChangeFeedTest() override {
    // The client closes first, then whatever still runs in the scope is cancelled and awaited, so
    // no task is left using the members when they are destroyed.
    client_->close();
    scope_.cancel();
    scope_.job()->joinNonCancellable();
  }

  // Passes the ids on unchanged, with their case and duplicates. The result is held by pointer
  // because the collecting task keeps the object's address, so it must not move.
  std::unique_ptr<Collection> collect(std::vector<std::string> spaces, std::optional<std::string> account = {}) {
    return std::make_unique<Collection>(scope_, feed_->changes(account.value_or(accountId_), std::move(spaces)));
  }

  // Counts over all topics, so it also sees a join or leave on a topic the test did not expect.
  std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (const auto& frame : realtime_.frames()) n += frame.event() == event;
    return n;
  }

  LocalBackend backend_;
  // Declared after backend_, whose key and token check it uses: a join is accepted only with a
  // token that the backend accepts at that moment.
  LocalRealtime realtime_{{.publishableKey = backend_.publishableKey(),
                           .acceptsToken = [this](const std::string& token) { return backend_.acceptsAccessToken(token); }}};
  std::shared_ptr<platform::VirtualClock> clock_ = std::make_shared<platform::VirtualClock>();
  // A supervisor job keeps the failure of one collection, which several tests provoke, from
  // cancelling the client's tasks in the same scope. It takes clock_, so it is declared after it.
  platform::Scope scope_ = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock_);
  std::shared_ptr<platform::BackendClient> client_;
  std::shared_ptr<const platform::BackendSession> session_;
  std::string accountId_;
  std::shared_ptr<RealtimeSpaceChangeFeed> feed_;
};

TEST(SpaceChangeSignalTest, TextForms) {
  EXPECT_EQ(joined().toText(), "Joined");
  EXPECT_EQ(changed("Ab", -2).toText(), "Changed(spaceId=Ab, revision=-2)");
  EXPECT_EQ(authority("Ab", AuthorityEventKind::RUNNER_GRANTS, 3).toText(),
            "Authority(spaceId=Ab, kind=RUNNER_GRANTS, revision=3)");
}

TEST_F(SpaceChangeFeedTest, JoinsOneLowerCaseTopicWithTheSessionTokenAndSaysJoinedFirst) {
  ASSERT_NE(feed_, nullptr);
  EXPECT_EQ(feed_->joinTimeoutMs(), 10000);
  // The same space twice, in upper case, must lead to a single join on the lower-case topic.
  auto collection = collect({kSpace, kSpace});
  EXPECT_EQ(collection->next(), joined());

  std::vector<Frame> joins;
  for (const auto& frame : realtime_.frames()) {
    if (frame.event() == "phx_join") joins.push_back(frame);
  }
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_EQ(joins[0].topic(), kTopic);
  // Compared as text, so an added, missing or reordered key fails too.
  EXPECT_EQ(joins[0].payloadAt("config").dump(),
            R"({"broadcast":{"ack":false,"self":false},"presence":{"enabled":false,"key":""},"private":true})");
  EXPECT_EQ(joins[0].payloadAt("access_token"), session_->accessToken);
  collection->cancel();
  EXPECT_THROW(collection->awaitEnd(), platform::CancellationError);
  // Checked right after the end without waiting: the channel must be removed before the cancelled
  // collection counts as ended.
  EXPECT_TRUE(client_->realtime()->channels().empty());
}

TEST_F(SpaceChangeFeedTest, OnlyTheSignedInAccountJoinsAndNothingIsSentOtherwise) {
  auto other = collect({kSpace}, "another-account");
  EXPECT_EQ(other->failureMessage(), "Space changes are joined only for the signed-in account");
  // The account id is now the right one, but there is no session left to match it, so the refusal
  // is the same.
  client_->signOut();
  auto signedOut = collect({kSpace}, accountId_);
  EXPECT_EQ(signedOut->failureMessage(), "Space changes are joined only for the signed-in account");
  // Both refusals must come before any connection is opened, not as an answer from the server.
  EXPECT_TRUE(realtime_.frames().empty());
  EXPECT_EQ(realtime_.connectionsAccepted(), 0u);
  EXPECT_TRUE(client_->realtime()->channels().empty());
}

// Its tests that race threads (run under ThreadSanitizer too).
using SpaceChangeFeedThreads = SpaceChangeFeedTest;

TEST_F(SpaceChangeFeedThreads, BroadcastsBecomeSignalsOnlyWhenUsable) {
  // Holding back the reply opens a window in which a broadcast arrives on a topic that is not
  // joined yet.
  realtime_.setJoinReply(kTopic, LocalRealtime::JoinReply::Never);
  auto collection = collect({kSpace});
  ASSERT_TRUE(realtime_.awaitFrame(frameOf(kTopic, "phx_join")));
  // Before the join is answered: dropped, not kept.
  realtime_.broadcast(kTopic, "space_changed", {{"space_id", kSpace}, {"revision", 1}});
  realtime_.answerPendingJoins(kTopic, LocalRealtime::JoinReply::Ok);
  EXPECT_EQ(collection->next(), joined());

  struct Row {
    std::string name;
    std::string event;
    OrderedJson payload;
    std::optional<SpaceChangeSignal> expected;
  };
  std::string upper = kLowerSpace;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Expected signals carry the id as collect() was given it: the negative revision row sends the
  // lower-case id and still expects kSpace. A space change may have revision 0 or -3, while an
  // authority change with revision 0 is dropped. A revision must be a JSON integer that fits
  // std::int64_t, so 5.0 is dropped although it is whole, and 2^63 because it is one above the
  // maximum.
  std::vector<Row> rows{
      {"upper-case id, revision 0", "space_changed", {{"space_id", upper}, {"revision", 0}}, changed(kSpace, 0)},
      {"revision as text", "space_changed", {{"space_id", kSpace}, {"revision", "5"}}, std::nullopt},
      {"revision with a fraction", "space_changed", {{"space_id", kSpace}, {"revision", 5.0}}, std::nullopt},
      {"revision 2^63", "space_changed", {{"space_id", kSpace}, {"revision", 9223372036854775808ull}}, std::nullopt},
      {"another space", "space_changed", {{"space_id", "another"}, {"revision", 6}}, std::nullopt},
      {"no space id", "space_changed", {{"revision", 6}}, std::nullopt},
      {"negative revision", "space_changed", {{"space_id", kLowerSpace}, {"revision", -3}}, changed(kSpace, -3)},
      {"runner grants", "authority_changed", {{"kind", "runner_grants"}, {"revision", 3}},
       authority(kSpace, AuthorityEventKind::RUNNER_GRANTS, 3)},
      {"kind by entry name", "authority_changed", {{"kind", "RUNNER_GRANTS"}, {"revision", 3}}, std::nullopt},
      {"authority revision 0", "authority_changed", {{"kind", "lists"}, {"revision", 0}}, std::nullopt},
      {"authority revision as text", "authority_changed", {{"kind", "lists"}, {"revision", "4"}}, std::nullopt},
      {"authority ignores space_id", "authority_changed", {{"kind", "devices"}, {"revision", 2}, {"space_id", "x"}},
       authority(kSpace, AuthorityEventKind::DEVICES, 2)},
      {"another event", "other_event", {{"space_id", kSpace}, {"revision", 7}}, std::nullopt},
  };
  for (const auto& row : rows) {
    realtime_.broadcast(kTopic, row.event, row.payload);
    // Dropped rows need no wait of their own: a signal wrongly made from one would be the next to
    // arrive and fail the following comparison.
    if (row.expected) EXPECT_EQ(collection->next(), *row.expected) << row.name;
  }
  // A binary frame must neither become a signal nor bring the connection down; the status check
  // below covers the latter.
  realtime_.sendBinary(R"({"topic":"x"})");
  realtime_.broadcast(kTopic, "space_changed", {{"space_id", kSpace}, {"revision", 99}});
  realtime_.broadcast(kTopic, "authority_changed", {{"kind", "invitations"}, {"revision", 98}});
  std::vector<SpaceChangeSignal> last{collection->next(), collection->next()};
  // The two kinds of event may arrive in either order, so the pair is compared without regard to
  // it.
  EXPECT_THAT(last, ::testing::UnorderedElementsAre(changed(kSpace, 99),
                                                    authority(kSpace, AuthorityEventKind::INVITATIONS, 98)));
  EXPECT_FALSE(collection->hasPending());
  EXPECT_EQ(client_->realtime()->connectionStatus().value(), platform::RealtimeConnectionStatus::CONNECTED);
  collection->cancel();
}

// Two collections of one space share its topic's join: both hear every change, and the one
// that stays still hears after the other ended.
TEST_F(SpaceChangeFeedThreads, TwoCollectionsOfOneSpaceBothHearAndOneEndingLeavesTheOther) {
  auto first = collect({kSpace});
  auto second = collect({kSpace});
  EXPECT_EQ(first->next(), joined());
  EXPECT_EQ(second->next(), joined());
  for (std::int64_t revision : {1, 2}) {
    realtime_.broadcast(kTopic, "space_changed", {{"space_id", kSpace}, {"revision", revision}});
    EXPECT_EQ(first->next(), changed(kSpace, revision));
    EXPECT_EQ(second->next(), changed(kSpace, revision));
  }
  first->cancel();
  EXPECT_THROW(first->awaitEnd(), platform::CancellationError);
  // Sent only after the first collection has fully ended, so it shows that its clean-up left the
  // shared channel in place.
  realtime_.broadcast(kTopic, "space_changed", {{"space_id", kSpace}, {"revision", 3}});
  EXPECT_EQ(second->next(), changed(kSpace, 3));
  // One join served both collections, and no leave may be sent while the second still uses the
  // topic. The leave follows when the last one ends.
  EXPECT_EQ(count("phx_join"), 1u);
  EXPECT_EQ(count("phx_leave"), 0u);
  second->cancel();
  EXPECT_THROW(second->awaitEnd(), platform::CancellationError);
  EXPECT_TRUE(realtime_.awaitFrame(frameOf(kTopic, "phx_leave")));
}

// Refreshes hand their token to the joined channels from the client's own task while other
// spaces join right after a refresh: whatever the interleaving, every joined topic ends on the
// newest token.
TEST_F(SpaceChangeFeedThreads, EveryJoinedTopicEndsOnTheNewestTokenAcrossManyRefreshes) {
  auto steady = collect({kSpace});
  EXPECT_EQ(steady->next(), joined());
  std::vector<std::string> topics{kTopic};
  std::vector<std::unique_ptr<Collection>> joining;
  for (int i = 0; i < 500; ++i) {
    client_->refreshCurrentSession();
    // True for i = 0, 25, ..., 475, which gives 20 further topics and 21 with the steady one. Each
    // join starts directly after a refresh, where it can overlap the handing out of the new token.
    if (i % 25 == 0) {
      const std::string space = "space-" + std::to_string(i);
      joining.push_back(collect({space}));
      topics.push_back("realtime:space:" + space);
      // Joined before the next refresh: the stand-in takes only the session's current token,
      // so a join still on its way when the token rotates would be refused.
      ASSERT_EQ(joining.back()->next(), joined()) << space;
    }
  }

  const auto newest = client_->currentSessionOrNull()->accessToken;
  // The last token each topic's join was given, by the join or by "access_token".
  auto lastToken = [&](const std::string& topic) {
    std::string last;
    for (const auto& frame : realtime_.frames()) {
      // A topic gets its token in the join payload or in a later "access_token" frame, under the
      // same key. The last such frame in the recorded order wins.
      if (frame.topic() != topic || (frame.event() != "phx_join" && frame.event() != "access_token")) continue;
      last = frame.payloadAt("access_token").get<std::string>();
    }
    return last;
  };
  for (const auto& topic : topics) {
    // Tokens are handed out from another task, so the newest one may still be on its way. Only
    // after it has arrived does the check below mean something: an older token sent after it would
    // then be the last.
    EXPECT_TRUE(realtime_.awaitFrame([&](const Frame& frame) {
      return frame.topic() == topic && frame.payloadAt("access_token") == newest;
    })) << topic;
    EXPECT_EQ(lastToken(topic), newest) << topic;
  }
}

TEST_F(SpaceChangeFeedTest, AnUnansweredJoinFailsAtTheTimeLimitAndLeaves) {
  realtime_.setJoinReply(kTopic, LocalRealtime::JoinReply::Never);
  auto collection = collect({kSpace});
  ASSERT_TRUE(realtime_.awaitFrame(frameOf(kTopic, "phx_join")));
  // The heartbeat's wait and the join's time limit.
  ASSERT_TRUE(clock_->awaitPendingTimers(2));
  // The limit is 10000 ms, so this stops one millisecond short of it. Both timers must be pending
  // first, or the limit would start counting from the advanced time.
  clock_->advanceBy(9999ms);
  EXPECT_FALSE(collection->isCompleted());
  clock_->advanceBy(1ms);
  EXPECT_EQ(collection->failureMessage(), "Space change topics were not joined");
  // A join that failed must not have announced Joined.
  EXPECT_FALSE(collection->hasPending());
  EXPECT_TRUE(realtime_.awaitFrame(frameOf(kTopic, "phx_leave")));
  EXPECT_TRUE(client_->realtime()->channels().empty());
}

// Neither join is answered, so the cancel hits the collection while it waits. Both topics must
// still be left, although neither was ever joined.
TEST_F(SpaceChangeFeedThreads, CancellingWhileJoiningRemovesEveryChannel) {
  const std::string second = "second-space";
  realtime_.setJoinReply(kTopic, LocalRealtime::JoinReply::Never);
  realtime_.setJoinReply("realtime:space:" + second, LocalRealtime::JoinReply::Never);
  auto collection = collect({kSpace, second});
  ASSERT_TRUE(realtime_.awaitFrame(frameOf("realtime:space:" + second, "phx_join")));
  collection->cancel();
  EXPECT_THROW(collection->awaitEnd(), platform::CancellationError);
  EXPECT_TRUE(client_->realtime()->channels().empty());
  EXPECT_TRUE(realtime_.awaitFrame(frameOf(kTopic, "phx_leave")));
  EXPECT_TRUE(realtime_.awaitFrame(frameOf("realtime:space:" + second, "phx_leave")));
}

TEST_F(SpaceChangeFeedTest, AnEmptySetSaysJoinedAndEndsWithoutASocket) {
  auto collection = collect({});
  // With nothing to wait for, Joined comes at once and the stream then completes normally.
  EXPECT_EQ(collection->next(), joined());
  EXPECT_NO_THROW(collection->awaitEnd());
  EXPECT_EQ(realtime_.connectionsAccepted(), 0u);
}

enum class Fault { DroppedSocket, ChannelClosed, HeartbeatUnanswered };

class SpaceChangeFeedFaultTest : public SpaceChangeFeedTest, public ::testing::WithParamInterface<Fault> {};

// Losing a channel after Joined is a normal end of the stream and does not throw, unlike a join
// that fails before it.
TEST_P(SpaceChangeFeedFaultTest, AfterJoinedTheStreamEndsCleanlyWhenAChannelOrTheConnectionGoesDown) {
  const std::string second = "second-space";
  auto collection = collect({kSpace, second});
  EXPECT_EQ(collection->next(), joined());
  switch (GetParam()) {
    case Fault::DroppedSocket:
      realtime_.dropConnections();
      break;
    case Fault::ChannelClosed:
      realtime_.closeTopic(kTopic);
      break;
    case Fault::HeartbeatUnanswered:
      // Takes two intervals: the first hour sends a heartbeat that stays unanswered, and the
      // second finds the reply still missing and gives the connection up. Each advance waits for
      // the timer to be set, since an advance made too early would pass without setting it off.
      realtime_.setAnswerHeartbeats(false);
      ASSERT_TRUE(clock_->awaitPendingTimers(1));
      clock_->advanceBy(1h);
      ASSERT_TRUE(realtime_.awaitFrame(frameOf("phoenix", "heartbeat")));
      ASSERT_TRUE(clock_->awaitPendingTimers(1));
      clock_->advanceBy(1h);
      break;
  }
  EXPECT_NO_THROW(collection->awaitEnd());
  EXPECT_FALSE(collection->hasPending());
  EXPECT_TRUE(client_->realtime()->channels().empty());
  // Only here does the connection itself survive, so the remaining topic has to be left with a
  // frame of its own, and a new collection can join again.
  if (GetParam() == Fault::ChannelClosed) {
    EXPECT_TRUE(realtime_.awaitFrame(frameOf("realtime:space:" + second, "phx_leave")));
    // The stream can be collected again.
    auto again = collect({kSpace});
    EXPECT_EQ(again->next(), joined());
    again->cancel();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SpaceChangeFeedFaultTest,
                         ::testing::Values(Fault::DroppedSocket, Fault::ChannelClosed, Fault::HeartbeatUnanswered));

TEST_F(SpaceChangeFeedTest, NoFeedWithoutRealtimeChannels) {
  platform::BackendClientConfig config;
  config.baseUrl = backend_.url();
  config.publishableKey = backend_.publishableKey();
  config.http = std::make_shared<platform::HttpClient>(platform::HttpClientConfig{});
  config.loadFromStorage = false;
  auto plain = std::make_shared<platform::BackendClient>(std::move(config));
  // This client was configured without realtime settings. The factory answers that, and a null
  // client, with a null feed, while constructing the feed directly throws.
  EXPECT_EQ(RealtimeSpaceChangeFeed::fromClient(plain), nullptr);
  EXPECT_EQ(RealtimeSpaceChangeFeed::fromClient(nullptr), nullptr);
  EXPECT_THROW(RealtimeSpaceChangeFeed(plain, 10), platform::IllegalArgumentError);
}

}  // namespace
}  // namespace vorla::space::space_change_feed_test
