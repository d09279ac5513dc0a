/*
 * Turns the shared chat's state into the values, row model and signals the pane's QML binds to,
 * and passes the pane's actions back to the chat. Free functions convert parts of a ChatUiState
 * into Qt maps and lists; apply() compares a new state with the last one, refreshes the cached
 * values and then signals what changed. Actions don't edit the cached values: their results come
 * back through a later state. The exception is the typed text, which is remembered at once so that
 * apply() can tell an echo from a replacement.
 */
#include "chat_pane_view_model.hpp"

#include <QPointer>

#include <utility>

#include "app/chat/shared_reply_review.hpp"
#include "app/composer/chat_input_bar.hpp"
#include "app/mascot/chat_quib_activity.hpp"
#include "app/mascot/chat_quib_overlay_state.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace {

// The returned strings are keys that the QML side matches, so changing one here means changing it
// there too. No brand, or an enum value without a case, gives an invalid QVariant.
QVariant brandName(const std::optional<inference::ModelBrand>& brand) {
  if (!brand) return {};
  switch (*brand) {
    case inference::ModelBrand::GOOGLE:
      return QStringLiteral("google");
    case inference::ModelBrand::LIQUID_AI:
      return QStringLiteral("liquidAi");
    case inference::ModelBrand::APPLE:
      return QStringLiteral("apple");
    case inference::ModelBrand::DEEPSEEK:
      return QStringLiteral("deepseek");
  }
  return {};
}

// Absent text becomes an invalid QVariant, while an empty string stays a valid, empty text; QML
// can tell the two apart.
QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

}  // namespace

chat::ChatMessageListRowInputs chatPaneRowInputs(const ChatUiState& state) {
  chat::ChatMessageListRowInputs inputs;
  inputs.recoverableMessageId = state.recoverableMessageId;
  inputs.responseAnchorMessageId = state.responseAnchorMessageId;
  inputs.isModelMissing = state.isModelMissing;
  inputs.contextUsage = state.contextUsage;
  inputs.isCompacting = state.isCompacting;
  inputs.isResponding = state.isResponding;
  inputs.canCompact = state.canCompact;
  inputs.showsInferenceStats = state.showInferenceStats;
  inputs.inferenceStatsLabel = state.inferenceStatsLabel;
  return inputs;
}

// The callbacks hold the chat weakly, so rows that keep copies of them don't prolong its life.
// Once the chat is gone, actions do nothing and the attachment loaders return nullopt.
chat::ChatMessageListCallbacks chatPaneCallbacks(const std::shared_ptr<ChatSharedViewModel>& chat) {
  chat::ChatMessageListCallbacks callbacks;
  if (!chat) return callbacks;
  const std::weak_ptr<ChatSharedViewModel> weak = chat;
  // Binds a member function that takes a message id. The locked pointer keeps the chat alive until
  // the call returns.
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
  callbacks.onLoadAttachmentImage = [weak](const std::string& attachmentId, bool thumbnail) {
    auto c = weak.lock();
    return c ? c->loadAttachmentImage(attachmentId, thumbnail) : std::nullopt;
  };
  callbacks.onLoadAttachmentDocument = [weak](const std::string& attachmentId) {
    auto c = weak.lock();
    return c ? c->loadAttachmentDocument(attachmentId) : std::nullopt;
  };
  callbacks.onCompact = [weak] {
    if (auto c = weak.lock()) c->compact();
  };
  return callbacks;
}

// While a review is being shared, isSharedReviewPending is false but sharedReview still carries
// its map.
QVariantMap chatPaneListValue(const ChatUiState& state) {
  const bool pending = state.sharedReview && !state.sharedReview->sharing;
  return {
      {"key", QString::fromStdString(state.conversationId.value_or("new-chat"))},
      {"responseAnchorMessageId", optionalText(state.responseAnchorMessageId)},
      {"targetMessageId", optionalText(state.targetMessageId)},
      {"hasMoreHistory", state.hasMoreHistory},
      {"isLoadingMore", state.isLoadingMore},
      {"isSyncing", state.isSyncing},
      {"isLoadingInitialHistory", state.isLoadingInitialHistory},
      {"isCompacting", state.isCompacting},
      {"isSharedReviewPending", pending},
      {"sharedReview", state.sharedReview ? QVariant(chat::sharedReplyReviewValue(*state.sharedReview)) : QVariant()},
  };
}

