// The notes repository's refresh loop on the virtual clock (its waits, its back-off, the wake
// signals and restarts of the following), and a write racing a refresh.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/async/channel.hpp"
#include "shared/account/status/recording_account_refresh.hpp"
#include "shared/note/tests/note_repo_fakes.hpp"

namespace vorla::note::note_repo_loop_test {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class NoteRepoLoopThreads : public ::testing::Test {
 protected:
  ~NoteRepoLoopThreads() override {
    world.setPermits(-1);
    repo.reset();
  }

  // The loop's next attempt comes exactly `ms` after the one before it was over.
  void expectAttemptAfter(std::int64_t ms) {
    const int before = world.spacesCallCount();
    ASSERT_TRUE(world.clock->awaitPendingTimers(1));
    world.clock->advanceBy(std::chrono::milliseconds(ms - 1));
    EXPECT_EQ(world.spacesCallCount(), before) << "not before " << ms << " ms";
    world.clock->advanceBy(1ms);
    ASSERT_TRUE(world.awaitSpacesCalls(before + 1)) << "after " << ms << " ms";
  }

  NoteRepoWorld world;
  std::unique_ptr<NoteRepo> repo;
  platform::Channel<bool> active{platform::kUnlimited};
};

TEST_F(NoteRepoLoopThreads, PollingWaitsTheIntervalAndBacksOffAfterFailures) {
  world.script = {true, false, false, false, true, false};
  repo = world.make(false);
  repo->follow(active.receiveAsFlow());
  active.send(true);
  ASSERT_TRUE(world.awaitSpacesCalls(1));
  expectAttemptAfter(30000);   // after a success
  expectAttemptAfter(60000);   // after one failure
  expectAttemptAfter(120000);  // two
  expectAttemptAfter(120000);  // three: the wait stays at its cap
  expectAttemptAfter(30000);   // a success resets the back-off
  expectAttemptAfter(60000);
  EXPECT_EQ(world.failures(), (std::vector<std::string>(4, "spaces failed")));
}

TEST_F(NoteRepoLoopThreads, AnnouncedChangesWakeTheLoopAndSignalsCollapse) {
  repo = world.make(false, true);
  world.setPermits(0);
  repo->follow(active.receiveAsFlow());
  active.send(true);
  world.setMark("woken");
  repo->wake.trySend(true);
  ASSERT_TRUE(world.awaitSpacesCalls(1));
  // Two signals while the attempt runs give one more attempt.
  repo->wake.trySend(true);
  repo->wake.trySend(true);
  world.setPermits(1);
  ASSERT_TRUE(world.awaitSpacesCalls(2));
  EXPECT_FALSE(repo->wake.tryReceive()) << "no second signal is left";
  EXPECT_EQ(world.marksSeen(), (std::vector<std::string>{"woken", "woken"})) << "the first attempt waited for a signal";

  // After a failure the loop does not wait for a signal.
  {
    std::lock_guard lock(world.mutex);
    world.script = {false};
  }
  world.setPermits(-1);
  repo->wake.trySend(true);
  ASSERT_TRUE(world.awaitSpacesCalls(3));
  expectAttemptAfter(60000);
}

TEST_F(NoteRepoLoopThreads, ARepeatedTrueKeepsTheLoopAndFalseThenTrueRestartsIt) {
  world.script = {false, false, false};
  repo = world.make(false);
  repo->follow(active.receiveAsFlow());
  active.send(true);
  ASSERT_TRUE(world.awaitSpacesCalls(1));
  active.send(true);
  expectAttemptAfter(60000);  // the same loop: its second failure waits longer
  ASSERT_TRUE(world.clock->awaitPendingTimers(1));
  active.send(false);
  active.send(true);
  ASSERT_TRUE(world.awaitSpacesCalls(3)) << "restarted at once";
  EXPECT_EQ(world.spacesCallCount(), 3);
  expectAttemptAfter(60000);  // with a fresh failure count
}

TEST_F(NoteRepoLoopThreads, TheAccountRefreshRunsARefresh) {
  repo = world.make(false);
  account::RecordingAccountRefresh accountRefresh;
  repo->followRefreshes(accountRefresh);
  const auto followers = accountRefresh.followers();
  ASSERT_EQ(followers.size(), 1u);
  EXPECT_EQ(followers[0].options.step, account::RefreshStep::REPOS);
  EXPECT_TRUE(followers[0].options.onForeground);
  EXPECT_TRUE(followers[0].options.joinsFeed());
  EXPECT_TRUE(followers[0].options.kinds.empty());
  world.records->put(note(1, 1));
  followers[0].refresh(kAccount, account::refresh_cause::Foreground{});
  EXPECT_TRUE(std::holds_alternative<notes_state::Ready>(repo->state().value()));
}

// A write that lands while a refresh holds the notes it read before the write: the refresh
// publishes first, the write's record after it.
TEST(NoteRepoStoreThreads, AWriteDuringARefreshIsNotUndoneByIt) {
  NoteRepoWorld world;
  std::unique_ptr<NoteRepo> repo = world.make(false);
  world.records->put(note(1, 1));
  repo->refresh();
  world.records->put(note(2, 1));
  std::thread writer;
  world.records->afterRead = [&] {
    writer = std::thread([&] { repo->setPinned(note(1, 1), true); });
    ASSERT_TRUE(world.records->awaitRevision(kPersonal, noteId(1), 2));
  };
  repo->refresh();
  writer.join();
  const notes_state::Ready ready = std::get<notes_state::Ready>(repo->state().value());
  ASSERT_EQ(ready.notes.size(), 2u);
  EXPECT_EQ(ready.notes.front().objectId, noteId(1));
  EXPECT_EQ(ready.notes.front().revision, 2);
  EXPECT_TRUE(ready.notes.front().payload.pinned);

  world.records->takeCalls();
  repo->refresh();
  EXPECT_EQ(world.records->takeCalls(), (std::vector<std::string>{fmt::format("revisions {}", kPersonal),
                                                                  fmt::format("revisions {}", kFamily)}))
      << "the stored revision is the held one";
  repo.reset();
}

}  // namespace
}  // namespace vorla::note::note_repo_loop_test
