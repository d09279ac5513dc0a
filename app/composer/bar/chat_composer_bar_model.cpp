#include "app/composer/bar/chat_composer_bar_model.hpp"

#include <utility>

#include "app/chat/shared_reply_review.hpp"
#include "app/composer/chat_input_bar.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app {

using sharedviewmodel::ChatSharedViewModel;
using sharedviewmodel::ChatUiState;

namespace {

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

// Runs an entry from QML inside the main-thread guard.
void fromQml(const std::function<void()>& entry) noexcept { platform::runGuarded(entry); }

}  // namespace

QVariantList composerModelOptions(const std::vector<sharedviewmodel::ChatModelOption>& options) {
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

bool composerSendDisabled(const ChatUiState& state) {
  return state.isModelLoading || state.isCompacting || state.sharedReview.has_value() ||
         state.isLoadingInitialHistory || state.historyLoadFailed || state.isShowingKeptHistory ||
         state.commandRecovery.has_value() || state.isMovingToFamily;
}

QString composerPlaceholder(const ChatUiState& state, const QString& idlePlaceholder) {
  if (state.isSharedConversation) return QStringLiteral("Chat with Vorla together");
  if (state.focusedNote) return QStringLiteral("Ask about this note");
  if (!idlePlaceholder.isEmpty()) return idlePlaceholder;
  return QStringLiteral("Chat with Vorla");
}

QVariantMap composerReviewValue(const ChatUiState& state) {
  const bool shows = state.sharedReview && !state.sharedReview->sharing && !state.commandRecovery;
  return {
      {"shows", shows},
      {"review", shows ? QVariant(chat::sharedReplyReviewValue(*state.sharedReview)) : QVariant()},
      {"isSubmitting", state.isReviewSubmitting},
      {"error", optionalText(state.reviewError)},
  };
}

ChatComposerBarModel::ChatComposerBarModel(QObject* parent) : QObject(parent) {
  review_ = composerReviewValue(state_);
}

ChatComposerBarModel::~ChatComposerBarModel() {
  if (inputBarShown_) count(-1);
}

void ChatComposerBarModel::setViewModel(chat::ChatViewModel* viewModel) {
  if (viewModel_ == viewModel) return;
  if (inputBarShown_) count(-1);
  disconnect(applied_);
  viewModel_ = viewModel;
  if (viewModel_) {
    applied_ = connect(viewModel_, &chat::ChatViewModel::stateApplied, this, [this] {
      if (!viewModel_) return;
      const auto shared = chat();
      const ChatUiState current = shared ? shared->uiState().value() : viewModel_->uiState();
      apply(viewModel_->uiState(), &current);
    });
    apply(viewModel_->uiState(), nullptr);
  }
  if (inputBarShown_) count(1);
  Q_EMIT viewModelChanged();
}

void ChatComposerBarModel::setIdlePlaceholder(const QString& text) {
  if (idlePlaceholder_ == text) return;
  idlePlaceholder_ = text;
  Q_EMIT composerChanged();
}

void ChatComposerBarModel::setInputBarShown(bool shown) {
  if (inputBarShown_ == shown) return;
  inputBarShown_ = shown;
  count(shown ? 1 : -1);
  Q_EMIT inputBarShownChanged();
}

void ChatComposerBarModel::count(int delta) {
  // The bar leaves the count of the view model it joined, also after a change of view model.
  if (delta > 0) counted_ = viewModel_;
  if (counted_) counted_->setMacShownInputBars(counted_->macShownInputBars() + delta);
  if (delta < 0) counted_ = nullptr;
}

std::shared_ptr<ChatSharedViewModel> ChatComposerBarModel::chat() const {
  return viewModel_ ? viewModel_->sharedViewModel() : nullptr;
}

void ChatComposerBarModel::apply(const ChatUiState& state, const ChatUiState* current) {
  // The first state a bar shows always replaces what its field shows.
  const bool replaces = state.inputText != fieldText_ && (!current || current->inputText == state.inputText);
  const bool newText = state.inputText != state_.inputText;
  const bool composer = replaces || newText || state.inputCursor != state_.inputCursor ||
      state.isResponding != state_.isResponding || state.isReplyToOtherMember != state_.isReplyToOtherMember ||
      composerSendDisabled(state) != composerSendDisabled(state_) || state.modelOptions != state_.modelOptions ||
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
    modelOptions_ = composerModelOptions(state_.modelOptions);
    attachments_.clear();
    for (const auto& attachment : state_.pendingAttachments) attachments_.append(pendingAttachmentToQml(attachment));
  }
  if (chain) chain_.setChain(state_.secureChain);
  if (composer) Q_EMIT composerChanged();
  if (QVariantMap review = composerReviewValue(state_); review != review_) {
    review_ = std::move(review);
    Q_EMIT reviewChanged();
  }
}

