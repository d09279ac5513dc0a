/*
 * Maps capability ids to sets of runner tool ids and works out from those sets what the hosted
 * runner can serve. A native id is looked up in the capability rows, whose tool ids come from the
 * AgentTools catalogue, while a connector id needs only a well-formed slug. Both offers and
 * mentionedConnectors go through toolIds, so a change there alters their answers too.
 */
#include "shared/model/agent_tool/native_tool_capabilities.hpp"

#include <algorithm>

#include "shared/model/agent_tools.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::model {

namespace {

// An id the catalogue lacks is passed through as given, so the row still gets a tool id.
std::string toolId(std::string_view id) {
  const AgentToolInfo* tool = AgentTools::instance().byId(id);
  return tool != nullptr ? tool->id : std::string(id);
}

}  // namespace

NativeToolCapabilities::NativeToolCapabilities() {
  const AgentTools& tools = AgentTools::instance();
  ToolIdSet search(tools.searchToolIds().begin(), tools.searchToolIds().end());
  all_ = {
      {ToolCapability{"search", "Search", "Find and read public web sources.", "globe", std::nullopt}, search},
      {ToolCapability{"weather", "Weather", "Weather forecasts for a location.", "cloud_sun", std::nullopt},
       {toolId("get_weather")}},
      {ToolCapability{"places", "Places", "Find places and businesses.", "map_pin", std::nullopt},
       {toolId("find_places")}},
      {ToolCapability{"sports", "Sports", "Sports scores and schedules.", "trophy", std::nullopt},
       {toolId("get_sports")}},
      {ToolCapability{"location", "Location", "Resolve places or use your current location.", "map_pin", std::nullopt},
       {tools.LOCATION().id, toolId("resolve_location")}},
  };
}

const NativeToolCapabilities& NativeToolCapabilities::instance() {
  static const platform::ProcessStatic<NativeToolCapabilities> capabilities(NativeToolCapabilities{});
  return *capabilities;
}

std::optional<ToolCapability> NativeToolCapabilities::find(std::string_view capabilityId) const {
  for (const auto& entry : all_) {
    if (entry.capability.id == capabilityId) return entry.capability;
  }
  return std::nullopt;
}

// get_location and resolve_location are absent here, so offers("location") is false although that
// capability has a row. discover_tools must stay in toolIds_ as well as in connectorToolIds_, or
// no connector would be offered.
HostedRunnerTools::HostedRunnerTools()
    : toolIds_{"web_search", "read_source", "get_weather",   "find_places",     "get_sports",
               "recall",     "notes",       "discover_tools", "find_connections"},
      connectorToolIds_{"discover_tools"} {}

const HostedRunnerTools& HostedRunnerTools::instance() {
  static const platform::ProcessStatic<HostedRunnerTools> tools(HostedRunnerTools{});
  return *tools;
}

bool HostedRunnerTools::isConnectorSlug(std::string_view slug) {
  if (slug.empty() || slug.size() > 64) return false;
  // The fixed ASCII ranges keep the locale out of it, and a byte of a non-ASCII character fails.
  return std::all_of(slug.begin(), slug.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

ToolIdSet HostedRunnerTools::toolIds(std::string_view capabilityId) const {
  if (capabilityId.starts_with(CONNECTOR_PREFIX)) {
    // "connector:" alone leaves an empty slug and "connector:Notes" has a capital, so both give
    // the empty set.
    return isConnectorSlug(capabilityId.substr(CONNECTOR_PREFIX.size())) ? connectorToolIds_ : ToolIdSet{};
  }
  ToolIdSet ids;
  for (const auto& entry : NativeToolCapabilities::instance().all()) {
    if (entry.capability.id == capabilityId) ids.insert(entry.toolIds.begin(), entry.toolIds.end());
  }
  return ids;
}

bool HostedRunnerTools::offers(std::string_view capabilityId) const {
  ToolIdSet ids = toolIds(capabilityId);
  // all_of is true for an empty set, so without this test an unknown id would count as offered.
  if (ids.empty()) return false;
  return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return toolIds_.contains(id); });
}

std::vector<std::string> HostedRunnerTools::mentionedConnectors(const std::vector<std::string>& capabilityIds) const {
  std::vector<std::string> slugs;
  for (const auto& id : capabilityIds) {
    // Only slugs already kept count towards the limit; repeats and refused ids use up no place.
    if (slugs.size() == MAX_MENTIONED_CONNECTORS) break;
    if (!std::string_view(id).starts_with(CONNECTOR_PREFIX) || !offers(id)) continue;
    std::string slug = id.substr(CONNECTOR_PREFIX.size());
    if (std::find(slugs.begin(), slugs.end(), slug) == slugs.end()) slugs.push_back(std::move(slug));
  }
  return slugs;
}

}  // namespace vorla::model
