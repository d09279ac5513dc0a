#pragma once
// Opens one conversation for its runner chat repository: the first page comes from a page just
// created for it, the device's cache or a read of its stored history, in that order; then a
// journaled command is brought back to the user's attention and the latest turn's reply is
// followed.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/chat/runner/pending_commands.hpp"
#include "shared/chat/runner/reply_observer.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

class ConversationOpening {
 public:
  struct Collaborators {
    std::shared_ptr<space::IConversationHistory> history;
    space::ConversationHistoryAccess access;
    // The follow-up tasks run here.
    platform::Scope scope;
    std::shared_ptr<::lumar::IErrorReportingService> errorReporting;
    std::shared_ptr<const SessionOwnership> ownership;
    std::shared_ptr<ConversationProjection> projection;
    std::shared_ptr<ReplyFeedback> feedback;
    std::shared_ptr<ConversationReads> reads;
    std::shared_ptr<PendingCommands> pendingCommands;
    std::shared_ptr<ReplyObserver> replyObserver;
    // Blocking: delivers the journaled command under the repository's lock.
    std::function<void()> deliverPending;
  };

  explicit ConversationOpening(Collaborators collaborators);

  // Blocking: opens the conversation and returns the rows shown then. IllegalStateError "Check
  // failed." while another conversation is open.
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string& conversationId);

  // Cleared by the repository's send and disconnect.
  void setOpened(bool opened) { opened_.store(opened); }
  bool opened() const { return opened_.load(); }
  // The last follow-up task started by an opening; absent before the first.
  std::shared_ptr<platform::Job> followUp() const;
  // Cancels the follow-up task, without waiting for it.
  void cancelFollowUp();

 private:
  void openCreated(const space::ConversationHistoryPage& page);
  void openCached(const space::ConversationHistoryPage& page);
  void openFromHistory();
  // Replaces the follow-up task with one running `body`; failures go to error reporting.
  void startFollowUp(std::function<void()> body);

  Collaborators c_;
  mutable std::mutex followUpMutex_;
  std::shared_ptr<platform::Job> followUp_;
  std::atomic<bool> opened_{false};
};

}  // namespace vorla::chat
