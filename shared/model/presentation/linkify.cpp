#include <unicode/uchar.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"
#include "shared/model/presentation/markdown_scans.hpp"
#include "shared/model/presentation/markdown_text.hpp"
#include "shared/model/presentation/markdown_units.hpp"
#include "platform/core/process_static.hpp"

namespace vorla::model {

namespace {

using markdown_units::appendAsUtf8;
using markdown_units::findAscii;

// The text is converted to UTF-16 once and every pattern runs over those units (the engine's
// own form, where match positions need no mapping); each rewritten segment goes straight back
// to UTF-8 into the result.
using Units = std::u16string;
using View = std::u16string_view;

// Every pattern is bounded in time: a reply is outside input, and a never-failing rewrite gives
// its input back rather than stall the rendering.
constexpr platform::RegexOptions kCaseSensitive{.timeLimit = std::chrono::milliseconds(50)};
constexpr platform::RegexOptions kIgnoringCase{.ignoreCase = true, .timeLimit = std::chrono::milliseconds(50)};

// The two that stay with the engine: the address pattern folds case, and inline code is never
// looked for in practice (no backtick is left outside the code regions). The rest are written
// out in markdown_scans.
struct Patterns {
  platform::Regex url{"(?:https?://|www\\.)[^\\s<>`]+", kIgnoringCase};
  platform::Regex inlineCode{"`[^`]*`", kCaseSensitive};
};

const Patterns& patterns() {
  static const platform::ProcessStatic<Patterns> value;
  return *value;
}

// A match's place as UTF-16 units, end exclusive.
using Range = platform::RegexSpan;

// Appends the place of every match of `pattern` in `text`.
void appendMatches(const platform::Regex& pattern, View text, std::vector<Range>& ranges) {
  const std::size_t stride = pattern.groupCount() + 1;
  const std::vector<platform::RegexSpan> spans = pattern.findAllSpans(text);
  for (std::size_t at = 0; at < spans.size(); at += stride) ranges.push_back({spans[at].start, spans[at].end});
}

std::vector<Range> matchesOf(const platform::Regex& pattern, View text) {
  std::vector<Range> ranges;
  appendMatches(pattern, text, ranges);
  return ranges;
}

// `text` holds the ASCII `part`.
bool contains(View text, View part) { return findAscii(text, part) != View::npos; }

// `text` (UTF-8 or UTF-16) begins with the ASCII `prefix`, ASCII letters in either case.
template <typename Char>
bool startsWithIgnoringAsciiCase(std::basic_string_view<Char> text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    Char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<Char>(c - 'A' + 'a');
    if (c != static_cast<Char>(prefix[i])) return false;
  }
  return true;
}

// Every address match holds "://" or "www." (no other character folds to an ASCII "w"), so a
// text without either is left alone without running the patterns.
bool mayHoldAddress(View text) {
  if (contains(text, u"://")) return true;
  for (std::size_t at = findAscii(text, u'.'); at != View::npos; at = findAscii(text, u'.', at + 1)) {
    if (at >= 3 && startsWithIgnoringAsciiCase(text.substr(at - 3), "www.")) return true;
  }
  return false;
}

// Spans that are links or code already. A pattern runs only where the text holds the
// characters every one of its matches needs.
void appendProtected(View text, std::vector<Range>& ranges) {
  const Patterns& p = patterns();
  if (contains(text, u"`")) appendMatches(p.inlineCode, text, ranges);
  if (contains(text, u"](")) markdown_scans::appendMarkdownLinks(text, ranges);
  if (contains(text, u"<")) markdown_scans::appendAngleSpans(text, ranges);
}

bool overlapsAny(const std::vector<Range>& ranges, std::size_t start, std::size_t end) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return r.start < end && r.end > start; });
}

// The code point that ends just before `index`, if any.
std::optional<char32_t> codePointBefore(View units, std::size_t index) {
  if (index == 0) return std::nullopt;
  char16_t low = units[index - 1];
  if (U16_IS_TRAIL(low) && index >= 2 && U16_IS_LEAD(units[index - 2])) {
    return U16_GET_SUPPLEMENTARY(units[index - 2], low);
  }
  return low;
}

