#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/presentation/markdown_text.hpp"

namespace vorla::model {

namespace {

// Every pattern is bounded in time: a reply is outside input, and a never-failing rewrite gives
// its input back rather than stall the rendering.
constexpr platform::RegexOptions kCaseSensitive{.timeLimit = std::chrono::milliseconds(50)};
constexpr platform::RegexOptions kIgnoringCase{.ignoreCase = true, .timeLimit = std::chrono::milliseconds(50)};

struct Patterns {
  platform::Regex codeRegion{"(`{3,}|~{3,})[\\s\\S]*?(?:\\1|$)|(`+)[\\s\\S]*?(?:\\2|$)", kCaseSensitive};
  platform::Regex escapedLink{
      "\\\\?\\[[^\\]\\n]+\\\\?\\]\\s*\\\\?\\((?:https?://|mailto:|tel:|www\\.)[^\\s\\\\)]+\\\\?\\)", kCaseSensitive};
  platform::Regex url{"(?:https?://|www\\.)[^\\s<>`]+", kIgnoringCase};
  platform::Regex internationalPhone{"\\+\\d{1,3}(?:[ .-]?\\(?\\d{1,4}\\)?){2,5}", kCaseSensitive};
  platform::Regex northAmericanPhone{"(?:\\(\\d{3}\\)[ .-]?|\\d{3}[ .-])\\d{3}[ .-]\\d{4}", kCaseSensitive};
  platform::Regex inlineCode{"`[^`]*`", kCaseSensitive};
  platform::Regex markdownLink{"\\[[^\\]]*]\\([^)]*\\)", kCaseSensitive};
  platform::Regex angleSpan{"<[^>\\s]*>", kCaseSensitive};

  std::array<const platform::Regex*, 3> urlProtected() const { return {&inlineCode, &markdownLink, &angleSpan}; }
  std::array<const platform::Regex*, 4> phoneProtected() const {
    return {&inlineCode, &markdownLink, &angleSpan, &url};
  }
};

const Patterns& patterns() {
  static const Patterns value;
  return value;
}

// A match's place as UTF-16 units, end exclusive.
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
};

template <std::size_t N>
std::vector<Range> rangesOf(const std::array<const platform::Regex*, N>& list, std::string_view text) {
  std::vector<Range> ranges;
  for (const auto* pattern : list) {
    for (const auto& match : pattern->findAll(text)) ranges.push_back({match.start, match.end});
  }
  return ranges;
}

bool overlapsAny(const std::vector<Range>& ranges, std::size_t start, std::size_t end) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return r.start < end && r.end > start; });
}

// The code point that ends just before `index`, if any.
std::optional<char32_t> codePointBefore(std::u16string_view units, std::size_t index) {
  if (index == 0) return std::nullopt;
  char16_t low = units[index - 1];
  if (U16_IS_TRAIL(low) && index >= 2 && U16_IS_LEAD(units[index - 2])) {
    return U16_GET_SUPPLEMENTARY(units[index - 2], low);
  }
  return low;
}

// The code point that starts at `index`, if any.
std::optional<char32_t> codePointAt(std::u16string_view units, std::size_t index) {
  if (index >= units.size()) return std::nullopt;
  char16_t lead = units[index];
  if (U16_IS_LEAD(lead) && index + 1 < units.size() && U16_IS_TRAIL(units[index + 1])) {
    return U16_GET_SUPPLEMENTARY(lead, units[index + 1]);
  }
  return lead;
}

bool isLetterOrDigit(std::optional<char32_t> c) {
  return c && (u_isalpha(static_cast<UChar32>(*c)) || u_isdigit(static_cast<UChar32>(*c)));
}

