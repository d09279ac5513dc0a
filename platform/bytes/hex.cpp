#include "platform/bytes/hex.hpp"

#include <fmt/format.h>
#include <sodium.h>

namespace platform {
namespace {

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes into `out`; on failure returns the reason and leaves `out` unspecified.
std::optional<std::string> decode(std::string_view text, Bytes& out) {
  if (text.size() % 2 != 0) {
    return fmt::format("Hex text has an odd length ({})", text.size());
  }
  out.resize(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digitValue(text[i]);
    const int low = digitValue(text[i + 1]);
    if (high < 0 || low < 0) {
      const std::size_t at = high < 0 ? i : i + 1;
      const auto byte = static_cast<unsigned char>(text[at]);
      return fmt::format("Invalid hex digit 0x{:02x} at index {}", byte, at);
    }
    out[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return std::nullopt;
}

}  // namespace

std::string toHex(ByteView bytes) {
  // sodium_bin2hex runs in constant time, so hex of a key does not leak through timing.
  std::string text(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
  text.pop_back();
  return text;
}

Bytes fromHex(std::string_view text) {
  Bytes out;
  if (auto failure = decode(text, out)) throw ByteFormatError(std::move(*failure));
  return out;
}

std::optional<Bytes> tryFromHex(std::string_view text) {
  Bytes out;
  if (decode(text, out)) return std::nullopt;
  return out;
}

}  // namespace platform
