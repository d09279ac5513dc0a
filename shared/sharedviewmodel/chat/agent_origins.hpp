#pragma once
// Marks a private conversation that a linked agent started: the agent's name and icon show
// above the chat, and opening such a conversation is counted once per visit.

#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/conversation/agent_conversations_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

class AgentOrigins {
 public:
  // `agentNames` may be null: no agent then has a name or a return host.
  AgentOrigins(std::shared_ptr<family::IAgentNamesRepo> agentNames, platform::Scope scope,
               std::shared_ptr<lumar::IAnalyticsService> analytics, platform::MutableStateStream<ChatUiState> state);

  // Starts the two followers in the scope and returns.
  void followAgentOrigins(std::shared_ptr<chat::IAgentConversationsRepo> agentConversations);

  // The mark of the shown conversation, none for a new chat, a family conversation or one no
  // agent started.
  static std::optional<AgentConversation> markOf(const std::optional<std::string>& conversationId, bool shared,
                                                 const chat::AgentOrigins& origins, const family::AgentNameMap& names,
                                                 const family::AgentNameMap& returnHosts);

 private:
  std::shared_ptr<family::IAgentNamesRepo> agentNames_;
  platform::Scope scope_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  platform::MutableStateStream<ChatUiState> state_;
};

}  // namespace vorla::sharedviewmodel
