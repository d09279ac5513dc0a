/*
 * Turns identifiers between text and bytes through one middle form, a run of 32 lower-case digits.
 * Text input goes through canonicalDigits, which does the checking; output goes through
 * hyphenateUuidHex, which does none and relies on its callers for the length. Random ids are
 * delegated to the platform with the given source.
 */
#include "shared/model/uuid.hpp"

#include "platform/bytes/random.hpp"
#include "platform/core/errors.hpp"

namespace vorla::model {

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr std::size_t kUuidBytes = 16;

// Knows lower case only, so callers must fold case first; -1 marks a character that is no digit.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Inserts "-" after the 8th, 12th, 16th and 20th of 32 digits.
std::string hyphenateUuidHex(std::string_view hex) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
    out += hex[i];
  }
  return out;
}

std::string toCanonicalUuid(platform::ByteView bytes) {
  std::string hex;
  hex.reserve(32);
  for (std::uint8_t b : bytes) {
    // High half first, which keeps the bytes in text order: 0xA5 becomes "a5".
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hyphenateUuidHex(hex);
}

// The 32 lower-case digits of an identifier text, or the identifier failure.
std::string canonicalDigits(std::string_view value) {
  std::string digits;
  digits.reserve(32);
  for (char c : value) {
    if (c == '-') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The size test refuses a 33rd digit at once, so `digits` never outgrows its 32; too few
    // digits are found after the loop.
    if (digitValue(c) < 0 || digits.size() == 32) {
      throw platform::IllegalArgumentError("value is not a 128-bit hexadecimal identifier");
    }
    digits += c;
  }
  if (digits.size() != 32) throw platform::IllegalArgumentError("value is not a 128-bit hexadecimal identifier");
  return digits;
}

}  // namespace

const RandomSource& defaultRandomSource() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for callers.
  static const RandomSource source = [](std::span<std::uint8_t> out) { platform::fillRandom(out); };
  return source;
}

std::string randomUuid(const RandomSource& random) { return platform::randomUuidV4(random); }

std::string randomMessageId() { return randomUuid(defaultRandomSource()); }

std::string canonicalUuid(std::string_view value) { return hyphenateUuidHex(canonicalDigits(value)); }

bool isInCanonicalForm(std::string_view value) {
  try {
    return canonicalUuid(value) == value;
  } catch (const platform::IllegalArgumentError&) {
    return false;
  }
}

void requireCanonicalUuid(std::string_view value) {
  // canonicalUuid runs first, so a text that is no identifier leaves with its own message, before
  // the comparisons.
  if (canonicalUuid(value) != value || value == "00000000-0000-0000-0000-000000000000") {
    throw platform::IllegalArgumentError();
  }
}

platform::Bytes uuidToBytes(std::string_view value) {
  const std::string digits = canonicalDigits(value);
  platform::Bytes out(kUuidBytes);
  for (std::size_t i = 0; i < kUuidBytes; ++i) {
    // canonicalDigits has ruled out -1 for both halves. For "a5" this gives 10 << 4 | 5 = 165.
    out[i] = static_cast<std::uint8_t>(digitValue(digits[2 * i]) << 4 | digitValue(digits[2 * i + 1]));
  }
  return out;
}

std::string uuidFromBytes(platform::ByteView bytes) {
  if (bytes.size() != kUuidBytes) throw platform::IllegalArgumentError("UUID must contain exactly 16 bytes");
  return toCanonicalUuid(bytes);
}

}  // namespace vorla::model
