/*
 * Draws random bytes from libsodium and formats 16 of them as a UUID, using either fillRandom or a
 * source supplied by the caller.
 */
#include "platform/bytes/random.hpp"

#include <sodium.h>

#include <array>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/sodium.hpp"

namespace platform {

void fillRandom(std::span<std::uint8_t> out) {
  ensureSodium();
  if (!out.empty()) randombytes_buf(out.data(), out.size());
}

Bytes randomBytes(std::size_t count) {
  Bytes bytes(count);
  fillRandom(bytes);
  return bytes;
}

std::string randomUuidV4() { return randomUuidV4(fillRandom); }

std::string randomUuidV4(const std::function<void(std::span<std::uint8_t>)>& fill) {
  std::array<std::uint8_t, 16> raw{};
  fill(raw);
  // Keeps the low four bits: 0xff becomes 0x4f.
  raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0f) | 0x40);  // version 4
  // Keeps the low six bits: 0xff becomes 0xbf.
  raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3f) | 0x80);  // variant 10xx
  const std::string hex = toHex(raw);
  // Bytes 6 and 8 start at digits 12 and 16, so the version and variant lead the third and fourth
  // groups.
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
         '-' + hex.substr(20, 12);
}

}  // namespace platform
