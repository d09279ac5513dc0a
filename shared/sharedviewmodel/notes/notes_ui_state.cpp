/*
 * Derives the waiting count from the lists a state already holds, and a note's chat entry from a
 * chat list item; neither stores anything.
 */
#include "shared/sharedviewmodel/notes/notes_ui_state.hpp"

#include "shared/sharedviewmodel/agents/agent_icons.hpp"

namespace vorla::sharedviewmodel {

std::size_t NotesUiState::waitingCount() const {
  std::size_t awaiting = 0;
  for (const auto& card : proposals) {
    // Other cards stay listed but uncounted: one note, no chats and two cards, one AWAITING, give
    // 2.
    if (card.status == ProposalCardStatus::AWAITING) ++awaiting;
  }
  return waiting.size() + waitingChats.size() + awaiting;
}

NoteConversation noteConversation(const model::ChatListItem& chat,
                                  const std::map<std::string, std::string>& agentHosts) {
  NoteConversation conversation{chat.id, chat.name, chat.isShared, std::nullopt};
  if (chat.agentLinkId) {
    // An unknown link id is passed on as nullopt, so a linked chat still gets an icon.
    const auto host = agentHosts.find(*chat.agentLinkId);
    conversation.agentIcon = std::string(
        AgentIcons::forReturnHost(host == agentHosts.end() ? std::nullopt : std::optional<std::string>(host->second)));
  }
  return conversation;
}

}  // namespace vorla::sharedviewmodel
