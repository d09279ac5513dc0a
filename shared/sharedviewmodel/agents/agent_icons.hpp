#pragma once
// The icon names of outside agents: image assets of the application, compared as exact text.

#include <optional>
#include <string>
#include <string_view>

namespace vorla::sharedviewmodel {

struct AgentIcons {
  static constexpr std::string_view GENERIC_ICON = "ic_bot";
  static constexpr std::string_view CLAUDE_LOGO = "agent_logo_claude";
  static constexpr std::string_view CHATGPT_LOGO = "agent_logo_chatgpt";
  static constexpr std::string_view GEMINI_LOGO = "agent_logo_gemini";
  static constexpr std::string_view GROK_LOGO = "agent_logo_grok";

  // The return hosts of the two assistants with a logo of their own; build settings.
  static const std::string_view CLAUDE_HOST;
  static const std::string_view CHATGPT_HOST;

  // The icon of an agent that returns to `host`: a logo only for one of the two hosts, written
  // exactly; the generic icon otherwise and without a host.
  static std::string_view forReturnHost(const std::optional<std::string>& host);
};

}  // namespace vorla::sharedviewmodel
