#pragma once
// The chat repository of one conversation held on the runner. It builds the conversation's
// collaborators around one set of states (rows, feedback, ownership, projection, reads, title
// watch, redelivery, own writes, device answers, reply observer, pending commands, opening),
// serialises everything that changes the conversation under one lock, sends the user's message
// and follows the reply. A disconnected repository is never used again: its owner check fails
// for good.
//
// Locks: `mutex_` (not re-entrant) is taken before the reads' lock, which is taken before the
// projection's. Nothing that runs while `mutex_` is held may take it again; `historyChanged`
// never waits for it: a change that finds it held is kept (the newest revision only) and read by
// the operation that holds it, as it lets go.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/runner/command_redelivery.hpp"
#include "shared/chat/runner/conversation_opening.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/device_request_answers.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/chat/runner/pending_commands.hpp"
#include "shared/chat/runner/reply_observer.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/chat/runner/runner_chat_rows.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/runner/client/runner_attachment_preparer.hpp"
#include "shared/runner/client/runner_device_tools.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

class RunnerChatRepo final : public IChatRepo {
 public:
  // Time limits of the runner calls that answer nothing when they run out.
  static constexpr std::chrono::milliseconds TURN_TRACE_LIMIT{15'000};
  static constexpr std::chrono::milliseconds RETITLE_LIMIT{35'000};
  static constexpr std::chrono::milliseconds PREPARE_LIMIT{10'000};

  // Everything the repository is built from, in the wiring's order; kept unchanged.
  struct Collaborators {
    std::shared_ptr<space::IConversationHistory> history;
    std::shared_ptr<IRunnerChatExecution> execution;
    space::ConversationHistoryAccess access;
    // True while the owning session still belongs to the signed-in account.
    std::function<bool()> isCurrent;
    std::shared_ptr<encryption::ICryptoBox> cryptoBox;
    // The session's child scope: every task of the repository runs here.
    platform::Scope scope{std::shared_ptr<platform::Job>()};
    RunnerChatRows::KnownName knownName;
    // A re-read after a reply failed.
    std::function<void()> onRefreshFailed;
    ConversationProjection::OnPageShown onPageShown;
    std::shared_ptr<::lumar::IErrorReportingService> errorReporting;
    ConversationProjection::OnTitleSaved onTitleSaved;
    // Receives the failed-send lines of every trace.
    RunnerChatTiming::Sink timingSink = RunnerChatTiming::defaultSink();
    // Null: no attachments can be sent.
    std::shared_ptr<const runner::RunnerAttachmentPreparer> attachmentPreparer;
    std::shared_ptr<runner::RunnerDeviceTools> deviceTools;
    // Blocking: whether the account's personal runner grant was revoked.
    std::function<bool()> personalAccessRevoked;
    // Blocking: announces the device's own write of a conversation root.
    OwnRootWrites::NoteOwnWrite noteOwnWrite;
    ConversationProjection::OnActivity onActivity;
    std::function<bool()> isForeground;
    RunnerChatRows::KnownCapability knownCapability;
    // The clock of messages built on the device (the system's wall clock when null); tests
    // put a manual one.
    std::shared_ptr<const platform::WallClock> clock = nullptr;
  };

  // Starts no task and reads nothing.
  explicit RunnerChatRepo(Collaborators collaborators);
  ~RunnerChatRepo() override;
  RunnerChatRepo(const RunnerChatRepo&) = delete;
  RunnerChatRepo& operator=(const RunnerChatRepo&) = delete;

  // --- properties ---
  platform::StateStream<bool> canCompact() const override { return never_.asStateStream(); }
  platform::StateStream<ContextUsage> contextUsage() const override { return reads_->contextUsage(); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override {
    return projection_->currentConversationId();
  }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override {
    return projection_->currentStreamState();
  }
  platform::Flow<ChatDisplayState> displayState() const override { return projection_->displayState().asFlow(); }
  bool hasActiveWork() const override;
  platform::StateStream<bool> hasMoreHistory() const override { return projection_->hasMoreHistory(); }
  bool holdsReturnedDraft() const override { return projection_->returnedDraft().value().has_value(); }
  platform::StateStream<bool> isCompacting() const override { return never_.asStateStream(); }
  platform::StateStream<bool> isLoadingMore() const override { return reads_->isLoadingMore(); }
  bool isReplyActive() const override;
  bool isReplyComing() const;
  platform::StateStream<bool> isSyncing() const override { return reads_->isSyncing(); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const override {
    return projection_->lastHostedMetrics();
  }
  platform::StateStream<ChatRows> messages() const override { return projection_->messages(); }
  bool preparesTurns() const override { return true; }
  platform::Flow<bool> replyActivity() const override;
  // The latest turn of the shown page is being answered (GENERATING, not shown ahead): the host
  // took the message; a send before that is not counted.
  platform::Flow<bool> replyComing() const override;
  platform::Flow<bool> returnedDraftHeld() const override;
  platform::Flow<std::optional<ShownRevision>> shownRevision() const override;

  // --- connection ---
  void connect(const std::string& conversationId) override;
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string& conversationId) override;
  void refreshAfterForeground() override;
  void resumeRetained() override;
  // Never waits: while another operation holds the lock, that operation reads the change as it
  // lets go (a burst of changes meanwhile makes one read).
  void historyChanged(const std::string& conversationId, std::int64_t rootRecordRevision) override;
  void disconnect() override;
  void stopWatching() override;
  bool offersCapability(const std::string& capabilityId) const override;
  std::optional<platform::Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail) override;
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string& conversationId) override;
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string& conversationId,
                                                         const model::ChatMessage& message) override;

  // --- review, recovery, cancel and retry ---
  void reviewSharedReply(const SharedReplyReview& review, SharedReplyAction action) override;
  void recoverCommand(const ChatCommandRecovery& recovery) override;
  bool clearReturnedDraft(const std::string& draft) override;
  void stopGeneration() override;
  void interruptGeneration(model::GenerationFinishReason reason) override;
  void awaitReplyCompletion() override;
  void retryGeneration(const std::string& messageId) override;

  // --- conversation commands ---
  void moveToFamily(const std::string& conversationId) override;
  std::optional<std::string> turnTrace(const std::string& conversationId, const std::string& messageId) override;
  std::optional<std::string> retitle(const std::string& conversationId) override;
  void prepare(const std::string& conversationId) override;
  void loadMore() override;
  bool compact() override { return false; }
  void closeConversation(const std::string& conversationId) override;

  // --- sending ---
  void sendMessage(const std::string& text, const std::vector<model::PendingAttachment>& attachments,
                   const std::vector<std::string>& capabilityIds, const std::vector<model::DraftToolMention>& mentions,
                   const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                   const std::optional<model::AnsweredNotePart>& answering) override;

  // --- collaborators, for tests ---
  const std::shared_ptr<ConversationProjection>& projection() const { return projection_; }
  const std::shared_ptr<ConversationReads>& reads() const { return reads_; }
  const std::shared_ptr<ReplyObserver>& replyObserver() const { return replyObserver_; }
  const std::shared_ptr<ConversationOpening>& opening() const { return opening_; }
  const std::shared_ptr<TitleWatch>& titleWatch() const { return titleWatch_; }
  platform::StateStream<bool> sending() const { return sending_.asStateStream(); }
  // The latest stop task; absent before the first stop.
  std::shared_ptr<platform::Job> stopJob() const;
  // Whether the repository's lock is held now.
  bool isLocked() const { return mutex_.isLocked(); }
  // How many operations wait for the lock now.
  std::size_t waitingForLock() const { return mutex_.queueLength(); }

 private:
  void requireOwner() const { ownership_->requireOwner(); }
  bool ownerUnchanged() const;
  // Whether the conversation, read again, is the family's now (false when it cannot be read).
  bool movedToFamily(const std::string& conversationId);
  bool isWatching() const;
  void readIfBehind(const std::string& conversationId, std::int64_t rootRecordRevision);
  // Takes the lock, runs `fn`, lets go, then reads a change that came meanwhile; `fn`'s failure
  // is thrown after that.
  template <class F>
  void locked(F&& fn);
  // Reads the change kept while the lock was held, unless another operation holds it now.
  void readMissedChange();
  void deliverPendingLocked();

  // The pieces of one locked review-like operation.
  void requireNoRecovery() const;
  void recordWrite(const space::ConversationHistoryPage& page, const runner::RunnerCommandReceipt& receipt);
  std::string replyRowId(const std::string& conversationId, const std::string& turnId) const;
  void refreshRead() { reads_->refresh(false, [] { return true; }); }

  runner::RunnerCommandReceipt submitDisplayedRevision(const space::ConversationHistoryPage& page,
                                                       const std::string& text, const std::string& turnId,
                                                       const std::vector<runner::RunnerAttachment>& attachments,
                                                       const std::vector<std::string>& mentionedConnectors,
                                                       const std::vector<std::string>& noteIds,
                                                       const std::optional<model::AnsweredNotePart>& answering,
                                                       const std::vector<runner::RunnerStoredMention>& mentions);
  void cancelReply();
  // Under the send's lock: cancels the turn the send just submitted.
  void cancelSubmitted();
  // Whether a stop was asked during the sends under way; clears it.
  bool takeStopAsked();
  void cancelDisplayedTurn(const std::string& conversationId, const runner::RunnerTurnView& turn);
  void retryFailedTurn(const std::string& messageId);
  // The send's failure for `failure`, after the step was logged and the command recovered.
  ChatSendException failedSend(const std::exception_ptr& failure, const RunnerChatTiming& trace, bool submitted,
                               bool acknowledged);

  Collaborators c_;
  std::function<std::int64_t()> nowMillis_;
  std::shared_ptr<RunnerChatRows> chatRows_;
  std::shared_ptr<ReplyFeedback> feedback_;
  std::shared_ptr<SessionOwnership> ownership_;
  std::shared_ptr<ConversationProjection> projection_;
  std::shared_ptr<ConversationReads> reads_;
  platform::MutableStateStream<bool> never_{false};
  platform::MutableStateStream<bool> sending_{false};
  mutable platform::Mutex mutex_;
  // The open conversation's newest change that found `mutex_` held, not read yet.
  struct MissedChange {
    std::string conversationId;
    std::int64_t rootRecordRevision = 0;
  };
  std::mutex missedMutex_;
  std::optional<MissedChange> missedChange_;
  mutable std::mutex stopMutex_;
  std::shared_ptr<platform::Job> stopJob_;
  // Sends under way, and whether the person asked to stop while one was: the reply the send
  // starts is cancelled as soon as its turn exists, before anything of it is shown.
  int sendCalls_ = 0;
  bool stopAsked_ = false;
  // The turns the sends under way were given, one entry per send: the same turn sent again while
  // it is still out asks for its reply again, so a stop asked before that is withdrawn.
  std::vector<std::string> sendingTurns_;
  std::shared_ptr<TitleWatch> titleWatch_;
  std::shared_ptr<CommandRedelivery> commandRedelivery_;
  std::shared_ptr<OwnRootWrites> ownRootWrites_;
  std::shared_ptr<DeviceRequestAnswers> deviceAnswers_;
  std::shared_ptr<ReplyObserver> replyObserver_;
  std::shared_ptr<PendingCommands> pendingCommands_;
  std::shared_ptr<ConversationOpening> opening_;
  mutable std::once_flag streamsBuilt_;
  mutable platform::Flow<bool> replyActivity_;
  mutable platform::Flow<bool> replyComing_;
  mutable platform::Flow<bool> returnedDraftHeld_;
  mutable platform::Flow<std::optional<ShownRevision>> shownRevision_;
};

}  // namespace vorla::chat
