#pragma once
// The one error type of the JSON helpers. Its kind comes from a closed set and it names the
// offending key and where it sits, so that each codec can map it to its own fixed message.

#include <boost/describe/enum.hpp>

#include <string>
#include <string_view>

#include "platform/core/errors.hpp"

namespace platform {

enum class JsonErrorKind {
  Syntax,        // not JSON at all (including invalid UTF-8 in a string)
  TrailingData,  // something after the one top-level value
  DuplicateKey,  // an object names the same key twice
  TooDeep,       // nesting beyond the caller's bound
  UnknownKey,    // a key outside the object's closed set
  MissingKey,    // a required key is absent
  WrongType,     // a value of another JSON type (or a fraction where an integer belongs)
  OutOfRange,    // a number that does not fit the target type (or any double, when parsing)
};
BOOST_DESCRIBE_ENUM(JsonErrorKind, Syntax, TrailingData, DuplicateKey, TooDeep, UnknownKey, MissingKey, WrongType,
                    OutOfRange)

std::string_view jsonErrorKindName(JsonErrorKind kind);

class JsonError : public Error {
 public:
  // `key` is the offending key (empty when the fault is not about one); `path` is a JSON
  // Pointer (RFC 6901) to the offending place, relative to the value the helper was given
  // ("" for the value itself).
  JsonError(JsonErrorKind kind, std::string message, std::string key = {}, std::string path = {});

  JsonErrorKind kind() const noexcept { return kind_; }
  const std::string& key() const noexcept { return key_; }
  const std::string& path() const noexcept { return path_; }

 private:
  JsonErrorKind kind_;
  std::string key_;
  std::string path_;
};

// Appends one reference token to a JSON Pointer, escaping "~" and "/".
std::string appendJsonPointer(std::string_view pointer, std::string_view token);

}  // namespace platform
