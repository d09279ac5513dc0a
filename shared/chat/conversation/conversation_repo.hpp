#pragma once
// The conversation list as the shared view models see it: chat-list items and the list
// operations. The boolean operations answer false after a failure; every other failure except
// those of creation is logged and swallowed.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/shared_vector.hpp"
#include "shared/chat/conversation/chat_list_items.hpp"
#include "shared/chat/conversation/conversation_read_repo.hpp"
#include "shared/chat/conversation/conversation_service.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::chat {

class IConversationRepo {
 public:
  virtual ~IConversationRepo() = default;

  virtual platform::StateStream<std::vector<model::ChatListItem>> conversations() const = 0;
  virtual platform::StateStream<bool> isSyncing() const = 0;
  // A `limit` of 0 or less fails with "Failed requirement.". Each page is made once and shared
  // by whoever holds it; a conversation unchanged since the page before keeps that page's item,
  // the very same object.
  virtual platform::Flow<platform::SharedVector<model::ChatListItem>> conversationPage(std::int32_t limit) = 0;

  // The following block their caller.
  // `conversationId` absent: a new id. Absent when the creation was cancelled by the list;
  // every other failure is passed on.
  virtual std::optional<std::string> createConversation(bool shared,
                                                        const std::optional<std::string>& conversationId) = 0;
  virtual bool deleteConversation(const std::string& conversationId) = 0;
  virtual void fetchConversations() = 0;
  virtual void finalizeExpiredDeletes() = 0;
  // Rename, pin, title, deletion and undo answer whether the change was stored.
  virtual bool renameConversation(const std::string& conversationId, const std::string& name) = 0;
  virtual bool setConversationPinned(const std::string& conversationId, bool pinned) = 0;
  virtual bool titleRegenerated(const std::string& conversationId, const std::string& title) = 0;
  virtual bool undoDeleteConversation(const std::string& conversationId) = 0;
};

// The façade over the conversation list: rows become chat-list items joined with the activity
// inputs; fetching is skipped while offline and abandoned when the device goes offline; every
// failure of a wrapped operation but the caller's own cancellation becomes one warning under
// "ConversationRepo" (creation passes on all but cancellations).
class ConversationRepo final : public IConversationRepo {
 public:
  // Everything it is built from, by name.
  struct Collaborators {
    std::shared_ptr<IConversationListRepo> conversationList;
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    platform::StateStream<std::map<std::string, std::string>> agentOrigins;
    platform::Flow<std::set<std::string>> replying;
    platform::Flow<std::set<std::string>> undelivered;
    platform::Flow<std::optional<ConversationReadDoc>> readState;
    platform::StateStream<bool> isOnline;
    // Where a deletion keeps a read chat read (absent: nowhere); see deleteConversation.
    std::shared_ptr<IConversationReadRepo> conversationRead{};
  };

  explicit ConversationRepo(Collaborators collaborators);

  platform::StateStream<std::vector<model::ChatListItem>> conversations() const override {
    return conversations_.asStateStream();
  }
  platform::StateStream<bool> isSyncing() const override { return conversationList_->isSyncing(); }
  platform::Flow<platform::SharedVector<model::ChatListItem>> conversationPage(std::int32_t limit) override;
  // The four inputs joined; emits once each has emitted, then on every emission of any.
  platform::Flow<ActivityInputs> activityInputs() const { return activityInputs_; }

  std::optional<std::string> createConversation(bool shared, const std::optional<std::string>& conversationId) override;
  bool deleteConversation(const std::string& conversationId) override;
  void fetchConversations() override;
  void finalizeExpiredDeletes() override;
  bool renameConversation(const std::string& conversationId, const std::string& name) override;
  bool setConversationPinned(const std::string& conversationId, bool pinned) override;
  bool titleRegenerated(const std::string& conversationId, const std::string& title) override;
  bool undoDeleteConversation(const std::string& conversationId) override;

 private:
  std::shared_ptr<IConversationListRepo> conversationList_;
  platform::Scope scope_;
  platform::StateStream<bool> isOnline_;
  platform::Flow<ActivityInputs> activityInputs_;
  std::shared_ptr<IConversationReadRepo> conversationRead_;
  platform::MutableStateStream<std::vector<model::ChatListItem>> conversations_{{}};
};

}  // namespace vorla::chat
