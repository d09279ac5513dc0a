#pragma once
// The JSON value types of the code base: nlohmann::json, its insertion-ordered form where
// the order of keys shows (written JSON, stored records that are written back), and the
// secret form for JSON that holds keys or tokens (every buffer it frees is zeroed first).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/bytes/wiping_allocator.hpp"

namespace platform {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Texts, containers and the parser's and writer's buffers of a SecretJson are wiped when freed;
// its texts are SecretString. Read it with parseStrictSecret (strict_parse.hpp), which also
// keeps the parser's copies of the raw characters wiped.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SecretJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, SecretString, bool, std::int64_t,
                                        std::uint64_t, double, WipingAllocator, nlohmann::adl_serializer,
                                        std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>>;

// Any of the three.
template <class T>
concept JsonValue = std::is_same_v<T, Json> || std::is_same_v<T, OrderedJson> || std::is_same_v<T, SecretJson>;

// Compact JSON text (a SecretString for a SecretJson). Invalid UTF-8 inside strings is written
// as U+FFFD rather than failing: a text value must never make a whole record unwritable.
template <JsonValue J>
typename J::string_t toJsonText(const J& value) {
  return value.dump(-1, ' ', false, J::error_handler_t::replace);
}

// Writes `value` under `key` only when it is present: an absent member is left out, never null.
template <class J, class T>
void putIfPresent(J& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

}  // namespace platform
