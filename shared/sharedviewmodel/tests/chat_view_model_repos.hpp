#pragma once
// Stand-ins for the chat repository, the conversation repository and the note chats that the
// send, audience and view-model tests drive. Streams are state streams the test sets; calls
// are recorded; blocking calls run what the test put in their hooks.

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/chat_repo.hpp"
#include "shared/chat/conversation/conversation_repo.hpp"
#include "shared/sharedviewmodel/notes/note_chats.hpp"
#include "platform/core/testing/call_log.hpp"

namespace vorla::sharedviewmodel::testing {

using CallLog = platform::testing::CallLog;

class FakeChatRepo final : public chat::IChatRepo {
 public:
  struct Sent {
    std::string conversationId;
    std::string text;
    std::vector<std::string> noteIds;
    std::optional<model::AnsweredNotePart> answering;
    std::optional<std::string> turnId;
  };

  platform::MutableStateStream<bool> canCompactState{false};
  platform::MutableStateStream<chat::ContextUsage> contextUsageState{chat::ContextUsage{}};
  platform::MutableStateStream<std::optional<std::string>> currentConversation{std::nullopt};
  platform::MutableStateStream<std::optional<model::StreamState>> streamState{std::nullopt};
  platform::MutableStateStream<std::optional<chat::ChatDisplayState>> display{std::nullopt};
  platform::MutableStateStream<bool> hasMoreHistoryState{false};
  platform::MutableStateStream<bool> compacting{false};
  platform::MutableStateStream<bool> loadingMore{false};
  platform::MutableStateStream<bool> syncing{false};
  platform::MutableStateStream<std::optional<chat::HostedReplyMetrics>> hostedMetrics{std::nullopt};
  platform::MutableStateStream<chat::ChatRows> messageRows{{}};
  std::atomic<bool> replyActive{false};
  std::optional<std::string> nextSentId;
  std::set<std::string> offered;
  std::optional<std::vector<model::ChatMessage>> feedbackMessages = std::vector<model::ChatMessage>{};
  std::function<void(const std::string&)> onSend;
  // Set: every message sent plays its turn as the chat repository does, the reply saying this
  // text (see `playTurn`). Set it while nothing is being sent.
  std::optional<std::string> playedReply;
  // Set: a played turn has ended by the time the send returns, as a quick runner's turn does
  // (its reply observer follows it to the end while the send is still on its way back);
  // otherwise it goes on on the repository's own task after the send returned.
  std::atomic<bool> turnEndsWithinSend{false};
  // Runs on the repository's own task before a played turn that goes on there takes its reply:
  // the runner thinking for as long as it returns (a test holds it there while it looks at
  // what the screen shows meanwhile). Set it while nothing is being sent.
  std::function<void()> whileThinking;
  std::function<void(const std::string&)> onMoveToFamily;
  // Runs inside the send, right after the user's row is shown.
  std::function<void()> onSendStarting;
  std::atomic<int> starting{0};
  std::atomic<int> started{0};
  std::atomic<int> compactions{0};
  // Hooks of the conversation-side calls; unset ones keep the plain behaviour.
  std::function<std::vector<model::ChatMessage>(const std::string&)> onConnectWithSnapshot;
  std::function<chat::UnreadHistory(const std::string&)> onUnreadHistory;
  std::function<void(const chat::ChatCommandRecovery&)> onRecoverCommand;
  std::function<void(const std::string&)> onRetryGeneration;
  std::function<void(const chat::SharedReplyReview&, chat::SharedReplyAction)> onReviewSharedReply;
  std::function<std::optional<std::string>(const std::string&)> onRetitle;
  std::function<void()> onLoadMore;
  std::function<void(const std::string&)> onPrepare;
  // Runs inside `interruptGeneration` (after it was recorded); may block or throw.
  std::function<void(model::GenerationFinishReason)> onInterrupt;
  // Answer the attachment loads; unset: absent.
  std::function<std::optional<platform::Bytes>(const std::string&, bool)> onLoadAttachmentImage;
  std::function<std::optional<platform::Bytes>(const std::string&)> onLoadAttachmentDocument;
  std::atomic<bool> preparing{false};
  platform::MutableStateStream<std::optional<chat::ShownRevision>> revision{std::nullopt};
  // Each call is a new value of `canReadHistory`, even when equal to the one before.
  void setHistoryReadable(bool readable) {
    historyReadable_.update([&](std::pair<int, bool> current) { return std::pair{current.first + 1, readable}; });
  }
  // What `clearReturnedDraft` answers.
  std::atomic<bool> clearAccepted{true};

