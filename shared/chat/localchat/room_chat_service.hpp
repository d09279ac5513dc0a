#pragma once
// The chat service over the account's local encrypted database. Messages are rows of the
// active store's message table with ordered events; chat rows are built from them with "You"
// and "Vorla" as the two names. One conversation at a time can be connected: its rows follow
// the store (re-read after every change of its messages or events, switching with the active
// store), and this service's own writes of replies and user edits are put into the list at once.
//
// No mutex: results of the following task carry the write counter taken before their read, so
// a result that may lack a write published meanwhile never replaces the list, and the
// generation counter drops the results of an earlier connection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/localchat/chat_service.hpp"
#include "shared/desktop/stored_attachment_service.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/persistence/store/store_manager.hpp"

namespace vorla::chat {

class RoomChatService final : public IChatService {
 public:
  static constexpr const char* kUserName = "You";
  static constexpr const char* kAgentName = "Vorla";

  // `scope`: where the following task runs (a supervisor on the default pool). A failure of
  // that task goes to `errorReporting` (none: not reported); the list keeps its last value.
  RoomChatService(std::shared_ptr<persistence::IStoreManager> storeManager, platform::Scope scope,
                  std::shared_ptr<desktop::IStoredAttachmentService> storedAttachments,
                  std::shared_ptr<lumar::IErrorReportingService> errorReporting = nullptr);
  // Stops the following task and waits for it.
  ~RoomChatService() override;
  RoomChatService(const RoomChatService&) = delete;
  RoomChatService& operator=(const RoomChatService&) = delete;

  platform::StateStream<std::vector<model::ChatMessage>> messages() const override {
    return messageState_.asStateStream();
  }

  void addAgentMessage(const std::string& conversationId, const model::ChatMessage& message) override;
  void addSystemMessage(const std::string& conversationId, const std::string& label, const std::string& summaryText,
                        std::int64_t compactedThroughTimestamp) override;
  void connect(const std::string& conversationId,
               const std::optional<std::vector<model::ChatMessage>>& initialMessages) override;
  void disconnect() override;
  std::vector<model::ChatMessage> getMessages(const std::string& conversationId) override;
  std::string sendMessage(const std::string& conversationId, const std::string& text, const std::string& senderName,
                          const std::vector<model::MessageAttachment>& attachments,
                          const std::vector<model::ImageAttachmentContext>& imageContexts,
                          const std::vector<model::DocumentAttachmentContext>& documentContexts,
                          const std::vector<std::string>& capabilityIds,
                          const std::vector<model::DraftToolMention>& mentions) override;
  void updateAgentMessage(const std::string& conversationId, const model::ChatMessage& message) override;
  void updateHumanMessage(const std::string& conversationId, const std::string& messageId, const std::string& text,
                          const std::vector<model::MessageAttachment>& attachments,
                          const model::PreparedAttachmentEvidence& evidence,
                          const std::vector<std::string>& capabilityIds,
                          const std::vector<model::DraftToolMention>& mentions) override;

  // Counters as they stand (for tests and diagnostics).
  std::uint32_t generation() const { return generation_.load(); }
  std::uint32_t writeCount() const { return writeCount_.load(); }
  std::optional<std::string> connectedConversationId() const;

 private:
  // The write counter taken before a store read, and the rows built from that read.
  struct SnapshotResult {
    std::uint32_t writeCount = 0;
    std::vector<model::ChatMessage> rows;
  };

  bool isConnectedTo(const std::string& conversationId) const;
  bool isCurrent(const std::string& conversationId, std::uint32_t generation) const;
  std::vector<model::ChatMessage> readRows(const persistence::VorlaStorePtr& store, const std::string& conversationId);
  model::ChatMessage movedInline(const model::ChatMessage& row, const persistence::VorlaStorePtr& waitedFor);
  void follow(const std::string& conversationId, std::uint32_t generation);
  void apply(const SnapshotResult& result, const std::string& conversationId, std::uint32_t generation);
  void publishWrittenMessage(const std::string& conversationId, const model::ChatMessage& message);

  std::shared_ptr<persistence::IStoreManager> storeManager_;
  platform::Scope scope_;
  std::shared_ptr<desktop::IStoredAttachmentService> storedAttachments_;
  std::shared_ptr<lumar::IErrorReportingService> errorReporting_;

  std::mutex collectJobMutex_;  // guards the handle only
  std::shared_ptr<platform::Job> collectJob_;
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::uint32_t> writeCount_{0};
  // Written with release, read with acquire: a reader that sees the id sees what was set before it.
  platform::SharedCell<const std::string> connectedConversationId_;
  platform::MutableStateStream<std::vector<model::ChatMessage>> messageState_{{}};
};

}  // namespace vorla::chat
