#pragma once
// The application's one chat repository. It keeps several conversations open at once, each in
// a ChatSession around the conversation's own repository: one is selected (the chat screen shows
// its state), the others stay open in the background so that a reply keeps running while the
// user reads another conversation, and a conversation the user comes back to is resumed instead
// of reopened. Every operation is routed to a session; the registry of sessions has one lock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/subscription.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/sessions/chat_session.hpp"
#include "shared/chat/sessions/selected_state.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"

namespace vorla::chat {

class ConcurrentChatRepo final : public IChatRepo {
 public:
  // Makes a session for the current account: IllegalArgumentError "Unlock your account first"
  // while the access is not space-ready, a cancellation "Conversation owner changed" when the
  // account changed meanwhile.
  using SessionFactory = std::function<std::shared_ptr<ChatSession>()>;
  using MessageIdFor = std::function<std::string(const std::string& conversationId, const std::string& turnId)>;
  using AwaitUnlock = std::function<void()>;
  using ReadUnreadHistory = std::function<UnreadHistory(const std::string& conversationId)>;

  // The registry: conversation id -> session, in the order the sessions were added. Replaced
  // as a whole on every change.
  using Registry = std::vector<std::pair<std::string, std::shared_ptr<ChatSession>>>;
  using RegistryPtr = std::shared_ptr<const Registry>;

  // Everything it is built from, by name.
  struct Collaborators {
    SessionFactory sessionFactory;
    platform::StateStream<AccessStatePtr> accessState;
    platform::Scope repoScope{std::shared_ptr<platform::Job>()};
    std::int32_t maxIdleSessions;
    // May be empty.
    MessageIdFor messageIdFor;
    AwaitUnlock awaitUnlock;
    platform::Flow<bool> canReadHistory;
    ReadUnreadHistory readUnreadHistory;
    // Receives the failures of a retirement that the access follower runs; null: nothing is
    // reported.
    std::shared_ptr<::lumar::IErrorReportingService> errorReporting;
  };

  explicit ConcurrentChatRepo(Collaborators collaborators);
  // Cancels and joins the repository's scope. Open sessions are left to their owners' scopes.
  ~ConcurrentChatRepo() override;
  ConcurrentChatRepo(const ConcurrentChatRepo&) = delete;
  ConcurrentChatRepo& operator=(const ConcurrentChatRepo&) = delete;

  // --- the registry, for observers and tests ---
  platform::StateStream<RegistryPtr> sessions() const { return sessions_.asStateStream(); }
  platform::StateStream<std::shared_ptr<ChatSession>> selected() const { return selected_.asStateStream(); }
  // The selected session while it belongs to the current owner.
  std::shared_ptr<ChatSession> currentSession() const;