  platform::StateStream<bool> canCompact() const override { return canCompactState.asStateStream(); }
  platform::StateStream<chat::ContextUsage> contextUsage() const override { return contextUsageState.asStateStream(); }
  platform::StateStream<std::optional<std::string>> currentConversationId() const override {
    return currentConversation.asStateStream();
  }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const override {
    return streamState.asStateStream();
  }
  // The display states the test sets, each present value once.
  platform::Flow<chat::ChatDisplayState> displayState() const override {
    auto source = display.asStateStream();
    return platform::Flow<chat::ChatDisplayState>([source](const auto& emit) {
      source.asFlow().collect([&](const std::optional<chat::ChatDisplayState>& value) {
        if (value) emit(*value);
      });
    });
  }
  bool hasActiveWork() const override { return replyActive.load(); }
  platform::StateStream<bool> hasMoreHistory() const override { return hasMoreHistoryState.asStateStream(); }
  platform::StateStream<bool> isCompacting() const override { return compacting.asStateStream(); }
  platform::StateStream<bool> isLoadingMore() const override { return loadingMore.asStateStream(); }
  bool isReplyActive() const override { return replyActive.load(); }
  platform::StateStream<bool> isSyncing() const override { return syncing.asStateStream(); }
  platform::StateStream<std::optional<chat::HostedReplyMetrics>> lastHostedMetrics() const override {
    return hostedMetrics.asStateStream();
  }
  platform::StateStream<chat::ChatRows> messages() const override { return messageRows.asStateStream(); }
  bool preparesTurns() const override { return preparing.load(); }
  platform::Flow<std::optional<chat::ShownRevision>> shownRevision() const override { return revision.asFlow(); }
  platform::Flow<bool> canReadHistory() const override {
    return platform::map(historyReadable_.asFlow(), [](const std::pair<int, bool>& value) { return value.second; });
  }

  // Recorded as "clear <draft>".
  bool clearReturnedDraft(const std::string& draft) override {
    record("clear " + draft);
    return clearAccepted.load();
  }
  void disconnect() override {
    record("disconnect");
    if (!playedReply) return;
    // As the chat repository does: no conversation is open any more, and the display is empty.
    currentConversation.set(std::nullopt);
    messageRows.set({});
    display.set(chat::ChatDisplayState{});
  }
  bool offersCapability(const std::string& capabilityId) const override { return offered.contains(capabilityId); }
  std::optional<std::vector<model::ChatMessage>> responseFeedbackMessages(const std::string&) override {
    return feedbackMessages;
  }
  void sendStarted() override { started.fetch_add(1); }
  void sendStarting() override {
    starting.fetch_add(1);
    if (onSendStarting) onSendStarting();
  }
  // A played turn's user row has the id the repository derives from the turn, as the chat
  // repository's is; otherwise `nextSentId`.
  std::optional<std::string> sentMessageId(const std::string&, const std::string& turnId) override {
    if (playedReply) return humanRowId(turnId);
    return nextSentId;
  }
  void stopGeneration() override { record("stop"); }
  void stopWatching() override {}

