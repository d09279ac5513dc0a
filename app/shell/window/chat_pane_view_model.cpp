#include "chat_pane_view_model.hpp"

#include <QPointer>

#include <utility>

#include "app/composer/chat_input_bar.hpp"
#include "app/mascot/chat_quib_activity.hpp"
#include "app/mascot/chat_quib_overlay_state.hpp"
#include "shared/di/inject.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace {

bool isReply(const model::ChatMessage& message) {
  return !message.isDivider && !message.replyWithheld && !message.isCurrentUser && !message.familyMemberId;
}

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

QVariant optionalText(const std::optional<std::string>& text) {
  return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

}  // namespace

namespace {

std::optional<std::size_t> lastReplyOf(const std::vector<model::ChatMessage>& messages) {
  for (std::size_t i = messages.size(); i-- > 0;) {
    if (isReply(messages[i])) return i;
  }
  return std::nullopt;
}

// What row i is given beside its message; one place decides it for building and comparing rows.
struct RowShape {
  bool latest = false;
  bool resting = false;
  bool rates = false;
  bool recovers = false;
  bool loads = false;
};

RowShape shapeOf(const ChatUiState& state, std::size_t i, std::optional<std::size_t> lastReply, bool hasChat) {
  const model::ChatMessage& message = state.messages[i];
  RowShape shape;
  shape.latest = lastReply == i;
  shape.resting = shape.latest && !state.isResponding;
  const bool settled = isReply(message) && !message.isStreaming && !message.isTypingPreview && !message.text.empty();
  shape.rates = hasChat && settled;
  shape.recovers = hasChat && state.recoverableMessageId == message.id;
  shape.loads = hasChat && !message.attachments.empty();
  return shape;
}

chat::MessageRowInput rowOf(const model::ChatMessage& message, const RowShape& shape,
                            const std::weak_ptr<ChatSharedViewModel>& weak) {
  chat::MessageRowInput row;
  row.message = message;
  row.marksLatestReplyFooter = shape.latest;
  row.showsRestingQuib = shape.resting;
  const std::string& id = message.id;
  if (shape.rates) {
    row.onRateUp = [weak, id] {
      if (auto c = weak.lock()) c->rateResponse(id, model::HumanRatingValue::UP);
    };
    row.onRateDown = [weak, id] {
      if (auto c = weak.lock()) c->rateResponse(id, model::HumanRatingValue::DOWN);
    };
  }
  if (shape.recovers) {
    row.onRetryReply = [weak, id] {
      if (auto c = weak.lock()) c->retryReply(id);
    };
    row.onReportFailure = [weak, id] {
      if (auto c = weak.lock()) c->reportFailedReply(id);
    };
  }
  if (shape.loads) {
    row.onLoadAttachmentImage = [weak](const std::string& attachmentId, bool thumbnail) {
      auto c = weak.lock();
      return c ? c->loadAttachmentImage(attachmentId, thumbnail) : std::nullopt;
    };
    row.onLoadAttachmentDocument = [weak](const std::string& attachmentId) {
      auto c = weak.lock();
      return c ? c->loadAttachmentDocument(attachmentId) : std::nullopt;
    };
  }
  return row;
}

// Whether `shown` is what rowOf gives for `message` and `shape` (the loaders show in no field:
// they follow the attachments, which are the message's).
bool shows(const chat::MessageRowRecord& shown, const model::ChatMessage& message, const RowShape& shape) {
  return shown.marksLatestReplyFooter == shape.latest && shown.showsRestingQuib == shape.resting &&
         shown.hasRateUp == shape.rates && shown.hasRateDown == shape.rates && shown.hasRetryReply == shape.recovers &&
         shown.hasReportFailure == shape.recovers && !shown.hasReport && !shown.memberColorIndex &&
         !shown.showsDisclaimer && !shown.contextRing && !shown.showsInferenceStats && !shown.inferenceStatsLabel &&
         shown.message == message;
}

}  // namespace

std::vector<chat::MessageRowInput> chatPaneRows(const ChatUiState& state,
                                                const std::shared_ptr<ChatSharedViewModel>& chat) {
  const auto lastReply = lastReplyOf(state.messages);
  const std::weak_ptr<ChatSharedViewModel> weak = chat;
  std::vector<chat::MessageRowInput> rows;
  rows.reserve(state.messages.size());
  for (std::size_t i = 0; i < state.messages.size(); ++i) {
    rows.push_back(rowOf(state.messages[i], shapeOf(state, i, lastReply, chat != nullptr), weak));
  }
  return rows;
}

