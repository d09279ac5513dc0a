#pragma once
// Checks of e-mail addresses, one-line texts and user names. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumar {

struct ValidationUtilities {
  static constexpr std::int32_t MIN_USERNAME_LENGTH = 3;
  static constexpr std::int32_t MAX_USERNAME_LENGTH = 30;

  static bool isValidEmail(std::string_view email);
  // No line break, and not blank.
  static bool isValidText(std::string_view text);
  // Lengths count UTF-16 code units; `currentUsername` is the name in use, which may not be
  // chosen again (compared trimmed, case-sensitively).
  static bool isValidUsername(std::string_view username, const std::optional<std::string>& currentUsername,
                              std::int32_t minLength = MIN_USERNAME_LENGTH,
                              std::int32_t maxLength = MAX_USERNAME_LENGTH);
  static bool containsNewlineCharacters(std::string_view text);
  // The text without line feeds and carriage returns.
  static std::string sanitizeText(std::string_view text);
};

struct VersionChecker {
  // True when both versions carry a number and the current one is older.
  static bool isUpdateRequired(std::string_view currentVersion, const std::optional<std::string>& requiredVersion);
  // a × 1,000,000 + b × 10,000 + c of the first three numeric parts; 0 when there is none.
  static std::int64_t versionNumber(std::string_view version);
};

}  // namespace lumar
