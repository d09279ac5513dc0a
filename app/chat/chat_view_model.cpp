#include "app/chat/chat_view_model.hpp"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "app/chat/chat_rows_qml.hpp"
#include "app/composer/dropped_file_intake.hpp"
#include "app/composer/pending_attachment_builder.hpp"
#include "platform/async/job.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/take_changed.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app::chat {

using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace {

// A load's bytes, or none for a failure or no bytes; a cancellation goes on to the caller.
template <class Load>
std::optional<platform::Bytes> loaded(const Load& load) {
  try {
    auto bytes = load();
    if (!bytes || bytes->empty()) return std::nullopt;
    return bytes;
  } catch (...) {
    platform::rethrowIfCancelled();
    return std::nullopt;
  }
}

// The fields outside the draft, each with `each(shown's, next's)`, in order while `each` answers
// true. A keystroke changes none of them: they are compared first, up to the first that
// differs, and written over only when one did.
template <class Shown, class Each>
[[gnu::always_inline]] inline bool eachOfTheRest(Shown& shown, const ChatUiState& next, Each&& each) {
  return each(shown.conversationId, next.conversationId) &&
         each(shown.targetMessageId, next.targetMessageId) &&
         each(shown.messages, next.messages) &&
         each(shown.recoverableMessageId, next.recoverableMessageId) &&
         each(shown.responseAnchorMessageId, next.responseAnchorMessageId) &&
         each(shown.sharedReview, next.sharedReview) &&
         each(shown.commandRecovery, next.commandRecovery) &&
         each(shown.isRecoveringCommand, next.isRecoveringCommand) &&
         each(shown.commandRecoveryFailed, next.commandRecoveryFailed) &&
         each(shown.threadsNeedAttention, next.threadsNeedAttention) &&
         each(shown.threadBarStatuses, next.threadBarStatuses) &&
         each(shown.isReviewSubmitting, next.isReviewSubmitting) &&
         each(shown.reviewError, next.reviewError) &&
         each(shown.sendFailure, next.sendFailure) &&
         each(shown.toolCapabilities, next.toolCapabilities) &&
         each(shown.pendingAttachments, next.pendingAttachments) &&
         each(shown.focusComposer, next.focusComposer) &&
         each(shown.isResponding, next.isResponding) &&
         each(shown.isReplyToOtherMember, next.isReplyToOtherMember) &&
         each(shown.conversationName, next.conversationName) &&
         each(shown.canEditTitle, next.canEditTitle) &&
         each(shown.isGeneratingTitle, next.isGeneratingTitle) &&
         each(shown.isListedTitleComing, next.isListedTitleComing) &&
         each(shown.isNewChat, next.isNewChat) &&
         each(shown.isSharedConversation, next.isSharedConversation) &&
         each(shown.focusedNote, next.focusedNote) &&
         each(shown.isLoadingMore, next.isLoadingMore) &&
         each(shown.hasMoreHistory, next.hasMoreHistory) &&
         each(shown.isSyncing, next.isSyncing) &&
         each(shown.isLoadingInitialHistory, next.isLoadingInitialHistory) &&
         each(shown.historyLoadFailed, next.historyLoadFailed) &&
         each(shown.isHistoryOffline, next.isHistoryOffline) &&
         each(shown.isShowingKeptHistory, next.isShowingKeptHistory) &&
         each(shown.isModelLoading, next.isModelLoading) &&
         each(shown.isModelMissing, next.isModelMissing) &&
         each(shown.showModelGate, next.showModelGate) &&
         each(shown.gateDownloadFraction, next.gateDownloadFraction) &&
         each(shown.isGateDownloading, next.isGateDownloading) &&
         each(shown.enabledToolIds, next.enabledToolIds) &&
         each(shown.automaticToolSelection, next.automaticToolSelection) &&
         each(shown.draftSlot, next.draftSlot) &&
         each(shown.toolsSupported, next.toolsSupported) &&
         each(shown.openResponseReviewIds, next.openResponseReviewIds) &&
         each(shown.responseReportContext, next.responseReportContext) &&
         each(shown.secureChain, next.secureChain) &&
         each(shown.thinkingEnabled, next.thinkingEnabled) &&
         each(shown.thinkingRequired, next.thinkingRequired) &&
         each(shown.showInferenceStats, next.showInferenceStats) &&
         each(shown.modelName, next.modelName) &&
         each(shown.modelOptions, next.modelOptions) &&
         each(shown.contextUsage, next.contextUsage) &&
         each(shown.isCompacting, next.isCompacting) &&
         each(shown.canCompact, next.canCompact) &&
         each(shown.inferenceStatsLabel, next.inferenceStatsLabel) &&
         each(shown.audienceNotice, next.audienceNotice) &&
         each(shown.isMovingToFamily, next.isMovingToFamily) &&
         each(shown.movableNotes, next.movableNotes) &&
         each(shown.agentConversation, next.agentConversation) &&
         each(shown.previewUpgradeModelId, next.previewUpgradeModelId) &&
         each(shown.previewUpgradeDismissed, next.previewUpgradeDismissed);
}

// Writes `next` over `shown` field by field, each only where it differs, and says which part
// did: `shown = next` without rewriting the parts a state shares with the one before, which from
// one keystroke to the next are nearly all of them. The draft (the composer's text, caret,
// mentions, selected tools and suggestions) is taken field by field; the rest as one group.
// Debug builds check that no field was left out (a field added to the state must be added to
// eachOfTheRest); a fraction that is not a number never equals itself, so it is left out of that
// check.
ChatViewModel::Changes overwriteChanged(ChatUiState& shown, const ChatUiState& next) {
  using platform::takeChanged;
  ChatViewModel::Changes changes;
  changes.text = takeChanged(shown.inputText, next.inputText);
  changes.cursor = takeChanged(shown.inputCursor, next.inputCursor);
  changes.mentions = takeChanged(shown.draftMentions, next.draftMentions);
  changes.suggestions = takeChanged(shown.mentionSuggestions, next.mentionSuggestions);
  const bool selected = takeChanged(shown.selectedCapabilities, next.selectedCapabilities);
  changes.draft = changes.text || changes.cursor || changes.mentions || changes.suggestions || selected;
  const auto equal = [](const auto& kept, const auto& value) { return kept == value; };
  changes.rest = !eachOfTheRest(shown, next, equal);
  if (changes.rest) {
    eachOfTheRest(shown, next, [](auto& kept, const auto& value) {
      takeChanged(kept, value);
      return true;
    });
  }
#ifndef NDEBUG
  if (!(shown == next) && next.gateDownloadFraction == next.gateDownloadFraction) {
    std::fputs("overwriteChanged: a field of ChatUiState is missing\n", stderr);
    std::abort();
  }
#endif
  return changes;
}

}  // namespace

