/*
 * Runs an AccountRefresh against a real event hub and a virtual clock, and checks which followers
 * a pass calls, in what order and with which cause. Followers run on pool threads and write what
 * they receive to one shared log, and the test thread uses those lines as its signal that a pass
 * has got that far. Several tests block a follower on a deferred, which holds its pass open while
 * more events build up or while the log is checked. The account reported as ready is shared state
 * under its own mutex, and the number of times it is asked for shows how far the collector has
 * come.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/account/status/account_refresh.hpp"

namespace vorla::account::account_refresh_pass_test {
namespace {

using namespace std::chrono_literals;
using space::AuthorityEvent;
using space::AuthorityEventKind;
using Lines = std::vector<std::string>;

// Lines written from any thread; a test waits (in real time, bounded) for the one it needs.
class Log {
 public:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  // The whole log is searched, so a line written earlier satisfies the wait at once. To wait for a
  // second copy of the same text, use awaitLines with a total instead.
  bool awaitLine(const std::string& line) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }
  // Counts every line since the fixture was built, not just new ones, so a test passes the running
  // total.
  bool awaitLines(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return lines_.size() >= count; });
  }
  // Returns a copy, so the caller can sort and compare it while pool threads go on writing.
  Lines lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Lines lines_;
};

AuthorityEvent changed(const std::string& account, AuthorityEventKind kind) {
  return {space::authority_event::Changed{account, "space-1", kind, 1}};
}
AuthorityEvent joined(const std::string& account) { return {space::authority_event::Joined{account}}; }

// Real hub, virtual clock: the worker and the collector run on the pool.
class AccountRefreshThreads : public ::testing::Test {
 protected:
  // Ends only once the collector has subscribed to the hub; otherwise the first event of a test
  // could be published before anyone listens.
  AccountRefreshThreads() {
    refresh = std::make_unique<AccountRefresh>(
        [this] {
          // The count is raised and the account read under one lock. Once a waiter has seen the
          // count, that call already has its answer, and a later change of `ready` cannot alter
          // it.
          std::lock_guard lock(readyMutex);
          ++readyCalls;
          readyChanged.notify_all();
          return ready;
        },
        &hub, scope, clock, [this](std::exception_ptr failure) {
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& error) {
            log.add(std::string("failure ") + error.what());
          }
        },
        AccountRefresh::JOINED_COVERS);
    hub.awaitSubscribers(1);
  }
  // The refresh goes first, while the scope its work runs on and the log, mutex and gate its
  // callbacks use still exist.
  ~AccountRefreshThreads() override {
    refresh.reset();
    scope.cancel();
  }

  // The name is captured by value because the callback is kept long after this call returns.
  void follow(const std::string& name, FollowOptions options) {
    refresh->follow(std::move(options), [this, name](const std::string& account, const RefreshCause& cause) {
      log.add(name + " " + account + " " + toText(cause));
    });
  }
  // Publishes the events and waits until the collector has noted all but the last, and has
  // begun the last (it asks for the ready account first).
  void publishNoted(const std::vector<AuthorityEvent>& events) {
    // The target is taken before publishing, so calls caused by these events count towards it:
    // with 5 calls so far and 3 events it waits for 8. The lock is dropped while publishing
    // because the ready callback needs it. A ready call made for another reason would count too.
    std::unique_lock lock(readyMutex);
    const auto target = readyCalls + events.size();
    lock.unlock();
    for (const auto& event : events) hub.publish(event);
    lock.lock();
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its next wait
    // or comparison.
    ASSERT_TRUE(readyChanged.wait_for(lock, 10s, [&] { return readyCalls >= target; }));
  }
  // Blocks until the whole pass is over, so its lines are in the log when this returns.
  void foreground() { scope.async([this] { refresh->onForeground(); }).await(); }

  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  // The scope is built with the virtual clock, so the clock must be declared before it.
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  space::AuthorityEventHub hub{64};
  Log log;
  std::mutex readyMutex;
  std::condition_variable readyChanged;
  std::size_t readyCalls = 0;
  std::optional<std::string> ready = "a";
  // Holds a pass open while events build up; outlives the refresh whose followers await it.
  platform::CompletableDeferred<void> gate;
  std::unique_ptr<AccountRefresh> refresh;
};

// While the gate holds the first pass, DEVICES and LISTS are merged into one pending change. The
// next pass hands each follower only the kinds it asked for: devices-lists gets both, lists-runner
// gets LISTS, and membership and plain are not called.
TEST_F(AccountRefreshThreads, EventsNotedDuringAPassAreServedTogetherByTheNext) {
  // Foreground and joined are both switched off, so that only RUNNER_GRANTS can close this gate.
  refresh->follow({RefreshStep::ACCOUNT, false, {AuthorityEventKind::RUNNER_GRANTS}, false},
                  [&](const std::string&, const RefreshCause& cause) {
                    log.add("gate " + toText(cause));
                    gate.await();
                  });
  follow("lists-runner", {RefreshStep::REPOS, true, {AuthorityEventKind::LISTS, AuthorityEventKind::RUNNER}, {}});
  follow("devices-lists", {RefreshStep::REPOS, true, {AuthorityEventKind::DEVICES, AuthorityEventKind::LISTS}, {}});
  follow("membership", {RefreshStep::REPOS, true, {AuthorityEventKind::MEMBERSHIP}, {}});
  follow("plain", {});

  hub.publish(changed("a", AuthorityEventKind::RUNNER_GRANTS));
  ASSERT_TRUE(log.awaitLine("gate Changed(kinds=[RUNNER_GRANTS])"));
  // The last one only makes sure the two before it are merged before the gate opens.
  publishNoted({changed("a", AuthorityEventKind::DEVICES), changed("a", AuthorityEventKind::LISTS),
                changed("a", AuthorityEventKind::INVITATIONS)});
  gate.complete();
  ASSERT_TRUE(log.awaitLine("devices-lists a Changed(kinds=[DEVICES, LISTS])"));
  // A later pass shows that nothing else was queued for the followers.
  hub.publish(changed("a", AuthorityEventKind::RUNNER_GRANTS));
  // Two gate lines and two follower lines. The gate is already complete, so its second call does
  // not block.
  ASSERT_TRUE(log.awaitLines(4));

  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  // The two REPOS followers may log in either order, so just the middle two lines are sorted
  // before the comparison.
  std::sort(lines.begin() + 1, lines.begin() + 3);
  EXPECT_EQ(lines, (Lines{"gate Changed(kinds=[RUNNER_GRANTS])", "devices-lists a Changed(kinds=[DEVICES, LISTS])",
                          "lists-runner a Changed(kinds=[LISTS])", "gate Changed(kinds=[RUNNER_GRANTS])"}));
}

// Coverage is kept per follower. At 0 s the foreground pass covers only "both", so the joined
// event at 10 s reaches only "joined-only". At 30 s "both" is due again while "joined-only" is 20
// s old, and at 40 s it is the other way round. An age of exactly 30 s no longer covers.
TEST_F(AccountRefreshThreads, AForegroundOrJoinedRefreshCoversLaterJoinedEventsForThirtySeconds) {
  // The ACCOUNT follower ends before the REPOS one starts, so the REPOS line closes each pass.
  follow("both", {RefreshStep::ACCOUNT, true, {AuthorityEventKind::DEVICES}, {}});
  follow("joined-only", {RefreshStep::REPOS, false, {}, true});

  foreground();
  clock->advanceBy(10s);
  hub.publish(joined("a"));
  // The clock may move only after this line: coverage is measured in virtual time, and an early
  // step would let the event be handled at a later moment than intended.
  ASSERT_TRUE(log.awaitLine("joined-only a Joined"));
  clock->advanceBy(20s);  // 30 s after the foreground pass, 20 s after the first joined refresh
  hub.publish(joined("a"));
  ASSERT_TRUE(log.awaitLine("both a Joined"));
  clock->advanceBy(10s);  // 30 s after the first joined refresh, 10 s after the second
  hub.publish(joined("a"));
  // Waits by count, because the text of the fourth line is already in the log from the 10 s event.
  ASSERT_TRUE(log.awaitLines(4));
  EXPECT_EQ(log.lines(), (Lines{"both a Foreground", "joined-only a Joined", "both a Joined", "joined-only a Joined"}));
}

// The joined event and the DEVICES change wait together behind the gate. The follower is called
// once, with the change as its cause, and gets no extra call for the joined event.
TEST_F(AccountRefreshThreads, AMatchingKindBeatsJoinedAndLeavesTheFollowerUncovered) {
  refresh->follow({RefreshStep::ACCOUNT, false, {AuthorityEventKind::RUNNER_GRANTS}, false},
                  [&](const std::string&, const RefreshCause&) {
                    log.add("gate");
                    gate.await();
                  });
  follow("devices", {RefreshStep::REPOS, true, {AuthorityEventKind::DEVICES}, {}});

  hub.publish(changed("a", AuthorityEventKind::RUNNER_GRANTS));
  ASSERT_TRUE(log.awaitLine("gate"));
  publishNoted({joined("a"), changed("a", AuthorityEventKind::DEVICES), changed("a", AuthorityEventKind::INVITATIONS)});
  gate.complete();
  ASSERT_TRUE(log.awaitLine("devices a Changed(kinds=[DEVICES])"));
  // Not covered by the Changed refresh: a joined event at the same moment refreshes it.
  hub.publish(joined("a"));
  ASSERT_TRUE(log.awaitLine("devices a Joined"));
  EXPECT_EQ(log.lines(), (Lines{"gate", "devices a Changed(kinds=[DEVICES])", "devices a Joined"}));
}

// Both ACCOUNT followers are started together: the failure is reported while the slow one is still
// waiting. The REPOS step begins only when both have ended, and the thrown error does not keep it
// from running.
TEST_F(AccountRefreshThreads, ASlowAccountFollowerHoldsBackTheReposStepAndAFailureIsReportedOnly) {
  platform::CompletableDeferred<void> slow;
  platform::CompletableDeferred<void> slowEntered;
  refresh->follow({RefreshStep::ACCOUNT}, [&](const std::string&, const RefreshCause&) {
    slowEntered.complete();
    slow.await();
    log.add("slow done");
  });
  refresh->follow({RefreshStep::ACCOUNT}, [](const std::string&, const RefreshCause&) {
    throw std::runtime_error("status offline");
  });
  follow("repos", {});

  // Run on the scope because onForeground blocks until the slow follower is released further down.
  auto pass = scope.async([this] { refresh->onForeground(); });
  slowEntered.await();
  ASSERT_TRUE(log.awaitLine("failure status offline"));
  // The slow follower is still held here, so a "repos" line would mean that the REPOS step had not
  // waited.
  EXPECT_EQ(log.lines(), Lines{"failure status offline"});
  slow.complete();
  pass.await();  // the failure does not fail the pass
  EXPECT_EQ(log.lines(), (Lines{"failure status offline", "slow done", "repos a Foreground"}));
}

// An event is judged against the account that is ready when it is noted. What arrives for another
// account, or while none is ready, is dropped and not kept for later.
TEST_F(AccountRefreshThreads, EventsAndPassesForAnAccountThatIsNotReadyReachNobody) {
  follow("devices", {RefreshStep::REPOS, true, {AuthorityEventKind::DEVICES}, {}});
  follow("lists", {RefreshStep::REPOS, false, {AuthorityEventKind::LISTS}, {}});

  hub.publish(changed("b", AuthorityEventKind::DEVICES));
  hub.publish(changed("a", AuthorityEventKind::LISTS));
  ASSERT_TRUE(log.awaitLine("lists a Changed(kinds=[LISTS])"));
  {
    std::lock_guard lock(readyMutex);
    ready.reset();
  }
  foreground();
  // Both events must have been answered with "none ready" before the account becomes "b";
  // otherwise the LISTS change for "b" could be accepted and give an extra line.
  publishNoted({joined("a"), changed("b", AuthorityEventKind::LISTS)});
  {
    std::lock_guard lock(readyMutex);
    ready = "b";
  }
  hub.publish(changed("b", AuthorityEventKind::LISTS));
  ASSERT_TRUE(log.awaitLine("lists b Changed(kinds=[LISTS])"));
  // A single "lists b" line: the change published before "b" was ready is not made up for
  // afterwards.
  EXPECT_EQ(log.lines(), (Lines{"lists a Changed(kinds=[LISTS])", "lists b Changed(kinds=[LISTS])"}));
}

}  // namespace
}  // namespace vorla::account::account_refresh_pass_test
