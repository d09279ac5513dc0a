/*
 * Serves both the display key lookup and the full outcome list from one constant table, so the two
 * can't disagree.
 */
#include "shared/model/agent_tool/agent_tool_outcome.hpp"

#include <array>
#include <utility>

namespace vorla::model {

namespace {

// Row order is the order allAgentToolOutcomes returns. A new outcome needs a row and a larger
// size: with too few rows, the spare ones would read as COMPLETED with empty text.
constexpr std::array<std::pair<AgentToolOutcome, std::string_view>, 10> kOutcomes = {{
    {AgentToolOutcome::COMPLETED, "completed"},
    {AgentToolOutcome::EMPTY, "empty"},
    {AgentToolOutcome::CAPACITY_EXCEEDED, "capacity_exceeded"},
    {AgentToolOutcome::NEEDS_CLARIFICATION, "needs_clarification"},
    {AgentToolOutcome::INVALID_ARGUMENTS, "invalid_arguments"},
    {AgentToolOutcome::FAILED, "failed"},
    {AgentToolOutcome::REJECTED_UNAVAILABLE, "rejected_unavailable"},
    {AgentToolOutcome::REJECTED_UNKNOWN, "rejected_unknown"},
    {AgentToolOutcome::REJECTED_DUPLICATE, "rejected_duplicate"},
    {AgentToolOutcome::REJECTED_MALFORMED, "rejected_malformed"},
}};

}  // namespace

std::string_view id(AgentToolOutcome outcome) {
  for (const auto& [value, text] : kOutcomes) {
    if (value == outcome) return text;
  }
  // Reached only for a value with no row, such as an integer cast to the enum.
  return {};
}

const std::vector<AgentToolOutcome>& allAgentToolOutcomes() {
  static const std::vector<AgentToolOutcome> all = [] {
    std::vector<AgentToolOutcome> out;
    for (const auto& entry : kOutcomes) out.push_back(entry.first);
    return out;
  }();
  return all;
}

}  // namespace vorla::model
