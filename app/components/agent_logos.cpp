/*
 * Chooses how an agent's icon is drawn and tinted by exact comparison of its name with the shared
 * icon names. A name that matches none is drawn as a picture and keeps the caller's tint.
 */
#include "app/components/agent_logos.hpp"

#include "app/designkit/design_colors.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"

namespace vorla::app {

using sharedviewmodel::AgentIcons;

AgentLogoKind agentLogoKind(std::string_view iconName) {
  if (iconName == AgentIcons::GENERIC_ICON) return AgentLogoKind::Generic;
  if (iconName == AgentIcons::GROK_LOGO) return AgentLogoKind::Grok;
  return AgentLogoKind::Picture;
}

NamedColor agentBrandTint(std::string_view iconName, const NamedColor& fallback) {
  if (iconName == AgentIcons::CLAUDE_LOGO) {
    // The same colour fills both slots, so Claude's tint does not change with the appearance,
    // unlike the orange below.
    if (const auto brand = colorFromHex("#D97757")) return NamedColor{*brand, *brand};
    // The platform's orange in each appearance.
    return NamedColor{QColor(255, 149, 0), QColor(255, 159, 10)};
  }
  if (iconName == AgentIcons::CHATGPT_LOGO) return DesignColors::asset("primaryTextColor");
  return fallback;
}

}  // namespace vorla::app
