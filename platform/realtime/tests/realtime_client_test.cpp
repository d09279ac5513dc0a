/*
 * Runs a RealtimeClient over loopback sockets against LocalRealtime, a server inside the test, and
 * checks both the client's status streams and the frames the server recorded. The fixture supplies
 * a virtual clock that paces heartbeats, a log sink that captures messages, and a token that a
 * test may change under a mutex. A typical test makes a channel, subscribes, waits for a status,
 * then acts through the client or the server and looks at the frames. Since the I/O thread works
 * on its own, tests wait for a status or a frame before they assert. Where a frame must be absent,
 * several of them first wait for a later frame on the same socket.
 */
#include "platform/realtime/realtime_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/log/system_log.hpp"
#include "testing/realtime/local_realtime.hpp"

namespace platform::realtime_client_test {
namespace {

using namespace std::chrono_literals;
using vorla::localservices::LocalRealtime;
using Frame = LocalRealtime::Frame;

// An upper limit, not a delay: a wait ends as soon as its condition holds, so only a failing test
// spends the ten seconds.
constexpr auto kBound = std::chrono::seconds(10);
// Compared with what joins carry and searched for in captured log messages, so it has to be text
// that no log message would hold by chance.
const std::string kToken = "token-one.claims.signature";

// Returns the value that satisfied `pred`. The current value counts too, and tests rely on that:
// after waiting for channel a, they wait for channel b, which may have reached SUBSCRIBED long
// before.
template <class T, class P>
T awaitValue(const StateStream<T>& stream, P pred) {
  return withTimeout(kBound, [&] { return stream.waitUntil(pred); });
}

// The lambda copies both strings, so the predicate stays valid after the arguments, often
// temporaries made from literals, are gone.
std::function<bool(const Frame&)> frameOf(const std::string& topic, const std::string& event) {
  return [=](const Frame& frame) { return frame.topic() == topic && frame.event() == event; };
}

// Counts over all topics, and only what the server has recorded so far. An exact count means
// something only after the test has waited for a frame sent later than the ones it counts.
std::size_t countFrames(const LocalRealtime& server, const std::string& event) {
  std::size_t count = 0;
  for (const auto& frame : server.frames()) count += frame.event() == event;
  return count;
}

// Clients are locals of the test bodies, so they are destroyed before TearDown() and before the
// members their callbacks reach through `this`. Member order matters as well: sink_ must precede
// scopedSink_, and clock_ must precede scope_, because each is used to initialise the other.
class RealtimeClientTest : public ::testing::Test {
 protected:
  // `on` supplies the certificate authority and, unless `origin` replaces it, the address. With
  // `trust` false no authority is set, so the system's roots apply and the test server's chain is
  // refused.
  std::unique_ptr<RealtimeClient> makeClient(LocalRealtime& on, std::optional<std::string> origin = std::nullopt,
                                             bool trust = true) {
    RealtimeClientConfig config;
    config.origin = origin.value_or(on.origin());
    config.publishableKey = "local-publishable-key";
    // Reads token_ at the time of the call, so a test changes what later joins carry by assigning
    // token_ under the mutex, without a new client.
    config.accessToken = [this]() -> std::optional<std::string> {
      std::lock_guard lock(tokenMutex_);
      return token_;
    };
    // Virtual time: the heartbeat runs in scope_, which is paced by clock_. A test that never
    // advances the clock therefore sees no heartbeat among its frames, however long it takes.
    config.heartbeatInterval = 1000ms;
    // Permits plain connections without forcing them: the TLS test builds its clients here too,
    // with an https origin.
    config.allowPlainLoopback = true;
    if (trust) config.trustedCertificatesPem = on.authorityPem();
    config.scope = scope_;
    // Called from the heartbeat's task, hence a state stream with an update() instead of a plain
    // int: the test thread can wait on it.
    config.heartbeatUnanswered = [this] { heartbeatsUnanswered_.update([](int n) { return n + 1; }); };
    return std::make_unique<RealtimeClient>(std::move(config));
  }

