/*
 * Reduces analytics properties and error details to the parts the rules admit, dropping what fails
 * rather than masking it. A property map is walked recursively: sanitizeProperties checks each key
 * and hands its value to safeAnalyticsValue, which returns to sanitizeProperties for a nested map
 * and to itself for list elements. One PropertyBudget goes by reference through the whole walk, so
 * nesting gains no extra allowance. Stack text takes a separate path: lines are split, trimmed,
 * cut down to a symbol and a file position, and rebuilt from those parts alone.
 */
#include "shared/lumar/telemetry/posthog/post_hog_privacy.hpp"

#include <cmath>
#include <typeinfo>

#include "platform/core/errors.hpp"
#include "platform/text/case_and_normalization.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "platform/core/process_static.hpp"

namespace lumar {

const platform::Regex& PostHogPatterns::exceptionType() {
  static const platform::ProcessStatic<platform::Regex> pattern("[A-Za-z][A-Za-z0-9_]{0,79}");
  return *pattern;
}
// The optional "$" comes on top of the 64 other characters, so the longest key has 65.
const platform::Regex& PostHogPatterns::analyticsKey() {
  static const platform::ProcessStatic<platform::Regex> pattern("\\$?[A-Za-z][A-Za-z0-9_.-]{0,63}");
  return *pattern;
}
const platform::Regex& PostHogPatterns::analyticsIdentifier() {
  static const platform::ProcessStatic<platform::Regex> pattern("[A-Za-z0-9][A-Za-z0-9_.-]{0,127}");
  return *pattern;
}
// Parentheses, slashes, "@" and quotes are not in the class; frameSymbol cuts at "(" before a
// symbol is matched here.
const platform::Regex& PostHogPatterns::stackSymbol() {
  static const platform::ProcessStatic<platform::Regex> pattern("[A-Za-z0-9_.$:+#<> -]{1,240}");
  return *pattern;
}
// Group 1 is the file name and group 2 the line number. A column may follow but is not captured,
// so frameLocation drops it. Numbers start at 1 and have at most seven digits.
const platform::Regex& PostHogPatterns::stackLocation() {
  static const platform::ProcessStatic<platform::Regex> pattern("([A-Za-z0-9_.+-]{1,120}):([1-9][0-9]{0,6})(?::[1-9][0-9]{0,6})?");
  return *pattern;
}
const platform::Regex& PostHogPatterns::emailLike() {
  static const platform::ProcessStatic<platform::Regex> pattern("[^\\s@]+@[^\\s@]+\\.[^\\s@]+");
  return *pattern;
}

// Entries must be lower case and without "$", because isSensitive brings a key to that form before
// looking it up; an entry with a capital would never match.
const std::set<std::string, std::less<>>& sensitivePropertyNames() {
  static const platform::ProcessStatic<std::set<std::string, std::less<>>> names(std::set<std::string, std::less<>>{
      "account_id",  "distinct_id",     "anon_distinct_id", "device_id",          "advertising_id",
      "access_token", "refresh_token",  "token",            "password",           "authorization",
      "api_key",     "secret",          "answer",           "ciphertext",         "content",
      "conversation", "current_prompt", "email",            "name",               "preferred_name",
      "preferredname", "first_name",    "last_name",        "display_name",       "exception_message",
      "generation_metadata", "latitude", "longitude",       "memory",             "message",
      "path",        "plaintext",       "prompt",           "query",              "response",
      "response_report", "search_query", "text",            "text_delta",         "thinking_delta",
      "uri",         "url",             "user_id"});
  return *names;
}

namespace {

std::set<std::string> lowerCased(const std::set<std::string>& keys) {
  std::set<std::string> result;
  for (const auto& key : keys) result.insert(platform::toLowerCase(key));
  return result;
}

// Takes one unit in every case; false when none was left before taking it.
bool takeUnit(PropertyBudget& budget) {
  const bool available = budget.remaining > 0;
  --budget.remaining;
  return available;
}

// Removes one leading "$" only, so that "$email" is looked up as "email".
std::string withoutDollar(std::string_view key) {
  if (!key.empty() && key.front() == '$') key.remove_prefix(1);
  return std::string(key);
}

bool isSensitive(const std::string& key) {
  return sensitivePropertyNames().contains(platform::toLowerCase(withoutDollar(key)));
}

// The refusals come first and hold even for a text the rules list. After them a text passes only
// when it is listed under this key, or when the key is a token key and the text has identifier
// form; under a key with neither, every string is dropped. Exactly 256 UTF-16 units are still
// accepted.
std::optional<AnalyticsValue> safeText(const std::string& key, const std::string& text,
                                       const PostHogPropertyRules& rules) {
  if (platform::utf16Length(text) > kMaxTextUnits) return std::nullopt;
  if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) return std::nullopt;
  if (text.find("://") != std::string::npos) return std::nullopt;
  if (PostHogPatterns::emailLike().containsMatchIn(text)) return std::nullopt;
  if (auto listed = rules.stringValues().find(key); listed != rules.stringValues().end() &&
                                                    listed->second.contains(text)) {
    return AnalyticsValue(text);
  }
  if (rules.tokenKeys().contains(key) && PostHogPatterns::analyticsIdentifier().matches(text)) {
    return AnalyticsValue(text);
  }
  return std::nullopt;
}

}  // namespace

