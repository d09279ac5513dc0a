/*
 * Derives the header bar's title block, options button and menu button label from plain state,
 * with the texts left in English for the caller to translate.
 */
#include "chat_header_rules.hpp"

#include <algorithm>

namespace vorla::app {

double MacChatHeader::maxWidth(double chatWidth) {
  // A width of 600 gives 428, 1000 gives 800 (828 capped), and 100 gives 0 instead of -72.
  return std::max(0.0, std::min(chatWidth - kReservedWidth, kWidestWidth));
}

ChatHeaderContent ChatHeaderContent::of(const sharedviewmodel::ChatUiState& state) {
  ChatHeaderContent content;
  content.showsTitle = !state.canChooseScope();
  const bool untitled = state.isUntitled();
  // The untitled flag travels with the word, which alone could be a real name.
  content.header = MacChatHeader{untitled ? std::string("Untitled") : state.rest().conversationName,
                                 state.rest().isSharedConversation, state.isTitlePending(), untitled};
  content.showsOptions = state.rest().canEditTitle || !state.rest().conversationName.empty();
  return content;
}

ChatMenuButtonContent ChatMenuButtonContent::of(bool requiresAttention, bool threadsNeedAttention) {
  if (requiresAttention) return {"Open menu, Vodora & Devozovu needs attention", true, "errorColor"};
  if (threadsNeedAttention) return {"Open menu, a chat has something new", true, "accent"};
  return {"Open menu", false, {}};
}

}  // namespace vorla::app
