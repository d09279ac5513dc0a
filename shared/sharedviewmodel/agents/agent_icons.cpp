/*
 * Chooses icon asset names and setup section names for outside agents, and decides whether a chip
 * may show an agent's name. An agent that arrives by link is matched by its return host, one that
 * the user sets up by its kind, and whatever is not recognised falls back to the generic values.
 */
#include "shared/sharedviewmodel/agents/agent_icons.hpp"

#include "platform/text/utf16.hpp"
#include "platform/core/process_static.hpp"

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

std::string_view AgentIcons::icon(AvailableAgent agent) {
  switch (agent) {
    case AvailableAgent::CLAUDE:
      return CLAUDE_LOGO;
    case AvailableAgent::CHATGPT:
      return CHATGPT_LOGO;
    case AvailableAgent::GEMINI:
      return GEMINI_LOGO;
    case AvailableAgent::GROK:
      return GROK_LOGO;
    case AvailableAgent::MCP_CLIENT:
      return GENERIC_ICON;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new agent lacks a case.
  return GENERIC_ICON;
}

const std::vector<AvailableAgent>& allAvailableAgents() {
  static const platform::ProcessStatic<std::vector<AvailableAgent>> all(std::vector<AvailableAgent>{
      AvailableAgent::CLAUDE, AvailableAgent::CHATGPT, AvailableAgent::GEMINI, AvailableAgent::GROK,
      AvailableAgent::MCP_CLIENT});
  return *all;
}

std::string_view setupSection(AvailableAgent agent) {
  switch (agent) {
    case AvailableAgent::CLAUDE:
      return "claude";
    case AvailableAgent::CHATGPT:
      return "chatgpt";
    case AvailableAgent::GEMINI:
      return "gemini";
    case AvailableAgent::GROK:
      return "grok";
    case AvailableAgent::MCP_CLIENT:
      return "any-mcp-client";
  }
  return "any-mcp-client";
}

std::optional<std::string> AgentChip::label(const std::optional<std::string>& name) {
  // Characters outside the basic plane count as two units: eight such emoji make 16 and pass, nine
  // make 18 and give no label. A long name is dropped whole, not shortened.
  if (!name || platform::utf16Length(*name) > MAX_LABEL_UNITS) return std::nullopt;
  return name;
}

}  // namespace vorla::sharedviewmodel
