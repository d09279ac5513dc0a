#pragma once
// nlohmann's own DOM parse (a key named twice: the last wins) for codecs whose contract names
// nlohmann's parse_error. nlohmann reports a number beyond a double ("1e400", a 400-digit
// integer) as out_of_range; here it is a parse_error too, so every malformed text fails with
// that one type. Codecs with a closed contract read with parseStrict (strict_parse.hpp) instead.

#include <string_view>

#include "platform/json/json.hpp"

namespace platform {

Json parseDom(std::string_view text);
OrderedJson parseOrderedDom(std::string_view text);

}  // namespace platform
