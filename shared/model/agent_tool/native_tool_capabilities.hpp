#pragma once
// The built-in capabilities the composer offers, with the runner tools behind each, and the
// rules deciding which capability ids the hosted runner serves and which connectors a message
// mentions. A connector capability id is "connector:" followed by the connector's slug.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/agent_tool/tool_capability.hpp"

namespace vorla::model {

using ToolIdSet = std::set<std::string>;

struct NativeToolCapability {
  ToolCapability capability;
  ToolIdSet toolIds;

  bool operator==(const NativeToolCapability&) const = default;
};

// Built once, never changed.
class NativeToolCapabilities {
 public:
  static const NativeToolCapabilities& instance();

  // "search", "weather", "places", "sports", "location", in that order.
  const std::vector<NativeToolCapability>& all() const { return all_; }
  // Case-sensitive; absent for an id in no row.
  std::optional<ToolCapability> find(std::string_view capabilityId) const;

 private:
  NativeToolCapabilities();
  std::vector<NativeToolCapability> all_;
};

class HostedRunnerTools {
 public:
  static const HostedRunnerTools& instance();

  static constexpr std::size_t MAX_MENTIONED_CONNECTORS = 6;
  static constexpr std::string_view CONNECTOR_PREFIX = "connector:";
  // The slug rule, matched against the whole slug (checked by hand, see isConnectorSlug).
  static constexpr std::string_view CONNECTOR_SLUG_PATTERN = "^[a-z0-9_-]{1,64}$";

  // The runner tools the hosted runner serves; the location tools run on the device instead.
  const ToolIdSet& TOOL_IDS() const { return toolIds_; }
  // The tools behind every connector capability.
  const ToolIdSet& CONNECTOR_TOOL_IDS() const { return connectorToolIds_; }

  // The runner tools behind a capability id; empty for a malformed connector id or an id in no
  // catalogue row.
  ToolIdSet toolIds(std::string_view capabilityId) const;
  // Whether the hosted runner serves every tool behind the id (and there is at least one).
  bool offers(std::string_view capabilityId) const;
  // The slugs of the offered connector ids, first occurrences in order, at most six.
  std::vector<std::string> mentionedConnectors(const std::vector<std::string>& capabilityIds) const;

  // 1 to 64 characters, each a lower-case ASCII letter, a digit, "_" or "-", over the whole text
  // (a final line feed included, which a regular expression's "$" would let through).
  static bool isConnectorSlug(std::string_view slug);

 private:
  HostedRunnerTools();
  ToolIdSet toolIds_;
  ToolIdSet connectorToolIds_;
};

}  // namespace vorla::model
