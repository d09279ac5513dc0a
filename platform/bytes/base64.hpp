#pragma once
// Base64 text of byte strings: the standard alphabet with padding, and the URL-safe
// alphabet with or without padding. Decoding is strict: no whitespace, no characters of the
// other alphabet, padding exactly as the variant requires, and unused trailing bits zero,
// so every byte string has exactly one accepted text.

#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"

namespace platform {

enum class Base64Padding { With, Without };

std::string toBase64(ByteView bytes);
// Throws ByteFormatError when `text` is not strict standard base64 with padding.
Bytes fromBase64(std::string_view text);
std::optional<Bytes> tryFromBase64(std::string_view text);

std::string toBase64Url(ByteView bytes, Base64Padding padding = Base64Padding::With);
// Throws ByteFormatError when `text` is not strict URL-safe base64 with the given padding.
Bytes fromBase64Url(std::string_view text, Base64Padding padding = Base64Padding::With);
std::optional<Bytes> tryFromBase64Url(std::string_view text, Base64Padding padding = Base64Padding::With);

}  // namespace platform