  void awaitReplyCompletion() override {}
  void closeConversation(const std::string& conversationId) override { record("close " + conversationId); }
  bool compact() override {
    compactions.fetch_add(1);
    return true;
  }
  void connect(const std::string& conversationId) override {
    {
      std::lock_guard lock(mutex_);
      connected_.push_back(conversationId);
    }
    // As the chat repository does, another conversation's display starts empty.
    if (playedReply && currentConversation.value() != conversationId) display.set(chat::ChatDisplayState{});
    currentConversation.set(conversationId);
  }
  std::vector<model::ChatMessage> connectWithSnapshot(const std::string& conversationId) override {
    connect(conversationId);
    if (onConnectWithSnapshot) return onConnectWithSnapshot(conversationId);
    return {};
  }
  void historyChanged(const std::string&, std::int64_t) override {}
  // Recorded as "interrupt".
  void interruptGeneration(model::GenerationFinishReason reason) override {
    record("interrupt");
    if (onInterrupt) onInterrupt(reason);
  }
  std::optional<platform::Bytes> loadAttachmentImage(const std::string& attachmentId, bool thumbnail) override {
    return onLoadAttachmentImage ? onLoadAttachmentImage(attachmentId, thumbnail) : std::nullopt;
  }
  std::optional<platform::Bytes> loadAttachmentDocument(const std::string& attachmentId) override {
    return onLoadAttachmentDocument ? onLoadAttachmentDocument(attachmentId) : std::nullopt;
  }
  void loadMore() override {
    record("loadMore");
    if (onLoadMore) onLoadMore();
  }
  void moveToFamily(const std::string& conversationId) override {
    if (onMoveToFamily) onMoveToFamily(conversationId);
  }
  void prepare(const std::string& conversationId) override {
    record("prepare " + conversationId);
    if (onPrepare) onPrepare(conversationId);
  }
  void recoverCommand(const chat::ChatCommandRecovery& recovery) override {
    record("recover " + recovery.commandId);
    if (onRecoverCommand) onRecoverCommand(recovery);
  }
  void refreshAfterForeground() override {}
  std::optional<std::string> retitle(const std::string& conversationId) override {
    record("retitle " + conversationId);
    return onRetitle ? onRetitle(conversationId) : std::nullopt;
  }
  void retryGeneration(const std::string& messageId) override {
    record("retry " + messageId);
    if (onRetryGeneration) onRetryGeneration(messageId);
  }
  void reviewSharedReply(const chat::SharedReplyReview& review, chat::SharedReplyAction action) override {
    record(std::string("review ") + (action == chat::SharedReplyAction::ACCEPT   ? "ACCEPT"
                                     : action == chat::SharedReplyAction::DENY ? "DENY"
                                                                               : "CANCEL"));
    if (onReviewSharedReply) onReviewSharedReply(review, action);
  }
  chat::UnreadHistory unreadHistory(const std::string& conversationId) override {
    if (onUnreadHistory) return onUnreadHistory(conversationId);
    return chat::unread_history::Failed{};
  }
  std::optional<model::ChatMessage> saveResponseFeedback(const std::string&, const model::ChatMessage&) override {
    return std::nullopt;
  }
  void sendMessage(const std::string&, const std::vector<model::PendingAttachment>&, const std::vector<std::string>&,
                   const std::vector<model::DraftToolMention>&, const std::optional<std::string>&,
                   const std::vector<std::string>&, const std::optional<model::AnsweredNotePart>&) override {}
  void sendToConversation(const std::string& conversationId, const std::string& text,
                          const std::vector<model::PendingAttachment>&, const std::vector<std::string>&,
                          const std::vector<model::DraftToolMention>&, const std::optional<std::string>& turnId,
                          const std::vector<std::string>& noteIds,
                          const std::optional<model::AnsweredNotePart>& answering) override {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(Sent{conversationId, text, noteIds, answering, turnId});
    }
    if (onSend) onSend(conversationId);
    if (playedReply) playTurn(conversationId, text, turnId.value_or("turn"), *playedReply);
  }
  std::optional<std::string> turnTrace(const std::string&, const std::string&) override { return std::nullopt; }

