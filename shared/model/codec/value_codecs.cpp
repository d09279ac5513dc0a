/*
 * Raises the failures the codec templates share. A mismatch is thrown where the value is read; an
 * enclosing list, map or RecordCodec catches it and calls rethrowWithin, which puts its own key or
 * index in front of the path.
 */
#include "shared/model/codec/value_codecs.hpp"

#include "shared/model/codec/record_codec.hpp"

#include <stdexcept>

namespace vorla::model::codec::detail {

namespace {

std::string describe(const Json& json) {
  if (json.is_number()) return fmt::format("the number {}", json.dump());
  return json.type_name();
}

}  // namespace

void throwUnexpectedType(std::string_view expected, const Json& found) {
  throw platform::JsonError(platform::JsonErrorKind::WrongType,
                            fmt::format("Expected {}, found {}", expected, describe(found)));
}

void throwUnknownEntryName(std::string_view name) {
  throw platform::JsonError(platform::JsonErrorKind::WrongType, fmt::format("Unknown entry name '{}'", name));
}

void rethrowWithin(std::string_view token) {
  try {
    throw;
  } catch (const MissingFieldError&) {
    // Must precede the base-class handler, which would rebuild this as a plain JsonError and lose
    // missingKeys().
    throw;
  } catch (const platform::JsonError& error) {
    // Say where once, at the outermost level: drop the inner level's own "At ...: " prefix.
    std::string message = error.message().value_or("");
    // With token "items", an inner "At /2: Expected a string, found null" loses its prefix and
    // leaves as "At /items/2: Expected a string, found null".
    const std::string innerPrefix = fmt::format("At {}: ", error.path());
    if (!error.path().empty() && message.starts_with(innerPrefix)) message.erase(0, innerPrefix.size());
    std::string path = platform::appendJsonPointer("", token) + error.path();
    throw platform::JsonError(error.kind(), fmt::format("At {}: {}", path, message), error.key(), path);
  }
}

void throwNotAnObject(std::string_view serialName, const Json& found) {
  throw platform::JsonError(
      platform::JsonErrorKind::WrongType,
      fmt::format("Expected an object for type with serial name '{}', found {}", serialName, describe(found)));
}

// Runs when RecordCodec first builds a schema. Its encodeField appends without looking for the
// key, so a repeated one would be written twice.
void requireDistinctKeys(std::string_view serialName, std::span<const std::string_view> keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t j = i + 1; j < keys.size(); ++j) {
      if (keys[i] == keys[j]) {
        throw std::logic_error(fmt::format("The table of '{}' names the key '{}' twice", serialName, keys[i]));
      }
    }
  }
}

}  // namespace vorla::model::codec::detail
