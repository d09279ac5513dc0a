#pragma once
// The JSON codec of value records, declared once per record as a table of fields.
//
// A record R declares, next to itself (found by argument-dependent lookup):
//
//   inline constexpr auto jsonSchema(std::type_identity<R>) {
//     using namespace vorla::model::codec;
//     return recordSchema<R>("model.dto.R",
//                            requiredField("id", &R::id),
//                            optionalField("tags", &R::tags),
//                            optionalField<LenientCodec>("items", &R::items),
//                            whenSetField("parts", &R::parts));
//   }
//
// Writing: keys in table order; a required field always; an optional field only when it
// differs from its default (the member's value in a value-initialised R), unless the
// configuration writes defaults; an optional field holding null is left out when the
// configuration writes no nulls; a when-set field only when it differs from its default,
// whatever the configuration. Reading: keys in any order; unknown keys skipped or
// rejected as configured; absent optional keys keep their default; all absent required keys
// are named in one MissingFieldError; a JSON null fails a field that is not std::optional
// (or whose codec says otherwise). R must be default-constructible. Failures are
// platform::JsonError; their path is a JSON Pointer from the value given to the codec.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <span>
#include <vector>

#include "platform/json/strict_parse.hpp"

#include "shared/model/codec/decoding_errors.hpp"
#include "shared/model/codec/json_config.hpp"
#include "shared/model/codec/value_codecs.hpp"

namespace vorla::model::codec {

// Marks a field that uses ValueCodec of its member type.
struct StandardCodec {};

template <class R, class M, class Codec, bool Required, bool WhenSet = false, class Declared = Codec>
struct FieldSpec {
  using Record = R;
  using Member = M;
  using CodecType = Codec;
  // The codec as the table names it (StandardCodec when it names none), for readers with
  // value codecs of their own (RuledRecordCodec).
  using DeclaredCodec = Declared;
  static constexpr bool isRequired = Required;
  static constexpr bool isWrittenOnlyWhenSet = WhenSet;

  std::string_view key;
  M R::*member;
};

namespace detail {
template <class C, class M>
using ResolvedCodec = std::conditional_t<std::is_same_v<C, StandardCodec>, ValueCodec<M>, C>;
}  // namespace detail

// Absent on reading fails the record; always written.
template <class Codec = StandardCodec, class R, class M>
constexpr auto requiredField(std::string_view key, M R::*member) {
  return FieldSpec<R, M, detail::ResolvedCodec<Codec, M>, true, false, Codec>{key, member};
}

// Absent on reading keeps the default; written when not at its default (or when defaults are written).
template <class Codec = StandardCodec, class R, class M>
constexpr auto optionalField(std::string_view key, M R::*member) {
  return FieldSpec<R, M, detail::ResolvedCodec<Codec, M>, false, false, Codec>{key, member};
}

// Absent on reading keeps the default; written only when not at its default, also when the
// configuration writes defaults.
template <class Codec = StandardCodec, class R, class M>
constexpr auto whenSetField(std::string_view key, M R::*member) {
  return FieldSpec<R, M, detail::ResolvedCodec<Codec, M>, false, true, Codec>{key, member};
}

template <class R, class... Fields>
struct RecordSchema {
  std::string_view serialName;
  std::tuple<Fields...> fields;
};

template <class R, class... Fields>
constexpr RecordSchema<R, Fields...> recordSchema(std::string_view serialName, Fields... fields) {
  static_assert((std::is_same_v<typename Fields::Record, R> && ...), "every field must be a member of the record");
  return RecordSchema<R, Fields...>{serialName, std::tuple<Fields...>(fields...)};
}

template <class R>
concept HasJsonSchema = requires { jsonSchema(std::type_identity<R>{}); };

namespace detail {
[[noreturn]] void throwNotAnObject(std::string_view serialName, const Json& found);
// Throws std::logic_error naming the record when a key appears twice in its table.
void requireDistinctKeys(std::string_view serialName, std::span<const std::string_view> keys);
}  // namespace detail

template <HasJsonSchema R>
struct RecordCodec {
  static const auto& schema() {
    static const auto value = [] {
      auto table = jsonSchema(std::type_identity<R>{});
      const auto keys = std::apply(
          [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; },
          table.fields);
      detail::requireDistinctKeys(table.serialName, keys);
      return table;
    }();
    return value;
  }

