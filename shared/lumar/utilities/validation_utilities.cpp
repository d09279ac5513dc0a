/*
 * Checks user input by a chain of early refusals, and compares dotted versions by folding them
 * into one number. The text checks work on UTF-16 units where length or whitespace counts, and on
 * single bytes where only ASCII characters matter. The version check treats the number 0 as
 * "unreadable" and then asks for no update.
 */
#include "shared/lumar/utilities/validation_utilities.hpp"

#include <charconv>
#include <vector>

#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace lumar {

namespace {

const platform::Regex& emailPattern() {
  // The local part must begin and end with a letter or digit. The domain needs at least two
  // labels, each of 1 to 63 characters (1 + up to 61 + 1) with no hyphen at either end.
  static const platform::Regex pattern(
      "^[a-zA-Z0-9]([a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]*[a-zA-Z0-9])?@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
      "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)+$");
  return pattern;
}

bool isForbiddenCharacter(char c) {
  // All of these are ASCII, so a byte-wise search cannot hit the inside of a multi-byte UTF-8
  // character.
  static constexpr std::string_view forbidden = "\"'()[]{}<>/\\:;,?=%";
  return forbidden.find(c) != std::string_view::npos;
}

bool containsWhitespace(std::string_view text) {
  for (char16_t unit : platform::toUtf16(text)) {
    if (platform::isWhitespace(unit)) return true;
  }
  return false;
}

std::size_t nonWhitespaceUnits(std::string_view text) {
  std::size_t count = 0;
  for (char16_t unit : platform::toUtf16(text)) {
    if (!platform::isWhitespace(unit)) ++count;
  }
  return count;
}

std::optional<std::int32_t> parseInt32(std::string_view part) {
  // from_chars accepts a minus but no plus, so the plus is removed by hand. "+-5" is refused here,
  // as it would otherwise read as -5.
  if (!part.empty() && part.front() == '+') {
    part.remove_prefix(1);
    if (!part.empty() && part.front() == '-') return std::nullopt;
  }
  if (part.empty()) return std::nullopt;
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // The whole part must be a number that fits: "3-beta" and "3000000000" both give none.
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

bool ValidationUtilities::isValidEmail(std::string_view email) {
  if (platform::isBlank(email)) return false;
  if (containsWhitespace(email)) return false;
  // Without an "@" this is the whole text. Double dots need their own test only in the local part,
  // because the pattern allows them there but not in the domain.
  std::string_view local = email.substr(0, email.find('@'));
  if (local.find("..") != std::string_view::npos) return false;
  return emailPattern().matches(email);
}

bool ValidationUtilities::isValidText(std::string_view text) {
  return !containsNewlineCharacters(text) && !platform::isBlank(text);
}

bool ValidationUtilities::isValidUsername(std::string_view username, const std::optional<std::string>& currentUsername,
                                          std::int32_t minLength, std::int32_t maxLength) {
  if (containsNewlineCharacters(username)) return false;
  // The two limits count differently: the maximum includes whitespace, the minimum does not. "a b"
  // is 3 units long but has only 2 that count, so a minimum of 3 refuses it.
  if (static_cast<std::int64_t>(platform::utf16Length(username)) > maxLength) return false;
  if (static_cast<std::int64_t>(nonWhitespaceUnits(username)) < minLength) return false;
  for (char c : username) {
    if (isForbiddenCharacter(c)) return false;
  }
  if (currentUsername && platform::trim(username) == platform::trim(*currentUsername)) return false;
  return true;
}

bool ValidationUtilities::containsNewlineCharacters(std::string_view text) {
  return text.find_first_of("\n\r") != std::string_view::npos;
}

std::string ValidationUtilities::sanitizeText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') result += c;
  }
  return result;
}

std::int64_t VersionChecker::versionNumber(std::string_view version) {
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  while (numbers.size() < 3) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A part that is not a number is skipped and does not hold its place: "1.x.5" gives 1 and 5,
    // thus 1,050,000.
    if (auto number = parseInt32(part)) numbers.push_back(*number);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Missing parts count as zero, so "2.1" becomes 2,010,000. The sum below relies on exactly three
  // entries.
  numbers.resize(3, 0);
  // 64-bit: a first part of 2148 or more would overflow a 32-bit product.
  return numbers[0] * 1'000'000 + numbers[1] * 10'000 + numbers[2];
}

bool VersionChecker::isUpdateRequired(std::string_view currentVersion,
                                      const std::optional<std::string>& requiredVersion) {
  // This exact version text is exempt, whatever version is required.
  if (currentVersion == "1.0.0") return false;
  if (!requiredVersion || platform::isBlank(*requiredVersion)) return false;
  const std::int64_t current = versionNumber(currentVersion);
  const std::int64_t required = versionNumber(*requiredVersion);
  // "1.9.3" gives 1,090,003, which is below the 2,010,000 of "2.1", so an update is required.
  return current != 0 && required != 0 && current < required;
}

}  // namespace lumar
