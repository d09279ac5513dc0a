/*
 * Converts 128-bit identifiers between text and bytes. Reading goes through canonicalUuid, so
 * uuidToBytes refuses exactly what it refuses; writing goes through toHex, and both produce their
 * grouping with hyphenate.
 */
#include "platform/bytes/uuid.hpp"

#include "platform/bytes/hex.hpp"

namespace platform {

namespace {

std::string hyphenate(std::string_view hex32) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < hex32.size(); ++i) {
    // The index counts digits read, not characters written, so dashes land at 8, 13, 18 and 23 of
    // the 36-character result.
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += hex32[i];
  }
  return out;
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::string canonicalUuid(std::string_view value) {
  std::string digits;
  digits.reserve(32);
  for (char c : value) {
    if (c == '-') continue;
    // Only ASCII letters can lower-case to a hex digit, so an ASCII fold decides the same.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A 33rd digit is refused here, so the check after the loop only has to catch texts that are
    // too short.
    if (!isLowerHexDigit(c) || digits.size() == 32) {
      throw IllegalArgumentError("value is not a 128-bit hexadecimal identifier");
    }
    digits += c;
  }
  if (digits.size() != 32) throw IllegalArgumentError("value is not a 128-bit hexadecimal identifier");
  return hyphenate(digits);
}

Bytes uuidToBytes(std::string_view value) {
  std::string canonical = canonicalUuid(value);
  std::string digits;
  digits.reserve(32);
  // The dashes come out again because fromHex accepts digits only.
  for (char c : canonical) {
    if (c != '-') digits += c;
  }
  return fromHex(digits);
}

std::string uuidFromBytes(ByteView bytes) {
  if (bytes.size() != 16) throw IllegalArgumentError("UUID must contain exactly 16 bytes");
  return hyphenate(toHex(bytes));
}

}  // namespace platform
