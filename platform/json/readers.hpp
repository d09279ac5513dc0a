#pragma once
// Lenient reading of JSON values and object fields, for codecs that skip unknown keys.
//
// Field readers look up only the keys they are asked for, so unknown keys are skipped by
// construction. A missing key or a null gives the default (or absent); a value of the wrong
// JSON type is still an error: leniency covers absence, not nonsense. Every failure is a
// JsonError naming the key, with `path` a JSON Pointer relative to the object read.
//
// Readable types: the JSON type itself (any value), bool, std::string, integers (never
// from a fraction, never out of range; "5.0" reads as 5, see readIntegerOnly for the strict
// rule), floating point (from any number), std::vector and std::optional of these (an optional
// element admits null).

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"

namespace platform {

namespace json_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Where a value sits, for error messages: the field key being read and the pointer to the value.
struct Location {
  std::string_view key;
  std::string path;
};

inline std::string prefix(const Location& at) {
  return at.key.empty() ? std::string() : fmt::format("Key \"{}\": ", at.key);
}

[[noreturn]] inline void wrongType(const Location& at, std::string_view expected, std::string_view found) {
  throw JsonError(JsonErrorKind::WrongType, fmt::format("{}expected {}, found {}", prefix(at), expected, found),
                  std::string(at.key), at.path);
}

template <std::integral T>
std::string integerDescription() {
  return fmt::format("{}-bit {} integer", sizeof(T) * 8, std::is_signed_v<T> ? "signed" : "unsigned");
}

template <std::integral T, JsonValue J>
T readInteger(const J& value, const Location& at) {
  auto outOfRange = [&](const std::string& shown) {
    throw JsonError(JsonErrorKind::OutOfRange,
                    fmt::format("{}{} is out of range for a {}", prefix(at), shown, integerDescription<T>()),
                    std::string(at.key), at.path);
  };
  if (value.is_number_unsigned()) {
    auto number = value.template get<std::uint64_t>();
    if (!std::in_range<T>(number)) outOfRange(std::to_string(number));
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.template get<std::int64_t>();
    if (!std::in_range<T>(number)) outOfRange(std::to_string(number));
    return static_cast<T>(number);
  }
  if (value.is_number_float()) {
    // A float-typed number with no fraction ("1.0", "1e2") is an integer; one with a fraction is not.
    double number = value.template get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number) wrongType(at, "an integer", "a fraction");
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);  // exclusive
    const double lower = std::is_signed_v<T> ? -upper : 0.0;               // inclusive
    if (number < lower || number >= upper) {
      const auto shown = value.dump();
      outOfRange(std::string(shown.begin(), shown.end()));
    }
    return static_cast<T>(number);
  }
  wrongType(at, "an integer", value.type_name());
}

template <class T, JsonValue J>
T readAt(const J& value, const Location& at) {
  if constexpr (std::is_same_v<T, J>) {
    return value;
  } else if constexpr (IsOptional<T>::value) {
    if (value.is_null()) return std::nullopt;
    return readAt<typename T::value_type>(value, at);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) wrongType(at, "a boolean", value.type_name());
    return value.template get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) wrongType(at, "a string", value.type_name());
    return value.template get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, typename J::string_t>) {
    if (!value.is_string()) wrongType(at, "a string", value.type_name());
    return value.template get_ref<const typename J::string_t&>();
  } else if constexpr (std::is_integral_v<T>) {
    return readInteger<T>(value, at);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number()) wrongType(at, "a number", value.type_name());
    double number = value.template get<double>();
    if (std::isfinite(number) && std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max())) {
      throw JsonError(JsonErrorKind::OutOfRange, fmt::format("{}{} is out of range", prefix(at), value.dump()),
                      std::string(at.key), at.path);
    }
    return static_cast<T>(number);
  } else if constexpr (IsVector<T>::value) {
    if (!value.is_array()) wrongType(at, "an array", value.type_name());
    T out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(readAt<typename T::value_type>(value[i], Location{at.key, appendJsonPointer(at.path, std::to_string(i))}));
    }
    return out;
  } else {
    static_assert(sizeof(T) == 0, "not a readable JSON type");
  }
}

template <JsonValue J>
void requireObject(const J& object) {
  if (!object.is_object()) wrongType(Location{}, "an object", object.type_name());
}

// The member, or null when the key is missing.
template <JsonValue J>
const J* findMember(const J& object, std::string_view key) {
  requireObject(object);
  auto it = object.find(typename J::string_t(key));
  return it == object.end() ? nullptr : &*it;
}

}  // namespace json_detail

