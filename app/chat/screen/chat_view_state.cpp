/*
 * Keeps a copy of the view model's chat state and turns each new one into the values, rows and
 * signals QML binds to. A stateApplied signal leads to apply, which swaps the copy, refreshes what
 * is derived from it, and then runs the reactions by comparing the old state with the new. Focus
 * requests from any source meet in takePendingFocus, which alone sets the input focused. Actions
 * of the list and the error panel go straight to the shared chat, and do nothing once it is gone.
 */
#include "app/chat/screen/chat_view_state.hpp"

#include <QCoreApplication>
#include <QUuid>

#include <utility>

#include "app/chat/shared_reply_review.hpp"
#include "app/composer/drop_targets.hpp"
#include "app/mascot/chat_quib_activity.hpp"
#include "app/mascot/chat_quib_overlay_state.hpp"
#include "app/mascot/chat_send_motion.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace {

QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// Runs an entry from QML inside the main-thread guard.
void fromQml(const std::function<void()>& entry) noexcept { platform::runGuarded(entry); }

// Folds "no bytes" into "no result", so a caller has a single failure case to handle, and copies
// the rest into the list's own byte type.
std::optional<chat::Bytes> someBytes(std::optional<platform::Bytes> bytes) {
  if (!bytes || bytes->empty()) return std::nullopt;
  return chat::Bytes(bytes->begin(), bytes->end());
}

std::optional<std::string> reportMessageId(const ChatUiState& state) {
  if (!state.rest().responseReportContext) return std::nullopt;
  return state.rest().responseReportContext->messageId;
}

}  // namespace

chat::ChatMessageListCallbacks chatViewCallbacks(const std::shared_ptr<ChatSharedViewModel>& chat) {
  chat::ChatMessageListCallbacks callbacks;
  if (!chat) return callbacks;
  // The callbacks are handed on to the rows and may be kept there, so a strong pointer here would
  // let the list keep the chat alive. Each call locks it anew and becomes a no-op after the chat
  // has gone.
  const std::weak_ptr<ChatSharedViewModel> weak = chat;
  // Turns a member function taking a message id into a callback, so the three plain id actions
  // share one weak-lock wrapper.
  const auto call = [weak](void (ChatSharedViewModel::*action)(const std::string&)) {
    return [weak, action](const std::string& id) {
      if (auto c = weak.lock()) (c.get()->*action)(id);
    };
  };
  callbacks.onRetryReply = call(&ChatSharedViewModel::retryReply);
  callbacks.onReport = call(&ChatSharedViewModel::prepareResponseReport);
  callbacks.onReportFailure = call(&ChatSharedViewModel::reportFailedReply);
  callbacks.onRateUp = [weak](const std::string& id) {
    if (auto c = weak.lock()) c->rateResponse(id, model::HumanRatingValue::UP);
  };
  callbacks.onRateDown = [weak](const std::string& id) {
    if (auto c = weak.lock()) c->rateResponse(id, model::HumanRatingValue::DOWN);
  };
  // On a worker: a failed load shows the tile's placeholder.
  callbacks.onLoadAttachmentImage = [weak](const std::string& attachmentId, bool thumbnail) {
    // The locked pointer stays in scope for the whole load, so the chat cannot be destroyed under
    // the worker while the bytes are being fetched.
    auto c = weak.lock();
    return c ? someBytes(c->loadAttachmentImage(attachmentId, thumbnail)) : std::nullopt;
  };
  callbacks.onLoadAttachmentDocument = [weak](const std::string& attachmentId) {
    auto c = weak.lock();
    return c ? someBytes(c->loadAttachmentDocument(attachmentId)) : std::nullopt;
  };
  callbacks.onCompact = [weak] {
    if (auto c = weak.lock()) c->compact();
  };
  return callbacks;
}

QVariantMap chatViewListValue(const ChatUiState& state) {
  // Pending means a review exists and is not being shared yet; without a review, or once sharing
  // is under way, this is false.
  const bool pending = state.rest().sharedReview && !state.rest().sharedReview->sharing;
  return {
      {"responseAnchorMessageId", optionalText(state.rest().responseAnchorMessageId)},
      {"targetMessageId", optionalText(state.rest().targetMessageId)},
      {"hasMoreHistory", state.rest().hasMoreHistory},
      {"isLoadingMore", state.rest().isLoadingMore},
      {"isSyncing", state.rest().isSyncing},
      {"isLoadingInitialHistory", state.rest().isLoadingInitialHistory},
      {"isResponding", state.rest().isResponding},
      {"isCompacting", state.rest().isCompacting},
      {"isModelMissing", state.rest().isModelMissing},
      {"isSharedReviewPending", pending},
      {"sharedReview",
       state.rest().sharedReview ? QVariant(chat::sharedReplyReviewValue(*state.rest().sharedReview)) : QVariant()},
  };
}

