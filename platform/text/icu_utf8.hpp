#pragma once
// Conversions between UTF-8 text and ICU's UTF-16 strings, for the ICU-backed text files.

#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::icu_utf8 {

inline icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace platform::icu_utf8
