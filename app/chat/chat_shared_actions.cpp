/*
 * Forwards calls from QML to the shared view model, converting QStrings and attachment maps on the
 * way in and std::string results on the way out. The actions run inside platform::runGuarded and
 * test `shared_` there; the const getters test it as well but call the view model directly. The
 * lambdas capture by reference, so they rely on being run before the method returns. An action
 * whose argument belongs to the state reads it from the view model at the time of the call, not
 * from what QML last showed.
 */
#include "app/chat/chat_shared_actions.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/composer/chat_input_bar.hpp"
#include "platform/qt/main_thread_guard.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::app::chat {

using sharedviewmodel::ChatSharedViewModel;

namespace {

// The result is UTF-8. A null QString becomes an empty string, so the view model cannot tell the
// two apart.
std::string str(const QString& text) { return text.toStdString(); }

}  // namespace

// Takes a share in the view model, which therefore lives at least as long as this object. Null is
// accepted and is what the checks in the methods are for.
ChatSharedActions::ChatSharedActions(std::shared_ptr<ChatSharedViewModel> shared, QObject* parent)
    : QObject(parent), shared_(std::move(shared)) {}

ChatSharedActions::~ChatSharedActions() = default;

void ChatSharedActions::sendMessage() {
  platform::runGuarded([&] {
    if (shared_) shared_->sendMessage();
  });
}

void ChatSharedActions::dismissSendFailure() {
  platform::runGuarded([&] {
    if (shared_) shared_->dismissSendFailure();
  });
}

// No base text goes along and nothing comes back, so a caller that must know whether the draft had
// moved on needs setInputEdit.
void ChatSharedActions::setInputText(const QString& text) {
  platform::runGuarded([&] {
    if (shared_) shared_->setInputText(str(text));
  });
}

// `base` is what the field showed before the edit. Typing an "l" after "Hel" sends base "Hel",
// text "Hell" and cursor 4; if the draft has become "Help" meanwhile, the answer is false. Without
// a shared view model the lambda answers true, as there is no other draft the field could have
// missed.
bool ChatSharedActions::setInputEdit(const QString& base, const QString& text, int cursor) {
  return platform::runGuarded([&] { return !shared_ || shared_->setInputEdit(str(base), str(text), cursor); }, true);
}

void ChatSharedActions::setInputCursor(int position) {
  platform::runGuarded([&] {
    if (shared_) shared_->setInputCursor(position);
  });
}

void ChatSharedActions::selectCapability(const QString& capabilityId) {
  platform::runGuarded([&] {
    if (shared_) shared_->selectCapability(str(capabilityId));
  });
}

void ChatSharedActions::removeCapability(const QString& capabilityId) {
  platform::runGuarded([&] {
    if (shared_) shared_->removeCapability(str(capabilityId));
  });
}

void ChatSharedActions::toggleTool(const QString& toolId) {
  platform::runGuarded([&] {
    if (shared_) shared_->toggleTool(str(toolId));
  });
}

void ChatSharedActions::setAutomaticToolSelection(bool automatic) {
  platform::runGuarded([&] {
    if (shared_) shared_->setAutomaticToolSelection(automatic);
  });
}

void ChatSharedActions::selectModel(const QString& modelId) {
  platform::runGuarded([&] {
    if (shared_) shared_->selectModel(str(modelId));
  });
}

void ChatSharedActions::setThinkingEnabled(bool enabled) {
  platform::runGuarded([&] {
    if (shared_) shared_->setThinkingEnabled(enabled);
  });
}

void ChatSharedActions::dismissModelGate() {
  platform::runGuarded([&] {
    if (shared_) shared_->dismissModelGate();
  });
}

void ChatSharedActions::removeAttachment(const QString& attachmentId) {
  platform::runGuarded([&] {
    if (shared_) shared_->removeAttachment(str(attachmentId));
  });
}

void ChatSharedActions::clearAttachments() {
  platform::runGuarded([&] {
    if (shared_) shared_->clearAttachments();
  });
}

void ChatSharedActions::dismissPreviewUpgrade() {
  platform::runGuarded([&] {
    if (shared_) shared_->dismissPreviewUpgrade();
  });
}