// Fills the map from the default state, so QML bindings find every key even before a view model is
// set.
ChatViewState::ChatViewState(QObject* parent) : QObject(parent) { list_ = chatViewListValue(state_); }

ChatViewState::~ChatViewState() = default;

// viewModel_ is a QPointer, so this also gives null after the view model has been destroyed
// elsewhere.
std::shared_ptr<ChatSharedViewModel> ChatViewState::chat() const {
  return viewModel_ ? viewModel_->sharedViewModel() : nullptr;
}

void ChatViewState::setViewModel(chat::ChatViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  // The old connections go first; otherwise signals of the previous view model would still reach
  // this object and be answered with the new one's state.
  for (auto* c : {&applied_, &pending_, &focused_}) disconnect(*c);
  viewModel_ = viewModel;
  // chat() reads viewModel_, so this has to follow the assignment above, and it has to precede
  // showRows, which passes the callbacks to the rows.
  callbacks_ = chatViewCallbacks(chat());
  rows_.setCompact(callbacks_.onCompact);
  if (viewModel_) {
    applied_ = connect(viewModel_, &chat::ChatViewModel::stateApplied, this, &ChatViewState::apply);
    pending_ = connect(viewModel_, &chat::ChatViewModel::pendingFocusChanged, this, &ChatViewState::takePendingFocus);
    focused_ = connect(viewModel_, &chat::ChatViewModel::isInputFocusedChanged, this, [this] {
      updateRest();
      if (viewModel_ && viewModel_->isInputFocused()) {
        if (auto c = chat()) c->composerFocused();
      }
    });
    // The state the screen is shown with: no reaction runs for it (appeared() does that).
    state_ = viewModel_->uiState();
    conversationKey_ = QString::fromStdString(ChatViewRules::conversationKey(state_));
  }
  showRows();
  list_ = chatViewListValue(state_);
  quibActivity_ = activityValue(ChatQuibActivity::current(state_.rest().messages, state_.rest().isResponding));
  updateRest();
  // Signalled only after every value has been replaced, so a handler of the first signal that
  // reads the others already sees the new view model's values.
  Q_EMIT viewModelChanged();
  Q_EMIT conversationKeyChanged();
  Q_EMIT listChanged();
  Q_EMIT quibActivityChanged();
  Q_EMIT flagsChanged();
}

void ChatViewState::setFamilyMembers(FamilyMembersViewModel* members) {
  if (familyMembers_ == members) return;
  disconnect(members_);
  familyMembers_ = members;
  if (familyMembers_) {
    members_ = connect(familyMembers_, &FamilyMembersViewModel::uiStateChanged, this, &ChatViewState::applyMembers);
  }
  applyMembers();
  Q_EMIT familyMembersChanged();
}

void ChatViewState::setCanAcquireFocus(bool can) {
  if (canAcquireFocus_ == can) return;
  canAcquireFocus_ = can;
  Q_EMIT canAcquireFocusChanged();
  // Gaining permission may release a request that was waiting for it; losing it drops the focus at
  // once but leaves a pending request standing for the next time.
  if (can) {
    takePendingFocus();
  } else if (viewModel_) {
    viewModel_->setInputFocused(false);
  }
}

void ChatViewState::setKeyboardKeptElsewhere(const QJSValue& kept) {
  keyboardKeptElsewhere_ = kept;
  Q_EMIT keyboardKeptElsewhereChanged();
}

void ChatViewState::applyMembers() {
  ChatMemberColors colors =
      familyMembers_ ? ChatViewRules::memberColors(familyMembers_->uiState().rows) : ChatMemberColors{};
  // The members' view model signals any change of its state, while the rows depend only on the
  // colours, so equal colours end here without rebuilding the rows.
  if (colors == memberColors_) return;
  memberColors_ = std::move(colors);
  showRows();
  Q_EMIT memberColorsChanged();
}

