// The conversation list over the real conversation directory, on the local record
// procedures' stand-in with roots written by the record factory.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/async/scope.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/space/conversation_deletion_store.hpp"
#include "shared/space/conversation_history.hpp"
#include "shared/space/space_conversations.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::chat::conversation_list_local_test {
namespace {

using namespace std::chrono_literals;
using namespace space::testing_support;
using Projection = ConversationListRepo::Projection;

// The stores are real and work on the readers, writers and procedures of ConversationWorld. That
// base is built before the members, so their initialisers can use it.
class ConversationListLocalTest : public ::testing::Test, public ConversationWorld {
 protected:
  ConversationListLocalTest()
      : metadata(std::make_shared<space::ConversationMetadataStore>(
            reader, writer, spy, [](const std::string&) { return std::string(kPersonal); })),
        history(std::make_shared<space::ConversationHistory>(reader, spy, nullptr, [this] { return access; })),
        deletions(std::make_shared<space::ConversationDeletionStore>(space::ConversationDeletionStore::Collaborators{
            .history = history,
            .writer = writer,
            .procedures = rpc,
            .devices = devices,
            .ownWrites = [](const std::string&, const space::OwnWrite&) {},
            .currentAccount = currentAccount()})),
        conversations(std::make_shared<space::SpaceConversations>(history, metadata, deletions, writer,
                                                                  [this] { return access; })) {}

  // Background work in the scope reaches the stores, so it is stopped and waited for while they
  // still exist.
  ~ConversationListLocalTest() override {
    scope.cancel();
    scope.join();
  }

  // The declaration order matters because members are initialised in it: the deletions take the
  // history, and the conversations take all three stores.
  std::shared_ptr<space::ConversationMetadataStore> metadata;
  std::shared_ptr<space::ConversationHistory> history;
  std::shared_ptr<space::ConversationDeletionStore> deletions;
  std::shared_ptr<space::SpaceConversations> conversations;
  platform::Scope scope = platform::Scope::create();
};

TEST_F(ConversationListLocalTest, ListsStoredRootsAndCatchesUpWithALaterOne) {
  storeConversation(conversationId(1), 1);
  storeConversation(conversationId(2), 2);
  // The repo starts without a usable owner. The later switch to a ready one is what makes it read
  // the list.
  platform::MutableStateStream<OwnerPtr> live{std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED})};
  platform::MutableStateStream<OwnerPtr> kept{nullptr};
  ConversationListRepo repo(ConversationListRepo::Collaborators{
      .backend = conversations,
      .owner = live.asStateStream(),
      .scope = scope,
      // No `onRefreshFailure`, `nowMillis`, `cache`, `history`, `onCacheFailure` nor `awaitUnlock`: nothing is cached,
      // reported or awaited here.
      .keptOwner = kept.asStateStream(),
  });
  auto owner = std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, kKeyId, kPersonal});
  live.set(owner);
  // The owner is compared by pointer, so this waits for the projection that belongs to the very
  // object set above and not for an earlier settled state. The scope runs on real time, hence the
  // limit.
  auto settled = platform::withTimeout(20s, [&] {
    return repo.projection().waitUntil([&](const Projection& p) { return p.owner == owner && p.settled; });
  });
  ASSERT_TRUE(settled.listRead);
  ASSERT_EQ(settled.entries.size(), 2u);

  // The watcher would list the held revisions and the new root beside them.
  storeConversation(conversationId(3), 1);
  // Builds the listing a watcher would report: the two held conversations at the revisions the
  // repo already has, and a third it has never seen. Only the third puts the repo behind.
  ConversationListRepo::ListedRevisions listed;
  platform::OrderedMap<std::string, space::ConversationRevisions> personal;
  for (const auto& entry : settled.entries) personal.put(entry.row.id, {entry.recordRevision.value_or(0), entry.labelsRevision});
  personal.put(conversationId(3), {1, std::nullopt});
  listed.put(kPersonal, personal);
  repo.refreshIfBehind(listed);

  // Read without waiting, so the catch-up has to be complete when `refreshIfBehind` returns.
  auto after = repo.projection().value();
  ASSERT_EQ(after.entries.size(), 3u);
  EXPECT_EQ(after.entries[2].row.id, conversationId(3));
  EXPECT_EQ(after.revision, 0);
  // The rows come through a stream of their own and may follow the projection a little later, so
  // they are waited for.
  auto rows = platform::withTimeout(20s, [&] {
    return repo.conversations().waitUntil([](const auto& shown) { return shown.size() == 3; });
  });
  EXPECT_EQ(rows.size(), 3u);
}

