#pragma once
// The analytics vocabulary of the agent screens: where a linking flow began, the names of the
// agent events, the values of their "stage" and "outcome" properties, and the two helpers that
// build the link-failure event and the text of a set of spaces. Stateless; nothing here fails.

#include <boost/describe.hpp>

#include <set>
#include <string_view>

#include "shared/lumar/service/analytics/analytics_service.hpp"
#include "shared/model/agent_link.hpp"

namespace vorla::sharedviewmodel {

enum class AgentLinkEntryPoint {
  PANE,       // the user started linking from the agents pane (typed or scanned code)
  DEEP_LINK,  // an agent link the app received started the flow
};
BOOST_DESCRIBE_ENUM(AgentLinkEntryPoint, PANE, DEEP_LINK)

// The value sent as "entry_point": "pane" or "deep_link".
std::string_view code(AgentLinkEntryPoint entry);

struct AgentsAnalytics {
  static constexpr std::string_view PANE_OPENED = "agents_pane_opened";
  static constexpr std::string_view LINK_STARTED = "agent_link_started";
  static constexpr std::string_view CODE_SUBMITTED = "agent_link_code_submitted";
  static constexpr std::string_view LINK_APPROVED = "agent_link_approved";
  static constexpr std::string_view LINK_DECLINED = "agent_link_declined";
  static constexpr std::string_view LINK_FAILED = "agent_link_failed";
  static constexpr std::string_view SPACES_CHANGED = "agent_spaces_changed";
  static constexpr std::string_view UNLINKED = "agent_unlinked";
  static constexpr std::string_view CONVERSATION_OPENED = "agent_conversation_opened";

  // Values of "stage": the code lookup failed, the approval failed.
  static constexpr std::string_view STAGE_LOOKUP = "lookup";
  static constexpr std::string_view STAGE_APPROVE = "approve";
  // Values of "outcome".
  static constexpr std::string_view OUTCOME_SUCCESS = "success";
  static constexpr std::string_view OUTCOME_FAILED = "failed";

  // Property keys.
  static constexpr std::string_view ENTRY_POINT = "entry_point";
  static constexpr std::string_view STAGE = "stage";
  static constexpr std::string_view FAILURE_CODE = "failure_code";
  static constexpr std::string_view SPACES = "spaces";
  static constexpr std::string_view OUTCOME = "outcome";

  // "personal_family" for both spaces, "family" for the family space alone, "personal" for
  // anything else (the personal space alone, or none).
  static std::string_view spacesValue(const std::set<model::AgentSpace>& spaces);
  // Logs "agent_link_failed" with "entry_point", "stage" and "failure_code", in this order.
  static void linkFailed(lumar::IAnalyticsService& analytics, AgentLinkEntryPoint entry, std::string_view stage,
                         model::AgentLinkFailure failure);
};

}  // namespace vorla::sharedviewmodel
