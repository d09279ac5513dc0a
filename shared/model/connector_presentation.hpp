/*
 * Holds plain value records for a loaded connector and its tools, each paired with a jsonSchema
 * overload that ties JSON keys to members; the connector's schema relies on the tool's to handle
 * its nested list.
 */
#pragma once
// The connectors whose tools the assistant loaded while answering, as a tool card shows them.

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"

namespace vorla::model {

struct LoadedToolPresentation {
  std::string id;
  std::string name;

  bool operator==(const LoadedToolPresentation&) const = default;
};
// Equality follows the struct by itself, but this list and the schema below do not: a new member
// has to be added to both by hand.
BOOST_DESCRIBE_STRUCT(LoadedToolPresentation, (), (id, name))

inline auto jsonSchema(std::type_identity<LoadedToolPresentation>) {
  using namespace codec;
  return recordSchema<LoadedToolPresentation>("model.LoadedToolPresentation",
                                              requiredField("id", &LoadedToolPresentation::id),
                                              requiredField("name", &LoadedToolPresentation::name));
}

struct LoadedConnectorPresentation {
  std::string id;
  std::string name;
  std::string iconName;
  // Absent and empty are different values here, and equality tells them apart.
  std::optional<std::string> logoUrl;
  std::vector<LoadedToolPresentation> tools;

  bool operator==(const LoadedConnectorPresentation&) const = default;
};
BOOST_DESCRIBE_STRUCT(LoadedConnectorPresentation, (), (id, name, iconName, logoUrl, tools))

// "logoUrl" is left out when absent unless the codec writes defaults; a failing tool fails the connector.
inline auto jsonSchema(std::type_identity<LoadedConnectorPresentation>) {
  using namespace codec;
  // "tools" is a required key, so a connector with no loaded tools still needs an empty array;
  // leaving the key out is not the same as having none.
  return recordSchema<LoadedConnectorPresentation>("model.LoadedConnectorPresentation",
                                                   requiredField("id", &LoadedConnectorPresentation::id),
                                                   requiredField("name", &LoadedConnectorPresentation::name),
                                                   requiredField("iconName", &LoadedConnectorPresentation::iconName),
                                                   optionalField("logoUrl", &LoadedConnectorPresentation::logoUrl),
                                                   requiredField("tools", &LoadedConnectorPresentation::tools));
}

}  // namespace vorla::model