  // The rows of a played turn: the user's message and the reply the runner committed.
  static std::string humanRowId(const std::string& turnId) { return "human-" + turnId; }
  static std::string replyRowId(const std::string& turnId) { return "agent-reply-" + turnId; }

  // A turn as the chat repository plays it. Before the send returns: a reply is active, and the
  // open conversation's display takes the user's row and the stream of a reply being prepared.
  // Then, as its reply observer follows the runner: the stream takes the reply's text; the turn
  // ends (no reply active any more) and the rows take the reply as the stream goes, in one
  // display state. Every state of a turn is the one before it changed only where the step says.
  void playTurn(const std::string& conversationId, const std::string& text, const std::string& turnId,
                const std::string& reply) {
    replyActive = true;
    model::ChatMessage human;
    human.id = humanRowId(turnId);
    human.text = text;
    human.senderName = "You";
    human.isCurrentUser = true;
    human.timestamp = 1;
    auto rows = messageRows.value().toVector();
    rows.push_back(human);
    chat::ChatDisplayState shown = display.value().value_or(chat::ChatDisplayState{});
    shown.conversationId = conversationId;
    shown.messages = chat::ChatRows(rows);
    model::StreamState stream;
    stream.conversationId = conversationId;
    stream.replyId = "reply-" + turnId;
    stream.contentBlocks = {model::content_block::Processing{model::ProcessingStage::PREPARING_RESPONSE,
                                                             std::nullopt, std::nullopt}};
    shown.streamState = stream;
    messageRows.set(shown.messages);
    streamState.set(stream);
    display.set(shown);
    auto rest = [this, shown, stream, rows, reply, turnId]() mutable {
      stream.contentBlocks = {model::content_block::Text{reply, true}};
      stream.aggregateText = reply;
      shown.streamState = stream;
      streamState.set(stream);
      display.set(shown);
      replyActive = false;
      model::ChatMessage answer;
      answer.id = replyRowId(turnId);
      answer.text = reply;
      answer.senderName = "Vorla";
      answer.timestamp = 2;
      answer.contentBlocks = {model::content_block::Text{reply, false}};
      rows.push_back(answer);
      shown.messages = chat::ChatRows(rows);
      shown.streamState.reset();
      messageRows.set(shown.messages);
      streamState.set(std::nullopt);
      display.set(shown);
    };
    if (turnEndsWithinSend) {
      rest();
    } else {
      player_.launch([thinking = whileThinking, rest = std::move(rest)]() mutable {
        if (thinking) thinking();
        rest();
      });
    }
  }

  std::vector<std::string> connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // The conversation-side calls in order ("stop", "close c1", "retry m1", ...).
  std::vector<std::string> calls() const { return log_.calls(); }
  int count(const std::string& call) const { return log_.count(call); }

 private:
  void record(std::string call) { log_.add(std::move(call)); }
  platform::MutableStateStream<std::pair<int, bool>> historyReadable_{std::pair{0, true}};
  CallLog log_;
  mutable std::mutex mutex_;
  std::vector<std::string> connected_;
  std::vector<Sent> sent_;
  // The played turns' tasks, ended with the repository.
  struct Player {
    platform::Scope scope = platform::Scope::create();
    ~Player() {
      scope.cancel();
      scope.join();
    }
    void launch(std::function<void()> body) const { scope.launch(std::move(body)); }
  } player_;
};

class FakeConversationRepo final : public chat::IConversationRepo {
 public:
  struct Created {
    bool shared;
    std::optional<std::string> conversationId;
  };

