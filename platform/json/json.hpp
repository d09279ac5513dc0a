#pragma once
// The JSON value types of the code base: nlohmann::json, and its insertion-ordered form where
// the order of keys shows (written JSON, stored records that are written back).

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>

namespace platform {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Either of the two.
template <class T>
concept JsonValue = std::is_same_v<T, Json> || std::is_same_v<T, OrderedJson>;

// Compact JSON text. Invalid UTF-8 inside strings is written as U+FFFD rather than failing:
// a text value must never make a whole record unwritable.
template <JsonValue J>
std::string toJsonText(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

}  // namespace platform