void updateChatPaneRows(chat::MessageRowModel& rows, const ChatUiState& state,
                        const std::shared_ptr<ChatSharedViewModel>& chat) {
  const auto lastReply = lastReplyOf(state.messages);
  const std::weak_ptr<ChatSharedViewModel> weak = chat;
  const bool hasChat = chat != nullptr;
  const bool inPlace = rows.update(
      state.messages,
      [&](std::size_t i, const chat::MessageRowRecord& shown) {
        return shows(shown, state.messages[i], shapeOf(state, i, lastReply, hasChat));
      },
      [&](std::size_t i) { return rowOf(state.messages[i], shapeOf(state, i, lastReply, hasChat), weak); });
  if (!inPlace) rows.apply(chatPaneRows(state, chat));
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

bool chatPaneSendDisabled(const ChatUiState& state) {
  return state.isModelLoading || state.isCompacting || state.sharedReview.has_value() ||
         state.isLoadingInitialHistory || state.historyLoadFailed || state.isShowingKeptHistory ||
         state.commandRecovery.has_value() || state.isMovingToFamily;
}

ChatPaneViewModel::ChatPaneViewModel(QObject* parent)
    : ChatPaneViewModel(di::Inject().chatSharedViewModel(), parent) {}

ChatPaneViewModel::ChatPaneViewModel(std::shared_ptr<ChatSharedViewModel> chat, QObject* parent)
    : ViewModel(parent), chat_(std::move(chat)) {
  if (!chat_) return;
  const auto stream = chat_->uiState();
  apply(stream.value());
  follow<ChatUiState>(stream, [self = QPointer<ChatPaneViewModel>(this)](const ChatUiState& state) {
    if (self) self->apply(state);
  });
}

ChatPaneViewModel::~ChatPaneViewModel() { end(); }

void ChatPaneViewModel::apply(const ChatUiState& state) {
  const bool composer =
      state.inputText != state_.inputText || state.inputCursor != state_.inputCursor ||
      state.isResponding != state_.isResponding || state.isReplyToOtherMember != state_.isReplyToOtherMember ||
      chatPaneSendDisabled(state) != chatPaneSendDisabled(state_) || state.modelOptions != state_.modelOptions ||
      state.sendFailure != state_.sendFailure || state.isSharedConversation != state_.isSharedConversation ||
      state.focusedNote.has_value() != state_.focusedNote.has_value() ||
      state.pendingAttachments != state_.pendingAttachments;
  const bool chain = !(state.secureChain == state_.secureChain);
  state_ = state;
  if (composer) {
    modelOptions_ = chatPaneModelOptions(state_.modelOptions);
    attachments_.clear();
    for (const auto& attachment : state_.pendingAttachments) attachments_.append(pendingAttachmentToQml(attachment));
  }
  updateChatPaneRows(rows_, state_, chat_);
  if (chain) chain_.setChain(state_.secureChain);
  QVariant activity = activityValue(ChatQuibActivity::current(state_.messages, state_.isResponding));
  if (activity != quibActivity_) {
    quibActivity_ = std::move(activity);
    Q_EMIT quibActivityChanged();
  }
  if (composer) Q_EMIT composerChanged();
}

QString ChatPaneViewModel::placeholder() const {
  if (state_.isSharedConversation) return QStringLiteral("Chat with Vorla together");
  if (state_.focusedNote) return QStringLiteral("Ask about this note");
  return QStringLiteral("Chat with Vorla");
}

QVariant ChatPaneViewModel::sendFailure() const { return optionalText(state_.sendFailure); }

void ChatPaneViewModel::setInputText(const QString& text) {
  fromQml([&] {
    if (chat_) chat_->setInputText(text.toStdString());
  });
}

void ChatPaneViewModel::setInputCursor(int position) {
  fromQml([&] {
    if (chat_) chat_->setInputCursor(position);
  });
}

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

QVariant ChatPaneViewModel::secureChainReportUrl() const {
  if (!chat_) return {};
  return optionalText(chat_->secureChainReportUri());
}

void ChatPaneViewModel::dismissSendFailure() {
  fromQml([&] {
    if (chat_) chat_->dismissSendFailure();
  });
}

void ChatPaneViewModel::addAttachment(const QVariant& attachment) {
  fromQml([&] {
    const auto pending = pendingAttachmentFromQml(attachment);
    if (chat_ && pending) chat_->addAttachment(*pending);
  });
}

void ChatPaneViewModel::removeAttachment(const QString& id) {
  fromQml([&] {
    if (chat_) chat_->removeAttachment(id.toStdString());
  });
}

}  // namespace vorla::app
