// The chat view model's display and switching: which chat shows, and what other screens ask of it.
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

#include "shared/sharedviewmodel/chat_view_model_follow.hpp"

namespace vorla::sharedviewmodel {

void ChatSharedViewModel::launchMentionFollower() {}

void ChatSharedViewModel::launchAnswerRequestFollower() {}

void ChatSharedViewModel::launchFamilyAccessFollower() {}

void ChatSharedViewModel::launchReadMarkerFollower() {}

void ChatSharedViewModel::launchHistoryRetryFollower() {}

void ChatSharedViewModel::launchDisplayFollower() {}

void ChatSharedViewModel::launchTitleFollower() {}

void ChatSharedViewModel::showFlowState(const flowcoordinator::ChatFlowState&) {}

void ChatSharedViewModel::showConversation(const flowcoordinator::ChatFlowState&) {}

void ChatSharedViewModel::resetToNewChat(const flowcoordinator::ChatFlowState&) {}

void ChatSharedViewModel::sendRequestedAnswer() {}

void ChatSharedViewModel::startNewChatWithAttachments(std::vector<model::PendingAttachment>) {}

}  // namespace vorla::sharedviewmodel
