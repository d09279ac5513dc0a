/*
 * A single pass over the bytes copies out a line at each break, then the remainder.
 */
#include "platform/text/lines.hpp"

namespace platform {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.emplace_back(text.substr(start, i - start));
      // In "a\r\nb", i goes from 1 to 3, so the pair cuts once.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // start may equal text.size(); substr accepts that and yields an empty line.
  lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace platform