  platform::MutableStateStream<std::vector<model::ChatListItem>> list{{}};
  // Absent: the requested id.
  std::function<std::optional<std::string>(bool, const std::optional<std::string>&)> onCreate;
  std::function<void()> onFetch;
  // Set: the page stream for each limit instead of `list`.
  std::function<platform::Flow<platform::SharedVector<model::ChatListItem>>(std::int32_t)> onPage;

  platform::StateStream<std::vector<model::ChatListItem>> conversations() const override { return list.asStateStream(); }
  platform::StateStream<bool> isSyncing() const override { return syncing_.asStateStream(); }
  // Every limit asked for is kept (pageLimits); each page is `list`.
  platform::Flow<platform::SharedVector<model::ChatListItem>> conversationPage(std::int32_t limit) override {
    {
      std::lock_guard lock(mutex_);
      pageLimits_.push_back(limit);
    }
    if (onPage) return onPage(limit);
    return platform::sharingUnchanged(list.asFlow(), [](const model::ChatListItem& chat) { return chat.id; });
  }
  platform::MutableStateStream<bool>& syncingState() { return syncing_; }
  std::optional<std::string> createConversation(bool shared, const std::optional<std::string>& conversationId) override {
    {
      std::lock_guard lock(mutex_);
      created_.push_back(Created{shared, conversationId});
    }
    if (onCreate) return onCreate(shared, conversationId);
    return conversationId;
  }
  std::atomic<bool> deleteAccepted{true};
  std::atomic<bool> undoAccepted{true};
  std::atomic<bool> renameAccepted{true};
  std::atomic<bool> titleAccepted{true};  // false: the title was the one it had
  std::atomic<bool> pinAccepted{true};

  // Called on each delete or undo accepted (a list that drops the chat and brings it back).
  std::function<void(const std::string& conversationId)> onDelete;
  std::function<void(const std::string& conversationId)> onUndoDelete;
  bool deleteConversation(const std::string& conversationId) override {
    record("delete " + conversationId);
    const bool accepted = deleteAccepted.load();
    if (accepted && onDelete) onDelete(conversationId);
    return accepted;
  }
  void fetchConversations() override {
    record("fetch");
    if (onFetch) onFetch();
  }
  void finalizeExpiredDeletes() override { record("finalize"); }
  bool renameConversation(const std::string& conversationId, const std::string& name) override {
    record("rename " + conversationId + " [" + name + "]");
    if (onRename) onRename();
    return renameAccepted.load();
  }
  // Runs inside each rename before it answers (a rename the store is slow to answer waits here).
  std::function<void()> onRename;
  bool setConversationPinned(const std::string& conversationId, bool pinned) override {
    record("pin " + conversationId + (pinned ? " true" : " false"));
    return pinAccepted.load();
  }
  bool titleRegenerated(const std::string& conversationId, const std::string& title) override {
    record("title " + conversationId + " " + title);
    return titleAccepted.load();
  }
  bool undoDeleteConversation(const std::string& conversationId) override {
    record("undo " + conversationId);
    const bool accepted = undoAccepted.load();
    if (accepted && onUndoDelete) onUndoDelete(conversationId);
    return accepted;
  }

  std::vector<Created> created() const {
    std::lock_guard lock(mutex_);
    return created_;
  }
  std::vector<std::string> calls() const { return log_.calls(); }
  std::vector<std::int32_t> pageLimits() const {
    std::lock_guard lock(mutex_);
    return pageLimits_;
  }

 private:
  void record(std::string call) { log_.add(std::move(call)); }
  CallLog log_;
  mutable std::mutex mutex_;
  platform::MutableStateStream<bool> syncing_{false};
  std::vector<Created> created_;
  std::vector<std::int32_t> pageLimits_;
};

