/*
 * Hands JSON text conversion in both directions to the platform, adding no rule of its own.
 */
#include "shared/model/codec/record_json.hpp"

#include "platform/json/strict_parse.hpp"

namespace vorla::model::codec {

Json parseJsonText(std::string_view text) { return platform::parseStrict(text); }

std::string writeJsonText(const Json& json) { return platform::toJsonText(json); }

}  // namespace vorla::model::codec
