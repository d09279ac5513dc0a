// The rewrites of a reply's Markdown against a plain form of them that runs every pattern over
// the UTF-8 text through the matching API that builds a record per match: both must give the
// same text for hostile inputs (unclosed brackets, long runs of ")", nested links, long lines)
// and for many generated ones.
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/regex.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/markdown_text.hpp"

namespace vorla::model::markdown_text_differential_test {
namespace plain_linkify {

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

}  // namespace plain_linkify

namespace plain_images {

namespace {

constexpr std::string_view kFence = "```";

// "[^]]" written with an escaped bracket: ICU reads "[^]" as the start of an empty class.
const platform::Regex& imagePattern() {
  static const platform::Regex pattern("!\\[([^\\]]*)]\\([^)]*\\)",
                                       platform::RegexOptions{.timeLimit = std::chrono::milliseconds(50)});
  return pattern;
}

bool isSeparator(char16_t c) { return c == u' ' || c == u'\t'; }

std::string stripPiece(std::string_view piece) {
  auto matches = imagePattern().findAll(piece);
  if (matches.empty()) return std::string(piece);
  const std::u16string units = platform::toUtf16(piece);
  std::string out;
  out.reserve(piece.size());
  std::size_t cursor = 0;
  for (const auto& match : matches) {
    out += platform::fromUtf16(std::u16string_view(units).substr(cursor, match.start - cursor));
    const std::string alt = platform::trim(match.groups[1] ? match.groups[1]->value : std::string());
    const bool blank = platform::isBlank(alt);
    if (!blank) out += alt;
    cursor = match.end;
    if (blank && !out.empty() && (out.back() == ' ' || out.back() == '\t') && cursor < units.size() &&
        isSeparator(units[cursor])) {
      ++cursor;
    }
  }
  out += platform::fromUtf16(std::u16string_view(units).substr(cursor));
  return out;
}

}  // namespace

std::string stripMarkdownImages(std::string_view input) {
  if (input.empty()) return std::string(input);
  // Ill-formed bytes become U+FFFD first, so that the engine's positions and ours agree.
  const std::string valid = platform::isValidUtf8(input) ? std::string() : platform::toValidUtf8(input);
  const std::string_view text = valid.empty() ? input : std::string_view(valid);
  try {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    std::size_t index = 0;
    while (true) {
      const std::size_t fence = text.find(kFence, start);
      const std::string_view piece = text.substr(start, fence == std::string_view::npos ? text.npos : fence - start);
      // Pieces at odd positions lie between a fence and the next one.
      if (index % 2 == 0) {
        out += stripPiece(piece);
      } else {
        out += piece;
      }
      if (fence == std::string_view::npos) break;
      out += kFence;
      start = fence + kFence.size();
      ++index;
    }
    return out;
  } catch (const platform::RegexError&) {
    return std::string(input);
  }
}

}  // namespace plain_images

namespace {

// The rewrite done at once, against both of its forms as two calls.
void expectSameAsTwoCalls(const std::string& input) {
  const std::string atOnce = stripImagesAndLinkifyMarkdown(input);
  EXPECT_EQ(atOnce, linkifyMarkdown(stripMarkdownImages(input)));
  EXPECT_EQ(atOnce, plain_linkify::linkifyMarkdown(plain_images::stripMarkdownImages(input)));
}

void expectSameAsPlain(const std::string& input) {
  EXPECT_EQ(stripMarkdownImages(input), plain_images::stripMarkdownImages(input));
  EXPECT_EQ(linkifyMarkdown(input), plain_linkify::linkifyMarkdown(input));
  expectSameAsTwoCalls(input);
}

TEST(MarkdownTextDifferentialTest, HostileInputs) {
  const std::string longLine = [] {
    std::string line;
    while (line.size() < 64 * 1024) line += "word https://a.b/c?d=(e) [x](https://y.z) +1 415 555 2671 ";
    return line;
  }();
  const std::string parenRun = "https://a.b/c" + std::string(5000, ')');
  const std::string cases[] = {
      "",
      "[unclosed https://a.b",
      "![unclosed](https://a.b",
      "![alt](u ![nested](v) w)",
      "[outer [inner](https://a.b) rest](https://c.d)",
      "[[[[https://a.b]]]]",
      "((((https://a.b/c))))",
      "https://a.b/c)))))))))))",
      "www.a.com(((",
      "\\[a\\](https://b.c)\\",
      "\\[a\\]\\(https://b.c\\) \\[d\\]\\(www.e.f\\)",
      "\\\\[a\\\\]\\\\(https://b.c\\\\)",
      "[x\\)\n\\[a\\](https://b.c) \\[a\\](https://\\) \\[\\](https://b.c\\) \\[a\\] \t\\(tel:1\\)",
      "\\[x\n(https://b.c\\) \\[x\n\\](https://b.c\\)",
      "`unclosed code https://a.b 415-555-2671",
      "``a`b`` https://a.b ``` c",
      "<https://a.b> <a https://c.d> <>",
      "+1 (415) 555-2671 +1 (415) 555-2671x 1(415) 555-2671",
      "\u00e9www.a.b \U0001F600https://a.b \U0001F600 415-555-2671\U0001F600",
      "![\U0001F600](u) ![ ](u)\t![](u) x",
      "a \xF0\x9F ![x](u) \xC3 https://a.b/\xFF 415-555-2671",
      "~~~\nhttps://a.b\n~~~~ https://c.d ~~~",
      longLine,
      std::string(64 * 1024, '['),
      std::string(64 * 1024, ')'),
      parenRun,
      "![" + std::string(20000, '(') + "](" + std::string(20000, ')') + ")",
  };
  for (const auto& input : cases) {
    SCOPED_TRACE(input.substr(0, 80));
    expectSameAsPlain(input);
  }
}

// Texts stitched from the pieces the patterns care about, in random order and number.
TEST(MarkdownTextDifferentialTest, GeneratedInputs) {
  const std::array<std::string_view, 35> pieces = {
      "https://", "http://", "WWW.", "www.", "a.b", "/c", "?q=1", "mailto:", "tel:",
      "[", "]", "(", ")", "\\", "!", "`", "```", "~~~", "<", ">",
      "+", "1", "415", "555", "2671", "-", ".", " ", "\t", "\n",
      "@", "\u00e9", "\U0001F600", "x", "\xFF",
  };
  std::mt19937 random(20261218);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    for (int i = length(random); i > 0; --i) input += pieces[pick(random)];
    SCOPED_TRACE(input);
    expectSameAsPlain(input);
    if (HasFailure()) break;
  }
}

// 1,500 texts, each of 1 to `longest` pieces drawn from `pieces` (seeded): both linkify alike,
// also after the image strip.
void compareJoinsOf(std::span<const std::string_view> pieces, unsigned seed, int longest) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, longest);
  for (int round = 0; round < 1500; ++round) {
    std::string input;
    for (int i = length(random); i > 0; --i) input += pieces[pick(random)];
    SCOPED_TRACE(input);
    EXPECT_EQ(linkifyMarkdown(input), plain_linkify::linkifyMarkdown(input));
    expectSameAsTwoCalls(input);
    if (::testing::Test::HasFailure()) break;
  }
}

