#pragma once
// How one field value becomes JSON and back. A codec is a type with
//   static Json encode(const T& value, const JsonConfig& config);
//   static T decode(const Json& json, const JsonConfig& config);
// ValueCodec<T> picks the standard one for T; a field may name another (a lenient list).
// Decoding never lets a JSON library exception out: every mismatch is a platform::JsonError.

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/ordered_map.hpp"
#include "platform/json/json_error.hpp"
#include "platform/json/readers.hpp"
#include "shared/model/codec/decoding_errors.hpp"
#include "shared/model/codec/json_config.hpp"

namespace vorla::model::codec {

template <class T, class Enable = void>
struct ValueCodec;

namespace detail {

[[noreturn]] void throwUnexpectedType(std::string_view expected, const Json& found);
[[noreturn]] void throwUnknownEntryName(std::string_view name);
// Call inside a catch block of platform::JsonError: rethrows it as found under `token` (a
// key or an index), so that its path leads from the enclosing value. A MissingFieldError
// passes unchanged: it already names its record.
[[noreturn]] void rethrowWithin(std::string_view token);

}  // namespace detail

// A codec exists for T.
template <class T>
concept HasValueCodec = requires(const T& value, const Json& json, const JsonConfig& config) {
  { ValueCodec<T>::encode(value, config) } -> std::same_as<Json>;
  { ValueCodec<T>::decode(json, config) } -> std::same_as<T>;
};

// Text, booleans, integers (never from a fraction, never out of range) and floating point,
// read by the platform's readers.
template <class T>
struct ScalarCodec {
  static Json encode(const T& value, const JsonConfig&) { return Json(value); }
  static T decode(const Json& json, const JsonConfig&) { return platform::readValue<T>(json); }
};

template <>
struct ValueCodec<std::string> : ScalarCodec<std::string> {};
template <>
struct ValueCodec<bool> : ScalarCodec<bool> {};
template <>
struct ValueCodec<std::int32_t> : ScalarCodec<std::int32_t> {};
template <>
struct ValueCodec<std::int64_t> : ScalarCodec<std::int64_t> {};
template <>
struct ValueCodec<double> : ScalarCodec<double> {};

// An integer field that must be written as an integer: "5.0", "1e2" and "5" fail
// (platform::readIntegerOnly). For std::optional<I>, JSON null is the absent value.
template <class T>
struct IntegerOnlyCodec {
  static Json encode(const T& value, const JsonConfig&) { return Json(value); }
  static T decode(const Json& json, const JsonConfig&) { return platform::readIntegerOnly<T>(json); }
};
template <class T>
struct IntegerOnlyCodec<std::optional<T>> {
  static Json encode(const std::optional<T>& value, const JsonConfig&) { return value ? Json(*value) : Json(nullptr); }
  static std::optional<T> decode(const Json& json, const JsonConfig&) {
    if (json.is_null()) return std::nullopt;
    return platform::readIntegerOnly<T>(json);
  }
};

// Any JSON value, kept as a tree.
template <>
struct ValueCodec<Json> {
  static Json encode(const Json& value, const JsonConfig&) { return value; }
  static Json decode(const Json& json, const JsonConfig&) { return json; }
};

// A JSON object kept as a tree: anything else (an array, a string, null) fails.
struct JsonObjectCodec {
  static Json encode(const Json& value, const JsonConfig&) { return value; }
  static Json decode(const Json& json, const JsonConfig&) {
    if (!json.is_object()) detail::throwUnexpectedType("an object", json);
    return json;
  }
};

// Nullable: JSON null is the absent value.
template <class T>
struct ValueCodec<std::optional<T>> {
  static Json encode(const std::optional<T>& value, const JsonConfig& config) {
    return value ? ValueCodec<T>::encode(*value, config) : Json(nullptr);
  }
  static std::optional<T> decode(const Json& json, const JsonConfig& config) {
    if (json.is_null()) return std::nullopt;
    return ValueCodec<T>::decode(json, config);
  }
};

// A plain list: any element that fails fails the list.
template <class T, class ElementCodec = ValueCodec<T>>
struct ListCodec {
  static Json encode(const std::vector<T>& values, const JsonConfig& config) {
    Json out = Json::array();
    auto& elements = out.template get_ref<Json::array_t&>();
    elements.reserve(values.size());
    for (const auto& value : values) elements.push_back(ElementCodec::encode(value, config));
    return out;
  }
  static std::vector<T> decode(const Json& json, const JsonConfig& config) {
    if (!json.is_array()) detail::throwUnexpectedType("an array", json);
    std::vector<T> out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
      try {
        out.push_back(ElementCodec::decode(json[i], config));
      } catch (const platform::JsonError&) {
        detail::rethrowWithin(std::to_string(i));
      }
    }
    return out;
  }
};