// Unlike the list's pending flag, this also hides the card while a command waits for recovery. The
// review is dereferenced under `shows`, which implies that it is present.
QVariantMap chatPaneReviewValue(const ChatUiState& state) {
  const bool shows = state.sharedReview && !state.sharedReview->sharing && !state.commandRecovery;
  return {
      {"shows", shows},
      {"review", shows ? QVariant(chat::sharedReplyReviewValue(*state.sharedReview)) : QVariant()},
      {"isSubmitting", state.isReviewSubmitting},
      {"error", optionalText(state.reviewError)},
  };
}

QVariantList chatPaneModelOptions(const std::vector<sharedviewmodel::ChatModelOption>& options) {
  QVariantList list;
  for (const auto& option : options) {
    list.append(QVariantMap{{"id", QString::fromStdString(option.id)},
                            {"label", QString::fromStdString(option.label)},
                            {"isActive", option.isActive},
                            {"effortLabel", optionalText(option.effortLabel)},
                            {"brand", brandName(option.brand)}});
  }
  return list;
}

// One true condition is enough. A shared review blocks sending even while it is being shared, and
// isResponding plays no part here.
bool chatPaneSendDisabled(const ChatUiState& state) {
  return state.isModelLoading || state.isCompacting || state.sharedReview.has_value() ||
         state.isLoadingInitialHistory || state.historyLoadFailed || state.isShowingKeptHistory ||
         state.commandRecovery.has_value() || state.isMovingToFamily;
}

ChatPaneViewModel::ChatPaneViewModel(QObject* parent)
    : ChatPaneViewModel(di::Inject().chatSharedViewModel(), parent) {}

// The chat is copied rather than moved because the same call also reads its state stream.
ChatPaneViewModel::ChatPaneViewModel(std::shared_ptr<ChatSharedViewModel> chat, QObject* parent)
    : ChatPaneViewModel(chat, chat ? std::optional(chat->uiState()) : std::nullopt, parent) {}

// callbacks_ is built from the member chat_, since the parameter has been moved from by then. This
// relies on chat_ being declared before callbacks_.
ChatPaneViewModel::ChatPaneViewModel(std::shared_ptr<ChatSharedViewModel> chat,
                                     std::optional<platform::StateStream<ChatUiState>> states, QObject* parent)
    : ViewModel(parent), chat_(std::move(chat)), callbacks_(chatPaneCallbacks(chat_)), states_(std::move(states)) {
  rows_.setCompact(callbacks_.onCompact);
  if (!states_) return;
  apply(states_->value());
  // The QPointer turns a state delivered after the pane is destroyed into a no-op.
  follow<ChatUiState>(*states_, [self = QPointer<ChatPaneViewModel>(this)](const ChatUiState& state) {
    if (self) self->apply(state);
  });
}

// Called here rather than left to the base class, while the members that apply() uses still exist.
ChatPaneViewModel::~ChatPaneViewModel() { end(); }

// With "hi" in the field, a state with "" replaces it if the chat's current draft is also "", and
// inputReplacement_ goes from 0 to 1. A late state with "h" while the chat already holds "hi"
// replaces nothing. The comparisons need the old state_, so they come before it is overwritten.
void ChatPaneViewModel::apply(const ChatUiState& state) {
  // Read only when the field shows another text: the chat's state is copied whole.
  const bool replaces =
      state.inputText != fieldText_ && states_ && states_->value().inputText == state.inputText;
  const bool newText = state.inputText != state_.inputText;
  // Must cover whatever the properties notified by composerChanged read, or QML keeps stale
  // values. `replaces` counts separately from newText: if the last state had "", the user typed
  // "hi" and the next state has "" again, newText is false but the field must still be cleared.
  const bool composer = replaces || newText || state.inputCursor != state_.inputCursor ||
      state.isResponding != state_.isResponding || state.isReplyToOtherMember != state_.isReplyToOtherMember ||
      chatPaneSendDisabled(state) != chatPaneSendDisabled(state_) || state.modelOptions != state_.modelOptions ||
      state.sendFailure != state_.sendFailure || state.isSharedConversation != state_.isSharedConversation ||
      state.focusedNote.has_value() != state_.focusedNote.has_value() ||
      state.pendingAttachments != state_.pendingAttachments;
  const bool chain = !(state.secureChain == state_.secureChain);
  state_ = state;
  if (replaces) {
    fieldText_ = state_.inputText;
    ++inputReplacement_;
  }
  if (newText) inputText_ = QString::fromStdString(state_.inputText);
  if (composer) {
    modelOptions_ = chatPaneModelOptions(state_.modelOptions);
    attachments_.clear();
    for (const auto& attachment : state_.pendingAttachments) attachments_.append(pendingAttachmentToQml(attachment));
  }
  // Runs for every applied state, so changes to messages reach the rows even when none of the
  // signals below fires.
  chat::updateChatMessageListRows(rows_, state_.messages, chatPaneRowInputs(state_), callbacks_);
  if (chain) chain_.setChain(state_.secureChain);
  QVariant activity = activityValue(ChatQuibActivity::current(state_.messages, state_.isResponding));
  if (activity != quibActivity_) {
    quibActivity_ = std::move(activity);
    Q_EMIT quibActivityChanged();
  }
  // Emitted after the composer values, rows and chain are updated. A directly connected handler
  // that reads list or review here still gets the previous maps.
  if (composer) Q_EMIT composerChanged();
  if (QVariantMap list = chatPaneListValue(state_); list != list_) {
    list_ = std::move(list);
    Q_EMIT listChanged();
  }
  if (QVariantMap review = chatPaneReviewValue(state_); review != review_) {
    review_ = std::move(review);
    Q_EMIT reviewChanged();
  }
}

