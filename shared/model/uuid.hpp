#pragma once
// 128-bit identifiers as canonical UUID text: 32 lower-case hexadecimal digits in groups of
// 8-4-4-4-12 joined by "-". Records, spaces, devices and requests are all named this way,
// and byte formats carry the 16 bytes in text order.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes/bytes.hpp"

namespace vorla::model {

// Fills the whole span with random bytes in one request.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// The process-wide secure random source.
const RandomSource& defaultRandomSource();

// A fresh version-4 (RFC 4122 variant) identifier drawn from `random` (platform::randomUuidV4).
std::string randomUuid(const RandomSource& random);

// randomUuid with the process-wide default source.
std::string randomMessageId();

// The canonical text of the same 128 bits, hyphenated 8-4-4-4-12 in lower case. The input
// may carry "-" anywhere (they are ignored) and digits of either case; what remains must be
// 32 hexadecimal digits, else IllegalArgumentError "value is not a 128-bit hexadecimal
// identifier". Version, variant and the all-zero value are not looked at.
std::string canonicalUuid(std::string_view value);

// True when `value` is an identifier already in canonical form (the all-zero one included);
// never throws.
bool isInCanonicalForm(std::string_view value);

// Requires an identifier already in canonical form and not the all-zero one: canonicalUuid's
// failure passes out for a text that is no identifier at all; a text that differs from its
// canonical form (upper case, hyphens missing or misplaced) or is all zeros fails with
// IllegalArgumentError "Failed requirement.".
void requireCanonicalUuid(std::string_view value);

// The 16 bytes of the identifier, in text order; fails as canonicalUuid.
platform::Bytes uuidToBytes(std::string_view value);

// The canonical text of exactly 16 bytes, else IllegalArgumentError
// "UUID must contain exactly 16 bytes".
std::string uuidFromBytes(platform::ByteView bytes);

}  // namespace vorla::model
