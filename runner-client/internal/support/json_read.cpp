/*
 * Reads JSON in two ways. readOneValue builds the whole value with nlohmann::json and enforces
 * depth and distinct keys from the parser's callback, while uniqueTopLevelKeys walks the raw text
 * with scanString and skipValue, which move a shared offset forward. The helpers at the end take
 * typed members out of a parsed object. Rejection is a JsonRejected from readOneValue and the
 * member helpers, but a plain false from uniqueTopLevelKeys.
 */
#include "runner-client/internal/support/json_read.hpp"

#include <set>
#include <vector>

namespace vorla::runnerclient {

using nlohmann::json;

json readOneValue(std::string_view text, JsonReadOptions options) {
  // One set for each object still open, the innermost last. In {"a":{"a":1}} the two keys land in
  // different sets and pass; in {"a":1,"a":2} the second insert fails.
  std::vector<std::set<std::string>> keys;
  int depth = 0;
  json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // With maxDepth 2, [[1]] passes and a third opening bracket throws. JsonRejected is not a
        // json::exception, so it leaves the catch below untouched.
        if (++depth > options.maxDepth) throw JsonRejected("JSON nested too deeply");
        if (event == json::parse_event_t::object_start && options.rejectDuplicateKeys) keys.emplace_back();
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        --depth;
        if (event == json::parse_event_t::object_end && options.rejectDuplicateKeys && !keys.empty())
          keys.pop_back();
        break;
      case json::parse_event_t::key:
        if (options.rejectDuplicateKeys && !keys.back().insert(parsed.get<std::string>()).second)
          throw JsonRejected("duplicate JSON key");
        break;
      case json::parse_event_t::value:
        break;
    }
    // Returning false would drop the value from the result.
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const json::exception& e) {
    // Syntax errors and text after the value both arrive here, so callers handle a single
    // exception type.
    throw JsonRejected(e.what());
  }
}

namespace {
// Skips one JSON string starting at `at` (on the opening quote); returns the raw text
// between the quotes with escapes decoded well enough to compare keys, or nullopt.
std::optional<std::string> scanString(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::size_t start = at;
  ++at;
  while (at < text.size()) {
    char c = text[at];
    if (c == '\\') {
      // Steps over the escaped character too, so \" does not end the string. A backslash at the
      // very end moves `at` past the text and the loop stops.
      at += 2;
      continue;
    }
    if (c == '"') {
      ++at;
      try {
        return json::parse(text.substr(start, at - start)).get<std::string>();
      } catch (const json::exception&) {
        return std::nullopt;
      }
    }
    ++at;
  }
  return std::nullopt;
}

void skipSpace(std::string_view text, std::size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
}

// Skips one JSON value without interpreting it; nesting is tracked with a counter so the
// walk never recurses.
bool skipValue(std::string_view text, std::size_t& at) {
  skipSpace(text, at);
  int depth = 0;
  // A scalar or string at depth 0 ends the loop after one pass; for [1,[2]] the depth runs 1, 2,
  // 1, 0.
  do {
    skipSpace(text, at);
    if (at >= text.size()) return false;
    char c = text[at];
    if (c == '"') {
      if (!scanString(text, at)) return false;
    } else if (c == '{' || c == '[') {
      ++depth;
      ++at;
      continue;
    } else if (c == '}' || c == ']') {
      // A closing bracket where the value should start, as in {"a":}.
      if (depth == 0) return false;
      --depth;
      ++at;
    } else if (c == ',' || c == ':') {
      ++at;
      continue;
    } else {
      while (at < text.size() && std::string_view(",:]} \t\r\n").find(text[at]) == std::string_view::npos) ++at;
    }
  } while (depth > 0);
  return true;
}
}  // namespace

// For {"a":1,"b":{"a":2}} followed by other text this returns true: the inner "a" is skipped with
// its value and the walk stops at the closing brace. False means a repeated key as well as text
// that breaks off or is not an object.
bool uniqueTopLevelKeys(std::string_view text) {
  std::size_t at = 0;
  skipSpace(text, at);
  if (at >= text.size() || text[at] != '{') return false;
  ++at;
  std::set<std::string> seen;
  skipSpace(text, at);
  // Only an empty object may close here. Inside the loop a key must follow, so {"a":1,} gives
  // false.
  if (at < text.size() && text[at] == '}') return true;
  while (true) {
    skipSpace(text, at);
    auto key = scanString(text, at);
    if (!key || !seen.insert(*key).second) return false;
    skipSpace(text, at);
    if (at >= text.size() || text[at] != ':') return false;
    ++at;
    if (!skipValue(text, at)) return false;
    skipSpace(text, at);
    if (at >= text.size()) return false;
    if (text[at] == '}') return true;
    if (text[at] != ',') return false;
    ++at;
  }
}

// Allowed keys that are absent are not reported; the required readers below do that.
void requireOnlyKeys(const json& object, std::initializer_list<std::string_view> allowed) {
  if (!object.is_object()) throw JsonRejected("expected a JSON object");
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (auto name : allowed) known = known || key == name;
    if (!known) throw JsonRejected("unknown key " + key);
  }
}

std::optional<std::string> optionalText(const json& object, const char* key) {
  // On a value that is not an object, find returns end, so the member counts as absent.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw JsonRejected(std::string("expected text for ") + key);
  return it->get<std::string>();
}

std::string requiredText(const json& object, const char* key) {
  auto value = optionalText(object, key);
  // An explicit null is reported as missing too, while an empty string counts as present.
  if (!value) throw JsonRejected(std::string("missing ") + key);
  return *value;
}

std::optional<std::uint64_t> optionalUnsigned(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // nlohmann stores an integer beyond 64 bits as floating point, so 18446744073709551616 is
  // refused here instead of wrapping.
  if (!it->is_number_unsigned()) throw JsonRejected(std::string("expected an unsigned integer for ") + key);
  return it->get<std::uint64_t>();
}

std::uint64_t requiredUnsigned(const json& object, const char* key) {
  auto value = optionalUnsigned(object, key);
  if (!value) throw JsonRejected(std::string("missing ") + key);
  return *value;
}

std::optional<std::int64_t> optionalSigned(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // Non-negative integers are parsed as unsigned and also satisfy is_number_integer, so they must
  // be handled first: 9223372036854775808 would turn negative in the cast and is rejected instead.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(INT64_MAX)) throw JsonRejected(std::string("out of range: ") + key);
    return static_cast<std::int64_t>(v);
  }
  if (!it->is_number_integer()) throw JsonRejected(std::string("expected an integer for ") + key);
  return it->get<std::int64_t>();
}

}  // namespace vorla::runnerclient
