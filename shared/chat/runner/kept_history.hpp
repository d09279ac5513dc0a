#pragma once
// Three small collaborators of the runner chat: the conversation shown from what this device
// keeps while the account's access is not evaluated yet; the note that a conversation's root
// record was just written by this device; and the user's ratings of replies kept with the
// conversation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/account/access/account_access_repo.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/hosted_reply_metrics.hpp"
#include "shared/chat/runner/runner_chat_rows.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/space/conversation_cache.hpp"
#include "shared/space/history_access.hpp"
#include "shared/space/own_writes.hpp"
#include "shared/space/saved_feedback.hpp"

namespace vorla::chat {

class KeptHistory {
 public:
  using KeptOwner = std::function<std::optional<model::AccountAccessState>(const std::string& accountId)>;
  using HeldAccount = std::function<std::optional<std::string>()>;
  using CaptureException = std::function<void(const std::exception_ptr&)>;

  // Everything it is built from, by name.
  struct Collaborators {
    platform::StateStream<account::AccountAccessStatePtr> accessState;
    KeptOwner keptOwner;
    platform::StateStream<bool> isOnline;
    HeldAccount heldAccount;
    std::shared_ptr<space::IConversationCache> conversationCache;
    std::shared_ptr<encryption::ICryptoBox> crypto;
    RunnerChatRows::KnownName knownName;
    CaptureException captureException;
    RunnerChatRows::KnownCapability knownCapability;
  };

  explicit KeptHistory(Collaborators collaborators);

  // Kept rows when there are any; else Failed online and Offline offline. Never fails for a
  // missing or unreadable kept page.
  UnreadHistory unreadHistory(const std::string& conversationId);
  // Read only while the access is not evaluated; absent when nothing is kept or the kept page
  // cannot be read.
  std::optional<std::vector<model::ChatMessage>> keptMessages(const std::string& conversationId);
  // True while online with a ready access; repeats no value.
  platform::Flow<bool> canReadHistory() const { return canReadHistory_; }

 private:
  platform::StateStream<account::AccountAccessStatePtr> accessState_;
  KeptOwner keptOwner_;
  platform::StateStream<bool> isOnline_;
  HeldAccount heldAccount_;
  std::shared_ptr<space::IConversationCache> conversationCache_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  RunnerChatRows::KnownName knownName_;
  CaptureException captureException_;
  RunnerChatRows::KnownCapability knownCapability_;
  platform::Flow<bool> canReadHistory_;
};

class OwnRootWrites {
 public:
  using NoteOwnWrite = std::function<void(const space::OwnRootWrite&)>;

  OwnRootWrites(space::ConversationHistoryAccess access, NoteOwnWrite noteOwnWrite)
      : access_(std::move(access)), noteOwnWrite_(std::move(noteOwnWrite)) {}

  // Notes the write of revision `rootRevision` of the page's conversation (`before` one less,
  // absent below 1); nothing without a revision, or for a family page while the family is
  // unknown. Passes the note's failures on.
  void record(const space::ConversationHistoryPage& page, std::optional<std::int64_t> rootRevision);

 private:
  space::ConversationHistoryAccess access_;
  NoteOwnWrite noteOwnWrite_;
};

class ReplyFeedback {
 public:
  using MetricsLookup = std::function<std::optional<HostedReplyMetrics>()>;

  ReplyFeedback(std::shared_ptr<space::IConversationHistory> history, space::ConversationHistoryAccess access,
                std::function<void()> requireOwner);

  // The saved feedback of the conversation; none when it cannot be read.
  void loadResponseFeedback(const std::string& conversationId);
  // Every settled reply row with its generation facts and saved rating and report.
  std::vector<model::ChatMessage> withGenerationMetadata(const std::vector<model::ChatMessage>& rows) const;
  // One row so, by the feedback `saved`: the very same row when that changes nothing.
  static std::shared_ptr<const model::ChatMessage> withGenerationMetadata(
      const std::shared_ptr<const model::ChatMessage>& row, const space::ResponseFeedbackMap& saved);
  // Keeps the rating the message carries, with the timing figures kept before or else the
  // reply's metrics. The shown map changes only after the store succeeded.
  void save(const std::string& conversationId, const model::ChatMessage& message, const MetricsLookup& metrics);

  platform::StateStream<space::ResponseFeedbackMap> saved() const { return saved_.asStateStream(); }

 private:
  static model::ChatMessage decoratedReply(const model::ChatMessage& row, const space::ResponseFeedbackMap& saved);

  std::shared_ptr<space::IConversationHistory> history_;
  space::ConversationHistoryAccess access_;
  std::function<void()> requireOwner_;
  platform::MutableStateStream<space::ResponseFeedbackMap> saved_{{}};
};

}  // namespace vorla::chat
