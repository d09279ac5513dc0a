#pragma once
// How an outside agent's icon is drawn and tinted across the application.

#include <string_view>

#include "app/resources/app_assets.hpp"

namespace vorla::app {

// The three ways an agent icon is drawn: the generic icon as a tinted template on a tinted
// plate, Grok's mark as a template in the text colour, any other name as a full-colour picture.
enum class AgentLogoKind { Generic = 0, Grok = 1, Picture = 2 };
AgentLogoKind agentLogoKind(std::string_view iconName);

// Claude's brand colour "#D97757" (the system orange if the hex reader refused it), the text
// colour "primaryTextColor" for ChatGPT, `fallback` for every other name.
NamedColor agentBrandTint(std::string_view iconName, const NamedColor& fallback);

}  // namespace vorla::app
