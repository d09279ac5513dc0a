#pragma once
// The JSON readers the family invitation code shares. Unlike platform::stringOrNull, which
// takes strings only and never fails, these read any primitive as its text and refuse nested
// values.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/errors.hpp"
#include "platform/json/json.hpp"
#include "platform/json/readers.hpp"

namespace vorla::family::invitation_json {

// platform::primitiveContent, also for a SecretJson string (copied out; the caller wipes it).
template <platform::JsonValue J>
std::string primitiveText(const J& value) {
  if constexpr (std::is_same_v<J, platform::SecretJson>) {
    if (value.is_string()) {
      const auto& text = value.template get_ref<const platform::SecretString&>();
      return std::string(text.begin(), text.end());
    }
    if (value.is_object() || value.is_array()) {
      platform::json_detail::wrongType(platform::json_detail::Location{}, "a primitive", value.type_name());
    }
    const platform::SecretString dumped = value.dump();
    return std::string(dumped.begin(), dumped.end());
  } else {
    return platform::primitiveContent(value);
  }
}

// The member's text: none when it is missing or JSON null; a number or boolean as written; an
// object or array fails with an argument error.
template <platform::JsonValue J>
std::optional<std::string> stringOrNull(const J& object, std::string_view key) {
  const J* member = platform::json_detail::findMember(object, key);
  if (member == nullptr || member->is_null()) return std::nullopt;
  if (member->is_object() || member->is_array()) throw platform::IllegalArgumentError("Element " + std::string(key) + " is not a JsonPrimitive");
  return primitiveText(*member);
}

// As stringOrNull, but a missing or null member fails with "Required value was null.".
template <platform::JsonValue J>
std::string requiredString(const J& object, std::string_view key) {
  std::optional<std::string> text = invitation_json::stringOrNull(object, key);
  if (!text) throw platform::IllegalArgumentError("Required value was null.");
  return std::move(*text);
}

// The 64-bit integer a primitive's text spells; NumberFormatError otherwise.
inline std::int64_t longOf(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) {
    throw platform::NumberFormatError("For input string: \"" + std::string(text) + "\"");
  }
  return value;
}

template <platform::JsonValue J>
std::int64_t longOf(const J& value) {
  return longOf(primitiveText(value));
}

// "true" or "false" in any letter case; other text fails.
inline bool booleanOf(std::string_view text) {
  auto same = [&](std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
      if (c != word[i]) return false;
    }
    return true;
  };
  if (same("true")) return true;
  if (same("false")) return false;
  throw platform::IllegalStateError("\"" + std::string(text) + "\" does not represent a Boolean");
}

}  // namespace vorla::family::invitation_json
