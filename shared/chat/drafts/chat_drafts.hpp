#pragma once
// Chat drafts: where a message can be written (a slot), what was typed there (a draft) and all
// drafts of one account as the local space cache keeps them. The texts are the user's own:
// the records print them, so they never go into a log.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/core/ordered_map.hpp"
#include "shared/model/account_access.hpp"
#include "shared/model/agent_tool/draft_tool_mention.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::chat {

namespace chat_draft_slot {

struct Conversation {
  std::string conversationId;
  bool operator==(const Conversation&) const = default;
};
BOOST_DESCRIBE_STRUCT(Conversation, (), (conversationId))

struct NewChat {
  bool family = false;
  std::optional<std::string> noteSpaceId;
  std::optional<std::string> noteObjectId;
  bool operator==(const NewChat&) const = default;
};
BOOST_DESCRIBE_STRUCT(NewChat, (), (family, noteSpaceId, noteObjectId))

}  // namespace chat_draft_slot

// A place where a message can be written. Prints its member.
struct ChatDraftSlot {
  using Conversation = chat_draft_slot::Conversation;
  using NewChat = chat_draft_slot::NewChat;

  std::variant<Conversation, NewChat> value;

  // "conversation:" + id; "new:family" or "new:private", followed by ":" + note space id + ":"
  // + note object id only when both note ids are present.
  std::string key() const;

  bool operator==(const ChatDraftSlot&) const = default;
  std::string toText() const;
};

struct ChatDraft {
  std::string text;
  std::int32_t cursor = 0;
  std::vector<model::DraftToolMention> mentions;
  std::int64_t updatedAt = 0;

  bool operator==(const ChatDraft&) const = default;
};
BOOST_DESCRIBE_STRUCT(ChatDraft, (), (text, cursor, mentions, updatedAt))

using ChatDraftMap = platform::OrderedMap<std::string, ChatDraft>;

struct CachedDrafts {
  std::string accountId;
  std::string personalSpaceId;
  ChatDraftMap drafts;

  bool operator==(const CachedDrafts&) const = default;
  // Belongs to `owner`: same account and same personal space.
  bool belongsTo(const model::account_access::SpaceReady& owner) const {
    return accountId == owner.accountId && personalSpaceId == owner.personalSpaceId;
  }
};
BOOST_DESCRIBE_STRUCT(CachedDrafts, (), (accountId, personalSpaceId, drafts))

// "mentions" only when not empty, "updatedAt" only when not 0.
inline auto jsonSchema(std::type_identity<ChatDraft>) {
  using namespace model::codec;
  return recordSchema<ChatDraft>("chat.ChatDraft", requiredField("text", &ChatDraft::text),
                                 requiredField("cursor", &ChatDraft::cursor),
                                 whenSetField("mentions", &ChatDraft::mentions),
                                 whenSetField("updatedAt", &ChatDraft::updatedAt));
}

// "drafts" only when not empty; absent reads as empty.
inline auto jsonSchema(std::type_identity<CachedDrafts>) {
  using namespace model::codec;
  return recordSchema<CachedDrafts>("chat.CachedDrafts", requiredField("accountId", &CachedDrafts::accountId),
                                    requiredField("personalSpaceId", &CachedDrafts::personalSpaceId),
                                    whenSetField("drafts", &CachedDrafts::drafts));
}

// The stored JSON text; keys in the order above.
std::string encodeCachedDrafts(const CachedDrafts& drafts);
// Unknown keys are skipped. A text that is not one JSON object of this form (a required key
// missing, a wrong type) gives absent: such a document counts as no drafts.
std::optional<CachedDrafts> decodeCachedDrafts(std::string_view text);

// Where an account's drafts are kept (the space cache). Both operations block and may throw.
class IChatDraftStore {
 public:
  virtual ~IChatDraftStore() = default;
  virtual std::optional<CachedDrafts> readDrafts(const model::account_access::SpaceReady& owner) = 0;
  // An empty map removes the stored drafts.
  virtual void writeDrafts(const model::account_access::SpaceReady& owner, const ChatDraftMap& drafts) = 0;
};

}  // namespace vorla::chat