// Publishes what the test sets; every other member is logged and answers the note it was given
// (holds and writeIfUnchanged answer true).
class FakeNoteRepo final : public note::INoteRepo {
 public:
  platform::MutableStateStream<note::NotesState> notesState{note::notes_state::Loading{}};
  platform::StateStream<note::NotesState> state() const override { return notesState.asStateStream(); }
  void follow(platform::Flow<bool>) override { record("follow"); }
  bool holds(const std::string& spaceId, const std::string& objectId, const note::NotePayload&,
             const std::optional<note::Json>&) override {
    record("holds " + spaceId + " " + objectId);
    return true;
  }
  note::NoteRecord letGo(const note::NoteRecord& note) override { return recorded("letGo", note); }
  note::NoteRecord moveToFamily(const note::NoteRecord& note, const std::set<std::string>&) override {
    return recorded("moveToFamily", note);
  }
  void refresh() override { record("refresh"); }
  note::NoteRecord restore(const note::NoteRecord& note) override { return recorded("restore", note); }
  note::NoteRecord setPartState(const note::NoteRecord& note, const std::string& partId,
                                note::NotePartState) override {
    return recorded("setPartState " + partId, note);
  }
  note::NoteRecord setPinned(const note::NoteRecord& note, bool pinned) override {
    return recorded(pinned ? "setPinned true" : "setPinned false", note);
  }
  note::NoteRecord track(const note::NoteRecord& note) override { return recorded("track", note); }
  bool writeIfUnchanged(const std::string& spaceId, const std::string& objectId, std::int64_t revision,
                        const note::NotePayload&, const std::optional<note::Json>&) override {
    record("writeIfUnchanged " + spaceId + " " + objectId + " " + std::to_string(revision));
    return true;
  }

  std::vector<std::string> calls() const { return log_.calls(); }

 private:
  void record(std::string call) { log_.add(std::move(call)); }
  note::NoteRecord recorded(const std::string& call, const note::NoteRecord& note) {
    record(call + " " + note.objectId);
    return note;
  }
  CallLog log_;
};

// Answers what the test sets; the chat flow and the chat list behind it are its own.
class FakeNoteChats final : public NoteChats {
 public:
  FakeNoteChats() : FakeNoteChats(std::make_shared<FakeNoteRepo>()) {}

  std::shared_ptr<FakeNoteRepo> repo;
  std::vector<NoteKey> privateNotes;
  std::vector<std::string> noteIds;
  std::vector<model::ChatListItem> continuable;

  std::shared_ptr<note::INoteRepo> notes() const override { return repo; }
  std::vector<NoteKey> privateNotesFrom(const std::string&) const override { return privateNotes; }
  std::vector<std::string> submitNoteIds(bool, const NoteKey&) const override { return noteIds; }
  void linkSent(const std::string& conversationId, bool, const NoteKey& key) override {
    std::lock_guard lock(mutex_);
    links_.emplace_back(conversationId, key.objectId);
  }
  void confirmMove(const NoteKey& key, const std::set<std::string>& movedChats) override {
    std::lock_guard lock(mutex_);
    moves_.emplace_back(key, movedChats);
  }
  std::vector<model::ChatListItem> continuableChatsAbout(const NoteKey&, bool) const override { return continuable; }
  void dismissNote() override {}

  std::vector<std::pair<NoteKey, std::set<std::string>>> moves() const {
    std::lock_guard lock(mutex_);
    return moves_;
  }
  std::vector<std::pair<std::string, std::string>> links() const {
    std::lock_guard lock(mutex_);
    return links_;
  }

 private:
  explicit FakeNoteChats(std::shared_ptr<FakeNoteRepo> notes)
      : NoteChats(std::make_shared<flowcoordinator::ChatFlowCoordinator>(std::nullopt, platform::Scope::create()),
                  std::make_shared<FakeConversationRepo>(), notes, {}, {}, nullptr),
        repo(std::move(notes)) {}

  mutable std::mutex mutex_;
  std::vector<std::pair<NoteKey, std::set<std::string>>> moves_;
  std::vector<std::pair<std::string, std::string>> links_;
};

}  // namespace vorla::sharedviewmodel::testing
