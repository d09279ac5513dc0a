// The chat view model's actions on the composer and on the open conversation.
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

#include "shared/sharedviewmodel/chat_view_model_follow.hpp"

namespace vorla::sharedviewmodel {

void ChatSharedViewModel::dismissSendFailure() {}

void ChatSharedViewModel::setInputText(const std::string&) {}

void ChatSharedViewModel::setInputEdit(const std::string&, std::int32_t) {}

void ChatSharedViewModel::setInputCursor(std::int32_t) {}

void ChatSharedViewModel::selectCapability(const std::string&) {}

void ChatSharedViewModel::removeCapability(const std::string&) {}

void ChatSharedViewModel::selectModel(const std::string&) {}

void ChatSharedViewModel::setThinkingEnabled(bool) {}

void ChatSharedViewModel::dismissModelGate() {}

void ChatSharedViewModel::addAttachment(const model::PendingAttachment&) {}

void ChatSharedViewModel::removeAttachment(const std::string&) {}

void ChatSharedViewModel::clearAttachments() {}

void ChatSharedViewModel::dismissPreviewUpgrade() {}

void ChatSharedViewModel::composerFocused() {}

void ChatSharedViewModel::consumeComposerFocus() {}

void ChatSharedViewModel::chooseAudience(bool) {}

void ChatSharedViewModel::chooseScope(bool) {}

void ChatSharedViewModel::restoreScope(bool) {}

void ChatSharedViewModel::confirmMoveToFamily(bool) {}

void ChatSharedViewModel::dismissAudienceNotice() {}

void ChatSharedViewModel::openThread(const std::string&) {}

void ChatSharedViewModel::openAgents() {}

void ChatSharedViewModel::consumeTargetMessage() {}

void ChatSharedViewModel::clearNoteFocus() {}

void ChatSharedViewModel::deleteConversation() {}

void ChatSharedViewModel::renameConversation(const std::string&) {}

void ChatSharedViewModel::regenerateTitle() {}

void ChatSharedViewModel::loadMore() {}

void ChatSharedViewModel::retryHistory() {}

void ChatSharedViewModel::stopGeneration() {}

void ChatSharedViewModel::retryReply(const std::string&) {}

void ChatSharedViewModel::recoverCommand(const chat::ChatCommandRecovery&) {}

void ChatSharedViewModel::reviewSharedReply(const chat::SharedReplyReview&, chat::SharedReplyAction) {}

void ChatSharedViewModel::rateResponse(const std::string&, model::HumanRatingValue) {}

void ChatSharedViewModel::prepareResponseReport(const std::string&) {}

void ChatSharedViewModel::consumeResponseReportContext() {}

void ChatSharedViewModel::reportFailedReply(const std::string&) {}

void ChatSharedViewModel::openResponseReview(const std::string&) {}

void ChatSharedViewModel::checkSecureChain(bool) {}

std::string ChatSharedViewModel::conversationTranscript() const { return {}; }

std::optional<std::string> ChatSharedViewModel::secureChainReportUri() const { return std::nullopt; }

}  // namespace vorla::sharedviewmodel