TEST_F(ConversationListLocalTest, ChatListWritesGoThroughTheFacadeToTheRecords) {
  storeConversation(conversationId(1), 1);
  platform::MutableStateStream<OwnerPtr> live{std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, kKeyId, kPersonal})};
  platform::MutableStateStream<OwnerPtr> kept{nullptr};
  // Atomic because work in the scope may read the time while the test moves it. The value is
  // 2024-01-01T00:00:00Z in milliseconds, which the pin is compared with below.
  std::atomic<std::int64_t> now{1'704'067'200'000};
  auto list = std::make_shared<ConversationListRepo>(ConversationListRepo::Collaborators{
      .backend = conversations,
      .owner = live.asStateStream(),
      .scope = scope,
      // No `onRefreshFailure`, `cache`, `history`, `onCacheFailure` nor `awaitUnlock`: nothing is cached, reported or
      // awaited here.
      .nowMillis = [&] { return now.load(); },
      .keptOwner = kept.asStateStream(),
  });
  platform::MutableStateStream<std::map<std::string, std::string>> origins{{}};
  // One empty set serves both as the replying and as the undelivered chats, so neither affects the
  // rows.
  platform::MutableStateStream<std::set<std::string>> none{{}};
  platform::MutableStateStream<std::optional<ConversationReadDoc>> read{std::nullopt};
  platform::MutableStateStream<bool> online{true};
  ConversationRepo repo(ConversationRepo::Collaborators{.conversationList = list,
                                                        .scope = scope,
                                                        .agentOrigins = origins.asStateStream(),
                                                        .replying = none.asFlow(),
                                                        .undelivered = none.asFlow(),
                                                        .readState = read.asFlow(),
                                                        .isOnline = online.asStateStream()});
  // Waits until exactly `count` rows are shown and returns them. Called after each write, it keeps
  // the next step from acting on a list that has not caught up.
  auto items = [&](std::size_t count) {
    return platform::withTimeout(
        20s, [&] { return repo.conversations().waitUntil([&](const auto& shown) { return shown.size() == count; }); });
  };
  items(1);

  auto created = repo.createConversation(false, std::nullopt);
  ASSERT_TRUE(created.has_value());
  items(2);
  // Both writes go to the conversation just created. The wait below ends only when the name and
  // the pin show together on the first row, so a state with just one of them is passed over.
  repo.renameConversation(*created, "Trip plans");
  repo.setConversationPinned(*created, true);
  auto shown = platform::withTimeout(20s, [&] {
    return repo.conversations().waitUntil([&](const auto& rows) {
      return !rows.empty() && rows[0].id == *created && rows[0].name == "Trip plans" && rows[0].pinnedAt;
    });
  });
  // The shown row has the pin as milliseconds, while the stored record, checked further down, has
  // the same moment as ISO text.
  EXPECT_EQ(shown[0].pinnedAt, 1'704'067'200'000);

  // Read back from the records: the name and the pin were stored.
  repo.fetchConversations();
  auto stored = list->projection().value();
  // Looked up by id because the order of the projection's entries is not what is tested. The check
  // after it keeps the end iterator from being dereferenced.
  auto listed = std::find_if(stored.entries.begin(), stored.entries.end(),
                             [&](const auto& e) { return e.row.id == *created; });
  ASSERT_NE(listed, stored.entries.end());
  EXPECT_EQ(listed->row.name, "Trip plans");
  EXPECT_EQ(listed->row.pinnedAt, "2024-01-01T00:00:00Z");

  // Deleting hides the row at once but keeps the conversation restorable, so the undo brings the
  // count back to two.
  ASSERT_TRUE(repo.deleteConversation(*created));
  items(1);
  ASSERT_TRUE(repo.undoDeleteConversation(*created));
  items(2);
  // This second delete is not undone. It stays pending until time has moved on.
  ASSERT_TRUE(repo.deleteConversation(conversationId(1)));
  items(1);
  // Eight seconds later the pending delete counts as expired. Finalising clears it from the
  // projection, and the row stays gone.
  now += 8'000;
  repo.finalizeExpiredDeletes();
  EXPECT_TRUE(list->projection().value().deleted.empty());
  // The chat whose delete was undone is the one left, so finalising touched only the other.
  auto after = items(1);
  EXPECT_EQ(after[0].id, *created);
  EXPECT_FALSE(repo.undoDeleteConversation(conversationId(1))) << "no record once finalised";
}

}  // namespace
}  // namespace vorla::chat::conversation_list_local_test
