/*
 * Answers the menu's questions with plain functions over the chat state; the QML methods unwrap
 * their value and forward to them, so the rules exist once.
 */
#include "app/chat/conversation_options.hpp"

#include <algorithm>

namespace vorla::app::chat {

// False for an empty conversation and for one holding dividers alone.
bool canCopyConversation(const sharedviewmodel::ChatUiState& state) {
  return std::any_of(state.rest().messages.begin(), state.rest().messages.end(),
                     [](const model::ChatMessage& message) { return !message.isDivider; });
}

bool offersRegenerateTitle(const sharedviewmodel::ChatUiState& state) { return !state.rest().isModelMissing; }

// Doesn't look at the model: that is offersRegenerateTitle's part.
bool canRegenerateTitle(const sharedviewmodel::ChatUiState& state) {
  return !state.rest().isResponding && !state.rest().isGeneratingTitle;
}

bool ConversationOptions::canCopy(const ChatUiStateValue& state) const { return canCopyConversation(state.state()); }

bool ConversationOptions::offersRegenerate(const ChatUiStateValue& state) const {
  return offersRegenerateTitle(state.state());
}

bool ConversationOptions::canRegenerate(const ChatUiStateValue& state) const {
  return canRegenerateTitle(state.state());
}

}  // namespace vorla::app::chat