ChatViewModel::ChatViewModel(QObject* parent) : ChatViewModel(di::Inject().chatSharedViewModel(), parent) {}

ChatViewModel::ChatViewModel(std::shared_ptr<ChatSharedViewModel> shared, QObject* parent)
    : ChatViewModel(shared, shared->uiState(), parent) {}

ChatViewModel::ChatViewModel(std::shared_ptr<ChatSharedViewModel> shared, platform::StateStream<ChatUiState> states,
                             QObject* parent)
    : ViewModel(parent),
      shared_(std::move(shared)),
      states_(std::move(states)),
      uiState_(std::make_shared<ChatUiState>(states_.value())),
      actions_(shared_, this) {}

ChatViewModel::~ChatViewModel() {
  alive_.reset();
  end();
}

void ChatViewModel::setInputFocused(bool focused) {
  if (isInputFocused_ == focused) return;
  isInputFocused_ = focused;
  Q_EMIT isInputFocusedChanged();
}

void ChatViewModel::setMacShownInputBars(int count) {
  if (macShownInputBars_ == count) return;
  macShownInputBars_ = count;
  Q_EMIT macShownInputBarsChanged();
}

void ChatViewModel::setPendingFocus(bool pending) {
  if (pendingFocus_ == pending) return;
  pendingFocus_ = pending;
  Q_EMIT pendingFocusChanged();
}

SharedStateObservation ChatViewModel::observe() {
  std::weak_ptr<bool> alive = alive_;
  return sharedStateStream<ChatUiState>(states_, [this, alive](const ChatUiState& state) {
    if (alive.lock()) apply(state);
  });
}

void ChatViewModel::apply(const ChatUiState& state) {
  const bool stopChanged = state.isReplyToOtherMember != uiState_->isReplyToOtherMember;
  const bool switches =
      state.conversationId && !state.isNewChat && state.conversationId != uiState_->conversationId;
  if (switches) {
    setPendingFocus(false);
    setInputFocused(false);
  } else if (state.isLoadingInitialHistory) {
    setInputFocused(false);
  }
  // Replaced whole: a value a reader still holds keeps the state it was given.
  Changes changes;
  if (uiState_.use_count() == 1) {
    changes = overwriteChanged(*uiState_, state);
  } else {
    auto next = std::make_shared<ChatUiState>(*uiState_);
    changes = overwriteChanged(*next, state);
    uiState_ = std::move(next);
  }
  lastChanges_ = changes;
  if (changes.rest) Q_EMIT uiStateChanged();
  if (changes.draft) Q_EMIT draftChanged();
  if (stopChanged) Q_EMIT hasStopChanged();
  Q_EMIT stateApplied();
}

std::optional<std::string> ChatViewModel::sendDraft() {
  if (!shared_) return std::nullopt;
  std::set<std::string, std::less<>> before;
  {
    const ChatUiState state = states_.value();
    for (std::size_t i = 0; i < state.messages.size(); ++i) before.insert(state.messages[i].id);
  }
  shared_->sendMessage();
  const ChatUiState after = states_.value();
  for (std::size_t i = after.messages.size(); i-- > 0;) {
    const auto& message = after.messages[i];
    if (message.isCurrentUser && !before.contains(message.id)) return message.id;
  }
  return std::nullopt;
}