void ChatSharedActions::composerFocused() {
  platform::runGuarded([&] {
    if (shared_) shared_->composerFocused();
  });
}

void ChatSharedActions::consumeComposerFocus() {
  platform::runGuarded([&] {
    if (shared_) shared_->consumeComposerFocus();
  });
}

void ChatSharedActions::chooseAudience(bool family) {
  platform::runGuarded([&] {
    if (shared_) shared_->chooseAudience(family);
  });
}

// The flag `shared` and the member `shared_` differ by one underscore. The test has to use the
// member: `if (shared)` would compile too, but would drop each call that passes false.
void ChatSharedActions::chooseScope(bool shared) {
  platform::runGuarded([&] {
    if (shared_) shared_->chooseScope(shared);
  });
}

// As in chooseScope, the pointer is tested and the flag is only passed on; a false flag still has
// to reach the view model.
void ChatSharedActions::restoreScope(bool shared) {
  platform::runGuarded([&] {
    if (shared_) shared_->restoreScope(shared);
  });
}

void ChatSharedActions::confirmMoveToFamily(bool withNotes) {
  platform::runGuarded([&] {
    if (shared_) shared_->confirmMoveToFamily(withNotes);
  });
}

void ChatSharedActions::dismissAudienceNotice() {
  platform::runGuarded([&] {
    if (shared_) shared_->dismissAudienceNotice();
  });
}

void ChatSharedActions::startNewChat(bool family) {
  platform::runGuarded([&] {
    if (shared_) shared_->startNewChat(family);
  });
}

void ChatSharedActions::openThread(const QString& conversationId) {
  platform::runGuarded([&] {
    if (shared_) shared_->openThread(str(conversationId));
  });
}

void ChatSharedActions::openAgents() {
  platform::runGuarded([&] {
    if (shared_) shared_->openAgents();
  });
}

void ChatSharedActions::consumeTargetMessage() {
  platform::runGuarded([&] {
    if (shared_) shared_->consumeTargetMessage();
  });
}

void ChatSharedActions::clearNoteFocus() {
  platform::runGuarded([&] {
    if (shared_) shared_->clearNoteFocus();
  });
}

void ChatSharedActions::deleteConversation() {
  platform::runGuarded([&] {
    if (shared_) shared_->deleteConversation();
  });
}

void ChatSharedActions::renameConversation(const QString& name) {
  platform::runGuarded([&] {
    if (shared_) shared_->renameConversation(str(name));
  });
}

// For C++ callers, as it is not invokable from QML. `done` is moved on to the view model, which
// then decides when it runs. Without a view model it is dropped uncalled, so a caller must not
// wait for it in that case.
void ChatSharedActions::renameConversation(const QString& name, std::function<void(bool stored)> done) {
  platform::runGuarded([&] {
    if (shared_) shared_->renameConversation(str(name), std::move(done));
  });
}

// No view model, no conversation and an empty id all come out as an empty text, so callers need
// only isEmpty().
QString ChatSharedActions::displayedConversationId() const {
  const auto id = shared_ ? shared_->displayedConversationId() : std::nullopt;
  return id ? QString::fromStdString(*id) : QString();
}

void ChatSharedActions::regenerateTitle() {
  platform::runGuarded([&] {
    if (shared_) shared_->regenerateTitle();
  });
}

void ChatSharedActions::loadMore() {
  platform::runGuarded([&] {
    if (shared_) shared_->loadMore();
  });
}

void ChatSharedActions::retryHistory() {
  platform::runGuarded([&] {
    if (shared_) shared_->retryHistory();
  });
}

void ChatSharedActions::stopGeneration() {
  platform::runGuarded([&] {
    if (shared_) shared_->stopGeneration();
  });
}

// The id is passed on unchecked; whether it names a message that can be retried is up to the view
// model.
void ChatSharedActions::retryReply(const QString& messageId) {
  platform::runGuarded([&] {
    if (shared_) shared_->retryReply(str(messageId));
  });
}

void ChatSharedActions::prepareResponseReport(const QString& messageId) {
  platform::runGuarded([&] {
    if (shared_) shared_->prepareResponseReport(str(messageId));
  });
}

void ChatSharedActions::consumeResponseReportContext() {
  platform::runGuarded([&] {
    if (shared_) shared_->consumeResponseReportContext();
  });
}