// Code regions and where they end: runs of backticks and tildes of every length, and each line
// terminator that may end the text (where an unclosed region stops short of it).
TEST(MarkdownTextDifferentialTest, GeneratedCodeRegions) {
  const std::array<std::string_view, 20> pieces = {
      "`", "``", "```", "````", "~", "~~", "~~~", "~~~~", "\n", "\r", "\r\n", "\x0B", "\x0C",
      "\u0085", "\u2028", "\u2029", "https://a.b", " ", "415-555-2671", "\U0001F600",
  };
  compareJoinsOf(pieces, 20261220, 12);
}

// The ASCII characters the rewrites look for beside units that hold the same byte in their
// other half (U+015C, U+2E2E, U+3C60, U+2B00, U+5D28, U+3A2F), which must never count as them.
TEST(MarkdownTextDifferentialTest, GeneratedLookalikeUnits) {
  const std::array<std::string_view, 22> pieces = {
      "\\", "\u015C", "`", "\u3C60", "<", ">", "+", "\u2B00", ".", "\u2E2E", "www", "://", "\u3A2F",
      "https", "]", "(", "\u5D28", ")", "[a]", "415 555 2671", " ", "a.b",
  };
  compareJoinsOf(pieces, 20261221, 16);
}

// Numbers of every shape the two number patterns weigh: digit runs of each length around the
// separators, parentheses and a plus, with letters and links beside them.
TEST(MarkdownTextDifferentialTest, GeneratedPhoneNumbers) {
  const std::array<std::string_view, 21> pieces = {
      "+", "1", "12", "415", "555", "2671", "4155", "(", ")", " ", ".", "-", "x", "\n",
      "[a](", "<", ">", "https://a.b/", "+1 ", "(415) ", "555-",
  };
  compareJoinsOf(pieces, 20261222, 14);
}

// Links, images and angle spans, whole, broken and escaped: labels empty or cut by a line
// feed, each scheme, targets cut by a blank, a backslash or the end.
TEST(MarkdownTextDifferentialTest, GeneratedLinksAndImages) {
  const std::array<std::string_view, 28> pieces = {
      "\\", "[", "]", "(", ")", "!", "![", "](", "https://", "http://", "mailto:", "tel:", "www.", "a.b",
      "x", " ", "\t", "\n", "<", ">", "[]", "\\[a\\]", "\\(", "\\)", "(https://a.b", "tel:1)", "```", "\u00e9",
  };
  compareJoinsOf(pieces, 20261223, 14);
}

// A unit holding a looked-for ASCII byte in its high half right before that very character.
TEST(MarkdownTextDifferentialTest, LookalikeUnitsRightBeforeTheCharactersLookedFor) {
  for (const std::string input : {"\u3C00<https://a.b>", "\u5C00\\[a\\](https://b.c)", "\u2B00+1 415 555 2671",
                                  "[x\u5D00](https://a.b)", "\u2E00\u2E2Ewww.a.b", "\u3A00\u2F2F://a"}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(linkifyMarkdown(input), plain_linkify::linkifyMarkdown(input));
  }
}

}  // namespace
}  // namespace vorla::model::markdown_text_differential_test
