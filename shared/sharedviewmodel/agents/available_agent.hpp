#pragma once
// The kinds of outside agent the agents pane offers to set up, each with the section of the
// product website's agents page that explains it.

#include <boost/describe.hpp>

#include <string_view>
#include <vector>

namespace vorla::sharedviewmodel {

enum class AvailableAgent { CLAUDE, CHATGPT, GEMINI, GROK, MCP_CLIENT };
BOOST_DESCRIBE_ENUM(AvailableAgent, CLAUDE, CHATGPT, GEMINI, GROK, MCP_CLIENT)

// In declaration order.
const std::vector<AvailableAgent>& allAvailableAgents();
// "claude", "chatgpt", "gemini", "grok", "any-mcp-client".
std::string_view setupSection(AvailableAgent agent);

}  // namespace vorla::sharedviewmodel
