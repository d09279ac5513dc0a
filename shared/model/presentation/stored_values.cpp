/*
 * Reads values from JSON that may not have the expected shape, turning a mismatch into an absent
 * value, false or an empty list. The scalar readers go through text, which finds the member and
 * takes its literal, and then test or parse that literal. A number and a string with the same
 * characters therefore read alike: 5 and "5" both give 5. The integer readers share the rule in
 * parseDecimal64.
 */
#include "shared/model/presentation/stored_values.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/json/readers.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model::stored {

namespace {

using codec::Json;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string> textOf(const Json& value) {
  if (value.is_object() || value.is_array()) return std::nullopt;
  return platform::primitiveContent(value);
}

}  // namespace

// The pointer refers into `object`, so it must not outlive it or be kept across a change to it.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  return textOf(*value);
}

// Blankness is just tested: the value comes back with its surrounding blanks.
std::optional<std::string> nonBlankText(const Json& object, std::string_view key) {
  auto value = text(object, key);
  if (!value || platform::isBlank(*value)) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseDecimal64(std::string_view digits) {
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!isDigit(c)) return std::nullopt;
  }
  // Accumulate towards the negative side, which holds one more value than the positive.
  std::int64_t value = 0;
  for (char c : digits) {
    int digit = c - '0';
    // Checked before multiplying, so the product cannot overflow. At -922337203685477580 the digit
    // 8 still fits and gives the minimum; for 9 the bound is -922337203685477579, and the text is
    // refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart: "9223372036854775808" is refused here, while the same
  // digits after a minus sign were accepted above.
  if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -value;
}

std::optional<std::int64_t> decimal64(const Json& object, std::string_view key) {
  auto value = text(object, key);
  if (!value) return std::nullopt;
  return parseDecimal64(*value);
}

std::optional<std::int32_t> decimal32(const Json& object, std::string_view key) {
  auto value = decimal64(object, key);
  if (!value || !std::in_range<std::int32_t>(*value)) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::int32_t> wholeNumber32(const Json& object, std::string_view key) {
  auto value = text(object, key);
  // parseDecimal64 would take a plus sign, so it is refused first: "+5" is absent here but reads
  // as 5 in decimal32. The empty test has to precede front().
  if (!value || value->empty() || value->front() == '+') return std::nullopt;
  auto number = parseDecimal64(*value);
  if (!number || !std::in_range<std::int32_t>(*number)) return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

std::optional<double> floatingPoint(const Json& object, std::string_view key) {
  auto value = text(object, key);
  if (!value || value->empty()) return std::nullopt;
  std::string_view digits = *value;
  // from_chars accepts no leading plus sign. A lone "+" leaves nothing to parse and ends as an
  // error below.
  if (digits.front() == '+') digits.remove_prefix(1);
  double number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The end test refuses trailing text, as in "1.5x"; the finite test refuses "inf" and "nan",
  // which from_chars parses without error.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::optional<bool> exactFlag(const Json& object, std::string_view key) {
  auto value = text(object, key);
  // An absent optional equals no text, so a missing key falls through to the last return.
  if (value == "true") return true;
  if (value == "false") return false;
  return std::nullopt;
}

bool strictFlag(const Json& object, std::string_view key) { return text(object, key) == "true"; }

std::vector<std::string> textList(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  const Json* value = member(object, key);
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& element : *value) {
    auto elementText = textOf(element);
    if (elementText && !platform::isBlank(*elementText)) out.push_back(std::move(*elementText));
  }
  return out;
}

}  // namespace vorla::model::stored
