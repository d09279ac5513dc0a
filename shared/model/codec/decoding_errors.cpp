/*
 * Builds the missing-field failure: the base class receives the kind, one message that names every
 * missing key, and the first of those keys.
 */
#include "shared/model/codec/decoding_errors.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace vorla::model::codec {

namespace {

std::string missingFieldMessage(const std::vector<std::string>& keys, const std::string& serialName) {
  if (keys.size() == 1) {
    return fmt::format("Field '{}' is required for type with serial name '{}', but it was missing", keys.front(),
                       serialName);
  }
  return fmt::format("Fields [{}] are required for type with serial name '{}', but they were missing",
                     fmt::join(keys, ", "), serialName);
}

std::string firstOf(const std::vector<std::string>& keys) { return keys.empty() ? std::string() : keys.front(); }

}  // namespace

// The base is initialised before the members, so the message and the first key are built from both
// arguments before the moves empty them.
MissingFieldError::MissingFieldError(std::vector<std::string> missingKeys, std::string serialName)
    : JsonError(platform::JsonErrorKind::MissingKey, missingFieldMessage(missingKeys, serialName), firstOf(missingKeys)),
      missingKeys_(std::move(missingKeys)),
      serialName_(std::move(serialName)) {}

}  // namespace vorla::model::codec
