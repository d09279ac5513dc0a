#pragma once
// The icon names of outside agents: image assets of the application, compared as exact text.

#include <string_view>

namespace vorla::sharedviewmodel {

struct AgentIcons {
  static constexpr std::string_view GENERIC_ICON = "ic_bot";
  static constexpr std::string_view CLAUDE_LOGO = "agent_logo_claude";
  static constexpr std::string_view CHATGPT_LOGO = "agent_logo_chatgpt";
  static constexpr std::string_view GEMINI_LOGO = "agent_logo_gemini";
  static constexpr std::string_view GROK_LOGO = "agent_logo_grok";
};

}  // namespace vorla::sharedviewmodel
