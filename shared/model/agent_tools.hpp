#pragma once
// The built-in tools the assistant can call without a connector. Settings, the composer, the
// runner's device tools and analytics all refer to them by these ids.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::model {

struct AgentToolInfo {
  std::string id;
  bool requiresWebTools = false;  // one of the web tools, which settings switch off as a group
  bool requiresNetwork = false;

  bool operator==(const AgentToolInfo&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentToolInfo, (), (id, requiresWebTools, requiresNetwork))

// The fixed catalogue, built once. The named entries are the very objects inside `all`.
class AgentTools {
 public:
  static const AgentTools& instance();

  const std::vector<AgentToolInfo>& all() const { return all_; }
  const AgentToolInfo& LOCATION() const { return all_[0]; }
  const AgentToolInfo& WEB_SEARCH() const { return all_[5]; }
  const AgentToolInfo& READ_SOURCE() const { return all_[6]; }
  // "web_search" and "read_source", in that order.
  const std::vector<std::string>& searchToolIds() const { return searchToolIds_; }
  // The first entry whose id equals `id` exactly, or null.
  const AgentToolInfo* byId(std::string_view id) const;

 private:
  AgentTools();
  std::vector<AgentToolInfo> all_;
  std::vector<std::string> searchToolIds_;
};

}  // namespace vorla::model
