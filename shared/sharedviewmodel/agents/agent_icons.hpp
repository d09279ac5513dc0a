#pragma once
// The icon names of outside agents (image assets of the application, compared as exact text)
// and the label of an agent chip in a chat row.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shared/sharedviewmodel/agents/available_agent.hpp"

namespace vorla::sharedviewmodel {

struct AgentIcons {
  static constexpr std::string_view GENERIC_ICON = "ic_bot";
  static constexpr std::string_view CLAUDE_LOGO = "agent_logo_claude";
  static constexpr std::string_view CHATGPT_LOGO = "agent_logo_chatgpt";
  static constexpr std::string_view GEMINI_LOGO = "agent_logo_gemini";
  static constexpr std::string_view GROK_LOGO = "agent_logo_grok";

  // The web domains of the two outside assistant services whose logos the app carries: build
  // settings (VORLA_CLAUDE_WEB_HOST, default "claude.ai"; VORLA_CHATGPT_WEB_HOST, default
  // "chatgpt.com").
  static const std::string_view CLAUDE_HOST;
  static const std::string_view CHATGPT_HOST;

  // The icon of an agent by the host of its return address: a logo only when the host is one
  // of the two domains exactly (whole text, letter case included, no subdomain); the generic
  // icon for any other host and for none.
  static std::string_view forReturnHost(const std::optional<std::string>& host);
  // The icon of a kind of agent that can be set up: its logo, the generic icon for any MCP client.
  static std::string_view icon(AvailableAgent agent);
};

struct AgentChip {
  static constexpr std::size_t MAX_LABEL_UNITS = 16;

  // The name itself when it has at most 16 UTF-16 units; none for a longer name or none.
  static std::optional<std::string> label(const std::optional<std::string>& name);
};

}  // namespace vorla::sharedviewmodel
