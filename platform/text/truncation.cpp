/*
 * Shortens text to a byte or unit budget by finding an end offset and copying the prefix before
 * it; text that already fits is copied whole.
 */
#include "platform/text/truncation.hpp"

#include <unicode/utf16.h>

#include "platform/text/code_points.hpp"

namespace platform {

std::string truncateToBytes(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t next = end + decodeCodePoint(text, end).byteLength;
    if (next > maxBytes) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

std::string truncateToUtf16Units(std::string_view text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return std::string(text);  // never more units than bytes
  std::size_t end = 0;
  std::size_t units = 0;
  while (end < text.size()) {
    DecodedCodePoint decoded = decodeCodePoint(text, end);
    // The result may stay under the budget: "a😀" with maxUnits 2 stops at 1 + 2 > 2 and keeps "a".
    if (units + decoded.utf16Units() > maxUnits) break;
    units += decoded.utf16Units();
    end += decoded.byteLength;
  }
  return std::string(text.substr(0, end));
}

std::u16string truncateToUtf16Units(std::u16string_view text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return std::u16string(text);
  std::size_t end = maxUnits;
  // text[end] exists because the text is longer than maxUnits, and end > 0 guards a budget of
  // zero.
  if (end > 0 && U16_IS_LEAD(text[end - 1]) && U16_IS_TRAIL(text[end])) --end;
  return std::u16string(text.substr(0, end));
}

}  // namespace platform