QVariant ChatComposerBarModel::sendFailure() const { return optionalText(state_.sendFailure); }

QStringList ChatComposerBarModel::messageIds() const {
  QStringList ids;
  ids.reserve(static_cast<qsizetype>(state_.messages.size()));
  for (const auto& message : state_.messages) ids.append(QString::fromStdString(message.id));
  return ids;
}

void ChatComposerBarModel::setInputText(const QString& text) {
  fromQml([&] {
    fieldText_ = text.toStdString();
    if (auto c = chat()) c->setInputText(fieldText_);
  });
}

void ChatComposerBarModel::setInputCursor(int position) {
  fromQml([&] {
    if (auto c = chat()) c->setInputCursor(position);
  });
}

QVariant ChatComposerBarModel::send() {
  QVariant id;
  fromQml([&] {
    if (viewModel_) id = viewModel_->send();
  });
  return id;
}

void ChatComposerBarModel::stop() {
  fromQml([&] {
    if (viewModel_) viewModel_->stop();
  });
}

void ChatComposerBarModel::checkSecureChain(bool force) {
  fromQml([&] {
    if (auto c = chat()) c->checkSecureChain(force);
  });
}

FamilyHostPromptViewModel* ChatComposerBarModel::ownHostPrompt() {
  if (!std::exchange(hostPromptMade_, true)) {
    platform::runGuarded([&] { hostPrompt_ = new FamilyHostPromptViewModel(this); });
  }
  return hostPrompt_;
}

QVariant ChatComposerBarModel::secureChainReportUrl() const {
  const auto c = chat();
  if (!c) return {};
  return optionalText(c->secureChainReportUri());
}

void ChatComposerBarModel::dismissSendFailure() {
  fromQml([&] {
    if (auto c = chat()) c->dismissSendFailure();
  });
}

void ChatComposerBarModel::addAttachment(const QVariant& attachment) {
  fromQml([&] {
    const auto pending = pendingAttachmentFromQml(attachment);
    if (auto c = chat(); c && pending) c->addAttachment(*pending);
  });
}

void ChatComposerBarModel::removeAttachment(const QString& id) {
  fromQml([&] {
    if (auto c = chat()) c->removeAttachment(id.toStdString());
  });
}

void ChatComposerBarModel::reviewSharedReply(const QString& action) {
  fromQml([&] {
    auto c = chat();
    if (!c || !state_.sharedReview) return;
    std::optional<vorla::chat::SharedReplyAction> chosen;
    if (action == QLatin1String("accept")) chosen = vorla::chat::SharedReplyAction::ACCEPT;
    if (action == QLatin1String("deny")) chosen = vorla::chat::SharedReplyAction::DENY;
    if (action == QLatin1String("cancel")) chosen = vorla::chat::SharedReplyAction::CANCEL;
    if (chosen) c->reviewSharedReply(*state_.sharedReview, *chosen);
  });
}

}  // namespace vorla::app
