#include "shared/model/preferred_name.hpp"

#include <unicode/uchar.h>

#include "platform/core/errors.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

namespace {

[[noreturn]] void refuse() { throw platform::IllegalArgumentError(std::string(PreferredName::VALIDATION_MESSAGE)); }

bool isForbidden(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF);
}

bool countsAsLetterOrSymbol(char32_t c) {
  if (c > 0xFFFF) return true;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_SO_MASK)) != 0;
}

}  // namespace

std::string PreferredName::normalize(std::string_view value) {
  // Invalid UTF-8 would decode to replacement characters the user never typed.
  if (!platform::isValidUtf8(value)) refuse();
  std::string trimmed = platform::trim(value);
  std::size_t count = 0;
  bool hasLetterOrSymbol = false;
  bool forbidden = false;
  platform::forEachCodePoint(trimmed, [&](const platform::DecodedCodePoint& decoded, std::size_t) {
    const char32_t c = decoded.value;
    ++count;
    forbidden = forbidden || isForbidden(c);
    hasLetterOrSymbol = hasLetterOrSymbol || countsAsLetterOrSymbol(c);
  });
  if (count == 0 || count > MAX_CODE_POINTS || forbidden || !hasLetterOrSymbol) refuse();
  return trimmed;
}

}  // namespace vorla::model
