#pragma once
// The privacy rules every analytics property, screen and handled error passes before it may
// leave the device: allow-lists for keys and values, a fixed set of names that are never
// sent, and caps on how much of a property set is examined at all.

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/regex.hpp"
#include "shared/lumar/service/analytics/analytics_service.hpp"

namespace lumar {

// The patterns of the rules; each is matched against a whole text unless said otherwise.
struct PostHogPatterns {
  static const platform::Regex& exceptionType();       // exception class names
  static const platform::Regex& analyticsKey();        // property keys and event names
  static const platform::Regex& analyticsIdentifier(); // distinct ids, screen names, tokens, metadata
  static const platform::Regex& stackSymbol();         // the symbol of a stack frame
  static const platform::Regex& stackLocation();       // file and line of a stack frame
  static const platform::Regex& emailLike();           // searched for anywhere in a text value
};

// Property names that are never sent, whatever the rules admit.
const std::set<std::string, std::less<>>& sensitivePropertyNames();

// Which properties of one kind (event or user) may pass.
class PostHogPropertyRules {
 public:
  PostHogPropertyRules(std::set<std::string> allowedKeys = {},
                       std::map<std::string, std::set<std::string>> stringValues = {},
                       std::set<std::string> tokenKeys = {}, const std::set<std::string>& blockedKeys = {});

  const std::set<std::string>& allowedKeys() const { return allowedKeys_; }
  const std::map<std::string, std::set<std::string>>& stringValues() const { return stringValues_; }
  const std::set<std::string>& tokenKeys() const { return tokenKeys_; }
  // Stored lower-cased; compared case-insensitively.
  const std::set<std::string>& blockedKeys() const { return blockedKeys_; }

 private:
  std::set<std::string> allowedKeys_;
  std::map<std::string, std::set<std::string>> stringValues_;
  std::set<std::string> tokenKeys_;
  std::set<std::string> blockedKeys_;
};

// How many more map entries and list elements one sanitisation may examine.
struct PropertyBudget {
  static constexpr std::int32_t kInitial = 256;
  std::int32_t remaining = kInitial;
};

inline constexpr std::size_t kMaxEntriesPerCollection = 64;
inline constexpr int kMaxNestingDepth = 3;
inline constexpr std::size_t kMaxTextUnits = 256;  // UTF-16 code units

// The admitted subset of a property map (a JSON object; anything else gives an empty map),
// under one fresh budget.
AnalyticsProperties sanitizeProperties(const AnalyticsProperties& properties, const PostHogPropertyRules& rules);
AnalyticsProperties sanitizeProperties(const AnalyticsProperties& properties, const PostHogPropertyRules& rules,
                                       int depth, PropertyBudget& budget);
// The admitted form of one value under `key`, or none.
std::optional<AnalyticsValue> safeAnalyticsValue(const std::string& key, const AnalyticsValue& value,
                                                 const PostHogPropertyRules& rules, int depth,
                                                 PropertyBudget& budget);

std::optional<std::string> safeAnalyticsKey(std::string_view text);
std::optional<std::string> safeAnalyticsIdentifier(std::string_view text);

// A class name as it may be reported: itself when usable, else "UnknownException".
std::string privacySafeExceptionType(std::string_view className);
// The short type name of the error; a non-standard exception or an unusable name (a local or
// unnamed type) gives "UnknownException".
std::string privacySafeExceptionType(const std::exception_ptr& error);
// The type names of at most 8 causes below the error (not the error itself), joined by ",";
// "none" when it has no cause.
std::string privacySafeExceptionCauseTypes(const std::exception_ptr& error);
// Symbol-only frame lines ("at symbol(File.ext:line)") of the first 64 stack lines, at most
// 64 of them joined by line feeds; none when nothing is left.
std::optional<std::string> privacySafeStackTrace(const std::vector<std::string>& stackLines);
// One stack line as a frame line, or none when it is no recognised frame.
std::optional<std::string> privacySafeStackFrame(std::string_view line);

}  // namespace lumar
