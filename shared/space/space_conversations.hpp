#pragma once
// The conversation directory over the space records: listings of the history become list
// entries, a new conversation is a root record written at revision 1, and the list's writes go
// to the labels and deletion stores. Renames, pins and finalisation check that the caller's
// access is still the current one before and after they write, so that a sign-out, account
// switch or family change meanwhile fails them ("Check failed.") instead of passing silently.
// No state and no lock.

#include <functional>
#include <memory>

#include "shared/space/conversation_deletion_store.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/space/space_conversations_interface.hpp"
#include "shared/space/space_record_writer.hpp"

namespace vorla::space {

class SpaceConversations final : public ISpaceConversations {
 public:
  // Blocks; the current access of the signed-in account, or its failure.
  using ResolveAccess = std::function<ConversationHistoryAccess()>;

  SpaceConversations(std::shared_ptr<IConversationHistory> history, std::shared_ptr<ConversationMetadataStore> metadata,
                     std::shared_ptr<ConversationDeletionStore> deletions, std::shared_ptr<SpaceRecordWriter> writer,
                     ResolveAccess resolveAccess);

  ConversationHistoryAccess access() override;
  // The access needs a family id, also for a personal conversation ("Create or join a family
  // before starting a conversation"); nowMillis in 1 … 2^53 − 1 ("Failed requirement."). A
  // shared conversation uses `known` when it has a family id; every other case resolves the
  // access afresh.
  std::pair<ConversationHistoryAccess, SpaceConversationEntry> create(
      bool shared, std::int64_t nowMillis, const std::string& conversationId,
      const std::optional<ConversationHistoryAccess>& known) override;
  ConversationDeleteReceipt deleteConversation(const std::string& conversationId) override;
  // The asked conversations of one of the access's spaces ("Failed requirement." for another);
  // "Check failed." for an answer of another space, an id not asked for, or one id twice.
  std::vector<SpaceConversationEntry> entries(const ConversationHistoryAccess& access, const std::string& spaceId,
                                              const std::vector<std::string>& conversationIds) override;
  void finalizeExpired(const ConversationHistoryAccess& access) override;
  std::map<std::string, RevisedLabels> labels(const ConversationHistoryAccess& access, const std::string& spaceId,
                                              const std::vector<std::string>& conversationIds) override;
  SpaceConversationDirectory list() override;
  void pin(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry,
           std::optional<std::int64_t> pinnedAtMs) override;
  void rename(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry,
              const std::string& name) override;
  void undo(const ConversationDeleteReceipt& receipt) override;

  // The entry of one listed conversation under the access: "Required value was null." for a
  // family conversation while the access has no family, "Check failed." for one outside the
  // space its audience names.
  static SpaceConversationEntry entryOf(const ConversationHistoryAccess& access, const ListedConversation& listed);

 private:
  void checkScope(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry);
  void requireCurrent(const ConversationHistoryAccess& access);

  std::shared_ptr<IConversationHistory> history_;
  std::shared_ptr<ConversationMetadataStore> metadata_;
  std::shared_ptr<ConversationDeletionStore> deletions_;
  std::shared_ptr<SpaceRecordWriter> writer_;
  ResolveAccess resolveAccess_;
};

}  // namespace vorla::space
