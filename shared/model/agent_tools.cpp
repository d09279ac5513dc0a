/*
 * Holds the fixed tool list in one shared instance and looks entries up by a linear scan that
 * returns pointers into that list.
 */
#include "shared/model/agent_tools.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::model {

// Row order matters: LOCATION, WEB_SEARCH and READ_SOURCE read positions 0, 5 and 6, so a row
// inserted before them would shift what they return.
AgentTools::AgentTools()
    : all_{
          {"get_location", false, true},
          {"resolve_location", false, true},
          {"find_places", true, true},
          {"get_weather", true, true},
          {"get_sports", true, true},
          {"web_search", true, true},
          {"read_source", true, true},
      },
      searchToolIds_{"web_search", "read_source"} {}

const AgentTools& AgentTools::instance() {
  static const platform::ProcessStatic<AgentTools> tools(AgentTools{});
  return *tools;
}

const AgentToolInfo* AgentTools::byId(std::string_view id) const {
  for (const auto& tool : all_) {
    if (tool.id == id) return &tool;
  }
  return nullptr;
}

}  // namespace vorla::model
