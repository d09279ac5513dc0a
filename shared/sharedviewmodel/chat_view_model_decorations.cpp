// The chat view model's decorations: thread bar, returned drafts, focused note, tools and connectors.
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

#include "shared/sharedviewmodel/chat_view_model_follow.hpp"

namespace vorla::sharedviewmodel {

void ChatSharedViewModel::launchToolCapabilityFollower() {}

void ChatSharedViewModel::launchConnectorDecorationFollower() {}

void ChatSharedViewModel::launchFocusedNoteFollower() {}

void ChatSharedViewModel::launchReturnedDraftFollower() {}

void ChatSharedViewModel::launchThreadBarFollower() {}

}  // namespace vorla::sharedviewmodel