void ChatSharedActions::reportFailedReply(const QString& messageId) {
  platform::runGuarded([&] {
    if (shared_) shared_->reportFailedReply(str(messageId));
  });
}

void ChatSharedActions::openResponseReview(const QString& messageId) {
  platform::runGuarded([&] {
    if (shared_) shared_->openResponseReview(str(messageId));
  });
}

void ChatSharedActions::compact() {
  platform::runGuarded([&] {
    if (shared_) shared_->compact();
  });
}

void ChatSharedActions::onChatVisible() {
  platform::runGuarded([&] {
    if (shared_) shared_->onChatVisible();
  });
}

void ChatSharedActions::checkSecureChain(bool force) {
  platform::runGuarded([&] {
    if (shared_) shared_->checkSecureChain(force);
  });
}

void ChatSharedActions::addAttachment(const QVariant& attachment) {
  platform::runGuarded([&] {
    const auto pending = pendingAttachmentFromQml(attachment);
    // Both conditions are needed: the map may not convert, and dereferencing an empty optional
    // would be undefined behaviour.
    if (shared_ && pending) shared_->addAttachment(*pending);
  });
}

void ChatSharedActions::startNewChatWithAttachments(const QVariantList& attachments) {
  platform::runGuarded([&] {
    if (!shared_) return;
    std::vector<model::PendingAttachment> pending;
    // Converts the maps in their order and skips the ones that do not convert. Of three maps where
    // the second has no id, the first and third remain, in that order.
    for (const auto& value : attachments) {
      if (auto attachment = pendingAttachmentFromQml(value)) pending.push_back(std::move(*attachment));
    }
    // Called even when `pending` is empty, so a list of unusable maps still starts a new chat,
    // just without attachments.
    shared_->startNewChatWithAttachments(std::move(pending));
  });
}

void ChatSharedActions::recoverCommand() {
  platform::runGuarded([&] {
    if (!shared_) return;
    // A copy of the state, not a reference into the view model. The recovery passed below stays
    // valid even if the call replaces the current state.
    const auto state = shared_->uiState().value();
    if (state.rest().commandRecovery) shared_->recoverCommand(*state.rest().commandRecovery);
  });
}

void ChatSharedActions::reviewSharedReply(const QString& action) {
  platform::runGuarded([&] {
    if (!shared_) return;
    // Stays empty unless the word matches exactly, including case: "accept" chooses ACCEPT, while
    // "Accept" leaves it empty and the method returns before it reads the state.
    std::optional<vorla::chat::SharedReplyAction> chosen;
    if (action == QLatin1String("accept")) chosen = vorla::chat::SharedReplyAction::ACCEPT;
    if (action == QLatin1String("deny")) chosen = vorla::chat::SharedReplyAction::DENY;
    if (action == QLatin1String("cancel")) chosen = vorla::chat::SharedReplyAction::CANCEL;
    if (!chosen) return;
    const auto state = shared_->uiState().value();
    // The review is the one current now. If it has gone since QML drew the buttons, nothing is
    // sent.
    if (state.rest().sharedReview) shared_->reviewSharedReply(*state.rest().sharedReview, *chosen);
  });
}

// The two words exclude each other, so at most one rating is sent per call. The comparison is
// case-sensitive.
void ChatSharedActions::rateResponse(const QString& messageId, const QString& value) {
  platform::runGuarded([&] {
    if (!shared_) return;
    if (value == QLatin1String("up")) shared_->rateResponse(str(messageId), model::HumanRatingValue::UP);
    if (value == QLatin1String("down")) shared_->rateResponse(str(messageId), model::HumanRatingValue::DOWN);
  });
}

QString ChatSharedActions::conversationTranscript() const {
  return shared_ ? QString::fromStdString(shared_->conversationTranscript()) : QString();
}

// An invalid QVariant covers both a missing view model and a missing address, so QML can use one
// test for the two.
QVariant ChatSharedActions::secureChainReportUri() const {
  if (!shared_) return {};
  const auto uri = shared_->secureChainReportUri();
  return uri ? QVariant(QString::fromStdString(*uri)) : QVariant();
}

}  // namespace vorla::app::chat
