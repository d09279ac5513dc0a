#pragma once
// Source links of replies ("[S1](https://www.example.com/a)") read as their host
// ("[example.com](https://www.example.com/a)"); everything else is copied byte for byte. The
// chat screen applies the same pass to text it copies or shares, so both read alike.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::app {

// One inline link "[label](destination)" as written, found at an opening bracket.
struct InlineLink {
  std::string label;               // trimmed of white space and line breaks
  std::string writtenDestination;  // exactly as written, escapes kept
  std::string host;                // the destination's host as written (may be empty)
  std::string original;            // from "[" through ")"
  std::size_t endIndex = 0;        // byte offset just after ")"

  // The link starting at the "[" at byte `at`, or nullopt: a line feed inside it, no "(" right
  // after "]", an unbalanced destination, a blank label, or a destination that is not an
  // http(s) URL.
  static std::optional<InlineLink> parse(std::string_view text, std::size_t at);
};

struct ShortenedLink {
  std::string replacement;
  std::size_t endIndex = 0;
  bool operator==(const ShortenedLink&) const = default;
};

// The replacement of the link at the "[" at byte `at` (its host as label when the label is a
// source handle, else the link as written), or nullopt when no link starts there.
std::optional<ShortenedLink> shortenedLink(std::string_view text, std::size_t at);

// Whether a label is a source handle: "S", then a number not starting with 0.
bool isSourceLabel(std::string_view label);

// The whole pass; never fails. Code spans and fences (``` or ~~~, anywhere in a line, an open
// one running to the end) are left alone, and so are images.
std::string shortenedLinkLabels(std::string_view text);
// The same, also listing the line starts (offsets in `text` just after a "\n") where the walk is
// outside every fence and code span: the pass over the text from such a line start on gives
// the same as over the whole text.
std::string shortenedLinkLabels(std::string_view text, std::vector<std::size_t>* quietLineStarts);

}  // namespace vorla::app
