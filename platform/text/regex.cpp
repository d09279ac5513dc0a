#include "platform/text/regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

namespace platform {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

void check(UErrorCode status, std::string_view what) {
  if (U_FAILURE(status)) throw RegexError(fmt::format("{}: {}", what, u_errorName(status)));
}

RegexMatch matchOf(const icu::RegexMatcher& matcher, const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  RegexMatch match;
  const std::int32_t groupCount = matcher.groupCount();
  match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
  for (std::int32_t group = 0; group <= groupCount; ++group) {
    std::int32_t start = matcher.start(group, status);
    std::int32_t end = matcher.end(group, status);
    check(status, "Regular expression match failed");
    if (start < 0) {
      match.groups.emplace_back(std::nullopt);
      continue;
    }
    match.groups.emplace_back(RegexGroup{toUtf8(input.tempSubStringBetween(start, end)),
                                         static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
  }
  match.value = match.groups[0]->value;
  match.start = match.groups[0]->start;
  match.end = match.groups[0]->end;
  return match;
}

}  // namespace

class Regex::Compiled {
 public:
  explicit Compiled(std::unique_ptr<icu::RegexPattern> pattern) : pattern_(std::move(pattern)) {}

  // ICU patterns are safe to share between threads; each use gets its own matcher.
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern_->matcher(input, status));
    check(status, "Regular expression engine failed");
    return result;
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

Regex::Regex(std::string_view pattern, RegexOptions options) : pattern_(pattern) {
  std::uint32_t flags = 0;
  if (options.ignoreCase) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotMatchesAll) flags |= UREGEX_DOTALL;
  if (options.literal) flags |= UREGEX_LITERAL;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(fromUtf8(pattern), flags, parseError, status));
  if (U_FAILURE(status)) {
    throw RegexError(fmt::format("Invalid regular expression at offset {}: {}", parseError.offset, u_errorName(status)));
  }
  compiled_ = std::make_shared<const Compiled>(std::move(compiled));
}

bool Regex::matches(std::string_view text) const {
  icu::UnicodeString input = fromUtf8(text);
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  bool result = matcher->matches(status);
  check(status, "Regular expression match failed");
  return result;
}

bool Regex::containsMatchIn(std::string_view text) const { return find(text).has_value(); }

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t startIndex) const {
  icu::UnicodeString input = fromUtf8(text);
  if (startIndex > static_cast<std::size_t>(input.length())) {
    throw IllegalArgumentError(
        fmt::format("Start index {} is out of bounds for length {}", startIndex, input.length()));
  }
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  bool found = matcher->find(static_cast<std::int64_t>(startIndex), status);
  check(status, "Regular expression match failed");
  if (!found) return std::nullopt;
  return matchOf(*matcher, input);
}

std::vector<RegexMatch> Regex::findAll(std::string_view text, std::size_t startIndex) const {
  icu::UnicodeString input = fromUtf8(text);
  if (startIndex > static_cast<std::size_t>(input.length())) {
    throw IllegalArgumentError(
        fmt::format("Start index {} is out of bounds for length {}", startIndex, input.length()));
  }
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  matcher->region(static_cast<std::int64_t>(startIndex), input.length(), status);
  // Anchors and lookaround still see the whole text, as when searching from an index.
  matcher->useTransparentBounds(true);
  matcher->useAnchoringBounds(false);
  check(status, "Regular expression engine failed");
  std::vector<RegexMatch> matches;
  while (true) {
    bool found = matcher->find(status);
    check(status, "Regular expression match failed");
    if (!found) break;
    matches.push_back(matchOf(*matcher, input));
  }
  return matches;
}

std::string Regex::replace(std::string_view text,
                           const std::function<std::string(const RegexMatch&)>& transform) const {
  icu::UnicodeString input = fromUtf8(text);
  std::vector<RegexMatch> matches = findAll(text);
  if (matches.empty()) return toUtf8(input);
  icu::UnicodeString result;
  std::int32_t copied = 0;
  for (const RegexMatch& match : matches) {
    result.append(input, copied, static_cast<std::int32_t>(match.start) - copied);
    result.append(fromUtf8(transform(match)));
    copied = static_cast<std::int32_t>(match.end);
  }
  result.append(input, copied, input.length() - copied);
  return toUtf8(result);
}

std::string Regex::replace(std::string_view text, std::string_view replacement) const {
  icu::UnicodeString input = fromUtf8(text);
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = matcher->replaceAll(fromUtf8(replacement), status);
  check(status, "Regular expression replacement failed");
  return toUtf8(result);
}

std::string Regex::replaceFirst(std::string_view text, std::string_view replacement) const {
  icu::UnicodeString input = fromUtf8(text);
  auto matcher = compiled_->matcher(input);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString result = matcher->replaceFirst(fromUtf8(replacement), status);
  check(status, "Regular expression replacement failed");
  return toUtf8(result);
}

std::vector<std::string> Regex::split(std::string_view text, std::size_t limit) const {
  icu::UnicodeString input = fromUtf8(text);
  std::vector<RegexMatch> matches = findAll(text);
  if (limit > 0 && matches.size() > limit - 1) matches.resize(limit - 1);
  std::vector<std::string> parts;
  parts.reserve(matches.size() + 1);
  std::int32_t partStart = 0;
  for (const RegexMatch& match : matches) {
    parts.push_back(toUtf8(input.tempSubStringBetween(partStart, static_cast<std::int32_t>(match.start))));
    partStart = static_cast<std::int32_t>(match.end);
  }
  parts.push_back(toUtf8(input.tempSubStringBetween(partStart, input.length())));
  return parts;
}

std::string Regex::escape(std::string_view text) {
  // \Q...\E quotes everything up to the next \E, so each \E of the text is closed and re-opened.
  std::string out = "\\Q";
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find("\\E", from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out += "\\E\\\\E\\Q";
    from = at + 2;
  }
  out.append(text.substr(from));
  out += "\\E";
  return out;
}

}  // namespace platform
