// The shared space watcher end to end on the family host: the real conversation list over the
// space conversation directory, the record reader's revision listing and the concurrent chat
// repository, wired as the application wires them. The device's own rename comes back as no
// change; a title the runner writes into a personal conversation's root reaches the list's
// rows and the chat repository, over the realtime feed of the space stand-in and, with a
// backend client that has no realtime, by polling every 3000 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/timer_clock.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/space/shared_space_watcher.hpp"
#include "shared/space/space_change_feed.hpp"
#include "testing/family/chat_client.hpp"

namespace vorla::localservices::space_watch_end_to_end_test {
namespace {

using namespace std::chrono_literals;
using space::SharedSpaceWatcher;

class SpaceWatchEndToEndThreads : public ChatClientFixture {
 protected:
  ~SpaceWatchEndToEndThreads() override {
    holdCommits(false);
    for (auto* scope : {&watcherScope, &listScope}) {
      scope->cancel();
      scope->join();
    }
    watcher.reset();
    list.reset();
  }

  // The list, and the watcher with the collaborators the runner wiring gives it; `realtime`
  // off: a backend client without realtime channels, so the watcher polls.
  void build(App& app, bool realtime) {
    list = std::make_shared<chat::ConversationListRepo>(chat::ConversationListRepo::Collaborators{
        .backend = app.conversations,
        .owner = accessState.asStateStream(),
        .scope = listScope,
        // No `onRefreshFailure`, `nowMillis`, `cache`, `history`, `onCacheFailure` nor `awaitUnlock`: nothing is
        // cached, reported or awaited here.
        .keptOwner = keptOwner.asStateStream(),
    });
    app.ownWrite = [this](const std::string& accountId, const space::OwnWrite& write) {
      watcher->noteOwnWrite(accountId, write);
      list->ownWrite(accountId, write);
    };
    auto reader = app.reader;
    auto chat = app.chat;
    auto lists = client->listRepo;
    watcher = std::make_shared<SharedSpaceWatcher>(SharedSpaceWatcher::Collaborators{
        .target = [this] { return list->watchedSpaces(); },
        .directory = [reader](const std::string& account,
                              const std::string& spaceId) { return reader->conversationRevisions(account, spaceId); },
        .onConversationChanged =
            [this, chat](const std::string& conversationId, std::int64_t root) {
              record("historyChanged " + conversationId + " " + std::to_string(root));
              chat->historyChanged(conversationId, root);
            },
        .onSpaceChanged =
            [this, lists](const SharedSpaceWatcher::Listing& listed) {
              record("spaceChanged");
              lists->refreshShownViews();
              list->refreshIfBehind(listed);
            },
        .scope = watcherScope,
        .feed = realtime ? space::RealtimeSpaceChangeFeed::fromClient(client->backendClient) : nullptr,
        .onFailure =
            [this](std::exception_ptr failure) { record("failure " + platform::messageOf(failure).value_or("")); },
        .onAuthority = [this](const space::AuthorityEvent& event) { list->authorityChanged(event); },
        .onCommit =
            [this](const std::string&, const std::string& spaceId) {
              std::unique_lock lock(mutex);
              commits.push_back(spaceId);
              released.wait(lock, [&] { return !holdingCommits; });
            },
        .intervalMs = SharedSpaceWatcher::INTERVAL_MS,
        .maxBackoffMs = SharedSpaceWatcher::MAX_BACKOFF_MS});
  }

  // A new personal conversation on the loaded list, and the watcher following once its first
  // pass has listed it.
  std::string watchNewConversation() {
    list->fetchConversations();
    const std::string conversationId = list->createConversation(false, std::nullopt);
    watcher->follow(active.asFlow());
    EXPECT_TRUE(eventually([&] { return listed(conversationId).has_value(); }));
    return conversationId;
  }

  // The revisions of the conversation in the watcher's last completed pass.
  std::optional<space::ConversationRevisions> listed(const std::string& conversationId) const {
    const auto last = watcher->lastListing();
    if (!last || last->first != accountId) return std::nullopt;
    const auto* personal = last->second.find(historyAccess.personalSpaceId);
    if (personal == nullptr) return std::nullopt;
    const auto* revisions = personal->find(conversationId);
    return revisions ? std::optional(*revisions) : std::nullopt;
  }
  // The list's row of the conversation, from its state as it is now (the rows it publishes
  // follow that state a moment later).
  std::optional<chat::ConversationListRepo::Row> row(const std::string& conversationId) const {
    for (const auto& shown : chat::ConversationListRepo::rows(list->projection().value())) {
      if (shown.id == conversationId) return shown;
    }
    return std::nullopt;
  }
  // The root revision the list holds for the conversation.
  std::optional<std::int64_t> shownRoot(const std::string& conversationId) const {
    const auto watched = list->watchedSpaces();
    if (!watched) return std::nullopt;
    const auto* personal = watched->shown.find(historyAccess.personalSpaceId);
    const auto* revisions = personal ? personal->find(conversationId) : nullptr;
    if (revisions == nullptr || !*revisions) return std::nullopt;
    return (*revisions)->root;
  }
  // Whether the rows the list publishes come to show the conversation under `name`.
  bool publishes(const std::string& conversationId, const std::string& name) const {
    return platform::withTimeoutOrNull(60s, [&] {
             return list->conversations().waitUntil([&](const auto& rows) {
               return std::any_of(rows.begin(), rows.end(), [&](const auto& shown) {
                 return shown.id == conversationId && shown.name == name;
               });
             });
           }).has_value();
  }
  std::int64_t storedRoot(const std::string& conversationId) const {
    return standIns.spaces().stored(historyAccess.personalSpaceId, conversationId).value().revision;
  }

