#pragma once
// Reading and writing the runner's JSON records.
//
// Runner replies are read in one of two configurations: `lenientReplies` skips keys that a
// record does not define, at every depth; `exactReplies` refuses them. Both share the same
// strict syntax (one value, nothing but white space after it), discriminator "kind" for every
// closed family, required keys that must be present even when their field may be null, and
// integers that must fit the field's width. Records are read and written by their tables
// (wire_codec.hpp), which collect every missing key before failing, so the error names all of
// them.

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
