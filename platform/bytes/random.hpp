#pragma once
// Secure random bytes and identifiers, from the operating system's generator via libsodium.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace platform {

void fillRandom(std::span<std::uint8_t> out);
Bytes randomBytes(std::size_t count);

// A random (version 4, RFC 4122 variant) UUID in canonical lower-case text,
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" with y one of 8, 9, a, b.
std::string randomUuidV4();
// The same from 16 bytes that `fill` supplies in one call (tests inject their own); only the
// version and variant bits are changed.
std::string randomUuidV4(const std::function<void(std::span<std::uint8_t>)>& fill);

}  // namespace platform
