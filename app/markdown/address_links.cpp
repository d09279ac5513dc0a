/*
 * Finds the parts of a Markdown text that must stay as they are, then rewrites the detected
 * addresses outside them as links. protectedSpans walks the bytes once, asking a NextStop per
 * closing character where an opener could end. linkedAddresses converts each match from UTF-16
 * units to bytes, drops those that fail its checks, and copies the text between the links
 * unchanged.
 */
#include "app/markdown/address_links.hpp"

#include <algorithm>

#include "app/links/maps_app.hpp"
#include "app/markdown/text_scan.hpp"
#include "platform/datadetector/text_data_detector.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::app {
namespace {

// The first position at or after `from` holding one of `stops`, remembered: every later
// question from before the last answer has the same answer, so a run of openers costs linear
// time in all.
class NextStop {
 public:
  NextStop(std::string_view text, bool (*isStop)(char)) : text_(text), isStop_(isStop) {}
  // The last answer holds from asked_ to known_: with a stop at 9 found from 2, asking from 5 or 9
  // gives 9 at once, while 10 scans on.
  std::size_t from(std::size_t position) {
    if (known_ != kNone && asked_ <= position && position <= known_) return known_;
    std::size_t i = position;
    while (i < text_.size() && !isStop_(text_[i])) ++i;
    asked_ = position;
    known_ = i;  // text_.size() when there is none
    return i;
  }

 private:
  std::string_view text_;
  bool (*isStop_)(char);
  std::size_t asked_ = kNone;
  std::size_t known_ = kNone;
};

// Takes code points, not bytes: U+0085 and U+2028 are several bytes in UTF-8, and byte 0x85 also
// occurs inside other letters, as in "Å" (C3 85).
bool isLineBreakOrMarkdown(char32_t c) {
  switch (c) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
    case '[': case ']': case '*': case '_': case '~': case '`': case '\\':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> protectedSpans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  NextStop closeBracket(text, [](char c) { return c == ']'; });
  NextStop closeParen(text, [](char c) { return c == ')'; });
  NextStop autolinkEnd(text, [](char c) { return c == '>' || isAsciiSpace(c); });
  NextStop codeSpanEnd(text, [](char c) { return c == '`' || c == '\n'; });
  std::size_t p = 0;
  while (p < text.size()) {
    const char c = text[p];
    if (c == '`' || c == '~') {
      std::size_t run = p;
      while (run < text.size() && text[run] == c) ++run;
      if (run - p >= 3) {
        // Three marks do not close a fence of four, as the whole opening run is searched for; with
        // no close the span takes the rest of the text.
        std::size_t close = text.find(text.substr(p, run - p), run);
        std::size_t end = close == kNone ? text.size() : close + (run - p);
        spans.emplace_back(p, end);
        p = end;
        continue;
      }
      if (c == '`') {
        std::size_t stop = codeSpanEnd.from(p + 1);
        if (stop < text.size() && text[stop] == '`') {
          spans.emplace_back(p, stop + 1);
          p = stop + 1;
          continue;
        }
      }
    } else if (c == '[') {
      // For "[a](b)" bracket is 2 and paren 5, giving [0, 6). With no "]" bracket is the text
      // size, the check below fails and only the "[" is passed over.
      std::size_t bracket = closeBracket.from(p + 1);
      if (bracket + 1 < text.size() && text[bracket + 1] == '(') {
        std::size_t paren = closeParen.from(bracket + 2);
        if (paren < text.size()) {
          spans.emplace_back(p, paren + 1);
          p = paren + 1;
          continue;
        }
      }
    } else if (c == '<') {
      std::size_t stop = autolinkEnd.from(p + 1);
      if (stop < text.size() && text[stop] == '>') {
        spans.emplace_back(p, stop + 1);
        p = stop + 1;
        continue;
      }
    }
    ++p;
  }
  return spans;
}

std::string linkedAddresses(std::string_view text) {
  auto detector = platform::sharedDataDetector();
  return linkedAddresses(text, detector.get());
}

std::string linkedAddresses(std::string_view text, const platform::DataDetector* detector) {
  if (!detector) return std::string(text);
  const auto spans = protectedSpans(text);
  std::string out;
  std::size_t cursor = 0;
  platform::Utf16Cursor offsets(text);
  for (const platform::DataDetectorMatch& match : detector->matches(text)) {
    if (match.kind != platform::DataDetectorKind::address) continue;
    auto start = offsets.utf8OffsetOf(match.start);
    auto end = offsets.utf8OffsetOf(match.end);
    // A range that splits a character is skipped whether or not it touches a protected span.
    if (!start || !end || *start > *end) continue;
    // Spans are ordered and apart: only the first one ending after the start can overlap.
    auto after = std::upper_bound(spans.begin(), spans.end(), *start,
                                  [](std::size_t at, const auto& span) { return at < span.second; });
    // Ranges are half-open, so touching is no overlap: beside a span [10, 20) an address at [20,
    // 30) is still linked, one at [15, 25) is not.
    if (*start < *end && after != spans.end() && after->first < *end) continue;
    // Everything before cursor is already in out, so a match starting there would write text
    // twice.
    if (*start < cursor) continue;
    std::string_view matched = text.substr(*start, *end - *start);
    bool plain = true;
    platform::forEachCodePoint(matched, [&](const platform::DecodedCodePoint& codePoint, std::size_t) {
      if (isLineBreakOrMarkdown(codePoint.value)) plain = false;
    });
    // The address becomes the link's label unescaped, so a "]" in it would end the label early.
    if (!plain) continue;
    auto url = placeURL(MapsApp::apple, matched);
    if (!url) continue;
    out.append(text.substr(cursor, *start - cursor));
    out.append("[").append(matched).append("](").append(*url).append(")");
    cursor = *end;
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace vorla::app