// Only the blocked keys are lower-cased. Allowed keys, token keys and listed values keep their
// case and are compared exactly, so allowing "Plan" does not admit "plan".
PostHogPropertyRules::PostHogPropertyRules(std::set<std::string> allowedKeys,
                                           std::map<std::string, std::set<std::string>> stringValues,
                                           std::set<std::string> tokenKeys,
                                           const std::set<std::string>& blockedKeys)
    : allowedKeys_(std::move(allowedKeys)),
      stringValues_(std::move(stringValues)),
      tokenKeys_(std::move(tokenKeys)),
      blockedKeys_(lowerCased(blockedKeys)) {}

AnalyticsProperties sanitizeProperties(const AnalyticsProperties& properties, const PostHogPropertyRules& rules) {
  PropertyBudget budget;
  return sanitizeProperties(properties, rules, 0, budget);
}

// `depth` is 0 for the outermost map and grows by one for each map or list entered. The budget is
// shared with the caller and is used up by refused entries too.
AnalyticsProperties sanitizeProperties(const AnalyticsProperties& properties, const PostHogPropertyRules& rules,
                                       int depth, PropertyBudget& budget) {
  AnalyticsProperties result = AnalyticsProperties::object();
  if (!properties.is_object()) return result;
  std::size_t examined = 0;
  // Refused entries count as well: if the first 64 all fail, the 65th is still not looked at.
  for (auto it = properties.begin(); it != properties.end() && examined < kMaxEntriesPerCollection;
       ++it, ++examined) {
    // The budget only falls during a walk, so once it has run out no later entry or element is
    // admitted either.
    if (!takeUnit(budget)) continue;
    const std::string& key = it.key();
    if (!PostHogPatterns::analyticsKey().matches(key)) continue;
    if (!rules.allowedKeys().contains(key)) continue;
    if (isSensitive(key)) continue;
    if (rules.blockedKeys().contains(platform::toLowerCase(key))) continue;
    if (auto safe = safeAnalyticsValue(key, it.value(), rules, depth, budget)) result[key] = std::move(*safe);
  }
  return result;
}

// List elements are judged under the key of their list, while the entries of a nested map are
// judged under their own keys. A container that ends up empty is dropped together with its key.
std::optional<AnalyticsValue> safeAnalyticsValue(const std::string& key, const AnalyticsValue& value,
                                                 const PostHogPropertyRules& rules, int depth,
                                                 PropertyBudget& budget) {
  switch (value.type()) {
    case AnalyticsValue::value_t::boolean:
    case AnalyticsValue::value_t::number_integer:
    case AnalyticsValue::value_t::number_unsigned:
      return value;
    case AnalyticsValue::value_t::number_float: {
      const double number = value.get<double>();
      // JSON has no form for NaN or infinity, so such a number is left out.
      if (std::isnan(number) || std::isinf(number)) return std::nullopt;
      return value;
    }
    case AnalyticsValue::value_t::string:
      return safeText(key, value.get_ref<const std::string&>(), rules);
    case AnalyticsValue::value_t::object: {
      // The outermost map has depth 0, so containers at depths 1, 2 and 3 pass; one found inside a
      // container at depth 3 would be at 4 and is refused.
      if (depth + 1 > kMaxNestingDepth) return std::nullopt;
      // Absent values of a nested map are left out before anything is examined.
      AnalyticsProperties present = AnalyticsProperties::object();
      // Nulls count toward the 64 although they are not copied: ten nulls among the first 64
      // entries leave 54, and later entries do not fill the gap. They cost no budget here, unlike
      // nulls in a list.
      std::size_t taken = 0;
      for (auto it = value.begin(); it != value.end() && taken < kMaxEntriesPerCollection; ++it, ++taken) {
        if (!it.value().is_null()) present[it.key()] = it.value();
      }
      AnalyticsProperties nested = sanitizeProperties(present, rules, depth + 1, budget);
      if (nested.empty()) return std::nullopt;
      return nested;
    }
    case AnalyticsValue::value_t::array: {
      if (depth + 1 > kMaxNestingDepth) return std::nullopt;
      AnalyticsValue list = AnalyticsValue::array();
      std::size_t examined = 0;
      for (auto it = value.begin(); it != value.end() && examined < kMaxEntriesPerCollection; ++it, ++examined) {
        // Elements are charged on top of the entry that holds the list: three numbers under one
        // key use four units.
        if (!takeUnit(budget)) continue;
        if (it->is_null()) continue;
        if (auto safe = safeAnalyticsValue(key, *it, rules, depth + 1, budget)) list.push_back(std::move(*safe));
      }
      if (list.empty()) return std::nullopt;
      return list;
    }
    default:  // absent, binary, discarded
      return std::nullopt;
  }
}

