#pragma once
// One tool the user can pick in the composer or mention in a draft: a built-in capability
// ("search", "weather", ...) or a connector ("connector:" and the connector's slug).

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>

#include "shared/model/codec/record_codec.hpp"

namespace vorla::model {

struct ToolCapability {
  std::string id;
  std::string name;
  std::string detail;  // one line; may be empty
  std::string iconName = "blocks";
  std::optional<std::string> logoUrl;  // set for connectors

  bool operator==(const ToolCapability&) const = default;
};
BOOST_DESCRIBE_STRUCT(ToolCapability, (), (id, name, detail, iconName, logoUrl))

// "iconName" and "logoUrl" are left out at their defaults unless the codec writes defaults.
inline auto jsonSchema(std::type_identity<ToolCapability>) {
  using namespace codec;
  return recordSchema<ToolCapability>("agent.tool.ToolCapability", requiredField("id", &ToolCapability::id),
                                      requiredField("name", &ToolCapability::name),
                                      requiredField("detail", &ToolCapability::detail),
                                      optionalField("iconName", &ToolCapability::iconName),
                                      optionalField("logoUrl", &ToolCapability::logoUrl));
}

}  // namespace vorla::model