QVariant ChatViewModel::send() {
  return platform::runGuarded(
      [&]() -> QVariant {
        const auto id = sendDraft();
        return id ? QVariant(QString::fromStdString(*id)) : QVariant();
      },
      QVariant());
}

std::function<void()> ChatViewModel::onStop() const {
  if (uiState().isReplyToOtherMember) return {};
  // Held weakly: once this view model is gone the action does nothing.
  return [self = QPointer<const ChatViewModel>(this)] {
    if (self && self->shared_) self->shared_->stopGeneration();
  };
}

void ChatViewModel::stop() {
  fromQml([&] {
    if (auto action = onStop()) action();
  });
}

namespace {

std::vector<std::filesystem::path> localPaths(const QList<QUrl>& urls) {
  std::vector<std::filesystem::path> paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths.emplace_back(url.toLocalFile().toStdString());
  }
  return paths;
}

}  // namespace

std::shared_ptr<platform::Job> ChatViewModel::attachFilePaths(std::vector<std::filesystem::path> paths,
                                                              std::function<void()> then) {
  const auto existing = static_cast<std::int64_t>(states_.value().pendingAttachments.size());
  std::weak_ptr<ChatSharedViewModel> target = shared_;
  return scope().launch([paths = std::move(paths), existing, target, then = std::move(then)] {
    PendingAttachmentBuilder::readAttachments(paths, existing, [target](model::PendingAttachment attachment) {
      if (auto shared = target.lock()) shared->addAttachment(attachment);
    });
    // Behind the reader's own deliveries on the main thread.
    if (then) postToMain(then);
  });
}

void ChatViewModel::attachFiles(const QList<QUrl>& urls) {
  fromQml([&] {
    auto paths = localPaths(urls);
    if (!paths.empty()) attachFilePaths(std::move(paths));
  });
}

std::shared_ptr<platform::Job> ChatViewModel::dropFilePathsOnHome(std::vector<std::filesystem::path> paths) {
  if (uiState().canChooseScope() && !uiState().focusedNote) {
    std::weak_ptr<bool> alive = alive_;
    return attachFilePaths(std::move(paths), [this, alive] {
      if (alive.lock()) setInputFocused(true);
    });
  }
  std::weak_ptr<ChatSharedViewModel> target = shared_;
  return scope().launch([paths = std::move(paths), target] {
    auto collected = std::make_shared<MacCollectedAttachments>();
    PendingAttachmentBuilder::readAttachments(paths, 0, MacCollectedAttachments::adder(collected));
    // Behind the reader's deliveries: every attachment read is collected by then.
    postToMain([collected, target] {
      if (collected->attachments().empty()) return;
      if (auto shared = target.lock()) shared->startNewChatWithAttachments(collected->attachments());
    });
  });
}

void ChatViewModel::dropFilesOnHome(const QList<QUrl>& urls) {
  fromQml([&] { dropFilePathsOnHome(localPaths(urls)); });
}

std::optional<platform::Bytes> ChatViewModel::loadAttachmentImage(const std::string& attachmentId,
                                                                  bool thumbnail) const {
  if (!shared_) return std::nullopt;
  return loaded([&] { return shared_->loadAttachmentImage(attachmentId, thumbnail); });
}

std::optional<platform::Bytes> ChatViewModel::loadAttachmentDocument(const std::string& attachmentId) const {
  if (!shared_) return std::nullopt;
  return loaded([&] { return shared_->loadAttachmentDocument(attachmentId); });
}

void ChatViewModel::deleteConversation() {
  fromQml([&] {
    if (homeFeed_.hideChatSheet) homeFeed_.hideChatSheet();
    if (homeFeed_.closeNotesChat) homeFeed_.closeNotesChat();
    if (shared_) shared_->deleteConversation();
  });
}

void ChatViewModel::setHomeFeed(ChatHomeFeedHooks hooks) { homeFeed_ = std::move(hooks); }

void ChatViewModel::copyConversation() {
  fromQml([&] { copyMessageText(shared_ ? shared_->conversationTranscript() : std::string()); });
}

ChatObservation::~ChatObservation() { observation_.cancel(); }

void ChatObservation::setViewModel(ChatViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  if (viewModel_) disconnect(viewModel_, nullptr, this, nullptr);
  viewModel_ = viewModel;
  if (viewModel_) connect(viewModel_, &QObject::destroyed, this, [this] { observation_.cancel(); });
  restart();
  Q_EMIT viewModelChanged();
}

void ChatObservation::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  restart();
  Q_EMIT activeChanged();
}

void ChatObservation::restart() {
  observation_.cancel();
  if (active_ && viewModel_) observation_ = viewModel_->observe();
}

}  // namespace vorla::app::chat
