// The conversation list over the real conversation directory, on the local record
// procedures' stand-in with roots written by the record factory.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/async/scope.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/space/conversation_deletion_store.hpp"
#include "shared/space/conversation_history.hpp"
#include "shared/space/space_conversations.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::chat {
namespace {

using namespace std::chrono_literals;
using namespace space::testing_support;
using Projection = ConversationListRepo::Projection;

class ConversationListLocalTest : public ::testing::Test, public ConversationWorld {
 protected:
  ConversationListLocalTest()
      : metadata(std::make_shared<space::ConversationMetadataStore>(
            reader, writer, spy, [](const std::string&) { return std::string(kPersonal); })),
        history(std::make_shared<space::ConversationHistory>(reader, spy, nullptr, [this] { return access; })),
        deletions(std::make_shared<space::ConversationDeletionStore>(
            history, writer, rpc, devices, [](const std::string&, const space::OwnWrite&) {}, currentAccount())),
        conversations(std::make_shared<space::SpaceConversations>(history, metadata, deletions, writer,
                                                                   [this] { return access; })) {}

  ~ConversationListLocalTest() override {
    scope.cancel();
    scope.join();
  }

  std::shared_ptr<space::ConversationMetadataStore> metadata;
  std::shared_ptr<space::ConversationHistory> history;
  std::shared_ptr<space::ConversationDeletionStore> deletions;
  std::shared_ptr<space::SpaceConversations> conversations;
  platform::Scope scope = platform::Scope::create();
};

TEST_F(ConversationListLocalTest, ListsStoredRootsAndCatchesUpWithALaterOne) {
  storeConversation(conversationId(1), 1);
  storeConversation(conversationId(2), 2);
  platform::MutableStateStream<OwnerPtr> live{std::make_shared<const model::AccountAccessState>(
      model::account_access::Unavailable{model::AccountAccessUnavailableReason::NOT_EVALUATED})};
  platform::MutableStateStream<OwnerPtr> kept{nullptr};
  ConversationListRepo repo(conversations, live.asStateStream(), scope, nullptr, nullptr, nullptr, nullptr, nullptr,
                            kept.asStateStream(), nullptr);
  auto owner = std::make_shared<const model::AccountAccessState>(
      model::account_access::SpaceReady{accountId, kKeyId, kPersonal});
  live.set(owner);
  auto settled = platform::withTimeout(20s, [&] {
    return repo.projection().waitUntil([&](const Projection& p) { return p.owner == owner && p.settled; });
  });
  ASSERT_TRUE(settled.listRead);
  ASSERT_EQ(settled.entries.size(), 2u);

  // The watcher would list the held revisions and the new root beside them.
  storeConversation(conversationId(3), 1);
  ConversationListRepo::ListedRevisions listed;
  platform::OrderedMap<std::string, space::ConversationRevisions> personal;
  for (const auto& entry : settled.entries) personal.put(entry.row.id, {entry.recordRevision.value_or(0), entry.labelsRevision});
  personal.put(conversationId(3), {1, std::nullopt});
  listed.put(kPersonal, personal);
  repo.refreshIfBehind(listed);

  auto after = repo.projection().value();
  ASSERT_EQ(after.entries.size(), 3u);
  EXPECT_EQ(after.entries[2].row.id, conversationId(3));
  EXPECT_EQ(after.revision, 0);
  auto rows = platform::withTimeout(20s, [&] {
    return repo.conversations().waitUntil([](const auto& shown) { return shown.size() == 3; });
  });
  EXPECT_EQ(rows.size(), 3u);
}

}  // namespace
}  // namespace vorla::chat
