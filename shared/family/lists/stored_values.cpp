/*
 * Reads stored JSON records and replies strictly, turning each unexpected shape into an exception
 * and not a default value. parseRecord opens a record, and the other readers build on member() to
 * reach its parts; number() goes through text() and parseLongText. The object and array readers
 * return references into the JSON passed in, so that value must outlive them.
 */
#include "shared/family/lists/stored_values.hpp"

#include <charconv>

#include "platform/core/errors.hpp"
#include "platform/json/readers.hpp"
#include "platform/json/strict_parse.hpp"

namespace vorla::family::stored {

using platform::OrderedJson;

std::int64_t parseLongText(const std::string& text) {
  std::string_view digits = text;
  const bool plus = !digits.empty() && digits.front() == '+';
  // std::from_chars accepts a leading minus but no plus, so the plus is removed by hand.
  if (plus) digits.remove_prefix(1);
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [at, error] = std::from_chars(digits.data(), end, value);
  // After the plus is gone, "+-5" would parse as -5, hence the extra sign test. Comparing at with
  // end rejects trailing text: "12.5" stops at the point.
  if (digits.empty() || (plus && digits.front() == '-') || error != std::errc() || at != end) {
    throw platform::NumberFormatError("For input string: \"" + text + "\"");
  }
  return value;
}

const OrderedJson& member(const OrderedJson& object, std::string_view key) {
  const OrderedJson* found = platform::json_detail::findMember(object, key);
  if (found == nullptr) throw platform::NoSuchElementError("Key " + std::string(key) + " is missing in the map.");
  return *found;
}

std::string text(const OrderedJson& object, std::string_view key) { return platform::primitiveContent(member(object, key)); }

std::int64_t number(const OrderedJson& object, std::string_view key) { return parseLongText(text(object, key)); }

const OrderedJson& object(const OrderedJson& in, std::string_view key) {
  const OrderedJson& found = member(in, key);
  platform::json_detail::requireObject(found);
  return found;
}

const OrderedJson& array(const OrderedJson& in, std::string_view key) {
  const OrderedJson& found = member(in, key);
  if (!found.is_array()) platform::json_detail::wrongType({key, ""}, "an array", found.type_name());
  return found;
}

OrderedJson parseRecord(const std::string& text) {
  OrderedJson value = platform::parseStrict(text);
  platform::json_detail::requireObject(value);
  if (number(value, "format") != 1) throw platform::IllegalStateError();
  return value;
}

platform::Bytes decodeHex(const std::string& text) {
  // An even length guarantees that text[i + 1] exists in the loop below.
  if (text.size() % 2 != 0) throw platform::IllegalStateError();
  platform::Bytes out;
  out.reserve(text.size() / 2);
  auto digit = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw platform::NumberFormatError("For input string: \"" + text + "\"");
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    // For "1f" the digits are 1 and 15, giving 1 * 16 + 15 = 31.
    out.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  }
  return out;
}

}  // namespace vorla::family::stored
