#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorla::runnerclient {

// A JSON text that does not meet a reader's rules.
class JsonRejected : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonReadOptions {
  // Every object at every depth must have distinct keys.
  bool rejectDuplicateKeys = false;
  // Nesting deeper than this is refused while parsing, so no later walk over the value
  // recurses further than the input is allowed to make it.
  int maxDepth = 64;
};

// Exactly one JSON value followed by nothing but white space.
nlohmann::json readOneValue(std::string_view text, JsonReadOptions options = {});

// The text begins with a JSON object whose member keys are all distinct (keys of nested
// values are not looked at); the text need not end after the object.
bool uniqueTopLevelKeys(std::string_view text);

// Rejects any member whose key is not in `allowed`.
void requireOnlyKeys(const nlohmann::json& object, std::initializer_list<std::string_view> allowed);

// Members of a record: a missing member or null is "absent"; any other type than the one
// asked for is rejected.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* key);
std::string requiredText(const nlohmann::json& object, const char* key);
// An unsigned integer written as a plain JSON integer (no sign, fraction or exponent).
std::optional<std::uint64_t> optionalUnsigned(const nlohmann::json& object, const char* key);
std::uint64_t requiredUnsigned(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> optionalSigned(const nlohmann::json& object, const char* key);

}  // namespace vorla::runnerclient