// Reads state_, memberColors_ and callbacks_, so whoever changes one of them must do so before
// calling this.
void ChatViewState::showRows() {
  chat::updateChatMessageListRows(rows_, state_.rest().messages, ChatViewRules::listRowInputs(state_, memberColors_),
                                  callbacks_);
}

// Depends on both the chat state and the input focus, so it is called from apply and from the
// focus signal. The two values share one signal, sent when either differs.
void ChatViewState::updateRest() {
  const bool focused = viewModel_ && viewModel_->isInputFocused();
  const QuibState rest = ChatViewRules::restingQuibState(state_, focused);
  const bool finished = ChatViewRules::replyFinished(state_);
  if (rest == rest_ && finished == replyFinished_) return;
  rest_ = rest;
  replyFinished_ = finished;
  Q_EMIT restChanged();
}

void ChatViewState::apply() {
  if (!viewModel_) return;
  // The previous state is kept for the comparisons below, while state_ is already the new one,
  // because the helpers and the getters QML calls read state_.
  const ChatUiState old = std::exchange(state_, viewModel_->uiState());
  showRows();
  if (QVariantMap list = chatViewListValue(state_); list != list_) {
    list_ = std::move(list);
    Q_EMIT listChanged();
  }
  if (QVariant activity = activityValue(ChatQuibActivity::current(state_.rest().messages, state_.rest().isResponding));
      activity != quibActivity_) {
    quibActivity_ = std::move(activity);
    Q_EMIT quibActivityChanged();
  }
  updateRest();
  // flagsChanged serves several properties that are computed on reading, so the inputs of each are
  // compared here. A new property using that signal needs its condition added, or its bindings go
  // stale.
  if (old.rest().historyLoadFailed != state_.rest().historyLoadFailed ||
      old.rest().isHistoryOffline != state_.rest().isHistoryOffline ||
      ChatViewRules::acceptsDrops(old) != ChatViewRules::acceptsDrops(state_) ||
      old.rest().isModelMissing != state_.rest().isModelMissing ||
      old.rest().isResponding != state_.rest().isResponding) {
    Q_EMIT flagsChanged();
  }

  // The reactions, each to a change of its value.
  QPointer<ChatViewState> self(this);
  // The stored key is replaced before the signals go out, so handlers read the new one. A handler
  // may destroy this object or take its view model away, hence the check before anything else is
  // touched.
  if (const QString key = QString::fromStdString(ChatViewRules::conversationKey(state_)); key != conversationKey_) {
    const QString oldKey = std::exchange(conversationKey_, key);
    Q_EMIT conversationKeyChanged();
    Q_EMIT conversationChanged(oldKey, key);
    if (!self || !viewModel_) return;
  }
  // Reacts to the change from false to true only; a chat that simply stays new does not ask for
  // the keyboard again on every state.
  if (state_.rest().isNewChat && !old.rest().isNewChat) requestFocus();
  if (state_.rest().isLoadingInitialHistory != old.rest().isLoadingInitialHistory) {
    if (state_.rest().isLoadingInitialHistory) {
      viewModel_->setInputFocused(false);
    } else {
      takePendingFocus();
    }
  }
  if (state_.rest().isModelMissing != old.rest().isModelMissing) takePendingFocus();
  // Compares message ids, not whole contexts: none to "m1" or "m1" to "m2" opens a new item, "m1"
  // to "m1" does nothing. "m1" to none leaves the item in place until closeReport clears it.
  if (const auto id = reportMessageId(state_); id != reportMessageId(old) && id) {
    reportContext_ = state_.rest().responseReportContext;
    // The id is made anew even for a message reported before, so QML can tell a second report of
    // the same message from the first.
    feedbackId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Q_EMIT feedbackContextChanged();
  }
}

// Passes the size along with the data, so the text need not end in a null character.
QString ChatViewState::restingQuibState() const { return QString::fromLatin1(id(rest_).data(), id(rest_).size()); }

QVariant ChatViewState::historyError() const { return optionalText(ChatViewRules::historyErrorText(state_)); }

QVariantMap ChatViewState::memberColorsValue() const {
  QVariantMap colors;
  for (const auto& [id, position] : memberColors_) colors.insert(QString::fromStdString(id), position);
  return colors;
}

QVariant ChatViewState::feedbackContextValue() const {
  if (!reportContext_) return {};
  return QVariantMap{{"id", feedbackId_},
                     {"messageId", QString::fromStdString(reportContext_->messageId)},
                     {"conversationId", QString::fromStdString(reportContext_->conversationId)}};
}

