#pragma once
// Strict reading of JSON text for codecs whose contract is closed: exactly one top-level
// value (only whitespace after it), no object naming a key twice at any depth, an optional
// bound on nesting, and a check that an object holds no key outside a given set.
// Every failure is a JsonError.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "platform/json/json.hpp"
#include "platform/json/json_error.hpp"

namespace platform {

struct StrictParseOptions {
  // Deepest nesting of objects and arrays allowed: 1 admits `{"a":1}` but not `{"a":[]}`;
  // 0 admits only a scalar. Absent: unbounded.
  std::optional<std::size_t> maxDepth;
  // Most members any one object or array may hold; one more is refused as soon as it is read,
  // before the rest of the text is parsed (OutOfRange). Absent: unbounded.
  std::optional<std::size_t> maxMembers;
};

// Throws JsonError (Syntax, TrailingData, DuplicateKey, TooDeep or, beyond maxMembers, OutOfRange).
// Keys keep their order.
OrderedJson parseStrict(std::string_view text, const StrictParseOptions& options = {});
// The same, for callers that do not need the key order.
Json parseStrictUnordered(std::string_view text, const StrictParseOptions& options = {});
// The same, for text that holds secrets: the value and every copy the parser makes of the
// text's characters are wiped when freed (the caller still owns `text`). Failure messages
// quote no string's content.
SecretJson parseStrictSecret(std::string_view text, const StrictParseOptions& options = {});

// Throws JsonError: WrongType when `value` is not an object, UnknownKey naming the first key
// (in the object's order) outside `allowed`.
template <JsonValue J>
void requireOnlyKeys(const J& value, std::span<const std::string_view> allowed);

template <JsonValue J>
void requireOnlyKeys(const J& value, std::initializer_list<std::string_view> allowed) {
  requireOnlyKeys(value, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

}  // namespace platform