// The code point that starts at `index`, if any.
std::optional<char32_t> codePointAt(View units, std::size_t index) {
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

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Where ICU's "$" (outside multi-line mode) first holds at or after `from`: just before the
// one line terminator that ends the text ("\r\n" counting as one), else at the end.
std::size_t firstTextEndFrom(View text, std::size_t from) {
  const std::size_t n = text.size();
  const auto isLineTerminator = [](char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
  };
  if (n >= 2 && text[n - 2] == u'\r' && text[n - 1] == u'\n') return from <= n - 2 ? n - 2 : n;
  if (n >= 1 && isLineTerminator(text[n - 1]) && from <= n - 1) return n - 1;
  return n;
}

// The code regions one after another, as the pattern
//   (`{3,}|~{3,})[\s\S]*?(?:\1|$)|(`+)[\s\S]*?(?:\2|$)
// finds them, without its backtracking: a run of backticks, or of three or more tildes, opens
// a region that ends after the first same run further on, or where "$" first holds, whichever
// comes first (the run when both are at one place).
std::vector<Range> codeRegions(View text) {
  std::vector<Range> regions;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = at;
    while (start < text.size() && text[start] != u'`' && text[start] != u'~') ++start;
    if (start == text.size()) break;
    std::size_t body = start;
    while (body < text.size() && text[body] == text[start]) ++body;
    const View run = text.substr(start, body - start);
    if (run[0] == u'~' && run.size() < 3) {
      at = body;
      continue;
    }
    const std::size_t closing = findAscii(text, run, body);
    const std::size_t textEnd = firstTextEndFrom(text, body);
    const std::size_t end = closing != View::npos && closing <= textEnd ? closing + run.size() : textEnd;
    regions.push_back({start, end});
    at = end;
  }
  return regions;
}

// Appends `link` without the backslash before each bracket and parenthesis. One pass does what
// unescaping each of the four in turn does: taking one backslash out never makes or breaks the
// escape of another.
void appendRestored(View link, Units& out) {
  std::size_t start = 0;
  for (std::size_t at = findAscii(link, u'\\'); at != View::npos; at = findAscii(link, u'\\', at + 1)) {
    if (at + 1 < link.size() && View(u"[]()").find(link[at + 1]) != View::npos) {
      out.append(link.substr(start, at - start));
      start = at + 1;
    }
  }
  out.append(link.substr(start));
}

// Each stage below gives back `text` itself when it changes nothing, or a view of `storage`
// holding the rewritten text.

View normalizeEscapedMarkdownLinks(View text, Units& storage) {
  if (!contains(text, u"\\")) return text;
  const Patterns& p = patterns();
  const std::vector<Range> links = markdown_scans::escapedLinks(text);
  if (links.empty()) return text;
  std::vector<Range> code;
  if (contains(text, u"`")) code = matchesOf(p.inlineCode, text);
  storage.reserve(text.size());
  std::size_t cursor = 0;
  for (const Range& link : links) {
    storage.append(text.substr(cursor, link.start - cursor));
    const View value = text.substr(link.start, link.end - link.start);
    if (overlapsAny(code, link.start, link.end)) {
      storage.append(value);
    } else {
      appendRestored(value, storage);
    }
    cursor = link.end;
  }
  storage.append(text.substr(cursor));
  return storage;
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
  const std::string target =
      startsWithIgnoringAsciiCase(std::string_view(candidate), "www.") ? "https://" + candidate : candidate;
  std::string_view host = target;
  if (auto scheme = host.find("://"); scheme != std::string_view::npos) host = host.substr(scheme + 3);
  for (char stop : {'/', '?', '#'}) host = host.substr(0, host.find(stop));
  // Only "w" and "W" lower to "w", so the host is "www" in any case exactly when it is that in
  // ASCII letters.
  if (host.empty() || (host.size() == 3 && startsWithIgnoringAsciiCase(host, "www"))) return value;
  return "<" + target + ">" + value.substr(candidate.size());
}

