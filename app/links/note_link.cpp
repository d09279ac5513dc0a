/*
 * Runs the data detector over plain text, gives usable matches an address by their kind, and
 * renders text with its links as HTML. Match positions count UTF-16 units while the strings are
 * UTF-8, so both steps convert through a Utf16Cursor before cutting a substring. The positions fit
 * only the text they were found in, which is why linkedText keeps the two together for richTextOf.
 */
#include "app/links/note_link.hpp"

#include <algorithm>

#include <boost/url/parse.hpp>

#include "app/links/maps_app.hpp"
#include "platform/datadetector/text_data_detector.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"

namespace vorla::app {
namespace {

// Keeps only "+" and ASCII digits, so "020 7946-0958" becomes "tel:02079460958". The result must
// still parse as an absolute URI.
std::optional<std::string> telephoneAddress(std::string_view number) {
  std::string out = "tel:";
  platform::forEachCodePoint(number, [&](const platform::DecodedCodePoint& codePoint, std::size_t at) {
    if (codePoint.value == '+' || (codePoint.value >= '0' && codePoint.value <= '9')) {
      out.push_back(static_cast<char>(codePoint.value));
    }
  });
  if (!boost::urls::parse_absolute_uri(out)) return std::nullopt;
  return out;
}

}  // namespace

std::vector<NoteLinkMatch> noteLinks(std::string_view text) {
  // This local keeps hold of the detector while the other overload works with the bare pointer.
  auto detector = platform::sharedDataDetector();
  return noteLinks(text, detector.get());
}

std::vector<NoteLinkMatch> noteLinks(std::string_view text, const platform::DataDetector* detector) {
  std::vector<NoteLinkMatch> out;
  if (!detector) return out;
  platform::Utf16Cursor offsets(text);
  for (const platform::DataDetectorMatch& match : detector->matches(text)) {
    auto start = offsets.utf8OffsetOf(match.start);
    auto end = offsets.utf8OffsetOf(match.end);
    // Dropped when a bound has no UTF-8 offset or the bounds are reversed, since the unsigned
    // length below would wrap round.
    if (!start || !end || *start > *end) continue;
    std::string matched(text.substr(*start, *end - *start));
    std::optional<std::string> url;
    switch (match.kind) {
      case platform::DataDetectorKind::address:
        url = placeURL(MapsApp::apple, matched);
        break;
      case platform::DataDetectorKind::phoneNumber:
        if (match.phoneNumber) url = telephoneAddress(*match.phoneNumber);
        break;
      case platform::DataDetectorKind::link:
        url = match.url;
        break;
    }
    // A phone match without a number, or an address that forms no place, leaves no link.
    if (!url || url->empty()) continue;
    out.push_back({match.start, match.end, NoteLink{std::move(matched), std::move(*url)}});
  }
  return out;
}

LinkedText linkedText(std::string_view text) {
  auto detector = platform::sharedDataDetector();
  return linkedText(text, detector.get());
}

LinkedText linkedText(std::string_view text, const platform::DataDetector* detector) {
  return LinkedText{std::string(text), noteLinks(text, detector)};
}

std::string escapeRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out.push_back(text[i]);
    }
  }
  return out;
}

std::string richTextOf(const LinkedText& linked) {
  // Each UTF-16 unit's address: later links override earlier ones, as attributes would.
  const std::size_t length = platform::utf16Length(linked.text);
  std::vector<int> owner(length, -1);
  for (std::size_t i = 0; i < linked.links.size(); ++i) {
    const NoteLinkMatch& match = linked.links[i];
    // The upper bound is clamped to the text, so a link reaching past its end cannot write outside
    // the vector.
    for (std::size_t unit = match.start; unit < std::min(match.end, length); ++unit) owner[unit] = static_cast<int>(i);
  }
  std::string out;
  platform::Utf16Cursor offsets(linked.text);
  std::size_t unit = 0;
  while (unit < length) {
    // A run ends where the link index changes. With links over 0 to 5 and 3 to 8, the runs are 0
    // to 3 for the first and 3 to 8 for the second. Comparing indexes, not addresses, keeps
    // neighbouring links with the same address apart.
    std::size_t runEnd = unit;
    while (runEnd < length && owner[runEnd] == owner[unit]) ++runEnd;
    auto from = offsets.utf8OffsetOf(unit);
    auto to = offsets.utf8OffsetOf(runEnd);
    std::string piece = from && to ? escapeRichText(std::string_view(linked.text).substr(*from, *to - *from)) : "";
    if (owner[unit] >= 0) {
      out += "<a href=\"" + escapeRichText(linked.links[static_cast<std::size_t>(owner[unit])].link.url) + "\">" +
             piece + "</a>";
    } else {
      out += piece;
    }
    unit = runEnd;
  }
  return out;
}

}  // namespace vorla::app
