#pragma once
// The links of a note's plain text: web and mail addresses, telephone numbers and postal
// addresses (the last as Apple Maps addresses, which the maps chooser takes).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datadetector/data_detector.hpp"

namespace vorla::app {

struct NoteLink {
  std::string text;  // the matched part, verbatim
  std::string url;
  bool operator==(const NoteLink&) const = default;
};

struct NoteLinkMatch {
  std::size_t start = 0;  // UTF-16 units of the text
  std::size_t end = 0;
  NoteLink link;
  bool operator==(const NoteLinkMatch&) const = default;
};

// The links of `text` in the order of the text; with the process's detector, or `detector`
// (none: no links).
std::vector<NoteLinkMatch> noteLinks(std::string_view text);
std::vector<NoteLinkMatch> noteLinks(std::string_view text, const platform::DataDetector* detector);

// A text with the ranges that carry a link; a later range overrides an earlier one where they
// overlap.
struct LinkedText {
  std::string text;
  std::vector<NoteLinkMatch> links;
};
LinkedText linkedText(std::string_view text);
LinkedText linkedText(std::string_view text, const platform::DataDetector* detector);

// The one way a text becomes rich text: every character escaped ("&", "<", ">", quotes),
// line breaks as "<br>", linked ranges as <a href="..."> with the address escaped too.
std::string richTextOf(const LinkedText& linked);
std::string escapeRichText(std::string_view text);

}  // namespace vorla::app
