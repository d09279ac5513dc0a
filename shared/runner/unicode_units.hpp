#pragma once
// UTF-8 text as code points or UTF-16 code units (malformed bytes read as U+FFFD), for the
// limits and positions that the runner counts in those units.

#include <string>
#include <string_view>

namespace vorla::runner {

std::u32string codePointsOf(std::string_view text);
std::u16string utf16UnitsOf(std::string_view text);
std::string utf8Of(std::u32string_view codePoints);

}  // namespace vorla::runner
