#pragma once
// Byte strings and the error every byte format raises when its input is malformed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/errors.hpp"

namespace platform {

using Bytes = std::vector<std::uint8_t>;
// A read-only view of bytes owned elsewhere (a Bytes converts to it implicitly).
using ByteView = std::span<const std::uint8_t>;

// Malformed encoded input: a short read, a bad hex digit, invalid base64.
class ByteFormatError : public Error {
 public:
  using Error::Error;
};

// The UTF-8 bytes of a text, viewed without copying.
inline ByteView asBytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The UTF-8 bytes of a text, copied.
inline Bytes bytesOf(std::string_view text) {
  const auto view = asBytes(text);
  return Bytes(view.begin(), view.end());
}

// The bytes as a text, copied byte for byte (no UTF-8 validation).
inline std::string stringOf(ByteView bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace platform
