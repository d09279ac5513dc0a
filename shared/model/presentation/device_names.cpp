/*
 * Resolves a raw device string in three steps, where the first that applies wins: an exact table
 * match, an architecture name read together with the platform, then a model identifier pattern
 * that yields only the family. Text that passes all three falls through as the trimmed input. The
 * tables are constant and the pattern is built once, so calls share no changing state.
 */
#include "shared/model/presentation/device_names.hpp"

#include <array>
#include <utility>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

namespace {

// Identifier numbers don't track marketing names: "iPhone14,5" is an iPhone 13 but "iPhone14,7" an
// iPhone 14, so each needs its own entry. The array size must grow with the list.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kModels = {{
    {"iPhone12,1", "iPhone 11"},
    {"iPhone12,3", "iPhone 11 Pro"},
    {"iPhone12,5", "iPhone 11 Pro Max"},
    {"iPhone12,8", "iPhone SE (2nd generation)"},
    {"iPhone13,1", "iPhone 12 mini"},
    {"iPhone13,2", "iPhone 12"},
    {"iPhone13,3", "iPhone 12 Pro"},
    {"iPhone13,4", "iPhone 12 Pro Max"},
    {"iPhone14,2", "iPhone 13 Pro"},
    {"iPhone14,3", "iPhone 13 Pro Max"},
    {"iPhone14,4", "iPhone 13 mini"},
    {"iPhone14,5", "iPhone 13"},
    {"iPhone14,6", "iPhone SE (3rd generation)"},
    {"iPhone14,7", "iPhone 14"},
    {"iPhone14,8", "iPhone 14 Plus"},
    {"iPhone15,2", "iPhone 14 Pro"},
    {"iPhone15,3", "iPhone 14 Pro Max"},
    {"iPhone15,4", "iPhone 15"},
    {"iPhone15,5", "iPhone 15 Plus"},
    {"iPhone16,1", "iPhone 15 Pro"},
    {"iPhone16,2", "iPhone 15 Pro Max"},
    {"iPhone17,1", "iPhone 16 Pro"},
    {"iPhone17,2", "iPhone 16 Pro Max"},
    {"iPhone17,3", "iPhone 16"},
    {"iPhone17,4", "iPhone 16 Plus"},
    {"iPhone17,5", "iPhone 16e"},
    {"iPhone18,1", "iPhone 17 Pro"},
    {"iPhone18,2", "iPhone 17 Pro Max"},
    {"iPhone18,3", "iPhone 17"},
    {"iPhone18,4", "iPhone Air"},
    {"iPhone18,5", "iPhone 17e"},
    {"iPhone19,2", "iPhone 18 Pro"},
    {"iPhone19,3", "iPhone 18 Pro Max"},
    {"iPhone19,4", "iPhone Duo"},
}};

// Entries must be lower case, because they are compared with lowercased input.
constexpr std::array<std::string_view, 5> kArchitectures = {"arm64", "arm64e", "aarch64", "x86_64", "amd64"};

// Built on first use, inside the caller's try block, so a RegexError raised while building is
// caught there too.
const platform::Regex& modelIdentifierPattern() {
  static const platform::Regex pattern("(iPhone|iPad|iPod|Mac|MacBookPro|MacBookAir|iMac|Macmini|MacPro)\\d+,\\d+");
  return pattern;
}

}  // namespace

std::string DeviceNames::readable(std::string_view raw, const std::optional<std::string>& platform) {
  std::string id = platform::trim(raw);
  for (const auto& [identifier, name] : kModels) {
    if (identifier == id) return std::string(name);
  }
  const std::string lower = platform::toLowerCase(id);
  for (auto architecture : kArchitectures) {
    if (architecture != lower) continue;
    // A missing platform becomes an empty word and ends at "Mac"; " iOS " with "ARM64" gives
    // "iPhone".
    const std::string word = platform ? platform::toLowerCase(platform::trim(*platform)) : std::string();
    if (word == "ios") return "iPhone";
    if (word == "android") return "Android device";
    return "Mac";
  }
  bool matches = false;
  try {
    matches = modelIdentifierPattern().matches(id);
  } catch (const platform::RegexError&) {
    matches = false;
  }
  if (matches) {
    // Reached for identifiers absent from the table, so "iPhone99,1" gives plain "iPhone". The
    // pattern's remaining families are all Macs; a new family there needs its own branch here.
    if (id.starts_with("iPhone")) return "iPhone";
    if (id.starts_with("iPad")) return "iPad";
    if (id.starts_with("iPod")) return "iPod touch";
    return "Mac";
  }
  return id;
}

}  // namespace vorla::model