  // --- properties ---
  platform::StateStream<bool> canCompact() const override { return canCompact_.state(); }
  platform::Flow<bool> canReadHistory() const override { return canReadHistory_; }
  platform::StateStream<ContextUsage> contextUsage() const override { return contextUsage_.state(); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override {
    return currentConversationId_.state();
  }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override {
    return currentStreamState_.state();
  }
  platform::Flow<ChatDisplayState> displayState() const override;
  bool hasActiveWork() const override;
  platform::StateStream<bool> hasMoreHistory() const override { return hasMoreHistory_.state(); }
  bool hasSendInFlight() const override;
  platform::StateStream<bool> isCompacting() const override { return isCompacting_.state(); }
  platform::StateStream<bool> isLoadingMore() const override { return isLoadingMore_.state(); }
  bool isReplyActive() const override;
  platform::StateStream<bool> isSyncing() const override { return isSyncing_.state(); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const override {
    return lastHostedMetrics_.state();
  }
  platform::StateStream<std::optional<inference::InferenceStats>> lastInferenceStats() const override {
    return lastInferenceStats_.state();
  }
  platform::StateStream<ChatRows> messages() const override { return messages_.state(); }
  bool preparesTurns() const override { return true; }
  platform::Flow<std::set<std::string>> replyingConversationIds() const override;
  platform::Flow<std::set<std::string>> returnedDraftConversationIds() const override;
  platform::Flow<std::optional<ShownRevision>> shownRevision() const override;

  // --- opening, selection and the registry's life ---
  void connect(const std::string& conversationId) override;
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string& conversationId) override;
  void disconnect() override;
  void refreshAfterForeground() override;
  void resetSessions() override;
  void sendStarting() override;
  void sendStarted() override;

  // --- operations routed to a session ---
  void sendToConversation(const std::string& conversationId, const std::string& text,
                          const std::vector<model::PendingAttachment>& attachments,
                          const std::vector<std::string>& capabilityIds,
                          const std::vector<model::DraftToolMention>& mentions, const std::optional<std::string>& turnId,
                          const std::vector<std::string>& noteIds,
                          const std::optional<model::AnsweredNotePart>& answering) override;
  void sendMessage(const std::string& text, const std::vector<model::PendingAttachment>& attachments,
                   const std::vector<std::string>& capabilityIds, const std::vector<model::DraftToolMention>& mentions,
                   const std::optional<std::string>& turnId, const std::vector<std::string>& noteIds,
                   const std::optional<model::AnsweredNotePart>& answering) override;
  void historyChanged(const std::string& conversationId, std::int64_t rootRecordRevision) override;
  void reviewSharedReply(const SharedReplyReview& review, SharedReplyAction action) override;
  void recoverCommand(const ChatCommandRecovery& recovery) override;
  void retryGeneration(const std::string& messageId) override;
  void loadMore() override;
  void prepareSystemPrefix() override;
  void stopGeneration() override;
  bool compact() override;
  bool clearReturnedDraft(const std::string& draft) override;
  std::optional<platform::Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail) override;
  std::optional<platform::Bytes> loadAttachmentDocument(const std::string& attachmentId) override;
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string& conversationId) override;
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string& conversationId,
                                                         const model::ChatMessage& message) override;
  void prepare(const std::string& conversationId) override;
  std::optional<std::string> retitle(const std::string& conversationId) override;
  std::optional<std::string> turnTrace(const std::string& conversationId, const std::string& messageId) override;
  void moveToFamily(const std::string& conversationId) override;
  void interruptGeneration(model::GenerationFinishReason reason) override;
  void stopWatching() override;
  void awaitSends() override;
  void awaitReplyCompletion() override;
  void closeConversation(const std::string& conversationId) override;
  std::optional<std::string> sentMessageId(const std::string& conversationId, const std::string& turnId) override;
  bool offersCapability(const std::string& capabilityId) const override;
  UnreadHistory unreadHistory(const std::string& conversationId) override;

  // How long a wait for a change of the sessions' activity lasts at most before the next pass
  // looks again (a repository's own active work is read, not observed).
  static constexpr std::chrono::milliseconds kActivityRecheck{250};

 private:
  // --- under sessionMutex_ ---
  void refreshOwner();
  void retireSessions();
  std::shared_ptr<ChatSession> sessionFor(const std::string& conversationId);
  void pruneIdleSessions();
  // --- taking sessionMutex_ themselves ---
  void cleanupSession(const std::string& conversationId, const std::shared_ptr<ChatSession>& session);
  void resumeRetainedSessions();
  // Without the mutex, or under it from sessionFor.
  std::shared_ptr<ChatSession> createOwnedSession();
  // Runs resumeRetained of a claimed session in the repository's scope; returns at once.
  void resumeClaimed(const std::string& conversationId, const std::shared_ptr<ChatSession>& session);

  // Chooses a session under the mutex (after refreshOwner) and claims it; runs `block` on it
  // through runClaimed; always cleans up after. A null choice returns `fallback`.
  template <class R, class Choose, class Block>
  R claimed(Choose choose, Block block, R fallback);
  // A registered session of the current owner, else a temporary one closed afterwards.
  template <class Block>
  auto withSessionFor(const std::string& conversationId, Block block) -> decltype(block(std::declval<IChatRepo&>()));

  std::shared_ptr<IChatRepo> openRepoFor(const std::string& conversationId) const;
  std::shared_ptr<ChatSession> registered(const std::string& conversationId) const;
  bool isCurrentOwner(const std::shared_ptr<ChatSession>& session) const;

  void setSelected(std::shared_ptr<ChatSession> session);
  // Clears the selection only while it holds `session`.
  void clearSelectedIf(const std::shared_ptr<ChatSession>& session);
  void removeFromRegistry(const std::string& conversationId, const std::shared_ptr<ChatSession>& session);
  // Recomputes the current session and switches the mirrored states to it.
  void refreshCurrent();
  // Brings the mirrored states up to the current session's values (after an operation on it).
  void syncMirrors();

  // A snapshot of what tells that the sessions' activity changed; `awaitActivityChange`
  // returns once any part of it differs (or after kActivityRecheck).
  struct ActivitySnapshot;
  ActivitySnapshot activitySnapshot() const;
  void awaitActivityChange(const ActivitySnapshot& snapshot);

  platform::Flow<std::set<std::string>> conversationsWhere(std::function<platform::Flow<bool>(IChatRepo&)> predicate) const;

  const SessionFactory sessionFactory_;
  const platform::StateStream<AccessStatePtr> accessState_;
  const platform::Scope repoScope_;
  const std::int32_t maxIdleSessions_;
  const MessageIdFor messageIdFor_;
  const AwaitUnlock awaitUnlock_;
  const platform::Flow<bool> canReadHistory_;
  const ReadUnreadHistory readUnreadHistory_;
  const std::shared_ptr<::lumar::IErrorReportingService> errorReporting_;

  platform::Mutex sessionMutex_;
  platform::MutableStateStream<RegistryPtr> sessions_{std::make_shared<const Registry>()};
  platform::MutableStateStream<std::shared_ptr<ChatSession>> selected_{nullptr};
  AccessStatePtr knownAccess_;  // under sessionMutex_
  platform::MutableStateStream<std::int32_t> startingSends_{0};

  // The current session (selected and of the current owner), kept for the mirrored states.
  std::mutex currentMutex_;
  platform::MutableStateStream<std::shared_ptr<ChatSession>> current_{nullptr};
  SelectedState<std::optional<std::string>> currentConversationId_;
  SelectedState<ChatRows> messages_;
  SelectedState<std::optional<model::StreamState>> currentStreamState_;
  SelectedState<bool> isLoadingMore_;
  SelectedState<bool> hasMoreHistory_;
  SelectedState<bool> isSyncing_;
  SelectedState<ContextUsage> contextUsage_;
  SelectedState<bool> canCompact_;
  SelectedState<bool> isCompacting_;
  SelectedState<std::optional<inference::InferenceStats>> lastInferenceStats_;
  SelectedState<std::optional<HostedReplyMetrics>> lastHostedMetrics_;
  std::vector<SessionMirror*> mirrors_;
  platform::Subscription accessSubscription_;
};

}  // namespace vorla::chat