// Reads an integer that is written as one. Unlike readValue, a number with a fraction part or
// an exponent ("5.0", "1e2") is WrongType, as is a string ("5") or any other type; an integer
// outside T is OutOfRange. `key` names the field in the failure (empty for a bare value).
template <std::integral T, JsonValue J>
T readIntegerOnly(const J& value, std::string_view key = {}) {
  json_detail::Location at{key, key.empty() ? std::string() : appendJsonPointer("", key)};
  if (value.is_number_integer()) return json_detail::readInteger<T>(value, at);
  json_detail::wrongType(at, "an integer", value.is_number_float() ? "a floating-point number" : value.type_name());
}

// Reads a whole value. Throws JsonError (WrongType, OutOfRange) with an empty key.
template <class T, JsonValue J>
T readValue(const J& value) {
  return json_detail::readAt<T>(value, json_detail::Location{});
}

// The field `key` of an object. Missing: MissingKey; null: WrongType (unless T is optional
// or the JSON type itself, which give absent and null).
template <class T, JsonValue J>
T readField(const J& object, std::string_view key) {
  const J* member = json_detail::findMember(object, key);
  std::string path = appendJsonPointer("", key);
  if (member == nullptr) {
    throw JsonError(JsonErrorKind::MissingKey, fmt::format("Missing key \"{}\"", key), std::string(key), path);
  }
  return json_detail::readAt<T>(*member, json_detail::Location{key, std::move(path)});
}

// The field, or `fallback` when it is missing or null.
template <class T, JsonValue J>
T readFieldOr(const J& object, std::string_view key, T fallback) {
  const J* member = json_detail::findMember(object, key);
  if (member == nullptr || member->is_null()) return fallback;
  return json_detail::readAt<T>(*member, json_detail::Location{key, appendJsonPointer("", key)});
}

// The field, or absent when it is missing or null.
template <class T, JsonValue J>
std::optional<T> readOptionalField(const J& object, std::string_view key) {
  const J* member = json_detail::findMember(object, key);
  if (member == nullptr || member->is_null()) return std::nullopt;
  return json_detail::readAt<T>(*member, json_detail::Location{key, appendJsonPointer("", key)});
}

// An enumeration stored by name. `fromName(std::string_view)` returns std::optional<E>
// (the enumeration's exact-match fromId). Null, or a name `fromName` does not know, gives
// `fallback`; a value that is not a string is WrongType.
template <class E, JsonValue J, class FromName>
E readEnumValueOr(const J& value, FromName&& fromName, E fallback) {
  if (value.is_null()) return fallback;
  if (!value.is_string()) json_detail::wrongType(json_detail::Location{}, "a string", value.type_name());
  std::optional<E> known = fromName(std::string_view(value.template get_ref<const std::string&>()));
  return known ? *known : fallback;
}

// The enumeration field, or absent when it is missing, null or an unknown name.
template <class E, JsonValue J, class FromName>
std::optional<E> readOptionalEnumField(const J& object, std::string_view key, FromName&& fromName) {
  const J* member = json_detail::findMember(object, key);
  if (member == nullptr || member->is_null()) return std::nullopt;
  if (!member->is_string()) {
    json_detail::wrongType(json_detail::Location{key, appendJsonPointer("", key)}, "a string", member->type_name());
  }
  return std::optional<E>(fromName(std::string_view(member->template get_ref<const std::string&>())));
}

// As readEnumValueOr, for the field `key`; a missing key also gives `fallback`.
template <class E, JsonValue J, class FromName>
E readEnumFieldOr(const J& object, std::string_view key, FromName&& fromName, E fallback) {
  return readOptionalEnumField<E>(object, key, std::forward<FromName>(fromName)).value_or(fallback);
}

// The "primitive content" of a scalar: a string's content, or the text of a number, "true",
// "false" or "null". An object or array is WrongType. A parsed value keeps no literal text, so
// a number is written back: integers exactly ("12", "-3"), other numbers in their shortest
// round-trip form with a decimal ("1.5", "12.0", "1e+100"); "1.50" or "1E2" come back normalised.
template <JsonValue J>
std::string primitiveContent(const J& value) {
  if (value.is_string()) return value.template get_ref<const std::string&>();
  if (value.is_object() || value.is_array()) {
    json_detail::wrongType(json_detail::Location{}, "a primitive", value.type_name());
  }
  return value.dump();
}

// As primitiveContent, but null gives absent.
template <JsonValue J>
std::optional<std::string> primitiveContentOrNull(const J& value) {
  if (value.is_null()) return std::nullopt;
  return primitiveContent(value);
}

// The text of the object's member under `key` when that member is a JSON string; absent for a
// missing member, any other type, or a value that is not an object. Never fails.
template <JsonValue J>
std::optional<std::string> stringOrNull(const J& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->template get<std::string>();
}

}  // namespace platform
