#pragma once
// The runner's records declared once, as tables of the record codec, and read and written by
// the runner's own rules: the reader goes key by key in table order, a required key must be
// present (null only where the field is a std::optional), an optional key that is absent or
// null keeps its default, undefined keys are skipped or refused as the WireConfig says, and
// every failure carries the runner's own message. A record declares, next to itself:
//
//   inline constexpr auto jsonSchema(std::type_identity<R>) {
//     using namespace vorla::model::codec;
//     return recordSchema<R>("R", requiredField("list_id", &R::listId), optionalField("title", &R::title));
//   }
//
// and is read with decodeWire<R> and written with encodeWire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shared/model/codec/record_codec.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

template <class T, class Enable = void>
struct WireCodec;

struct RunnerWireRules {
  using Config = WireConfig;
  template <class M>
  using Codec = WireCodec<M>;

  static bool refusesUndefinedKeys(const WireConfig& config) { return config.undefinedKeys == UndefinedKeys::Reject; }
  static std::string_view discriminator(const WireConfig& config) { return config.discriminator; }
  [[noreturn]] static void notAnObject(std::string_view serialName, const Json& found);
  [[noreturn]] static void nullNotAllowed(std::string_view key, std::string_view serialName);
  [[noreturn]] static void undefinedKey(std::string_view key, std::string_view serialName);
};

template <class R>
using WireRecordCodec = model::codec::RuledRecordCodec<RunnerWireRules, R>;

template <>
struct WireCodec<std::string> {
  static Json encode(const std::string& value, const WireConfig&) { return Json(value); }
  static std::string decode(const Json& json, const WireConfig&, std::string_view key, std::string_view) {
    return readText(json, key);
  }
};

template <>
struct WireCodec<std::int64_t> {
  static Json encode(std::int64_t value, const WireConfig&) { return Json(value); }
  static std::int64_t decode(const Json& json, const WireConfig&, std::string_view key, std::string_view) {
    return readInt64(json, key);
  }
};

template <>
struct WireCodec<std::int32_t> {
  static Json encode(std::int32_t value, const WireConfig&) { return Json(value); }
  static std::int32_t decode(const Json& json, const WireConfig&, std::string_view key, std::string_view) {
    return readInt32(json, key);
  }
};

template <>
struct WireCodec<bool> {
  static Json encode(bool value, const WireConfig&) { return Json(value); }
  static bool decode(const Json& json, const WireConfig&, std::string_view key, std::string_view) {
    return readBoolean(json, key);
  }
};

// Any JSON value, kept as read.
template <>
struct WireCodec<RawJson> {
  static Json encode(const RawJson& value, const WireConfig&) { return value.value; }
  static RawJson decode(const Json& json, const WireConfig&, std::string_view, std::string_view) {
    return RawJson{json};
  }
};

// Null is the absent value.
template <class T>
struct WireCodec<std::optional<T>> {
  static constexpr bool acceptsNull = true;
  static Json encode(const std::optional<T>& value, const WireConfig& config) {
    return value ? WireCodec<T>::encode(*value, config) : Json(nullptr);
  }
  static std::optional<T> decode(const Json& json, const WireConfig& config, std::string_view key,
                                 std::string_view serialName) {
    if (json.is_null()) return std::nullopt;
    return WireCodec<T>::decode(json, config, key, serialName);
  }
};

// A JSON array; any element that fails fails the list.
template <class T>
struct WireCodec<std::vector<T>> {
  static Json encode(const std::vector<T>& values, const WireConfig& config) {
    Json out = Json::array();
    for (const auto& value : values) out.push_back(WireCodec<T>::encode(value, config));
    return out;
  }
  static std::vector<T> decode(const Json& json, const WireConfig& config, std::string_view key,
                               std::string_view serialName) {
    if (!json.is_array()) failNotAnArray(key, serialName, json);
    std::vector<T> out;
    out.reserve(json.size());
    for (const auto& element : json) out.push_back(WireCodec<T>::decode(element, config, key, serialName));
    return out;
  }
};

template <class R>
struct WireCodec<R, std::enable_if_t<model::codec::HasJsonSchema<R>>> : WireRecordCodec<R> {};

template <class T>
T decodeWire(const Json& value, const WireConfig& config) {
  return WireCodec<T>::decode(value, config, {}, {});
}

// Writing depends on nothing of the configuration but the discriminator, the same in both.
template <class T>
Json encodeWire(const T& value, const WireConfig& config = lenientReplies()) {
  return WireCodec<T>::encode(value, config);
}

}  // namespace vorla::runner