QVariant ChatViewState::reportContextValue() const {
  return reportContext_ ? QVariant::fromValue(*reportContext_) : QVariant();
}

void ChatViewState::receiveDrops(QObject* target) {
  // The cast gives null for a null target as well as for an object of another type, and both are
  // ignored.
  auto* drop = qobject_cast<MacAttachmentDropTarget*>(target);
  if (drop == nullptr) return;
  // The intake job delivers off the main thread: the files go over to it, to the view model
  // if both are still there and drops are still taken.
  drop->setPerform([self = QPointer<ChatViewState>(this)](const std::vector<std::filesystem::path>& paths) {
    // Posting through qApp runs the inner function on the main thread, and only there is the
    // QPointer examined. Everything is checked at that point rather than on the worker, because
    // the view may have closed or the conversation changed in between.
    QMetaObject::invokeMethod(qApp, [self, paths] {
      if (!self || !self->viewModel_ || !self->acceptsDrops()) return;
      self->viewModel_->attachFilePaths(paths);
    });
  });
}

// setViewModel runs no reaction for the state it starts with, so this supplies them for the first
// showing. The last call also takes a request that was raised before the screen appeared.
void ChatViewState::appeared() {
  fromQml([&] {
    if (!viewModel_) return;
    if (state_.rest().isSharedConversation && familyMembers_) familyMembers_->refresh();
    if (state_.rest().isNewChat) viewModel_->setPendingFocus(true);
    takePendingFocus();
  });
}

void ChatViewState::requestFocus() {
  fromQml([&] {
    if (!viewModel_) return;
    viewModel_->setPendingFocus(true);
    takePendingFocus();
  });
}

void ChatViewState::takePendingFocus() {
  if (!viewModel_) return;
  // The function is asked only while a request is pending, so unrelated state changes do not call
  // into QML. If it answers true, the request is cleared rather than postponed, and does not fire
  // later when the other control lets go.
  if (viewModel_->pendingFocus() && keyboardKeptElsewhere_.isCallable() && keyboardKeptElsewhere_.call().toBool()) {
    viewModel_->setPendingFocus(false);
    return;
  }
  // When a condition is not met the request stays pending, and the change that fulfils the
  // condition calls this method again.
  if (!ChatViewRules::takesPendingFocus({.pendingFocus = viewModel_->pendingFocus(),
                                         .canAcquireFocus = canAcquireFocus_,
                                         .isModelMissing = state_.rest().isModelMissing,
                                         .isLoadingInitialHistory = state_.rest().isLoadingInitialHistory})) {
    return;
  }
  // Focus is set before the request is cleared. Clearing it signals pendingFocusChanged, which
  // leads back here; by then nothing is pending, so the nested call returns without effect.
  viewModel_->setInputFocused(true);
  viewModel_->setPendingFocus(false);
}

bool ChatViewState::carriesMotionOn(const QString& oldKey, QObject* sendMotion) const {
  // An object that is not a ChatSendMotion becomes null here, and the function below then answers
  // false, so the motion is reset rather than carried on.
  QPointer<ChatSendMotion> motion = qobject_cast<ChatSendMotion*>(sendMotion);
  const std::string old = oldKey.toStdString();
  return ChatViewRules::carriesMotionOn(old, state_, [motion](const std::string& id) {
    return motion && motion->isMoving(QString::fromStdString(id));
  });
}

void ChatViewState::closeReport() {
  fromQml([&] {
    // The signal goes out only if an item was shown, after it has been cleared. The chat's context
    // is consumed either way, so a repeated close is harmless to the sheet.
    const bool shown = reportContext_.has_value();
    reportContext_.reset();
    if (shown) Q_EMIT feedbackContextChanged();
    if (auto c = chat()) c->consumeResponseReportContext();
  });
}

void ChatViewState::retryHistory() {
  fromQml([&] {
    if (auto c = chat()) c->retryHistory();
  });
}

void ChatViewState::loadMore() {
  fromQml([&] {
    if (auto c = chat()) c->loadMore();
  });
}

void ChatViewState::consumeTargetMessage() {
  fromQml([&] {
    if (auto c = chat()) c->consumeTargetMessage();
  });
}

void ChatViewState::chatVisible() {
  fromQml([&] {
    if (auto c = chat()) c->onChatVisible();
  });
}

}  // namespace vorla::app
