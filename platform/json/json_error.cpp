/*
 * Turns an error kind into its name, stores a failure's details, and builds the JSON Pointers that
 * say where it happened.
 */
#include "platform/json/json_error.hpp"

namespace platform {

std::string_view jsonErrorKindName(JsonErrorKind kind) {
  switch (kind) {
    case JsonErrorKind::Syntax: return "Syntax";
    case JsonErrorKind::TrailingData: return "TrailingData";
    case JsonErrorKind::DuplicateKey: return "DuplicateKey";
    case JsonErrorKind::TooDeep: return "TooDeep";
    case JsonErrorKind::UnknownKey: return "UnknownKey";
    case JsonErrorKind::MissingKey: return "MissingKey";
    case JsonErrorKind::WrongType: return "WrongType";
    case JsonErrorKind::OutOfRange: return "OutOfRange";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "Unknown";
}

JsonError::JsonError(JsonErrorKind kind, std::string message, std::string key, std::string path)
    : Error(std::move(message)), kind_(kind), key_(std::move(key)), path_(std::move(path)) {}

std::string appendJsonPointer(std::string_view pointer, std::string_view token) {
  std::string out(pointer);
  out.push_back('/');
  for (char c : token) {
    // Escaping in one pass keeps an added "~" from being escaped again: "a/b~c" appended to "/x"
    // gives "/x/a~1b~0c".
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace platform
