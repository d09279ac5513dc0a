#include "shared/runner/wire_json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/json/member_order.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"
#include "shared/model/codec/decoding_errors.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

namespace {

// Deeper nesting than any runner record uses; bounds the recursion of copying and printing
// kept values, which a hostile reply could otherwise drive into a stack overflow.
constexpr std::size_t kMaxDepth = 128;

std::string jsonTypeName(const Json& value) {
  if (value.is_number_integer()) return "integer";
  return value.type_name();
}

}  // namespace

const WireConfig& lenientReplies() {
  static const WireConfig config{"kind", UndefinedKeys::Skip};
  return config;
}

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

bool readBoolean(const Json& value, std::string_view what) {
  if (!value.is_boolean()) {
    failWire(platform::JsonErrorKind::WrongType, fmt::format("Expected a boolean for '{}', found {}", what, jsonTypeName(value)));
  }
  return value.get<bool>();
}

std::string readDiscriminator(const Json& value, const WireConfig& config, std::string_view family) {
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
  return it->get<std::string>();
}

void failNotAnObject(std::string_view recordName, const Json& found) {
  failWire(platform::JsonErrorKind::WrongType,
           fmt::format("Expected a JSON object for {}, found {}", recordName, jsonTypeName(found)));
}

void failNullNotAllowed(std::string_view key, std::string_view recordName) {
  failWire(platform::JsonErrorKind::WrongType, fmt::format("Null is not allowed for '{}' of {}", key, recordName));
}

void failUndefinedKey(std::string_view key, std::string_view recordName) {
  failWire(platform::JsonErrorKind::UnknownKey, fmt::format("Encountered an unknown key '{}' in {}", key, recordName),
           key);
}

void failNotAnArray(std::string_view key, std::string_view recordName, const Json& found) {
  failWire(platform::JsonErrorKind::WrongType,
           fmt::format("Expected a JSON array for '{}' of {}, found {}", key, recordName, jsonTypeName(found)));
}

ObjectReader::ObjectReader(const Json& value, const WireConfig& config, std::string_view recordName, bool tagged)
    : object_(value), config_(config), recordName_(recordName), tagged_(tagged) {
  if (!value.is_object()) failNotAnObject(recordName, value);
}

const Json* ObjectReader::find(std::string_view key) {
  named_.push_back(key);
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

const Json* ObjectReader::required(std::string_view key) {
  const Json* v = find(key);
  if (!v) {
    missing_.emplace_back(key);
    return nullptr;
  }
  if (v->is_null()) failNullNotAllowed(key, recordName_);
  return v;
}

const Json* ObjectReader::nullable(std::string_view key) {
  const Json* v = find(key);
  if (!v) {
    missing_.emplace_back(key);
    return nullptr;
  }
  return v->is_null() ? nullptr : v;
}

const Json* ObjectReader::optional(std::string_view key) {
  const Json* v = find(key);
  return (v && !v->is_null()) ? v : nullptr;
}

const Json* ObjectReader::defaulted(std::string_view key) {
  const Json* v = find(key);
  if (v && v->is_null()) failNullNotAllowed(key, recordName_);
  return v;
}

std::string ObjectReader::text(std::string_view key) {
  const Json* v = required(key);
  return v ? readText(*v, key) : std::string();
}

std::int64_t ObjectReader::int64(std::string_view key) {
  const Json* v = required(key);
  return v ? readInt64(*v, key) : 0;
}

std::int32_t ObjectReader::int32(std::string_view key) {
  const Json* v = required(key);
  return v ? readInt32(*v, key) : 0;
}

bool ObjectReader::boolean(std::string_view key) {
  const Json* v = required(key);
  return v ? readBoolean(*v, key) : false;
}

std::optional<std::string> ObjectReader::nullableText(std::string_view key) {
  const Json* v = nullable(key);
  if (!v) return std::nullopt;
  return readText(*v, key);
}

std::optional<std::string> ObjectReader::optionalText(std::string_view key) {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  return readText(*v, key);
}

std::optional<std::int64_t> ObjectReader::optionalInt64(std::string_view key) {
  const Json* v = optional(key);
  if (!v) return std::nullopt;
  return readInt64(*v, key);
}

std::optional<std::int64_t> ObjectReader::nullableInt64(std::string_view key) {
  const Json* v = nullable(key);
  if (!v) return std::nullopt;
  return readInt64(*v, key);
}

void ObjectReader::requireArray(const Json& value, std::string_view key) const {
  if (!value.is_array()) failNotAnArray(key, recordName_, value);
}

void ObjectReader::finish() {
  if (!missing_.empty()) throw model::codec::MissingFieldError(missing_, recordName_);
  if (config_.undefinedKeys == UndefinedKeys::Reject) {
    for (const auto& item : object_.items()) {
      const std::string& key = item.key();
      if (tagged_ && key == config_.discriminator) continue;
      if (std::find(named_.begin(), named_.end(), std::string_view(key)) == named_.end()) {
        failUndefinedKey(key, recordName_);
      }
    }
  }
}

}  // namespace vorla::runner

namespace vorla::runner {

void RunnerWireRules::notAnObject(std::string_view serialName, const Json& found) { failNotAnObject(serialName, found); }

void RunnerWireRules::nullNotAllowed(std::string_view key, std::string_view serialName) {
  failNullNotAllowed(key, serialName);
}

void RunnerWireRules::undefinedKey(std::string_view key, std::string_view serialName) {
  failUndefinedKey(key, serialName);
}

}  // namespace vorla::runner
