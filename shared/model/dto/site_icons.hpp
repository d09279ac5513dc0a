#pragma once
// The site-icon function's request (the hosts whose icons are wanted) and result (one icon,
// or null, per host, in the order the function gave them).

#include <boost/describe.hpp>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/ordered_map.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model::dto {

struct SiteIconsRequest {
  std::vector<std::string> icons;

  bool operator==(const SiteIconsRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(SiteIconsRequest, (), (icons))

using SiteIconMap = platform::OrderedMap<std::string, std::optional<std::string>>;

struct SiteIconsData {
  SiteIconMap icons;

  bool operator==(const SiteIconsData&) const = default;
};
BOOST_DESCRIBE_STRUCT(SiteIconsData, (), (icons))

inline auto jsonSchema(std::type_identity<SiteIconsRequest>) {
  using namespace codec;
  return recordSchema<SiteIconsRequest>("model.dto.SiteIconsRequest",  //
                                        requiredField("icons", &SiteIconsRequest::icons));
}

inline auto jsonSchema(std::type_identity<SiteIconsData>) {
  using namespace codec;
  return recordSchema<SiteIconsData>("model.dto.SiteIconsData",  //
                                     optionalField("icons", &SiteIconsData::icons));
}

}  // namespace vorla::model::dto
