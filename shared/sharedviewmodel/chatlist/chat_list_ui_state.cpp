/*
 * Looks a chat row's agent link id up in the state's maps, so a row without a link and one whose
 * link is unknown both come out as no value.
 */
#include "shared/sharedviewmodel/chatlist/chat_list_ui_state.hpp"

#include "shared/sharedviewmodel/agents/agent_icons.hpp"

namespace vorla::sharedviewmodel {

namespace {

std::optional<std::string> lookUp(const std::map<std::string, std::string>& map,
                                  const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  auto found = map.find(*key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<std::string> ChatListUiState::agentName(const model::ChatListItem& chat) const {
  return lookUp(agentNames, chat.agentLinkId);
}

std::string ChatListUiState::agentIcon(const model::ChatListItem& chat) const {
  // An empty lookup result is passed on too, so forReturnHost also picks the icon for that case.
  return std::string(AgentIcons::forReturnHost(lookUp(agentReturnHosts, chat.agentLinkId)));
}

}  // namespace vorla::sharedviewmodel
