#pragma once
// The history reader: rebuilds a conversation's pages, the listing of an account's
// conversations and the rewritten root of a deletion from the signed, end-to-end encrypted
// space records, keeping nothing locally. Every record it uses was decrypted and its signature
// checked by the record reader; on top of that each must pass the acceptance rules of the
// conversation records for the reading access, and a shared reply must carry the asker's
// Accept. A record that breaks a rule fails the request; the reader repairs nothing.
//
// Stateless apart from its fixed collaborators: several requests may run at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "platform/json/json.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/opened_conversation.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/space_records.hpp"

namespace vorla::space {

class ConversationHistory final : public IConversationHistory {
 public:
  // Each blocks; the list access or the access of the signed-in account.
  using ListAccessProvider = std::function<ConversationListAccess()>;
  using AccessProvider = std::function<ConversationHistoryAccess()>;

  // Opening attempts of one page request when message records vanish meanwhile.
  static constexpr int PAGE_ATTEMPTS = 3;
  // Messages of a page fetched by id.
  static constexpr std::int32_t PAGE_SIZE = 50;
  // Conversation ids per batched read of roots and labels.
  static constexpr std::size_t LIST_CHUNK = 100;
  // The largest root revision a deletion may rewrite (the deleted root gets one more).
  static constexpr std::int64_t MAX_DELETABLE_REVISION = 9'007'199'254'740'989;

  // listAccess may be empty: the listing then uses `access` with the family not held.
  ConversationHistory(std::shared_ptr<SpaceRecordReader> records, std::shared_ptr<encryption::ICryptoBox> crypto,
                      ListAccessProvider listAccess, AccessProvider access);

  // A page ending before message position `beforeMessage` (the newest page when absent): the
  // root, at most 50 messages (or all, when the opening carried them), the turns and the
  // reading account's view of the latest turn. "Failed requirement." for an id that is not
  // canonical or a negative position, before any call; "Conversation changed during history
  // read" when message records vanished during three openings in a row.
  ConversationHistoryPage page(const std::string& conversationId, std::optional<std::int32_t> beforeMessage) override;

  // Every conversation of the signed-in account's spaces (the family space only while it is not
  // held), read in parallel per space, sorted by id. "Check failed." when one id is in both.
  ConversationListing listConversations() override;
  // The given conversations of one of the access's spaces ("Failed requirement." for another
  // space or an id that is not canonical, before any call), each id once, 100 per read, in the
  // order found. A conversation without a root is left out.
  std::vector<ListedConversation> listConversations(const ConversationHistoryAccess& access, const std::string& spaceId,
                                                    const std::vector<std::string>& conversationIds) override;

  // The root of the conversation rewritten for its deletion: revision + 1, busy turns cancelled
  // at that revision, every other key kept in place. The root must lie in exactly one space of
  // the signed-in account ("Check failed."), be of version 2 ("Conversation holds content this
  // build does not read") and below revision 2^53 − 2 ("Check failed."); an access that changed
  // meanwhile is "Check failed.". The plaintext is the caller's to write and wipe.
  PreparedConversationDeletion prepareDeletion(const std::string& conversationId);

  // "Failed requirement." for ids that are not canonical, "Check failed." when the personal
  // space is the family space.
  static void requireValidAccess(const ConversationHistoryAccess& access);

  // The accepted root of a CONVERSATION record for the access (the root rules of the records).
  PublicHistory decodeRoot(const ConversationHistoryAccess& access, const SpaceRecordMetadata& record,
                           const platform::Bytes& plaintext) const;

 private:
  struct LocatedRoot {
    SpaceRecordMetadata metadata;
    PublicHistory root;
    platform::OrderedJson json;
  };

  std::optional<ConversationHistoryPage> openPage(const std::string& conversationId,
                                                  std::optional<std::int32_t> beforeMessage,
                                                  OpenedConversation& opened) const;
  runner::RunnerMessage decodeMessage(const PublicHistory& root, std::int32_t start, std::int32_t index,
                                      const SpaceRecordMetadata& record, const platform::Bytes& plaintext) const;
  void checkAccepts(OpenedConversation& opened, const PublicHistory& root,
                    const std::vector<runner::RunnerMessage>& messages,
                    const std::vector<EncryptedSpaceRecord>& records) const;
  std::optional<runner::RunnerTurnView> latestTurnView(OpenedConversation& opened, const PublicHistory& root) const;
  runner::RunnerTurnView withReviewDraft(OpenedConversation& opened, const PublicHistory& root,
                                         runner::RunnerTurnView view, const EncryptedSpaceRecord& privateRecord) const;

  std::vector<ListedConversation> listSpace(const ConversationHistoryAccess& access, const std::string& spaceId);
  std::vector<ListedConversation> listChunk(const ConversationHistoryAccess& access, const std::string& spaceId,
                                            const std::vector<std::string>& conversationIds);
  LocatedRoot locate(const ConversationHistoryAccess& access, const std::string& conversationId);

  std::shared_ptr<SpaceRecordReader> records_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  ListAccessProvider listAccess_;
  AccessProvider access_;
};

}  // namespace vorla::space