  // Cancelling is not enough: the join waits until the tasks have ended, so none of them still
  // uses a fixture member when the members are destroyed.
  void TearDown() override {
    scope_.cancel();
    scope_.job()->joinNonCancellable();
  }

  std::shared_ptr<CapturingLogSink> sink_ = std::make_shared<CapturingLogSink>();
  ScopedLogSink scopedSink_{sink_};
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
  Scope scope_ = Scope::create(Job::Kind::Supervisor, nullptr, clock_);
  MutableStateStream<int> heartbeatsUnanswered_{0};
  std::mutex tokenMutex_;
  std::optional<std::string> token_ = kToken;
  LocalRealtime server_;
};

// Creating a channel causes no traffic; the first subscribe() both connects and joins.
TEST_F(RealtimeClientTest, JoinsOnlyWhenAskedWithTheChannelOptionsAndTheToken) {
  auto client = makeClient(server_);
  auto channel = client->channel("space:abc", RealtimeChannelOptions{});
  EXPECT_EQ(channel->topic(), "realtime:space:abc");
  EXPECT_EQ(client->connectionStatus().value(), RealtimeConnectionStatus::DISCONNECTED);
  EXPECT_EQ(server_.connectionsAccepted(), 0u);

  channel->subscribe();
  // Compared with "not UNSUBSCRIBED" because the reply may already have arrived: SUBSCRIBING and
  // SUBSCRIBED are both correct here, but subscribe() must have changed the status before it
  // returned.
  EXPECT_NE(channel->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
  awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  EXPECT_EQ(client->connectionStatus().value(), RealtimeConnectionStatus::CONNECTED);

  auto join = server_.awaitFrame(frameOf("realtime:space:abc", "phx_join"));
  ASSERT_TRUE(join);
  // Compared as text, so the order of the keys is pinned along with their values.
  EXPECT_EQ(join->payloadAt("config").dump(),
            R"({"broadcast":{"ack":false,"self":false},"presence":{"enabled":false,"key":""},"private":true})");
  EXPECT_EQ(join->payloadAt("access_token"), kToken);
  // A join's own ref doubles as its join_ref. Later frames of the same join repeat it, which is
  // how the leave and token tests below tie a frame to its join.
  EXPECT_EQ(join->json["ref"], join->json["join_ref"]);

  // A second subscribe while subscribed sends nothing; one socket serves every channel.
  channel->subscribe();
  auto other = client->channel("space:other");
  other->subscribe();
  awaitValue(other->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  // One join for each topic. A join from the repeated subscribe() would have gone out before the
  // one of "space:other" on the same socket, so it would already be counted as a third.
  EXPECT_EQ(countFrames(server_, "phx_join"), 2u);
  EXPECT_EQ(server_.connectionsAccepted(), 1u);
}

// Covers two kinds of refusal on one client: the server rejects the token for "space:a", and it
// answers the join of "space:b" with an error although the token is good by then.
TEST_F(RealtimeClientTest, ARefusedJoinOrARefusedTokenLeavesTheChannelUnsubscribed) {
  LocalRealtime checking({.acceptsToken = [](const std::string& token) { return token == "good"; }});
  auto client = makeClient(checking);
  auto refused = client->channel("space:a");
  refused->subscribe();
  // This wait cannot be met by the initial status, because subscribe() leaves UNSUBSCRIBED before
  // it returns.
  awaitValue(refused->status(), [](auto s) { return s == RealtimeChannelStatus::UNSUBSCRIBED; });

  checking.setJoinReply("realtime:space:b", LocalRealtime::JoinReply::Error);
  {
    std::lock_guard lock(tokenMutex_);
    token_ = "good";
  }
  auto good = client->channel("space:c");
  // A successful join between the two refusals shows that a refusal ends its own channel and
  // leaves the client usable.
  good->subscribe();
  awaitValue(good->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  auto declined = client->channel("space:b");
  declined->subscribe();
  awaitValue(declined->status(), [](auto s) { return s == RealtimeChannelStatus::UNSUBSCRIBED; });
}

TEST_F(RealtimeClientTest, BroadcastsReachCollectorsOfTheirEventAndUnreadableFramesAreDroppedQuietly) {
  auto client = makeClient(server_);
  auto channel = client->channel("room");
  // Unlimited, so the collector never has to wait for the test to take a value.
  Channel<std::string> received(kUnlimited);
  auto collector = scope_.launch([&] {
    channel->broadcasts("wanted").collect([&](const OrderedJson& payload) { received.send(payload.dump()); });
  });
  // The collector has to be present before anything is broadcast: the stream replays nothing to
  // those who start later.
  withTimeout(kBound, [&] { channel->awaitBroadcastCollectors(1); });
  channel->subscribe();
  awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });

  server_.broadcast("realtime:room", "other", {{"n", 0}});
  server_.sendBinary(R"({"topic":"realtime:room","event":"broadcast"})");
  server_.sendText("{not json");
  server_.sendText(R"({"topic":"realtime:room","event":"broadcast","payload":{"type":"broadcast","event":"wanted","payload":[1]},"ref":null,"join_ref":null})");
  // The brackets balance, so the frame is well-formed JSON, 43 levels deep: three objects around
  // forty arrays. It is still expected to be dropped.
  std::string deep(40, '[');
  server_.sendText(R"({"topic":"realtime:room","event":"broadcast","payload":{"type":"broadcast","event":"wanted","payload":{"d":)" +
                   deep + std::string(40, ']') + "}}}");
  server_.broadcast("realtime:room", "wanted", {{"n", 1}});
  // Frames are handled in the order sent, so had an earlier one been delivered, it would be
  // received here first in place of {"n":1}.
  EXPECT_EQ(withTimeout(kBound, [&] { return received.receive(); }), R"({"n":1})");
  EXPECT_EQ(client->connectionStatus().value(), RealtimeConnectionStatus::CONNECTED);

  auto records = sink_->records();
  // One warning for each dropped frame: the binary one, the unparsable one, the one whose payload
  // is an array and the deep one. The "other" broadcast is valid; it merely has no collector and
  // logs nothing.
  EXPECT_EQ(records.size(), 4u);
  for (const auto& record : records) {
    // The event and channel names stand for frame content here: neither may appear in a warning.
    EXPECT_EQ(record.message.find("wanted"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("room"), std::string::npos) << record.message;
  }
  // The collector's lambda refers to `received` and `channel`, locals that are gone before
  // TearDown() runs, so it has to be ended and joined here.
  collector->cancel();
  collector->joinNonCancellable();
}

// The join of "room" is held unanswered, its channel is removed, and a second channel joins the
// same topic. Only the refs then tell an answer to the first join from an answer to the second.
TEST_F(RealtimeClientTest, RemoveLeavesAtOnceAndAStaleReplyNeverReachesANewChannelOfTheTopic) {
  auto client = makeClient(server_);
  server_.setJoinReply("realtime:room", LocalRealtime::JoinReply::Never);
  server_.setJoinReply("realtime:sync", LocalRealtime::JoinReply::Never);
  auto first = client->channel("room");
  first->subscribe();
  // Waiting here makes sure the first join is on the wire before the removal, and yields the refs
  // the stale reply needs.
  auto firstJoin = server_.awaitFrame(frameOf("realtime:room", "phx_join"));
  ASSERT_TRUE(firstJoin);
  client->remove(first);
  EXPECT_EQ(first->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
  EXPECT_TRUE(client->channels().empty());
  auto leave = server_.awaitFrame(frameOf("realtime:room", "phx_leave"));
  ASSERT_TRUE(leave);
  // The leave names the join it ends, so it cannot be taken for one that ends a later join of the
  // topic.
  EXPECT_EQ(leave->json["join_ref"], firstJoin->json["join_ref"]);
  EXPECT_THROW(first->subscribe(), IllegalStateError);

  auto second = client->channel("room");
  second->subscribe();
  auto sync = client->channel("sync");
  sync->subscribe();
  // The second join of "room" was queued before this one on the same socket, so once this frame is
  // in, the server holds both pending joins and can answer them.
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:sync", "phx_join")));
  // The removed channel's join is answered late, then the sync channel's: frames arrive in order.
  OrderedJson stale = {{"topic", "realtime:room"},
                       {"event", "phx_reply"},
                       {"payload", {{"status", "ok"}, {"response", OrderedJson::object()}}},
                       {"ref", firstJoin->json["ref"]},
                       {"join_ref", firstJoin->json["join_ref"]}};
  server_.sendText(stale.dump());
  server_.answerPendingJoins("realtime:sync", LocalRealtime::JoinReply::Ok);
  awaitValue(sync->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  // No wait is needed: the reply for "sync" was sent after the stale one and has been handled, so
  // the stale one has been handled too and did not move this channel.
  EXPECT_EQ(second->status().value(), RealtimeChannelStatus::SUBSCRIBING);
  server_.answerPendingJoins("realtime:room", LocalRealtime::JoinReply::Ok);
  awaitValue(second->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
}

TEST_F(RealtimeClientTest, ANewTokenGoesToEverySubscribedChannel) {
  auto client = makeClient(server_);
  auto a = client->channel("a");
  auto b = client->channel("b");
  a->subscribe();
  b->subscribe();
  awaitValue(a->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  awaitValue(b->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  // Both channels must be SUBSCRIBED first; for a join still pending, the token follows only its
  // acceptance.
  client->setAuth("token-two");
  for (const std::string topic : {"realtime:a", "realtime:b"}) {
    auto sent = server_.awaitFrame(frameOf(topic, "access_token"));
    ASSERT_TRUE(sent) << topic;
    EXPECT_EQ(sent->payloadAt("access_token"), "token-two");
  }
  // Repeating the token must send nothing. The join of "c" goes out later on the same socket, so
  // once it is in, the count is final: one frame for "a" and one for "b".
  client->setAuth("token-two");
  auto c = client->channel("c");
  c->subscribe();
  auto join = server_.awaitFrame(frameOf("realtime:c", "phx_join"));
  ASSERT_TRUE(join);
  EXPECT_EQ(countFrames(server_, "access_token"), 2u);
}

// Copies of the matching frames in the order the server recorded them. Like countFrames(), it sees
// only what has arrived by now.
std::vector<Frame> framesOf(const LocalRealtime& server, const std::string& topic, const std::string& event) {
  std::vector<Frame> found;
  for (const auto& frame : server.frames()) {
    if (frame.topic() == topic && frame.event() == event) found.push_back(frame);
  }
  return found;
}

// A channel joined between the session's refresh (the provider already gives the new token) and
// setAuth() holds the new token; every channel joined earlier still needs it.
TEST_F(RealtimeClientTest, ATokenReadByALaterJoinStillReachesTheChannelsJoinedBefore) {
  auto client = makeClient(server_);
  auto early = client->channel("early");
  early->subscribe();
  awaitValue(early->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  {
    std::lock_guard lock(tokenMutex_);
    // Only the provider changes here. "early" was joined with the old token and has heard nothing
    // of the new one.
    token_ = "token-two";
  }
  auto late = client->channel("late");
  late->subscribe();
  awaitValue(late->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  // By now the join of "late" has already carried this token. If the client compared it only with
  // the last token it had read, it would find no change and leave "early" on the old one; what
  // counts is the token each join holds.
  client->setAuth("token-two");

  auto sent = server_.awaitFrame(frameOf("realtime:early", "access_token"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->payloadAt("access_token"), "token-two");
  auto lateJoin = framesOf(server_, "realtime:late", "phx_join");
  ASSERT_EQ(lateJoin.size(), 1u);
  EXPECT_EQ(lateJoin[0].payloadAt("access_token"), "token-two");
  // The late channel already holds it: a marker frame after setAuth() shows nothing more came.
  auto marker = client->channel("marker");
  // Joins on the same socket after setAuth(), so a token frame for "late" would have reached the
  // server before this join.
  marker->subscribe();
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:marker", "phx_join")));
  EXPECT_TRUE(framesOf(server_, "realtime:late", "access_token").empty());
}

// A join still unanswered when the token changes is accepted on the old token: the new one
// follows the acceptance at once.
TEST_F(RealtimeClientTest, AJoinAnsweredAfterTheTokenChangedGetsTheNewToken) {
  auto client = makeClient(server_);
  auto ready = client->channel("ready");
  ready->subscribe();
  awaitValue(ready->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  // Holds the reply back, so that setAuth() below falls between the join and its acceptance.
  server_.setJoinReply("realtime:slow", LocalRealtime::JoinReply::Never);
  auto slow = client->channel("slow");
  slow->subscribe();
  auto join = server_.awaitFrame(frameOf("realtime:slow", "phx_join"));
  ASSERT_TRUE(join);
  EXPECT_EQ(join->payloadAt("access_token"), kToken);

  client->setAuth("token-two");
  // Seeing the token frame of "ready" shows that setAuth() has done its sending before the slow
  // join is answered.
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:ready", "access_token")));
  server_.answerPendingJoins("realtime:slow", LocalRealtime::JoinReply::Ok);
  awaitValue(slow->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  auto sent = server_.awaitFrame(frameOf("realtime:slow", "access_token"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->payloadAt("access_token"), "token-two");
  // The token is sent under the join that was just accepted; no second join is made for it.
  EXPECT_EQ(sent->json["join_ref"], join->json["join_ref"]);
}

using RealtimeTokenThreads = RealtimeClientTest;

// A provider read that began before setAuth() and ends after it is stale: the join carries the
// token setAuth() gave.
TEST_F(RealtimeTokenThreads, ASlowProviderReadNeverOverwritesANewerToken) {
  // `entered` tells the test that the provider is running, and `release` lets it return. Together
  // they fix the order: the read begins, setAuth() runs, the read ends with the old token.
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> blockNext{false};
  RealtimeClientConfig config;
  config.origin = server_.origin();
  config.publishableKey = "local-publishable-key";
  config.allowPlainLoopback = true;
  config.heartbeatInterval = 1000ms;
  config.scope = scope_;
  config.accessToken = [&]() -> std::optional<std::string> {
    // exchange() makes exactly one call block. A second call to set_value() on the same promise
    // would throw std::future_error.
    if (blockNext.exchange(false)) {
      entered.set_value();
      released.wait();
    }
    return kToken;
  };
  RealtimeClient client(std::move(config));
  auto before = client.channel("before");
  before->subscribe();
  awaitValue(before->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });

  blockNext = true;
  auto joining = client.channel("joining");
  // Needs its own thread: subscribe() is held up while the provider waits, and this thread has to
  // call setAuth() and then release it.
  std::thread subscriber([&] { joining->subscribe(); });
  entered.get_future().wait();
  // Must return while the provider is still blocked, since the release comes after it. A client
  // that held a lock during the provider's read and took the same lock in setAuth() would hang
  // here.
  client.setAuth("token-two");
  release.set_value();
  subscriber.join();

  auto join = server_.awaitFrame(frameOf("realtime:joining", "phx_join"));
  ASSERT_TRUE(join);
  EXPECT_EQ(join->payloadAt("access_token"), "token-two");
  auto sent = server_.awaitFrame(frameOf("realtime:before", "access_token"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->payloadAt("access_token"), "token-two");
  awaitValue(joining->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  EXPECT_TRUE(framesOf(server_, "realtime:joining", "access_token").empty());
}

// Two channels of one topic share one join: both hear its broadcasts, and only the last to go
// leaves it.
TEST_F(RealtimeClientTest, ChannelsOfOneTopicShareOneJoin) {
  // Both channels are named "space:one", so they have the topic "realtime:space:one" in common but
  // keep separate statuses and streams.
  auto client = makeClient(server_);
  auto first = client->channel("space:one");
  auto second = client->channel("space:one");
  Channel<std::string> heardFirst(kUnlimited);
  Channel<std::string> heardSecond(kUnlimited);
  auto collectFirst = scope_.launch([&] {
    first->broadcasts("change").collect([&](const OrderedJson& payload) { heardFirst.send(payload.dump()); });
  });
  auto collectSecond = scope_.launch([&] {
    second->broadcasts("change").collect([&](const OrderedJson& payload) { heardSecond.send(payload.dump()); });
  });
  // Each channel has its own stream, so the collector of each must be present before the first
  // broadcast.
  withTimeout(kBound, [&] {
    first->awaitBroadcastCollectors(1);
    second->awaitBroadcastCollectors(1);
  });
  first->subscribe();
  second->subscribe();
  awaitValue(first->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  awaitValue(second->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  EXPECT_EQ(framesOf(server_, "realtime:space:one", "phx_join").size(), 1u);

  server_.broadcast("realtime:space:one", "change", {{"n", 1}});
  EXPECT_EQ(withTimeout(kBound, [&] { return heardFirst.receive(); }), R"({"n":1})");
  EXPECT_EQ(withTimeout(kBound, [&] { return heardSecond.receive(); }), R"({"n":1})");

  // One token frame for the topic, not one per channel.
  client->setAuth("token-two");
  // Waits for the first token frame only; that there was just one is checked further down, after
  // more traffic.
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:space:one", "access_token")));

  // The second channel still uses the join, so only the status of the first changes and no leave
  // is sent.
  client->remove(first);
  EXPECT_EQ(first->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
  EXPECT_EQ(second->status().value(), RealtimeChannelStatus::SUBSCRIBED);
  server_.broadcast("realtime:space:one", "change", {{"n", 2}});
  // Hearing {"n":2} shows that the topic is still joined after the first channel was removed.
  EXPECT_EQ(withTimeout(kBound, [&] { return heardSecond.receive(); }), R"({"n":2})");
  EXPECT_TRUE(framesOf(server_, "realtime:space:one", "phx_leave").empty());
  EXPECT_EQ(framesOf(server_, "realtime:space:one", "access_token").size(), 1u);

  client->remove(second);
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:space:one", "phx_leave")));
  // The marker's join follows any leave on the socket, so the count of one below cannot grow later
  // through the two removals.
  auto marker = client->channel("marker");
  marker->subscribe();
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:marker", "phx_join")));
  EXPECT_EQ(framesOf(server_, "realtime:space:one", "phx_leave").size(), 1u);
  // The first channel heard {"n":1}, taken above, and nothing after its removal, although {"n":2}
  // was broadcast on its topic.
  EXPECT_TRUE(heardFirst.tryReceive() == std::nullopt);
  // Both collectors refer to locals of this test, so they are joined before those go.
  collectFirst->cancel();
  collectSecond->cancel();
  collectFirst->joinNonCancellable();
  collectSecond->joinNonCancellable();
}

// A channel of a topic joined on one socket follows the join's reply, and a refused join ends
// every channel that waited on it.
TEST_F(RealtimeClientTest, AChannelThatJoinsAPendingTopicFollowsItsReply) {
  auto client = makeClient(server_);
  server_.setJoinReply("realtime:room", LocalRealtime::JoinReply::Never);
  auto first = client->channel("room");
  first->subscribe();
  // The join must be pending at the server before the second channel subscribes, and before it can
  // be answered.
  ASSERT_TRUE(server_.awaitFrame(frameOf("realtime:room", "phx_join")));
  auto second = client->channel("room");
  second->subscribe();
  // The second channel shows SUBSCRIBING although it sent no join of its own: it waits on the
  // reply to the first one's.
  EXPECT_EQ(second->status().value(), RealtimeChannelStatus::SUBSCRIBING);
  server_.answerPendingJoins("realtime:room", LocalRealtime::JoinReply::Error);
  awaitValue(first->status(), [](auto s) { return s == RealtimeChannelStatus::UNSUBSCRIBED; });
  awaitValue(second->status(), [](auto s) { return s == RealtimeChannelStatus::UNSUBSCRIBED; });
  EXPECT_EQ(framesOf(server_, "realtime:room", "phx_join").size(), 1u);

  // Joining again makes a new join, which both share.
  server_.setJoinReply("realtime:room", LocalRealtime::JoinReply::Ok);
  // Subscribed in the opposite order this time: whichever channel comes first sends the join, not
  // the one created first.
  second->subscribe();
  first->subscribe();
  awaitValue(first->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  awaitValue(second->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  // Two in total for four calls to subscribe(): the refused join and the new one.
  EXPECT_EQ(framesOf(server_, "realtime:room", "phx_join").size(), 2u);
}

// Traced on the virtual clock: at 1000 ms the first heartbeat is sent and answered; at 2000 ms the
// second is sent and stays unanswered; at 3000 ms, when a third would be due, the connection is
// let go instead. The server therefore sees two heartbeats.
TEST_F(RealtimeClientTest, AnUnansweredHeartbeatLosesTheConnection) {
  auto client = makeClient(server_);
  auto channel = client->channel("room");
  channel->subscribe();
  awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });

  // The heartbeat's timer has to be pending before the clock moves. Advanced too early, the clock
  // would pass the moment before the timer exists, and the timer would then wait for a further
  // 1000 ms.
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(1000ms);
  auto beat = server_.awaitFrame(frameOf("phoenix", "heartbeat"));
  ASSERT_TRUE(beat);
  // The first reply must be in before the server stops answering, so that only the second
  // heartbeat is left open.
  awaitValue(client->heartbeatReplies(), [](auto n) { return n == 1; });

  server_.setAnswerHeartbeats(false);
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  clock_->advanceBy(1000ms);
  auto firstRef = beat->json["ref"];
  // The first heartbeat is still among the recorded frames, so the second is told from it by its
  // ref.
  EXPECT_TRUE(server_.awaitFrame([&](const Frame& f) { return f.event() == "heartbeat" && f.json["ref"] != firstRef; }));
  ASSERT_TRUE(clock_->awaitPendingTimers(1));
  EXPECT_EQ(client->connectionStatus().value(), RealtimeConnectionStatus::CONNECTED);
  EXPECT_EQ(heartbeatsUnanswered_.value(), 0) << "a heartbeat is told unanswered only when the next is due";
  clock_->advanceBy(1000ms);
  awaitValue(client->connectionStatus(), [](auto s) { return s == RealtimeConnectionStatus::DISCONNECTED; });
  // What shows the connection as working hears of it, once.
  awaitValue(heartbeatsUnanswered_.asStateStream(), [](int n) { return n >= 1; });
  EXPECT_EQ(heartbeatsUnanswered_.value(), 1);
  EXPECT_EQ(channel->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
  EXPECT_TRUE(server_.awaitOpenConnections(0));
  EXPECT_EQ(countFrames(server_, "heartbeat"), 2u);
}

TEST_F(RealtimeClientTest, AMessageOverOneMebibyteEndsTheConnection) {
  auto client = makeClient(server_);
  auto channel = client->channel("room");
  channel->subscribe();
  awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  std::string head = R"({"topic":"realtime:room","event":"broadcast","payload":{"type":"broadcast","event":"e","payload":{"pad":")";
  std::string tail = R"("}},"ref":null,"join_ref":null})";
  // The padding fills whatever head and tail leave of 1,048,576 bytes. 'x' needs no escaping in
  // JSON, so each character adds exactly one byte.
  std::string exact = head + std::string(1024 * 1024 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), 1024u * 1024u);
  server_.sendText(exact);
  // One byte over the default maxMessageBytes, which makeClient() leaves unchanged.
  server_.sendText(head + std::string(1024 * 1024 + 1 - head.size() - tail.size(), 'x') + tail);
  awaitValue(client->connectionStatus(), [](auto s) { return s == RealtimeConnectionStatus::DISCONNECTED; });
  EXPECT_EQ(channel->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
  // No reconnection: the next join connects anew.
  EXPECT_EQ(server_.connectionsAccepted(), 1u);
  // The same channel can be used again after the loss; its subscribe() opens the second
  // connection.
  channel->subscribe();
  awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  EXPECT_EQ(server_.connectionsAccepted(), 2u);
}

TEST_F(RealtimeClientTest, TlsVerifiesTheChainAndTheHost) {
  // The first block shows that a trusted chain with the right host connects, so the refusals below
  // come from the one thing each case changes.
  LocalRealtime tls({.transport = LocalRealtime::Transport::Tls});
  {
    auto client = makeClient(tls);
    auto channel = client->channel("room");
    channel->subscribe();
    awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  }
  struct Case {
    std::string name;
    std::string origin;
    bool trust;
  };
  // The first case reaches the same server under a name its certificate does not cover, with the
  // authority trusted. The second keeps the server's own origin but does not trust the authority.
  for (const auto& c : std::vector<Case>{{"another host", "https://localhost:" + std::to_string(tls.port()), true},
                                         {"untrusted chain", tls.origin(), false}}) {
    auto client = makeClient(tls, c.origin, c.trust);
    auto channel = client->channel("room");
    channel->subscribe();
    awaitValue(client->connectionStatus(), [](auto s) { return s == RealtimeConnectionStatus::DISCONNECTED; });
    EXPECT_EQ(channel->status().value(), RealtimeChannelStatus::UNSUBSCRIBED) << c.name;
  }
  // Still only the client of the first block: a refused handshake never becomes an accepted
  // connection.
  EXPECT_EQ(tls.connectionsAccepted(), 1u);
  std::size_t refusals = 0;
  for (const auto& record : sink_->records()) {
    refusals += record.message.find("certificate verify failed") != std::string::npos;
    EXPECT_EQ(record.message.find("local-publishable-key"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find(kToken), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("apikey"), std::string::npos) << record.message;
  }
  // One message with the TLS library's verification error for each of the two cases, so neither
  // connection failed for some other reason.
  EXPECT_EQ(refusals, 2u);
}

// The origin is checked in the constructor, so nothing here touches the network. The same loopback
// address appears twice to show that the setting alone decides, while a remote http host is
// refused even with it. A bare trailing slash is accepted but a path is not, and port 99999
// exceeds the largest port, 65535.
TEST(RealtimeClientConfigTest, RefusesOriginsThatAreNotHttpsOrLoopbackWithTheTestSetting) {
  struct Case {
    std::string origin;
    bool allowPlain;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"https://project.example", false, true},
                                         {"https://project.example:8443/", false, true},
                                         {"https://[::1]:8443", false, true},
                                         {"http://127.0.0.1:5000", false, false},
                                         {"http://127.0.0.1:5000", true, true},
                                         {"http://project.example", true, false},
                                         {"ftp://project.example", true, false},
                                         {"https://project.example/path", false, false},
                                         {"https://project.example:99999", false, false},
                                         {"https://", false, false}}) {
    RealtimeClientConfig config;
    config.origin = c.origin;
    config.allowPlainLoopback = c.allowPlain;
    if (c.accepted) {
      // The client is a temporary, so this also constructs and destroys one that never connected.
      EXPECT_NO_THROW(RealtimeClient{config}) << c.origin;
    } else {
      EXPECT_THROW(RealtimeClient{config}, IllegalArgumentError) << c.origin;
    }
  }
}

TEST_F(RealtimeClientTest, CloseEndsEveryChannelAndRefusesNewOnes) {
  auto client = makeClient(server_);
  auto channel = client->channel("room");
  channel->subscribe();
  awaitValue(channel->status(), [](auto s) { return s == RealtimeChannelStatus::SUBSCRIBED; });
  client->close();
  // The second call must do nothing and must not throw.
  client->close();
  // Read without waiting: close() has settled the statuses before it returns.
  EXPECT_EQ(channel->status().value(), RealtimeChannelStatus::UNSUBSCRIBED);
  EXPECT_EQ(client->connectionStatus().value(), RealtimeConnectionStatus::DISCONNECTED);
  EXPECT_THROW(channel->subscribe(), IllegalStateError);
  EXPECT_THROW(client->channel("later"), IllegalStateError);
  // The server notices the closed socket in its own time, so this one is waited for.
  EXPECT_TRUE(server_.awaitOpenConnections(0));
}

}  // namespace
}  // namespace platform::realtime_client_test
