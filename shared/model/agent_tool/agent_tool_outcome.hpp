#pragma once
// How one tool call ended. Travels in JSON as the constant's name ("FAILED"), serial name
// "agent.tool.AgentToolOutcome"; `id` is a separate display key with no way back.

#include <boost/describe.hpp>

#include <string_view>
#include <vector>

namespace vorla::model {

enum class AgentToolOutcome {
  COMPLETED,
  EMPTY,
  CAPACITY_EXCEEDED,
  NEEDS_CLARIFICATION,
  INVALID_ARGUMENTS,
  FAILED,
  REJECTED_UNAVAILABLE,
  REJECTED_UNKNOWN,
  REJECTED_DUPLICATE,
  REJECTED_MALFORMED,
};
BOOST_DESCRIBE_ENUM(AgentToolOutcome, COMPLETED, EMPTY, CAPACITY_EXCEEDED, NEEDS_CLARIFICATION, INVALID_ARGUMENTS,
                    FAILED, REJECTED_UNAVAILABLE, REJECTED_UNKNOWN, REJECTED_DUPLICATE, REJECTED_MALFORMED)

inline constexpr std::string_view kAgentToolOutcomeSerialName = "agent.tool.AgentToolOutcome";

// "completed", "failed", "rejected_malformed": the name in lower case.
std::string_view id(AgentToolOutcome outcome);
// All ten, in declaration order.
const std::vector<AgentToolOutcome>& allAgentToolOutcomes();

}  // namespace vorla::model
