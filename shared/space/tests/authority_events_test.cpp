/*
 * Checks the wire names, equality and text forms of authority events, the buffer the hub keeps for
 * a subscriber, and the filter that refreshes() puts over the hub. The hub tests collect in a
 * launched task while the test body publishes, and hand the result back through a promise. The
 * body has to wait for the subscription before it publishes, and to join the task before its
 * locals go.
 */
#include "shared/space/authority_events.hpp"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "platform/async/async.hpp"
#include "platform/core/values.hpp"

namespace vorla::space::authority_events_test {
namespace {

using authority_event::Changed;
using authority_event::Joined;

AuthorityEvent changed(std::string account, AuthorityEventKind kind, std::int64_t revision) {
  return AuthorityEvent{Changed{std::move(account), "space", kind, revision}};
}

TEST(AuthorityEventKindTest, WireValuesMatchExactly) {
  EXPECT_EQ(fromWireValue("lists"), AuthorityEventKind::LISTS);
  EXPECT_EQ(fromWireValue("runner_grants"), AuthorityEventKind::RUNNER_GRANTS);
  // Matching is exact: another case, a space at either end or the empty text gives nullopt.
  for (const char* other : {"LISTS", "List", " lists", "lists ", ""}) EXPECT_EQ(fromWireValue(other), std::nullopt) << other;
  EXPECT_EQ(wireValue(AuthorityEventKind::ACCESS_REQUESTS), "access_requests");
}

TEST(AuthorityEventTest, EqualityAndTextForms) {
  EXPECT_EQ(changed("a", AuthorityEventKind::LISTS, 5), changed("a", AuthorityEventKind::LISTS, 5));
  EXPECT_NE(changed("a", AuthorityEventKind::LISTS, 5), changed("a", AuthorityEventKind::LISTS, 6));
  EXPECT_EQ(platform::toText(changed("a", AuthorityEventKind::LISTS, 5)),
            "Changed(accountId=a, spaceId=space, kind=LISTS, revision=5)");
  EXPECT_EQ(platform::toText(AuthorityEvent{Joined{"a"}}), "Joined(accountId=a)");
}

// Collects every event the hub hands one subscriber; the subscriber is held on its first event
// until `go`, so that everything published meanwhile waits in its buffer.
TEST(AuthorityEventHubTest, AnIdleSubscriberKeepsTheNewestEvents) {
  AuthorityEventHub hub(64);
  EXPECT_TRUE(hub.publish(AuthorityEvent{Joined{"nobody listens"}}));
  auto scope = platform::Scope::create();
  platform::MutableStateStream<int> taken(0);
  platform::MutableStateStream<bool> go(false);
  std::promise<std::vector<AuthorityEvent>> got;
  scope.launch([&] {
    std::vector<AuthorityEvent> events;
    platform::collectWhile(hub.events(), [&](const AuthorityEvent& event) {
      events.push_back(event);
      taken.set(static_cast<int>(events.size()));
      go.waitUntil([](bool g) { return g; });
      // Collecting ends with the 65th event: the marker being handled plus the 64 the buffer can
      // hold.
      return events.size() < 65;
    });
    got.set_value(events);
  });
  // An event published before the subscription is not delivered, so without this wait the marker
  // could be lost and the wait on taken would not end.
  hub.awaitSubscribers(1);
  EXPECT_TRUE(hub.publish(AuthorityEvent{Joined{"marker"}}));
  taken.waitUntil([](int n) { return n > 0; });  // parked in its handler from now on
  // One event more than the buffer of 64 holds: revision 1 gives way and 2 to 65 remain. publish
  // still returns true for the one that pushes another out.
  for (int i = 1; i <= 65; ++i) EXPECT_TRUE(hub.publish(changed("a", AuthorityEventKind::DEVICES, i)));
  go.set(true);
  auto events = got.get_future().get();
  ASSERT_EQ(events.size(), 65u);
  EXPECT_EQ(events[0], AuthorityEvent{Joined{"marker"}}) << "the event published before it subscribed is lost";
  EXPECT_EQ(events[1], changed("a", AuthorityEventKind::DEVICES, 2)) << "the oldest buffered event was dropped";
  EXPECT_EQ(events[64], changed("a", AuthorityEventKind::DEVICES, 65));
  // The task refers to locals of this test, so it is cancelled and joined before they are
  // destroyed.
  scope.cancel();
  scope.job()->join();
}

TEST(RefreshesTest, PassesJoinedAndFollowedKindsOfTheAccount) {
  AuthorityEventHub hub(64);
  auto scope = platform::Scope::create();
  std::promise<int> got;
  scope.launch([&] {
    int count = 0;
    platform::collectWhile(refreshes(hub, "A", {AuthorityEventKind::LISTS}), [&](const Refresh&) {
      ++count;
      return count < 3;
    });
    got.set_value(count);
  });
  hub.awaitSubscribers(1);
  hub.publish(AuthorityEvent{Joined{"B"}});
  hub.publish(AuthorityEvent{Joined{"A"}});
  hub.publish(changed("A", AuthorityEventKind::DEVICES, 1));
  hub.publish(changed("B", AuthorityEventKind::LISTS, 1));
  // Passes, as do the two Joined events of "A", which makes the three awaited. The others fail on
  // the account, or on DEVICES not being a followed kind.
  hub.publish(changed("A", AuthorityEventKind::LISTS, 2));
  hub.publish(AuthorityEvent{Joined{"A"}});
  auto future = got.get_future();
  EXPECT_EQ(future.get(), 3);
  scope.cancel();
  scope.job()->join();
}

}  // namespace
}  // namespace vorla::space::authority_events_test