  // Waits (at most 60 s) until `done` holds.
  static bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  void record(const std::string& what) {
    std::lock_guard lock(mutex);
    calls.push_back(what);
  }
  std::vector<std::string> recorded() {
    std::lock_guard lock(mutex);
    return calls;
  }

  // While held, a commit signal waits in the feed's task before it is handed to the listing.
  void holdCommits(bool hold) {
    {
      std::lock_guard lock(mutex);
      holdingCommits = hold;
    }
    released.notify_all();
  }
  std::vector<std::string> committed() {
    std::lock_guard lock(mutex);
    return commits;
  }

  std::mutex mutex;
  std::condition_variable released;
  bool holdingCommits = false;
  std::vector<std::string> calls;
  std::vector<std::string> commits;
  platform::Scope listScope = platform::Scope::create();
  platform::Scope watcherScope = platform::Scope::create();
  platform::MutableStateStream<chat::OwnerPtr> keptOwner{nullptr};
  platform::MutableStateStream<bool> active{true};
  std::shared_ptr<chat::ConversationListRepo> list;
  std::shared_ptr<SharedSpaceWatcher> watcher;
};

TEST_F(SpaceWatchEndToEndThreads, TheDevicesOwnRenameComesBackAsNoChange) {
  App& app = start();
  build(app, true);
  ASSERT_NE(watcher->feed(), nullptr);
  const std::string conversationId = watchNewConversation();
  EXPECT_EQ(recorded(), std::vector<std::string>{}) << "the created conversation is the device's own";

  // The echo is held until the rename has returned, as its write is noted then: a signal
  // overtaking the write's reply would list the new labels before the device knows them.
  holdCommits(true);
  list->renameConversation(conversationId, "Weekend plans");
  holdCommits(false);
  const space::WatchedSpace watched = list->watchedSpaces().value();
  const auto* shown = watched.shown.find(historyAccess.personalSpaceId)->find(conversationId);
  ASSERT_TRUE(shown && *shown && (*shown)->labels);
  const std::int64_t labels = *(*shown)->labels;
  // The write's echo on the feed gives the next pass, which lists the new labels and forgets
  // the write it covered.
  ASSERT_TRUE(eventually([&] {
    const auto revisions = listed(conversationId);
    return revisions && revisions->labels == labels && watcher->ownWrites().writes.empty();
  }));
  EXPECT_EQ(recorded(), std::vector<std::string>{});
  EXPECT_EQ(row(conversationId).value().name, "Weekend plans");
  EXPECT_TRUE(publishes(conversationId, "Weekend plans"));
  EXPECT_FALSE(committed().empty()) << "the echo came over the feed";
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

TEST_F(SpaceWatchEndToEndThreads, ATitleTheRunnerWritesReachesTheListAndTheChat) {
  App& app = start();
  build(app, true);
  const std::string conversationId = watchNewConversation();
  ASSERT_EQ(row(conversationId).value().name, "");

  // The runner takes the root over and writes the title at the next revision, announced on the
  // space's realtime topic; nothing here asks the list to read again.
  const std::string title = app.runnerClient->retitle(conversationId);
  ASSERT_FALSE(title.empty());
  const std::int64_t root = storedRoot(conversationId);
  EXPECT_GT(root, 1);
  ASSERT_TRUE(eventually([&] {
    const auto shown = row(conversationId);
    return shown && shown->name == title;
  })) << ::testing::PrintToString(recorded());
  EXPECT_EQ(shownRoot(conversationId), std::optional<std::int64_t>(root));
  EXPECT_TRUE(publishes(conversationId, title));
  const std::vector<std::string> expected{"historyChanged " + conversationId + " " + std::to_string(root),
                                          "spaceChanged"};
  EXPECT_EQ(recorded(), expected);
  EXPECT_FALSE(committed().empty()) << "the runner's write came over the feed";
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

TEST_F(SpaceWatchEndToEndThreads, WithoutRealtimeTheRunnersTitleArrivesByPollingEvery3000Ms) {
  auto clock = std::make_shared<platform::VirtualClock>();
  watcherScope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  App& app = start();
  build(app, false);
  ASSERT_EQ(watcher->feed(), nullptr);
  const std::string conversationId = watchNewConversation();

  const std::string title = app.runnerClient->retitle(conversationId);
  const std::int64_t root = storedRoot(conversationId);
  // The polling loop waits out its interval: nothing is listed before it ends.
  ASSERT_TRUE(clock->awaitPendingTimers(1));
  clock->advanceBy(2999ms);
  EXPECT_EQ(recorded(), std::vector<std::string>{});
  EXPECT_EQ(row(conversationId).value().name, "");
  clock->advanceBy(1ms);
  ASSERT_TRUE(eventually([&] {
    const auto shown = row(conversationId);
    return shown && shown->name == title;
  })) << ::testing::PrintToString(recorded());
  const std::vector<std::string> expected{"historyChanged " + conversationId + " " + std::to_string(root),
                                          "spaceChanged"};
  EXPECT_EQ(recorded(), expected);
  EXPECT_EQ(shownRoot(conversationId), std::optional<std::int64_t>(root));
  EXPECT_TRUE(publishes(conversationId, title));
  EXPECT_EQ(skipLog->skipped(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vorla::localservices::space_watch_end_to_end_test
