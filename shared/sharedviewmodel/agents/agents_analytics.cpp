/*
 * Maps the entry point and a set of spaces to fixed analytics strings, and builds the link-failure
 * event from the entry point's text, the caller's stage as given and the failure's own code.
 */
#include "shared/sharedviewmodel/agents/agents_analytics.hpp"

#include <string>

namespace vorla::sharedviewmodel {

std::string_view code(AgentLinkEntryPoint entry) {
  switch (entry) {
    case AgentLinkEntryPoint::PANE:
      return "pane";
    case AgentLinkEntryPoint::DEEP_LINK:
      return "deep_link";
  }
  // Reached only by a value outside the two enumerators, such as one made by a cast.
  return "pane";
}

std::string_view AgentsAnalytics::spacesValue(const std::set<model::AgentSpace>& spaces) {
  const bool personal = spaces.count(model::AgentSpace::PERSONAL) != 0;
  const bool family = spaces.count(model::AgentSpace::FAMILY) != 0;
  // Both spaces are tested first, since the family test alone would match that set too.
  if (personal && family) return "personal_family";
  if (family) return "family";
  return "personal";
}

void AgentsAnalytics::linkFailed(lumar::IAnalyticsService& analytics, AgentLinkEntryPoint entry,
                                 std::string_view stage, model::AgentLinkFailure failure) {
  lumar::AnalyticsProperties properties = lumar::AnalyticsProperties::object();
  properties[std::string(ENTRY_POINT)] = std::string(code(entry));
  properties[std::string(STAGE)] = std::string(stage);
  properties[std::string(FAILURE_CODE)] = std::string(model::code(failure));
  analytics.logEvent(std::string(LINK_FAILED), properties);
}

}  // namespace vorla::sharedviewmodel