QString ChatPaneViewModel::placeholder() const {
  if (state_.isSharedConversation) return QStringLiteral("Chat with Vorla together");
  if (state_.focusedNote) return QStringLiteral("Ask about this note");
  return QStringLiteral("Chat with Vorla");
}

QVariant ChatPaneViewModel::sendFailure() const { return optionalText(state_.sendFailure); }

// The text is recorded before the chat hears of it, so a state sent back during the call already
// matches fieldText_ and isn't taken for a replacement.
void ChatPaneViewModel::setInputText(const QString& text) {
  fromQml([&] {
    fieldText_ = text.toStdString();
    if (chat_) chat_->setInputText(fieldText_);
  });
}

void ChatPaneViewModel::setInputCursor(int position) {
  fromQml([&] {
    if (chat_) chat_->setInputCursor(position);
  });
}

// Passes no text: the chat sends the draft it holds. The field isn't cleared here; that happens
// when a state with the cleared draft reaches apply().
void ChatPaneViewModel::send() {
  fromQml([&] {
    if (chat_) chat_->sendMessage();
  });
}

void ChatPaneViewModel::stop() {
  fromQml([&] {
    if (chat_) chat_->stopGeneration();
  });
}

void ChatPaneViewModel::checkSecureChain(bool force) {
  fromQml([&] {
    if (chat_) chat_->checkSecureChain(force);
  });
}

// Asked of the chat at each call, not cached, and no signal announces a change.
QVariant ChatPaneViewModel::secureChainReportUrl() const {
  if (!chat_) return {};
  return optionalText(chat_->secureChainReportUri());
}

void ChatPaneViewModel::dismissSendFailure() {
  fromQml([&] {
    if (chat_) chat_->dismissSendFailure();
  });
}

// A map that can't be converted to an attachment is dropped silently.
void ChatPaneViewModel::addAttachment(const QVariant& attachment) {
  fromQml([&] {
    const auto pending = pendingAttachmentFromQml(attachment);
    if (chat_ && pending) chat_->addAttachment(*pending);
  });
}

void ChatPaneViewModel::loadMore() {
  fromQml([&] {
    if (chat_) chat_->loadMore();
  });
}

void ChatPaneViewModel::consumeTargetMessage() {
  fromQml([&] {
    if (chat_) chat_->consumeTargetMessage();
  });
}

// Decides on the review in the last applied state, the one the pane's card was built from, and
// hands it over with the action. The match is case-sensitive: "accept" works, while "Accept" or
// another word does nothing.
void ChatPaneViewModel::reviewSharedReply(const QString& action) {
  fromQml([&] {
    if (!chat_ || !state_.sharedReview) return;
    std::optional<vorla::chat::SharedReplyAction> chosen;
    if (action == QLatin1String("accept")) chosen = vorla::chat::SharedReplyAction::ACCEPT;
    if (action == QLatin1String("deny")) chosen = vorla::chat::SharedReplyAction::DENY;
    if (action == QLatin1String("cancel")) chosen = vorla::chat::SharedReplyAction::CANCEL;
    if (chosen) chat_->reviewSharedReply(*state_.sharedReview, *chosen);
  });
}

// attachments_ stays as it is until a state with a different pending list arrives.
void ChatPaneViewModel::removeAttachment(const QString& id) {
  fromQml([&] {
    if (chat_) chat_->removeAttachment(id.toStdString());
  });
}

}  // namespace vorla::app
