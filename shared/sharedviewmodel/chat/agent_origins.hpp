#pragma once
// The mark of a conversation a linked outside agent started: for the shown personal
// conversation, the agent's link id, name and icon, or none; "agent_conversation_opened" is
// logged once each time such a conversation is opened. Each shown personal conversation's
// origin is also asked for, so one not known yet arrives through the origins map.
//
// Both followers run in the view model's scope from `followAgentOrigins` until it ends; the
// mark is written by one update of the state, so concurrent changes of other fields are kept.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/conversation/agent_conversations_repo.hpp"
#include "shared/family/agents/agent_names.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::sharedviewmodel {

class AgentOrigins {
 public:
  static constexpr const char* OPENED_EVENT = "agent_conversation_opened";

  // The shown conversation's id and whether it is a family conversation.
  using ShownPair = std::pair<std::optional<std::string>, bool>;

  // `agentNames` may be null: no names and no hosts are known then.
  AgentOrigins(std::shared_ptr<family::IAgentNamesRepo> agentNames, platform::Scope scope,
               std::shared_ptr<lumar::IAnalyticsService> analytics, platform::MutableStateStream<ChatUiState> state);

  // Starts both followers in the scope and returns at once.
  void followAgentOrigins(std::shared_ptr<chat::IAgentConversationsRepo> agentConversations);

  // The mark of the shown chat: none for a new chat, a family conversation or one no agent
  // link started (an origin naming no single agent is a mark with an empty link id).
  static std::optional<AgentConversation> markOf(const ShownPair& shown, const chat::AgentOrigins& origins,
                                                 const family::AgentNameMap& names,
                                                 const family::AgentNameMap& returnHosts);

 private:
  void followMark(const std::shared_ptr<chat::IAgentConversationsRepo>& agentConversations);
  void followLookup(const std::shared_ptr<chat::IAgentConversationsRepo>& agentConversations);
  platform::Flow<ShownPair> shownPairs() const;

  std::shared_ptr<family::IAgentNamesRepo> agentNames_;
  platform::Scope scope_;
  std::shared_ptr<lumar::IAnalyticsService> analytics_;
  platform::MutableStateStream<ChatUiState> state_;
};

}  // namespace vorla::sharedviewmodel
