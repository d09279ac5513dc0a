#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/model/presentation/markdown_scans.hpp"
#include "shared/model/presentation/markdown_text.hpp"
#include "shared/model/presentation/markdown_units.hpp"

namespace vorla::model {

namespace {

constexpr std::string_view kFence = "```";

bool isSeparator(char16_t c) { return c == u' ' || c == u'\t'; }

// The byte offsets in well-formed UTF-8 of offsets in its UTF-16 form, asked for in rising
// order: the pieces around the matches are copied from the UTF-8 text, never converted back.
class Utf8Offsets {
 public:
  explicit Utf8Offsets(std::string_view text) : text_(text) {}

  std::size_t of(std::size_t unit) {
    while (unit_ < unit) {
      const auto lead = static_cast<unsigned char>(text_[byte_]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      byte_ += length;
      unit_ += length == 4 ? 2 : 1;
    }
    return byte_;
  }

 private:
  std::string_view text_;
  std::size_t byte_ = 0;
  std::size_t unit_ = 0;
};

std::string stripPiece(std::string_view piece) {
  // Every image starts with "![": a piece without one is left alone without running the pattern.
  if (piece.find("![") == std::string_view::npos) return std::string(piece);
  const std::u16string units = platform::toUtf16(piece);
  const std::vector<platform::RegexSpan> spans = markdown_scans::images(units);
  if (spans.empty()) return std::string(piece);
  Utf8Offsets bytes(piece);
  auto slice = [&](std::size_t start, std::size_t end) {
    const std::size_t from = bytes.of(start);
    return piece.substr(from, bytes.of(end) - from);
  };
  std::string out;
  out.reserve(piece.size());
  std::size_t cursor = 0;
  // Two spans per image: the whole of it, then its alternative text.
  for (std::size_t at = 0; at < spans.size(); at += 2) {
    const platform::RegexSpan& match = spans[at];
    const platform::RegexSpan& altSpan = spans[at + 1];
    out += slice(cursor, match.start);
    const std::string alt = platform::trim(slice(altSpan.start, altSpan.end));
    const bool blank = platform::isBlank(alt);
    if (!blank) out += alt;
    cursor = match.end;
    if (blank && !out.empty() && (out.back() == ' ' || out.back() == '\t') && cursor < units.size() &&
        isSeparator(units[cursor])) {
      ++cursor;
    }
  }
  out += piece.substr(bytes.of(cursor));
  return out;
}

}  // namespace

std::string stripMarkdownImages(std::string_view input) {
  if (input.empty()) return std::string(input);
  // Ill-formed bytes become U+FFFD first, so that positions in the UTF-16 form and ours agree.
  const std::string valid = platform::isValidUtf8(input) ? std::string() : platform::toValidUtf8(input);
  const std::string_view text = valid.empty() ? input : std::string_view(valid);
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
}

namespace markdown_units {

void stripImagesInPlace(std::u16string& units) {
  constexpr std::u16string_view fence = u"```";
  const std::u16string_view text = units;
  // Every image of every piece first, whole and then its alternative text.
  std::vector<platform::RegexSpan> spans;
  std::size_t start = 0;
  for (std::size_t index = 0;; ++index) {
    const std::size_t end = std::min(markdown_units::findAscii(text, fence, start), text.size());
    const std::u16string_view piece = text.substr(start, end - start);
    // Pieces at odd positions lie between a fence and the next one.
    if (index % 2 == 0 && markdown_units::findAscii(piece, u"![") != std::u16string_view::npos) {
      for (const platform::RegexSpan& span : markdown_scans::images(piece)) {
        spans.push_back({span.start + start, span.end + start});
      }
    }
    if (end == text.size()) break;
    start = end + fence.size();
  }
  if (spans.empty()) return;
  // The rewritten text is never longer than what it was made of so far: it is written over the
  // units already read.
  char16_t* data = units.data();
  std::size_t write = 0;
  auto keep = [&](std::size_t from, std::size_t to) {
    std::char_traits<char16_t>::move(data + write, data + from, to - from);
    write += to - from;
  };
  std::size_t cursor = 0;
  for (std::size_t at = 0; at < spans.size(); at += 2) {
    const platform::RegexSpan& match = spans[at];
    const platform::RegexSpan& altSpan = spans[at + 1];
    keep(cursor, match.start);
    std::size_t altStart = altSpan.start;
    std::size_t altEnd = altSpan.end;
    while (altStart < altEnd && platform::isWhitespace(data[altStart])) ++altStart;
    while (altEnd > altStart && platform::isWhitespace(data[altEnd - 1])) --altEnd;
    const bool blank = altStart == altEnd;
    if (!blank) keep(altStart, altEnd);
    cursor = match.end;
    // A piece lies between a fence's backticks (or an end of the text), so neither side of an
    // image is taken from another piece: a backtick is never a separator.
    if (blank && write > 0 && isSeparator(data[write - 1]) && cursor < units.size() && isSeparator(data[cursor])) {
      ++cursor;
    }
  }
  keep(cursor, units.size());
  units.resize(write);
}

}  // namespace markdown_units

}  // namespace vorla::model
