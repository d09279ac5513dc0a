#include "app/chat/chat_view_model.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "app/chat/chat_rows_qml.hpp"
#include "app/chatlist/chat_renames_saving.hpp"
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

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Writes `next` over `shown` and says which part changed: `shown = next` without rewriting the
// draft's fields a state shares with the one before. The draft (the composer's text, caret,
// mentions, selected tools and suggestions) is taken field by field; the rest as one group, which
// `shown` then shares with `next`: a keystroke's state shares it with the one before, and it is
// compared as one pointer.
void overwriteChanged(ChatUiState& shown, const ChatUiState& next, ChatViewModel::Changes& changes) {
  using platform::takeChanged;
  // A keystroke at the end appends its characters rather than copying the whole draft.
  changes.textAppendedAt = std::string::npos;
  if (const std::size_t before = shown.inputText.size(); next.inputText.size() > before &&
      (before == 0 || static_cast<unsigned char>(shown.inputText.back()) < 0x80) &&
      isAscii(std::string_view(next.inputText).substr(before)) &&
      std::string_view(next.inputText).starts_with(shown.inputText)) {
    shown.inputText.append(next.inputText, before);
    changes.textAppendedAt = before;
    changes.text = true;
  } else {
    changes.text = takeChanged(shown.inputText, next.inputText);
  }
  changes.cursor = takeChanged(shown.inputCursor, next.inputCursor);
  changes.mentions = takeChanged(shown.draftMentions, next.draftMentions);
  changes.suggestions = takeChanged(shown.mentionSuggestions, next.mentionSuggestions);
  const bool selected = takeChanged(shown.selectedCapabilities, next.selectedCapabilities);
  changes.draft = changes.text || changes.cursor || changes.mentions || changes.suggestions || selected;
  if (!shown.sharesRest(next)) {
    changes.rest = !(shown.rest() == next.rest());
    shown.shareRest(next);
  } else {
    changes.rest = false;
  }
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
  if (deleted_) *deleted_ = true;
  alive_.reset();
  end();
}

void ChatViewModel::setInputFocused(bool focused) {
  if (isInputFocused_ == focused) return;
  isInputFocused_ = focused;
  Q_EMIT isInputFocusedChanged();
}

void ChatViewModel::refocusInput() {
  setInputFocused(false);
  setInputFocused(true);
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
  // A state sharing the shown one's rest (a keystroke's) neither stops nor switches.
  const bool sameRest = uiState_->sharesRest(state);
  const bool stopChanged =
      !sameRest && state.rest().isReplyToOtherMember != uiState_->rest().isReplyToOtherMember;
  // A new chat's first message makes it a conversation: the same chat, whose composer keeps the
  // keyboard (what is typed right after Return stays there); any other conversation is a switch.
  const bool becomesItsConversation = uiState_->rest().isNewChat && !uiState_->rest().conversationId;
  const bool switches = !sameRest && state.rest().conversationId && !state.rest().isNewChat &&
                        state.rest().conversationId != uiState_->rest().conversationId && !becomesItsConversation;
  if (switches) {
    setPendingFocus(false);
    setInputFocused(false);
  } else if (state.rest().isLoadingInitialHistory && !uiState_->rest().isLoadingInitialHistory) {
    // The history begins to load: the composer lets the keyboard go. Where the person puts it
    // while it loads (the load may last while the services cannot be reached) stays: the states
    // that follow, a keystroke's among them, leave it.
    setInputFocused(false);
  }
  // Replaced whole: a value a reader still holds keeps the state it was given.
  // The changes are written where they are kept and read field by field from there.
  if (uiState_.use_count() == 1) {
    overwriteChanged(*uiState_, state, lastChanges_);
  } else {
    auto next = std::make_shared<ChatUiState>(*uiState_);
    overwriteChanged(*next, state, lastChanges_);
    uiState_ = std::move(next);
  }
  const bool draft = lastChanges_.draft;
  // The new chat asked for: the reset a request makes raises the composer's focus request (a
  // state of the new chat shown before, for anything else, is not it).
  const bool showsNewChat =
      isAwaitingNewChat_ && !sameRest && state.rest().isNewChat && state.rest().focusComposer;
  if (showsNewChat) isAwaitingNewChat_ = false;
  if (lastChanges_.rest) Q_EMIT uiStateChanged();
  // What the chat's screen shows now, for a rename's stored name that stands in until it shows.
  if (lastChanges_.rest)
    ChatRenamesSaving::shared().shownByScreen(this, QString::fromStdString(state.rest().conversationId.value_or("")),
                                              QString::fromStdString(state.rest().conversationName));
  if (draft) Q_EMIT draftChanged();
  if (stopChanged) Q_EMIT hasStopChanged();
  if (showsNewChat) Q_EMIT newChatShown();
  const std::size_t followers = followers_.size();
  if (followers > 0) {
    // A follower may delete this view model: the calls end then, and nothing here is touched.
    bool deleted = false;
    bool* const outer = std::exchange(deleted_, &deleted);
    ++following_;
    for (std::size_t i = 0; i < followers && !deleted; ++i) {
      if (auto* follower = followers_[i]) follower->followState(lastChanges_);
    }
    if (deleted) {
      if (outer) *outer = true;
      return;
    }
    deleted_ = outer;
    if (--following_ == 0) std::erase(followers_, nullptr);
  }
  Q_EMIT stateApplied();
}

void ChatViewModel::addStateFollower(StateFollower* follower) {
  if (std::find(followers_.begin(), followers_.end(), follower) == followers_.end()) followers_.push_back(follower);
}

void ChatViewModel::removeStateFollower(StateFollower* follower) {
  const auto found = std::find(followers_.begin(), followers_.end(), follower);
  if (found == followers_.end()) return;
  if (following_ > 0) {
    *found = nullptr;
  } else {
    followers_.erase(found);
  }
}

std::optional<std::string> ChatViewModel::sendDraft() {
  if (!shared_) return std::nullopt;
  std::set<std::string, std::less<>> before;
  {
    const ChatUiState state = states_.value();
    for (std::size_t i = 0; i < state.rest().messages.size(); ++i) before.insert(state.rest().messages[i].id);
  }
  shared_->sendMessage();
  const ChatUiState after = states_.value();
  for (std::size_t i = after.rest().messages.size(); i-- > 0;) {
    const auto& message = after.rest().messages[i];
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
  if (uiState().rest().isReplyToOtherMember) return {};
  // Held weakly: once this view model is gone the action does nothing.
  return [self = QPointer<const ChatViewModel>(this)] {
    if (self && self->shared_) self->shared_->stopGeneration();
  };
}

void ChatViewModel::refuseWhileReplying() {
  fromQml([&] {
    if (shared_) shared_->refuseWhileReplying();
  });
}

void ChatViewModel::stop() {
  fromQml([&] {
    if (auto action = onStop()) action();
  });
}

bool ChatViewModel::stopReplyOnEscape() {
  if (!uiState().canStopReply()) return false;
  stop();
  return true;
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
  const auto existing = static_cast<std::int64_t>(states_.value().rest().pendingAttachments.size());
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
  if (uiState().canChooseScope() && !uiState().rest().focusedNote) {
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
  if (shared_) {
    if (const auto id = uiState().rest().conversationId) Q_EMIT conversationDeleting(QString::fromStdString(*id));
  }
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
