#include "shared/sharedviewmodel/agents/agent_icons.hpp"

#ifndef VORLA_CLAUDE_AGENT_HOST
#define VORLA_CLAUDE_AGENT_HOST "claude.ai"
#endif
#ifndef VORLA_CHATGPT_AGENT_HOST
#define VORLA_CHATGPT_AGENT_HOST "chatgpt.com"
#endif

namespace vorla::sharedviewmodel {

const std::string_view AgentIcons::CLAUDE_HOST = VORLA_CLAUDE_AGENT_HOST;
const std::string_view AgentIcons::CHATGPT_HOST = VORLA_CHATGPT_AGENT_HOST;

std::string_view AgentIcons::forReturnHost(const std::optional<std::string>&) { return GENERIC_ICON; }

}  // namespace vorla::sharedviewmodel
