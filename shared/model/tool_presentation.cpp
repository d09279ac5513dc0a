/*
 * Builds the one-line display name of a location.
 */
#include "shared/model/tool_presentation.hpp"

namespace vorla::model {

std::string GeographicLocation::displayName() const {
  std::string out;
  // A flag, not a test for empty `out`, so an empty city still puts ", " before the region.
  bool first = true;
  auto append = [&](const std::string& piece) {
    if (!first) out += ", ";
    first = false;
    out += piece;
  };
  if (street) append(*street);
  append(city);
  append(region);
  return out;
}

}  // namespace vorla::model