  static std::string_view serialName() { return schema().serialName; }

  static Json encode(const R& record, const JsonConfig& config) {
    Json out = Json::object();
    auto& members = out.template get_ref<Json::object_t&>();
    members.reserve(fieldCount);
    std::apply([&](const auto&... field) { (encodeField(members, field, record, config), ...); }, schema().fields);
    return out;
  }

  static R decode(const Json& json, const JsonConfig& config) {
    const auto& s = schema();
    if (!json.is_object()) detail::throwNotAnObject(s.serialName, json);
    if (!config.ignoreUnknownKeys) platform::requireOnlyKeys(json, std::span<const std::string_view>(keys()));
    R record{};
    std::array<bool, fieldCount> seen{};
    for (auto it = json.begin(); it != json.end(); ++it) {
      const std::string& key = it.key();
      std::size_t index = 0;
      bool known = false;
      std::apply(
          [&](const auto&... field) {
            ((known = known || decodeFieldIfKey(key, *it, field, record, seen[index], config), ++index), ...);
          },
          s.fields);
    }
    std::vector<std::string> missing;
    std::size_t index = 0;
    std::apply(
        [&](const auto&... field) {
          auto check = [&](const auto& field) {
            if (field.isRequired && !seen[index]) missing.emplace_back(field.key);
            ++index;
          };
          (check(field), ...);
        },
        s.fields);
    if (!missing.empty()) throw MissingFieldError(std::move(missing), std::string(s.serialName));
    return record;
  }

 private:
  static constexpr std::size_t fieldCount =
      std::tuple_size_v<std::remove_cvref_t<decltype(jsonSchema(std::type_identity<R>{}).fields)>>;

  static const std::array<std::string_view, fieldCount>& keys() {
    static const auto value = std::apply(
        [](const auto&... field) { return std::array<std::string_view, fieldCount>{field.key...}; }, schema().fields);
    return value;
  }

  static const R& defaults() {
    static const R value{};
    return value;
  }

  // The table's keys are distinct, so each member is appended without looking for its key.
  template <class Field>
  static void encodeField(Json::object_t& out, const Field& field, const R& record, const JsonConfig& config) {
    const auto& value = record.*field.member;
    if constexpr (!Field::isRequired) {
      const bool atDefault = value == defaults().*field.member;
      if (atDefault && (Field::isWrittenOnlyWhenSet || !config.encodeDefaults)) return;
    }
    Json encoded = Field::CodecType::encode(value, config);
    if constexpr (!Field::isRequired) {
      if (!config.explicitNulls && encoded.is_null()) return;
    }
    out.Container::emplace_back(std::string(field.key), std::move(encoded));
  }

  template <class Field>
  static bool decodeFieldIfKey(const std::string& key, const Json& value, const Field& field, R& record,
                               bool& seen, const JsonConfig& config) {
    if (key != field.key) return false;
    try {
      record.*field.member = Field::CodecType::decode(value, config);
    } catch (const platform::JsonError&) {
      detail::rethrowWithin(field.key);
    }
    seen = true;
    return true;
  }
};

template <class R>
struct ValueCodec<R, std::enable_if_t<HasJsonSchema<R>>> : RecordCodec<R> {};

// The same tables read and written by another wire's rules: its own value codecs, messages and
// null rules. Reading goes field by field in table order: a present value that fails fails the
// record at once; then every absent required key is named in one MissingFieldError; then, when
// the configuration refuses them, a key the table does not name fails. Writing: keys in table
// order; a required field always (null when an absent std::optional), any other field only
// when it differs from its default. `Rules` provides:
//   using Config = ...;
//   template <class M> using Codec = ...;  // the standard value codec of M on this wire
//   static bool refusesUndefinedKeys(const Config&);
//   static std::string_view discriminator(const Config&);
//   [[noreturn]] static void notAnObject(std::string_view serialName, const Json& found);
//   [[noreturn]] static void nullNotAllowed(std::string_view key, std::string_view serialName);
//   [[noreturn]] static void undefinedKey(std::string_view key, std::string_view serialName);
// A value codec of such a wire has
//   static Json encode(const T& value, const Config& config);
//   static T decode(const Json& json, const Config& config, std::string_view key, std::string_view serialName);
// and reads JSON null only when it declares `static constexpr bool acceptsNull = true`;
// otherwise a null value fails with Rules::nullNotAllowed. A codec may also declare
// `static bool leavesOut(const T& value)`: a field that is not required is then not written
// when it says so (a kept JSON null, say).
template <class Codec>
concept AcceptsNull = requires { requires Codec::acceptsNull; };

template <class Codec, class T>
concept LeavesOut = requires(const T& value) {
  { Codec::leavesOut(value) } -> std::convertible_to<bool>;
};

template <class Rules, HasJsonSchema R>
struct RuledRecordCodec {
  using Config = typename Rules::Config;

