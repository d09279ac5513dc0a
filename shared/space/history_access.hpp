#pragma once
// What the conversation history hands its callers: whose conversations may be read, listings
// of conversations, one page of one conversation; and the history contract that the reader
// and the cached history implement.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/account_access.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/runner/conversation_pages.hpp"
#include "shared/space/conversation_metadata.hpp"
#include "shared/space/saved_feedback.hpp"

namespace vorla::space {

struct ConversationHistoryAccess {
  std::string accountId;
  std::string personalSpaceId;
  std::optional<std::string> familyId;

  bool operator==(const ConversationHistoryAccess&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationHistoryAccess, (), (accountId, personalSpaceId, familyId))

// The access of a ready account (else IllegalArgumentError "Unlock your account first") with
// `familyId`, which must be in canonical form and differ from the personal space (else
// "Failed requirement.").
ConversationHistoryAccess historyAccess(const model::AccountAccessState& state,
                                        const std::optional<std::string>& familyId);

struct ConversationListAccess {
  ConversationHistoryAccess access;
  // While the family is held (awaiting approval again) its space is not listed.
  bool familyHeld = false;

  bool operator==(const ConversationListAccess&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationListAccess, (), (access, familyHeld))

struct ListedConversation {
  runner::RunnerConversationSummary summary;
  std::string spaceId;
  std::int64_t recordRevision = 0;
  ConversationMetadata labels;
  std::optional<std::int64_t> labelsRevision;

  bool operator==(const ListedConversation&) const = default;
};
BOOST_DESCRIBE_STRUCT(ListedConversation, (), (summary, spaceId, recordRevision, labels, labelsRevision))

struct ConversationListing {
  ConversationHistoryAccess access;
  std::vector<ListedConversation> conversations;
  bool familyHeld = false;

  bool operator==(const ConversationListing&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationListing, (), (access, conversations, familyHeld))

// One window of one conversation. The snapshot and the latest turn print redacted; the ids,
// counts and the title print in clear.
struct ConversationHistoryPage {
  ConversationHistoryAccess access;
  runner::RunnerSnapshot snapshot;
  std::vector<std::string> messageIds;
  std::int32_t totalMessages = 0;
  std::optional<runner::RunnerTurnView> latestTurn;
  std::optional<std::string> title;
  std::optional<std::int64_t> rootRecordRevision;

  // Messages exist before this page.
  bool hasEarlier() const { return snapshot.messageOffset > 0; }

  bool operator==(const ConversationHistoryPage&) const = default;
};
BOOST_DESCRIBE_STRUCT(ConversationHistoryPage, (),
                      (access, snapshot, messageIds, totalMessages, latestTurn, title, rootRecordRevision))

// The history contract. Every operation blocks (run it off the main thread). The defaults are
// those of an implementation that keeps nothing.
class IConversationHistory {
 public:
  virtual ~IConversationHistory() = default;

  // The page as kept locally, without reading the backend. `before`: the page ends just before
  // that message position; absent asks for the newest page.
  virtual std::optional<ConversationHistoryPage> cachedPage(const ConversationHistoryAccess& access,
                                                            const std::string& conversationId,
                                                            std::optional<std::int32_t> before);
  virtual std::optional<SavedContextWindow> contextWindow(const ConversationHistoryAccess& access,
                                                          const std::string& conversationId);
  // Hands over the first page of a conversation this device has just created.
  virtual void created(const ConversationHistoryPage& page);
  virtual ConversationListing listConversations() = 0;
  virtual std::vector<ListedConversation> listConversations(const ConversationHistoryAccess& access,
                                                            const std::string& spaceId,
                                                            const std::vector<std::string>& conversationIds) = 0;
  virtual ConversationHistoryPage page(const std::string& conversationId, std::optional<std::int32_t> before) = 0;
  // Hands over a page the caller brought up to date, so that it can be kept.
  virtual void record(const ConversationHistoryPage& page);
  virtual ResponseFeedbackMap responseFeedback(const ConversationHistoryAccess& access,
                                               const std::string& conversationId);
  virtual void saveContextWindow(const ConversationHistoryAccess& access, const std::string& conversationId,
                                 const SavedContextWindow& window);
  // Replaces the kept map. Default: UnsupportedOperationError "Response feedback is not kept here".
  virtual void saveResponseFeedback(const ConversationHistoryAccess& access, const std::string& conversationId,
                                    const ResponseFeedbackMap& feedback);
  virtual std::optional<ConversationHistoryPage> takeCreated(const ConversationHistoryAccess& access,
                                                             const std::string& conversationId);
};

// The runner records inside a page, in their own JSON forms; unknown keys inside them follow
// the page's configuration.
struct RunnerSnapshotCodec {
  static model::codec::Json encode(const runner::RunnerSnapshot& value, const model::codec::JsonConfig& config);
  static runner::RunnerSnapshot decode(const model::codec::Json& json, const model::codec::JsonConfig& config);
};
struct NullableRunnerTurnViewCodec {
  static model::codec::Json encode(const std::optional<runner::RunnerTurnView>& value,
                                   const model::codec::JsonConfig& config);
  static std::optional<runner::RunnerTurnView> decode(const model::codec::Json& json,
                                                      const model::codec::JsonConfig& config);
};

// "familyId" is required and always written, null included.
inline auto jsonSchema(std::type_identity<ConversationHistoryAccess>) {
  using namespace model::codec;
  using R = ConversationHistoryAccess;
  return recordSchema<R>("space.ConversationHistoryAccess", requiredField("accountId", &R::accountId),
                         requiredField("personalSpaceId", &R::personalSpaceId), requiredField("familyId", &R::familyId));
}

// "latestTurn" is required though it may be null; "title" and "rootRecordRevision" are optional.
inline auto jsonSchema(std::type_identity<ConversationHistoryPage>) {
  using namespace model::codec;
  using R = ConversationHistoryPage;
  return recordSchema<R>("space.ConversationHistoryPage", requiredField("access", &R::access),
                         requiredField<RunnerSnapshotCodec>("snapshot", &R::snapshot),
                         requiredField("messageIds", &R::messageIds),
                         requiredField<IntegerOnlyCodec<std::int32_t>>("totalMessages", &R::totalMessages),
                         requiredField<NullableRunnerTurnViewCodec>("latestTurn", &R::latestTurn),
                         optionalField("title", &R::title),
                         optionalField<IntegerOnlyCodec<std::optional<std::int64_t>>>("rootRecordRevision",
                                                                                    &R::rootRecordRevision));
}

}  // namespace vorla::space