View linkifyUrls(View text, Units& storage) {
  if (!mayHoldAddress(text)) return text;
  const Patterns& p = patterns();
  const std::vector<Range> addresses = matchesOf(p.url, text);
  if (addresses.empty()) return text;
  std::vector<Range> protectedRanges;
  appendProtected(text, protectedRanges);
  storage.reserve(text.size() + addresses.size() * 2);
  std::size_t cursor = 0;
  for (const Range& address : addresses) {
    storage.append(text.substr(cursor, address.start - cursor));
    cursor = address.end;
    const View value = text.substr(address.start, address.end - address.start);
    const bool isProtected = std::any_of(protectedRanges.begin(), protectedRanges.end(), [&](const Range& r) {
      return r.start <= address.start && address.start < r.end;
    });
    const auto before = codePointBefore(text, address.start);
    if (isProtected || isLetterOrDigit(before) || before == U'@') {
      storage.append(value);
    } else {
      storage.append(platform::toUtf16(autolink(platform::fromUtf16(value))));
    }
  }
  storage.append(text.substr(cursor));
  return storage;
}

View linkifyPhoneNumbers(View text, Units& storage) {
  // A number is linked only with 7 or more (ASCII) digits.
  if (std::count_if(text.begin(), text.end(), isAsciiDigit) < 7) return text;
  const Patterns& p = patterns();
  std::vector<Range> candidates;
  markdown_scans::appendInternationalPhones(text, candidates);
  markdown_scans::appendNorthAmericanPhones(text, candidates);
  std::erase_if(candidates, [&](const Range& match) {
    std::size_t digits = 0;
    for (std::size_t i = match.start; i < match.end; ++i) {
      if (u_isdigit(text[i])) ++digits;
    }
    if (digits < 7 || digits > 15) return true;
    const auto before = codePointBefore(text, match.start);
    if (isLetterOrDigit(before) || before == U'+') return true;
    return isLetterOrDigit(codePointAt(text, match.end));
  });
  if (candidates.empty()) return text;
  // Numbers inside links, code, angle spans or addresses stay as they are.
  std::vector<Range> protectedRanges;
  appendProtected(text, protectedRanges);
  if (mayHoldAddress(text)) appendMatches(p.url, text, protectedRanges);
  std::erase_if(candidates,
                [&](const Range& match) { return overlapsAny(protectedRanges, match.start, match.end); });
  if (candidates.empty()) return text;
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.start < b.start; });

  storage.reserve(text.size() + candidates.size() * 24);
  std::size_t cursor = 0;
  for (const Range& match : candidates) {
    if (match.start < cursor) continue;
    storage.append(text.substr(cursor, match.start - cursor));
    const View value = text.substr(match.start, match.end - match.start);
    storage += u'[';
    storage.append(value);
    storage.append(u"](tel:");
    if (value.starts_with(u'+')) storage += u'+';
    for (char16_t c : value) {
      if (isAsciiDigit(c)) storage += c;
    }
    storage += u')';
    cursor = match.end;
  }
  storage.append(text.substr(cursor));
  return storage;
}

void appendLinkified(View segment, std::string& out) {
  Units escaped;
  Units addresses;
  Units numbers;
  View text = normalizeEscapedMarkdownLinks(segment, escaped);
  text = linkifyUrls(text, addresses);
  appendAsUtf8(linkifyPhoneNumbers(text, numbers), out);
}

// The whole of `units`, linkified outside its code regions, appended to `out`.
void appendLinkifiedText(View units, std::string& out) {
  std::size_t cursor = 0;
  for (const Range& region : codeRegions(units)) {
    appendLinkified(units.substr(cursor, region.start - cursor), out);
    appendAsUtf8(units.substr(region.start, region.end - region.start), out);
    cursor = region.end;
  }
  appendLinkified(units.substr(cursor), out);
}

}  // namespace

std::string linkifyMarkdown(std::string_view input) {
  if (input.empty()) return std::string(input);
  try {
    // Ill-formed bytes read as U+FFFD, so that the engine's positions and ours agree.
    const Units units = markdown_units::unitsOf(input);
    std::string out;
    out.reserve(input.size() + input.size() / 8);
    appendLinkifiedText(units, out);
    return out;
  } catch (const platform::RegexError&) {
    return std::string(input);
  }
}

std::string stripImagesAndLinkifyMarkdown(std::string_view input) {
  if (input.empty()) return std::string(input);
  Units units = markdown_units::unitsOf(input);
  markdown_units::stripImagesInPlace(units);
  std::string out;
  out.reserve(input.size() + input.size() / 8);
  try {
    appendLinkifiedText(units, out);
  } catch (const platform::RegexError&) {
    // The linkifier's failure keeps its input, the stripped text.
    out.clear();
    appendAsUtf8(units, out);
  }
  return out;
}

}  // namespace vorla::model