std::string slice(std::u16string_view units, std::size_t start, std::size_t end) {
  return platform::fromUtf16(units.substr(start, end - start));
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string normalizeEscapedMarkdownLinks(const std::string& text) {
  if (text.find('\\') == std::string::npos) return text;
  const Patterns& p = patterns();
  std::vector<Range> code;
  for (const auto& match : p.inlineCode.findAll(text)) code.push_back({match.start, match.end});
  return p.escapedLink.replace(text, [&](const platform::RegexMatch& match) {
    if (overlapsAny(code, match.start, match.end)) return match.value;
    std::string value = replaceAll(match.value, "\\[", "[");
    value = replaceAll(value, "\\]", "]");
    value = replaceAll(value, "\\(", "(");
    return replaceAll(value, "\\)", ")");
  });
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The autolink of one bare address with the punctuation it leaves outside, or the address
// itself when it names no host.
std::string autolink(const std::string& value) {
  std::string candidate = value;
  while (!candidate.empty() && std::string_view(".,;:!?'\"").find(candidate.back()) != std::string_view::npos) {
    candidate.pop_back();
  }
  for (auto [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    while (!candidate.empty() && candidate.back() == close &&
           std::count(candidate.begin(), candidate.end(), close) > std::count(candidate.begin(), candidate.end(), open)) {
      candidate.pop_back();
    }
  }
  const std::string target = startsWithIgnoringAsciiCase(candidate, "www.") ? "https://" + candidate : candidate;
  std::string_view host = target;
  if (auto scheme = host.find("://"); scheme != std::string_view::npos) host = host.substr(scheme + 3);
  for (char stop : {'/', '?', '#'}) host = host.substr(0, host.find(stop));
  if (host.empty() || platform::toLowerCase(host) == "www") return value;
  return "<" + target + ">" + value.substr(candidate.size());
}

// Every address match holds "://" or "www." (no other character folds to an ASCII "w"), so a
// text without either is left alone without running the patterns.
bool mayHoldAddress(std::string_view text) {
  if (text.find("://") != std::string_view::npos) return true;
  for (std::size_t at = text.find('.'); at != std::string_view::npos; at = text.find('.', at + 1)) {
    if (at >= 3 && startsWithIgnoringAsciiCase(text.substr(at - 3), "www.")) return true;
  }
  return false;
}

std::string linkifyUrls(const std::string& text) {
  if (!mayHoldAddress(text)) return text;
  const Patterns& p = patterns();
  const std::vector<Range> protectedRanges = rangesOf(p.urlProtected(), text);
  const std::u16string units = platform::toUtf16(text);
  return p.url.replace(text, [&](const platform::RegexMatch& match) {
    const bool isProtected = std::any_of(protectedRanges.begin(), protectedRanges.end(), [&](const Range& r) {
      return r.start <= match.start && match.start < r.end;
    });
    if (isProtected) return match.value;
    const auto before = codePointBefore(units, match.start);
    if (isLetterOrDigit(before) || before == U'@') return match.value;
    return autolink(match.value);
  });
}

std::string linkifyPhoneNumbers(const std::string& text) {
  // A number is linked only with 7 or more (ASCII) digits.
  if (std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) < 7) return text;
  const Patterns& p = patterns();
  const std::vector<Range> protectedRanges = rangesOf(p.phoneProtected(), text);
  const std::u16string units = platform::toUtf16(text);

  std::vector<platform::RegexMatch> candidates = p.internationalPhone.findAll(text);
  for (auto& match : p.northAmericanPhone.findAll(text)) candidates.push_back(std::move(match));
  std::erase_if(candidates, [&](const platform::RegexMatch& match) {
    if (overlapsAny(protectedRanges, match.start, match.end)) return true;
    std::size_t digits = 0;
    for (std::size_t i = match.start; i < match.end; ++i) {
      if (u_isdigit(units[i])) ++digits;
    }
    if (digits < 7 || digits > 15) return true;
    const auto before = codePointBefore(units, match.start);
    if (isLetterOrDigit(before) || before == U'+') return true;
    return isLetterOrDigit(codePointAt(units, match.end));
  });
  if (candidates.empty()) return text;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.start < b.start; });

  std::string out;
  out.reserve(text.size() + candidates.size() * 24);
  std::size_t cursor = 0;
  for (const auto& match : candidates) {
    if (match.start < cursor) continue;
    out += slice(units, cursor, match.start);
    out += "[" + match.value + "](tel:";
    if (match.value.starts_with('+')) out += '+';
    for (char c : match.value) {
      if (c >= '0' && c <= '9') out += c;
    }
    out += ')';
    cursor = match.end;
  }
  out += slice(units, cursor, units.size());
  return out;
}

std::string linkifySegment(const std::string& segment) {
  return linkifyPhoneNumbers(linkifyUrls(normalizeEscapedMarkdownLinks(segment)));
}

}  // namespace

std::string linkifyMarkdown(std::string_view input) {
  if (input.empty()) return std::string(input);
  // Ill-formed bytes become U+FFFD first, so that the engine's positions and ours agree.
  const std::string valid = platform::isValidUtf8(input) ? std::string() : platform::toValidUtf8(input);
  const std::string_view text = valid.empty() ? input : std::string_view(valid);
  try {
    const auto regions = patterns().codeRegion.findAll(text);
    const std::u16string units = platform::toUtf16(text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t cursor = 0;
    for (const auto& region : regions) {
      out += linkifySegment(slice(units, cursor, region.start));
      out += region.value;
      cursor = region.end;
    }
    out += linkifySegment(slice(units, cursor, units.size()));
    return out;
  } catch (const platform::RegexError&) {
    return std::string(input);
  }
}

}  // namespace vorla::model
