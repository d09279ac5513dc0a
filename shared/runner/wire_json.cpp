/*
 * Parses and prints the runner's JSON and reads single values from it without converting between
 * types. The failures raised here go through `failWire` and so surface as a `platform::JsonError`
 * with a kind and a message. The two shared configurations decide whether unknown keys are skipped
 * or refused, and the `RunnerWireRules` functions at the end connect the record codec to the same
 * failure messages.
 */
#include "shared/runner/wire_json.hpp"

#include <fmt/format.h>

#include <utility>

#include "platform/json/member_order.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

namespace {

// Deeper nesting than any runner record uses; bounds the recursion of copying and printing
// kept values, which a hostile reply could otherwise drive into a stack overflow.
constexpr std::size_t kMaxDepth = 128;

// The library's own name is "number" for whole and fractional values alike; this tells them apart,
// so 3 is reported as "integer" and 3.5 as "number".
std::string jsonTypeName(const Json& value) {
  if (value.is_number_integer()) return "integer";
  return value.type_name();
}

}  // namespace

// Built once on first use and alive until the program ends, so callers may keep the reference.
const WireConfig& lenientReplies() {
  static const WireConfig config{"kind", UndefinedKeys::Skip};
  return config;
}

// Differs from `lenientReplies` in the handling of unknown keys alone; the discriminator must stay
// the same in both, because `encodeWire` relies on it.
const WireConfig& exactReplies() {
  static const WireConfig config{"kind", UndefinedKeys::Reject};
  return config;
}

Json parseWireJson(std::string_view text) {
  return platform::parseStrict(text, platform::StrictParseOptions{kMaxDepth});
}

void failWire(platform::JsonErrorKind kind, std::string message, std::string_view key) {
  throw platform::JsonError(kind, std::move(message), std::string(key));
}

std::string compactJson(const Json& value) { return platform::toJsonText(value); }

bool RawJson::operator==(const RawJson& other) const { return platform::equalIgnoringMemberOrder(value, other.value); }

// `what` serves only the message. Nothing is converted: the number 5 is refused, not read as "5".
std::string readText(const Json& value, std::string_view what) {
  if (!value.is_string()) {
    failWire(platform::JsonErrorKind::WrongType, fmt::format("Expected a string for '{}', found {}", what, jsonTypeName(value)));
  }
  return value.get<std::string>();
}

std::int64_t readInt64(const Json& value, std::string_view what) {
  return platform::readIntegerOnly<std::int64_t>(value, what);
}

std::int32_t readInt32(const Json& value, std::string_view what) {
  return platform::readIntegerOnly<std::int32_t>(value, what);
}

// Only true and false pass; 0, 1 and "true" are WrongType.
bool readBoolean(const Json& value, std::string_view what) {
  if (!value.is_boolean()) {
    failWire(platform::JsonErrorKind::WrongType, fmt::format("Expected a boolean for '{}', found {}", what, jsonTypeName(value)));
  }
  return value.get<bool>();
}

std::string readDiscriminator(const Json& value, const WireConfig& config, std::string_view family) {
  // Comes first because a lookup in a non-object finds nothing, and an array would then be
  // reported as a missing discriminator.
  if (!value.is_object()) {
    failNotAnObject(family, value);
  }
  auto it = value.find(config.discriminator);
  if (it == value.end()) {
    failWire(platform::JsonErrorKind::MissingKey, fmt::format("Class discriminator '{}' missing for {}", config.discriminator, family));
  }
  if (!it->is_string()) {
    failWire(platform::JsonErrorKind::WrongType, fmt::format("Class discriminator '{}' of {} is not a string", config.discriminator, family));
  }
  // The word is returned as found; whether it names a known record is for the caller to decide.
  return it->get<std::string>();
}

void failNotAnObject(std::string_view recordName, const Json& found) {
  failWire(platform::JsonErrorKind::WrongType,
           fmt::format("Expected a JSON object for {}, found {}", recordName, jsonTypeName(found)));
}

// Reported as WrongType, the same kind as a value of the wrong type; only the message tells them
// apart.
void failNullNotAllowed(std::string_view key, std::string_view recordName) {
  failWire(platform::JsonErrorKind::WrongType, fmt::format("Null is not allowed for '{}' of {}", key, recordName));
}

// The key is also passed on its own, so a handler can read it without taking the message apart.
void failUndefinedKey(std::string_view key, std::string_view recordName) {
  failWire(platform::JsonErrorKind::UnknownKey, fmt::format("Encountered an unknown key '{}' in {}", key, recordName),
           key);
}

void failNotAnArray(std::string_view key, std::string_view recordName, const Json& found) {
  failWire(platform::JsonErrorKind::WrongType,
           fmt::format("Expected a JSON array for '{}' of {}, found {}", key, recordName, jsonTypeName(found)));
}

}  // namespace vorla::runner

namespace vorla::runner {

// This and the two functions below are declared noreturn, so the `fail` functions they forward to
// must always throw; returning would be undefined behaviour.
void RunnerWireRules::notAnObject(std::string_view serialName, const Json& found) { failNotAnObject(serialName, found); }

void RunnerWireRules::nullNotAllowed(std::string_view key, std::string_view serialName) {
  failNullNotAllowed(key, serialName);
}

void RunnerWireRules::undefinedKey(std::string_view key, std::string_view serialName) {
  failUndefinedKey(key, serialName);
}

}  // namespace vorla::runner