  static std::string_view serialName() { return RecordCodec<R>::serialName(); }

  static Json encode(const R& record, const Config& config) {
    Json out = Json::object();
    encodeInto(out, record, config);
    return out;
  }

  // Appends the record's fields to `out` (after a discriminator already written, say).
  static void encodeInto(Json& out, const R& record, const Config& config) {
    std::apply([&](const auto&... field) { (encodeField(out, field, record, config), ...); }, schema().fields);
  }

  // `tagged`: the record is a member of a closed family whose discriminator sits in the same
  // object, so the discriminator is never an undefined key.
  static R decode(const Json& json, const Config& config, bool tagged = false) {
    const auto& s = schema();
    if (!json.is_object()) Rules::notAnObject(s.serialName, json);
    R record{};
    std::vector<std::string> missing;
    std::apply([&](const auto&... field) { (decodeField(json, field, record, missing, config), ...); }, s.fields);
    if (!missing.empty()) throw MissingFieldError(std::move(missing), std::string(s.serialName));
    if (Rules::refusesUndefinedKeys(config)) {
      const auto& names = keys();
      for (auto it = json.begin(); it != json.end(); ++it) {
        const std::string& key = it.key();
        if (tagged && key == Rules::discriminator(config)) continue;
        if (std::find(names.begin(), names.end(), std::string_view(key)) == names.end()) {
          Rules::undefinedKey(key, s.serialName);
        }
      }
    }
    return record;
  }

  // As a value codec of the same wire (a record nested in another).
  static R decode(const Json& json, const Config& config, std::string_view, std::string_view) {
    return decode(json, config);
  }

 private:
  static const auto& schema() { return RecordCodec<R>::schema(); }

  template <class Field>
  using FieldCodec = std::conditional_t<std::is_same_v<typename Field::DeclaredCodec, StandardCodec>,
                                        typename Rules::template Codec<typename Field::Member>,
                                        typename Field::DeclaredCodec>;

  static const auto& keys() {
    static const auto value = std::apply(
        [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.key...}; },
        schema().fields);
    return value;
  }

  static const R& defaults() {
    static const R value{};
    return value;
  }

  template <class Field>
  static void encodeField(Json& out, const Field& field, const R& record, const Config& config) {
    const auto& value = record.*field.member;
    if constexpr (!Field::isRequired) {
      if (value == defaults().*field.member) return;
      if constexpr (LeavesOut<FieldCodec<Field>, typename Field::Member>) {
        if (FieldCodec<Field>::leavesOut(value)) return;
      }
    }
    out[std::string(field.key)] = FieldCodec<Field>::encode(value, config);
  }

  template <class Field>
  static void decodeField(const Json& json, const Field& field, R& record, std::vector<std::string>& missing,
                          const Config& config) {
    auto it = json.find(field.key);
    if (it == json.end()) {
      if (Field::isRequired) missing.emplace_back(field.key);
      return;
    }
    if constexpr (!AcceptsNull<FieldCodec<Field>>) {
      if (it->is_null()) Rules::nullNotAllowed(field.key, schema().serialName);
    }
    record.*field.member = FieldCodec<Field>::decode(*it, config, field.key, schema().serialName);
  }
};

}  // namespace vorla::model::codec
