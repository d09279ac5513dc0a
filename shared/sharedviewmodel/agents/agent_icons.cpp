#include "shared/sharedviewmodel/agents/agent_icons.hpp"

#include "platform/text/utf16.hpp"

#ifndef VORLA_CLAUDE_WEB_HOST
#define VORLA_CLAUDE_WEB_HOST "claude.ai"
#endif
#ifndef VORLA_CHATGPT_WEB_HOST
#define VORLA_CHATGPT_WEB_HOST "chatgpt.com"
#endif

namespace vorla::sharedviewmodel {

const std::string_view AgentIcons::CLAUDE_HOST = VORLA_CLAUDE_WEB_HOST;
const std::string_view AgentIcons::CHATGPT_HOST = VORLA_CHATGPT_WEB_HOST;

std::string_view AgentIcons::forReturnHost(const std::optional<std::string>& host) {
  if (!host) return GENERIC_ICON;
  if (*host == CLAUDE_HOST) return CLAUDE_LOGO;
  if (*host == CHATGPT_HOST) return CHATGPT_LOGO;
  return GENERIC_ICON;
}

std::optional<std::string> AgentChip::label(const std::optional<std::string>& name) {
  if (!name || platform::utf16Length(*name) > MAX_LABEL_UNITS) return std::nullopt;
  return name;
}

}  // namespace vorla::sharedviewmodel