template <class T>
struct ValueCodec<std::vector<T>> : ListCodec<T> {};

// A map with text keys as a JSON object, in the map's order; the values by their own codec
// (a nullable value admits JSON null).
template <class V>
struct ValueCodec<platform::OrderedMap<std::string, V>> {
  using Map = platform::OrderedMap<std::string, V>;
  static Json encode(const Map& map, const JsonConfig& config) {
    Json out = Json::object();
    for (const auto& [key, value] : map) out[key] = ValueCodec<V>::encode(value, config);
    return out;
  }
  static Map decode(const Json& json, const JsonConfig& config) {
    if (!json.is_object()) detail::throwUnexpectedType("an object", json);
    Map map;
    for (auto it = json.begin(); it != json.end(); ++it) {
      try {
        map.put(it.key(), ValueCodec<V>::decode(it.value(), config));
      } catch (const platform::JsonError&) {
        detail::rethrowWithin(it.key());
      }
    }
    return map;
  }
};

// An enumeration described with BOOST_DESCRIBE_ENUM travels as its entry's exact name.
template <class E>
struct ValueCodec<E, std::enable_if_t<boost::describe::has_describe_enumerators<E>::value>> {
  static Json encode(E value, const JsonConfig&) {
    const char* name = boost::describe::enum_to_string(value, nullptr);
    if (name == nullptr) {
      throw platform::IllegalArgumentError(
          fmt::format("No name for the value {}", static_cast<std::underlying_type_t<E>>(value)));
    }
    return Json(name);
  }
  static E decode(const Json& json, const JsonConfig&) {
    if (!json.is_string()) detail::throwUnexpectedType("a string", json);
    const auto& text = json.get_ref<const std::string&>();
    std::optional<E> found;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto entry) {
      if (!found && text == std::string_view(entry.name)) found = entry.value;
    });
    if (!found) detail::throwUnknownEntryName(text);
    return *found;
  }
};

// An enumeration described with BOOST_DESCRIBE_ENUM that travels as its entry's name in lower
// case ("LET_GO" as "let_go"); any other text, the entry's own name included, fails. For
// std::optional<E>, JSON null is the absent value.
template <class E>
struct LowerCaseEnumCodec {
  static std::string wireName(E value) {
    const char* name = boost::describe::enum_to_string(value, nullptr);
    if (name == nullptr) {
      throw platform::IllegalArgumentError(
          fmt::format("No name for the value {}", static_cast<std::underlying_type_t<E>>(value)));
    }
    std::string text(name);
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }
  static std::optional<E> fromWireName(std::string_view text) {
    std::optional<E> found;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto entry) {
      if (!found && text == wireName(entry.value)) found = entry.value;
    });
    return found;
  }
  static Json encode(E value, const JsonConfig&) { return Json(wireName(value)); }
  static E decode(const Json& json, const JsonConfig&) {
    if (!json.is_string()) detail::throwUnexpectedType("a string", json);
    const auto& text = json.get_ref<const std::string&>();
    std::optional<E> found = fromWireName(text);
    if (!found) detail::throwUnknownEntryName(text);
    return *found;
  }
};
template <class E>
struct LowerCaseEnumCodec<std::optional<E>> {
  static Json encode(const std::optional<E>& value, const JsonConfig& config) {
    return value ? LowerCaseEnumCodec<E>::encode(*value, config) : Json(nullptr);
  }
  static std::optional<E> decode(const Json& json, const JsonConfig& config) {
    if (json.is_null()) return std::nullopt;
    return LowerCaseEnumCodec<E>::decode(json, config);
  }
};

}  // namespace vorla::model::codec
