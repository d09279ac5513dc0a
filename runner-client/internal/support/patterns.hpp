#pragma once

#include <string_view>

namespace vorla::runnerclient {

bool isLowerHex(std::string_view text, std::size_t length);
// A canonical lower-case 8-4-4-4-12 UUID other than the all-zero one.
bool validID(std::string_view text);
// Exactly 64 lower-case hexadecimal digits (32 bytes).
bool validKey(std::string_view text);
// ^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$
bool validReleaseTag(std::string_view text);
// ^[A-Za-z0-9][A-Za-z0-9-]{0,38}/[A-Za-z0-9._-]{1,100}$
bool validRepository(std::string_view text);
// The media type of a Content-Type header (parameters allowed) equals `expected`.
bool mediaTypeIs(std::string_view header, std::string_view expected);

}  // namespace vorla::runnerclient
