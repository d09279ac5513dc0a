#include "shared/sharedviewmodel/notes/markdown_scanners.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/text/code_points.hpp"

namespace vorla::sharedviewmodel::markdown_scan {
namespace {

using Chars = std::vector<char32_t>;

Chars decode(std::string_view text) {
  Chars chars;
  chars.reserve(text.size());
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& c, std::size_t) { chars.push_back(c.value); });
  return chars;
}

void append(std::string& out, const Chars& chars, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) platform::appendUtf8(out, chars[i]);
}

std::string encode(const Chars& chars) {
  std::string out;
  out.reserve(chars.size());
  append(out, chars, 0, chars.size());
  return out;
}

// `\s` of the dialect: ASCII white space only.
bool isSpace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Where ICU's `.` stops.
bool isLineTerminator(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetterOrNumber(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// next[i]: the first index at or after i whose character satisfies `test`, else size.
template <class Test>
std::vector<std::size_t> nextWhere(const Chars& chars, Test test) {
  std::vector<std::size_t> next(chars.size() + 1, chars.size());
  for (std::size_t i = chars.size(); i-- > 0;) next[i] = test(i) ? i : next[i + 1];
  return next;
}

// The emphasis pattern "M(\S(?:.*?\S)?)M" with the mark M, where `opensAt`/`closesAt` add the
// look-around conditions. The group's inner part is tried first, its lazy `.*?` growing from
// nothing, so the nearest closer after a non-space wins, as long as no line terminator lies
// between; without one the three-character form "M x M" is the last resort.
template <class Opens, class Closes>
std::string replaceEmphasis(std::string_view line, char32_t mark, Opens opensAt, Closes closesAt) {
  const Chars s = decode(line);
  const std::size_t n = s.size();
  const auto nextCloser =
      nextWhere(s, [&](std::size_t q) { return s[q] == mark && q > 0 && !isSpace(s[q - 1]) && closesAt(s, q); });
  const auto nextTerminator = nextWhere(s, [&](std::size_t p) { return isLineTerminator(s[p]); });
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < n) {
    if (s[i] == mark && i + 1 < n && !isSpace(s[i + 1]) && opensAt(s, i)) {
      if (i + 3 < n) {
        const std::size_t q = nextCloser[i + 3];
        if (q < n && nextTerminator[i + 2] >= q - 1) {
          append(out, s, i + 1, q);
          i = q + 1;
          continue;
        }
      }
      if (i + 2 < n && s[i + 2] == mark && closesAt(s, i + 2)) {
        append(out, s, i + 1, i + 2);
        i += 3;
        continue;
      }
    }
    platform::appendUtf8(out, s[i]);
    ++i;
  }
  return out;
}

}  // namespace

std::string headingText(std::string_view line) {
  const Chars s = decode(line);
  const std::size_t n = s.size();
  std::size_t hashes = 0;
  while (hashes < n && s[hashes] == '#') ++hashes;
  // Fewer number signs than the run leaves a number sign where `\s+` needs a blank.
  if (hashes < 1 || hashes > 6 || hashes == n || !isSpace(s[hashes])) return encode(s);
  // `\s+` takes the whole run of blanks first; a shorter run never finds a match the whole one
  // misses, so the text starts after the run.
  std::size_t p = hashes;
  while (p < n && isSpace(s[p])) ++p;

  // The ends of the text that `(\s+#+)?$` accepts: the very end, or any point inside the blanks
  // that precede the closing run of number signs.
  std::size_t closingHashes = n;
  while (closingHashes > 0 && s[closingHashes - 1] == '#') --closingHashes;
  std::size_t closingBlanks = closingHashes;
  while (closingBlanks > 0 && isSpace(s[closingBlanks - 1])) --closingBlanks;
  const bool hasClosingSequence = closingHashes < n && closingBlanks < closingHashes;

  std::size_t terminator = p;
  while (terminator < n && !isLineTerminator(s[terminator])) ++terminator;

  // The lazy `(.*?)` takes the shortest text that reaches an accepted end.
  std::optional<std::size_t> end;
  if (hasClosingSequence) {
    const std::size_t candidate = std::max(p, closingBlanks);
    if (candidate < closingHashes && candidate <= terminator) end = candidate;
  }
  if (!end && terminator == n) end = n;
  if (!end) return encode(s);
  std::string out;
  append(out, s, p, *end);
  return out;
}

std::string linksAndImages(std::string_view line) {
  const Chars s = decode(line);
  const std::size_t n = s.size();
  const auto nextBracket = nextWhere(s, [&](std::size_t i) { return s[i] == ']'; });
  const auto nextParen = nextWhere(s, [&](std::size_t i) { return s[i] == ')'; });
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < n) {
    std::optional<std::size_t> open;
    if (s[i] == '!' && i + 1 < n && s[i + 1] == '[') {
      open = i + 1;
    } else if (s[i] == '[') {
      open = i;
    }
    if (open) {
      // `[^\]]*` can only end at the first "]"; "(" must follow at once, `[^)]*` ends at the
      // first ")".
      const std::size_t close = nextBracket[*open + 1];
      if (close + 1 < n && s[close + 1] == '(') {
        const std::size_t paren = nextParen[close + 2];
        if (paren < n) {
          append(out, s, *open + 1, close);
          i = paren + 1;
          continue;
        }
      }
    }
    platform::appendUtf8(out, s[i]);
    ++i;
  }
  return out;
}

std::string asteriskEmphasis(std::string_view line) {
  const auto always = [](const Chars&, std::size_t) { return true; };
  return replaceEmphasis(line, '*', always, always);
}

std::string underscoreEmphasis(std::string_view line) {
  // The look-behind and look-ahead read the line as it was, also inside earlier matches.
  const auto opens = [](const Chars& s, std::size_t i) { return i == 0 || !isLetterOrNumber(s[i - 1]); };
  const auto closes = [](const Chars& s, std::size_t q) { return q + 1 >= s.size() || !isLetterOrNumber(s[q + 1]); };
  return replaceEmphasis(line, '_', opens, closes);
}

}  // namespace vorla::sharedviewmodel::markdown_scan
