#include "platform/text/whitespace.hpp"

#include "platform/text/code_points.hpp"

namespace platform {
namespace {

// Byte offset of the first code point that is not whitespace (or the size).
std::size_t firstNonWhitespace(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    DecodedCodePoint decoded = decodeCodePoint(text, offset);
    if (!decoded.isWellFormed || !isWhitespace(decoded.value)) break;
    offset += decoded.byteLength;
  }
  return offset;
}

// Byte offset just past the last code point that is not whitespace (0 when none).
std::size_t endOfLastNonWhitespace(std::string_view text, std::size_t from) {
  std::size_t end = from;
  std::size_t offset = from;
  while (offset < text.size()) {
    DecodedCodePoint decoded = decodeCodePoint(text, offset);
    offset += decoded.byteLength;
    if (!decoded.isWellFormed || !isWhitespace(decoded.value)) end = offset;
  }
  return end;
}

}  // namespace

bool isBlank(std::string_view text) { return firstNonWhitespace(text) == text.size(); }

std::string trim(std::string_view text) {
  std::size_t start = firstNonWhitespace(text);
  return std::string(text.substr(start, endOfLastNonWhitespace(text, start) - start));
}

std::string trimStart(std::string_view text) { return std::string(text.substr(firstNonWhitespace(text))); }

std::string trimEnd(std::string_view text) {
  return std::string(text.substr(0, endOfLastNonWhitespace(text, 0)));
}

}  // namespace platform
