#include "shared/sharedviewmodel/chat/agent_origins.hpp"

#include <utility>

namespace vorla::sharedviewmodel {

AgentOrigins::AgentOrigins(std::shared_ptr<family::IAgentNamesRepo> agentNames, platform::Scope scope,
                           std::shared_ptr<lumar::IAnalyticsService> analytics,
                           platform::MutableStateStream<ChatUiState> state)
    : agentNames_(std::move(agentNames)),
      scope_(std::move(scope)),
      analytics_(std::move(analytics)),
      state_(std::move(state)) {}

void AgentOrigins::followAgentOrigins(std::shared_ptr<chat::IAgentConversationsRepo>) {}

std::optional<AgentConversation> AgentOrigins::markOf(const std::optional<std::string>&, bool,
                                                      const chat::AgentOrigins&, const family::AgentNameMap&,
                                                      const family::AgentNameMap&) {
  return std::nullopt;
}

}  // namespace vorla::sharedviewmodel
