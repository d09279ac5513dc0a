#pragma once
// Lenient list decoding: a list whose JSON value is not an array reads as empty, and an
// element that cannot be read is dropped, so one malformed catalogue entry does not cost the
// rest of the reply. Writing is a plain JSON array.

#include <stdexcept>
#include <vector>

#include "platform/json/json_error.hpp"
#include "shared/model/codec/record_codec.hpp"

namespace vorla::model::dto {

template <class Element, class ElementCodec = codec::ValueCodec<Element>>
struct SkippingListSerializer {
  static codec::Json encode(const std::vector<Element>& values, const codec::JsonConfig& config) {
    return codec::ListCodec<Element, ElementCodec>::encode(values, config);
  }

  static std::vector<Element> decode(const codec::Json& json, const codec::JsonConfig& config) {
    std::vector<Element> elements;
    if (!json.is_array()) return elements;
    for (const auto& element : json) {
      try {
        elements.push_back(ElementCodec::decode(element, config));
      } catch (const platform::JsonError&) {
        // The element does not fit its record: only this element is lost.
      } catch (const std::invalid_argument&) {
        // A malformed value caught by a record's own checks: likewise. Any other failure
        // ends the whole read.
      }
    }
    return elements;
  }
};

}  // namespace vorla::model::dto
