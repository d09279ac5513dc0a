#pragma once
// The longest message the composer sends: 65,536 bytes of UTF-8 text once trimmed, as much as
// the runner takes of one user message (RunnerCommandJournal::MAX_TEXT_BYTES; chat_send.cpp
// holds the two equal). A draft within the limit costs nothing to measure; one over it, one
// pass.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/text/code_points.hpp"
#include "platform/text/graphemes.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::sharedviewmodel {

inline constexpr std::size_t MAX_MESSAGE_BYTES = 65'536;

// How many characters (user-perceived ones) must go from the end of `draft` for the text it
// sends, trimmed, to fit: the fewest trailing characters whose removal leaves at most
// MAX_MESSAGE_BYTES. 0 when it fits.
inline std::size_t charactersOverMessageLimit(std::string_view draft) {
  // Trimming only shortens: the byte size alone clears almost every draft.
  if (draft.size() <= MAX_MESSAGE_BYTES) return 0;
  // One pass: where the sent text starts and ends, and the first of its characters that ends
  // past the limit. Whitespace past the limit is trimmed off anyway, so only that character and
  // everything after it must go.
  std::optional<std::size_t> start;
  std::optional<std::size_t> over;
  std::size_t end = 0;
  platform::forEachCodePoint(draft, [&](const platform::DecodedCodePoint& point, std::size_t at) {
    if (point.isWellFormed && platform::isWhitespace(point.value)) return;
    if (!start) start = at;
    end = at + point.byteLength;
    if (!over && end - *start > MAX_MESSAGE_BYTES) over = at;
  });
  if (!over) return 0;
  // A character that starts before that one goes whole.
  const std::size_t cut = platform::graphemeStartAt(draft, *over);
  return platform::graphemeCount(draft.substr(cut, end - cut));
}

}  // namespace vorla::sharedviewmodel
