/*
 * Writes and reads JSON for both the plain and the insertion-ordered value types. Encoding walks
 * the whole value for non-finite numbers before dumping it; decoding goes straight to the platform
 * parsers and consults no setting.
 */
#include "shared/lumar/service/network/json_codec.hpp"

#include <cmath>

#include "platform/core/errors.hpp"
#include "platform/json/dom_parse.hpp"

namespace lumar {

namespace {

template <class J>
void requireFinite(const J& value) {
  if (value.is_number_float() && !std::isfinite(value.template get<double>())) {
    throw platform::IllegalArgumentError("Unexpected special floating-point value " +
                                         std::to_string(value.template get<double>()) + ".");
  }
  if (value.is_structured()) {
    for (const auto& element : value) requireFinite(element);
  }
}

template <class J>
std::string write(const J& value, bool pretty) {
  // Must precede dump, which would write NaN or infinity as null without failing.
  requireFinite(value);
  // An indent of -1 gives a single line; `replace` turns malformed UTF-8 into U+FFFD where the
  // default handler would throw.
  return value.dump(pretty ? 4 : -1, ' ', false, J::error_handler_t::replace);
}

}  // namespace

std::string JsonCodec::encode(const platform::Json& value) const { return write(value, settings_.prettyPrint); }
std::string JsonCodec::encode(const platform::OrderedJson& value) const {
  return write(value, settings_.prettyPrint);
}

platform::Json JsonCodec::decode(std::string_view text) const {
  return platform::parseDom(text);
}
platform::OrderedJson JsonCodec::decodeOrdered(std::string_view text) const {
  return platform::parseOrderedDom(text);
}

}  // namespace lumar
