#pragma once
// Reading and writing the runner's JSON records.
//
// Runner replies are read in one of two configurations: `lenientReplies` skips keys that a
// record does not define, at every depth; `exactReplies` refuses them. Both share the same
// strict syntax (one value, nothing but white space after it), discriminator "kind" for every
// closed family, required keys that must be present even when their field may be null, and
// integers that must fit the field's width. A record's reader collects every missing key
// before failing, so the error names all of them.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"

namespace vorla::runner {

using Json = platform::OrderedJson;

// Every decoding failure is the JSON layer's error (a missing key its MissingFieldError);
// callers never show its message to users.
using WireFormatError = platform::JsonError;

[[noreturn]] void failWire(platform::JsonErrorKind kind, std::string message, std::string_view key = {});

enum class UndefinedKeys { Skip, Reject };

struct WireConfig {
  std::string discriminator;
  UndefinedKeys undefinedKeys;
};

// Discriminator "kind", undefined keys skipped. Built once, shared by every thread.
const WireConfig& lenientReplies();
// Discriminator "kind", undefined keys refused.
const WireConfig& exactReplies();

// Parses exactly one JSON value with strict syntax; only white space may follow it.
// Duplicate keys in one object and nesting deeper than any runner record are refused.
Json parseWireJson(std::string_view text);

// Compact JSON text of a value (no white space).
std::string compactJson(const Json& value);

// A JSON value kept as parsed, for later reading. Prints as its compact JSON text; two values
// are equal when they hold the same JSON (object key order does not matter).
struct RawJson {
  Json value;

  bool operator==(const RawJson& other) const;
  std::string toText() const { return compactJson(value); }
};

// Reads the fields of one JSON object of a record. Every accessor names a key of the record's
// contract; `finish` then fails on missing required keys (all of them named) and, when the
// configuration refuses them, on keys that no accessor named.
class ObjectReader {
 public:
  // Fails unless `value` is a JSON object. `tagged` marks a member of a closed family whose
  // discriminator sits in the same object (the discriminator is then never undefined).
  ObjectReader(const Json& value, const WireConfig& config, std::string_view recordName, bool tagged = false);

  const WireConfig& config() const { return config_; }

  // Required key, not null. When missing, notes the key and returns nullptr.
  const Json* required(std::string_view key);
  // Required key that may be null: missing is noted (nullptr); null gives nullptr too.
  const Json* nullable(std::string_view key);
  // Optional key of a nullable field: absent or null give nullptr.
  const Json* optional(std::string_view key);
  // Optional key of a field with a non-null default: absent gives nullptr; null fails.
  const Json* defaulted(std::string_view key);

  std::string text(std::string_view key);
  std::int64_t int64(std::string_view key);
  std::int32_t int32(std::string_view key);
  bool boolean(std::string_view key);
  std::optional<std::string> nullableText(std::string_view key);
  std::optional<std::string> optionalText(std::string_view key);
  std::optional<std::int64_t> optionalInt64(std::string_view key);
  std::optional<std::int64_t> nullableInt64(std::string_view key);

  // Reads a nested value with `decode(json, config)` when the key is present and not null;
  // a missing key is noted and gives a default value.
  template <class Decode>
  auto record(std::string_view key, Decode&& decode) -> std::invoke_result_t<Decode, const Json&, const WireConfig&> {
    using T = std::invoke_result_t<Decode, const Json&, const WireConfig&>;
    const Json* v = required(key);
    return v ? decode(*v, config_) : T{};
  }
  template <class Decode>
  auto optionalRecord(std::string_view key, Decode&& decode)
      -> std::optional<std::invoke_result_t<Decode, const Json&, const WireConfig&>> {
    const Json* v = optional(key);
    if (!v) return std::nullopt;
    return decode(*v, config_);
  }
  template <class Decode>
  auto nullableRecord(std::string_view key, Decode&& decode)
      -> std::optional<std::invoke_result_t<Decode, const Json&, const WireConfig&>> {
    const Json* v = nullable(key);
    if (!v) return std::nullopt;
    return decode(*v, config_);
  }
  // A required JSON array whose elements are read with `decode`.
  template <class Decode>
  auto list(std::string_view key, Decode&& decode)
      -> std::vector<std::invoke_result_t<Decode, const Json&, const WireConfig&>> {
    std::vector<std::invoke_result_t<Decode, const Json&, const WireConfig&>> out;
    const Json* v = required(key);
    if (!v) return out;
    requireArray(*v, key);
    out.reserve(v->size());
    for (const auto& element : *v) out.push_back(decode(element, config_));
    return out;
  }

  void finish();

 private:
  const Json* find(std::string_view key);
  void requireArray(const Json& value, std::string_view key) const;

  const Json& object_;
  const WireConfig& config_;
  std::string recordName_;
  bool tagged_;
  std::vector<std::string_view> named_{};
  std::vector<std::string> missing_{};
};

// Value readers shared by the records; each fails with WireFormatError naming `what`.
std::string readText(const Json& value, std::string_view what);
std::int64_t readInt64(const Json& value, std::string_view what);
std::int32_t readInt32(const Json& value, std::string_view what);
bool readBoolean(const Json& value, std::string_view what);
// The failures of a record's object, each with the runner's message: not an object, a null
// where the field takes none, a key outside the record, a list key holding no array.
[[noreturn]] void failNotAnObject(std::string_view recordName, const Json& found);
[[noreturn]] void failNullNotAllowed(std::string_view key, std::string_view recordName);
[[noreturn]] void failUndefinedKey(std::string_view key, std::string_view recordName);
[[noreturn]] void failNotAnArray(std::string_view key, std::string_view recordName, const Json& found);
// The discriminator of a closed-family object: a JSON string under the configuration's key.
std::string readDiscriminator(const Json& value, const WireConfig& config, std::string_view family);

}  // namespace vorla::runner