std::optional<std::string> safeAnalyticsKey(std::string_view text) {
  if (!PostHogPatterns::analyticsKey().matches(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> safeAnalyticsIdentifier(std::string_view text) {
  if (!PostHogPatterns::analyticsIdentifier().matches(text)) return std::nullopt;
  return std::string(text);
}

// The pattern has no punctuation but the underscore, so a template name such as "Box<int>" becomes
// "UnknownException", as does a name longer than 80 characters.
std::string privacySafeExceptionType(std::string_view className) {
  if (!className.empty() && PostHogPatterns::exceptionType().matches(className)) return std::string(className);
  return "UnknownException";
}

std::string privacySafeExceptionType(const std::exception_ptr& error) {
  if (!error) return "UnknownException";
  // An exception_ptr does not tell its type, so the error is rethrown and caught by reference;
  // typeid then gives the dynamic type, not std::exception.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return privacySafeExceptionType(platform::demangledShortName(typeid(e).name()));
  } catch (...) {
    return "UnknownException";
  }
}

// The walk starts at the first cause and stops after eight, which also bounds a chain that loops.
// For A caused by B caused by C the result is "B,C". A cause with an unusable name keeps its place
// as "UnknownException".
std::string privacySafeExceptionCauseTypes(const std::exception_ptr& error) {
  constexpr int kMaxCauses = 8;
  std::string joined;
  std::exception_ptr cause = error ? platform::causeOf(error) : nullptr;
  for (int count = 0; cause && count < kMaxCauses; ++count, cause = platform::causeOf(cause)) {
    if (count > 0) joined += ',';
    joined += privacySafeExceptionType(cause);
  }
  return platform::isBlank(joined) ? "none" : joined;
}

namespace {

std::string_view cutBefore(std::string_view text, std::string_view marker) {
  auto at = text.find(marker);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

// The " kfun:" form is tested first because such a line may also start with a frame number. "3 app
// 0x10 kfun:a.B#run(){} + 84" gives "a.B#run"; the cut at " + " matters when there is no
// parenthesis. A line in none of the three forms, such as "Caused by: X", gives none, which keeps
// its message text out.
std::optional<std::string> frameSymbol(const std::string& line) {
  static const platform::ProcessStatic<platform::Regex> numberedFrame("#\\d+ .*");
  std::string_view text = line;
  if (auto at = text.find(" kfun:"); at != std::string_view::npos) {
    std::string_view rest = text.substr(at + 6);
    return platform::trim(cutBefore(cutBefore(rest, "("), " + "));
  }
  if (text.starts_with("at ")) return platform::trim(cutBefore(text.substr(3), "("));
  if (numberedFrame->matches(text)) return platform::trim(cutBefore(text, "("));
  return std::nullopt;
}

// Takes the text in the last parentheses and strips directories in either slash style: "at
// a.B.run(src/B.kt:12:5)" gives "B.kt:12".
std::optional<std::string> frameLocation(const std::string& line) {
  std::string_view text = line;
  auto open = text.rfind('(');
  std::string_view inside = open == std::string_view::npos ? std::string_view() : text.substr(open + 1);
  inside = cutBefore(inside, ")");
  if (auto slash = inside.rfind('/'); slash != std::string_view::npos) inside.remove_prefix(slash + 1);
  if (auto backslash = inside.rfind('\\'); backslash != std::string_view::npos) inside.remove_prefix(backslash + 1);
  // The whole text must match before find() fetches the groups, since find() alone would accept a
  // matching piece of a longer text.
  if (!PostHogPatterns::stackLocation().matches(inside)) return std::nullopt;
  auto match = PostHogPatterns::stackLocation().find(inside);
  if (!match || !match->groups.at(1) || !match->groups.at(2)) return std::nullopt;
  return match->groups[1]->value + ":" + match->groups[2]->value;
}

// Ends a line at "\n", "\r" or "\r\n", the last counted as one break. An empty text gives one
// empty line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before it is filled again.
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

}  // namespace

// A refused symbol drops the whole line, while a refused location only leaves out the parentheses.
std::optional<std::string> privacySafeStackFrame(std::string_view rawLine) {
  const std::string line = platform::trim(rawLine);
  auto symbol = frameSymbol(line);
  if (!symbol || !PostHogPatterns::stackSymbol().matches(*symbol)) return std::nullopt;
  std::string frame = "at " + *symbol;
  if (auto location = frameLocation(line)) frame += "(" + *location + ")";
  return frame;
}

// The elements are joined and split again because one element may itself hold several lines. The
// limit of 64 therefore applies twice: to the elements read and to the frames kept.
std::optional<std::string> privacySafeStackTrace(const std::vector<std::string>& stackLines) {
  constexpr std::size_t kMaxFrames = 64;
  std::string joined;
  for (std::size_t i = 0; i < stackLines.size() && i < kMaxFrames; ++i) {
    if (i > 0) joined += '\n';
    joined += stackLines[i];
  }
  std::string result;
  std::size_t kept = 0;
  for (const auto& line : splitLines(joined)) {
    if (kept == kMaxFrames) break;
    if (auto frame = privacySafeStackFrame(line)) {
      if (kept++ > 0) result += '\n';
      result += *frame;
    }
  }
  if (platform::isBlank(result)) return std::nullopt;
  return result;
}

}  // namespace lumar
