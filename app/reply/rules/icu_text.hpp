#pragma once
// The ICU locale and text conversions the reply texts share.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

namespace vorla::app::reply {

// The locale named `name`, the default one when `name` is empty.
inline icu::Locale localeOf(const std::string& name) {
  return name.empty() ? icu::Locale::getDefault() : icu::Locale(name.c_str());
}

inline std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace vorla::app::reply
