/*
 * Compares and erases secrets through libsodium, whose zeroing is not optimised away, and lets
 * SecretBytes replace its contents without leaving the old ones behind.
 */
#include "platform/bytes/secure_memory.hpp"

#include <sodium.h>

#include "platform/bytes/wiping_allocator.hpp"

namespace platform {

bool constantTimeEquals(ByteView a, ByteView b) noexcept {
  // sodium_memcmp takes one size for both sides, so unequal lengths must be settled first.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace bytes_detail {
void zeroMemory(void* block, std::size_t size) noexcept {
  if (block != nullptr && size > 0) sodium_memzero(block, size);
}
}  // namespace bytes_detail

void wipe(std::span<std::uint8_t> bytes) noexcept {
  if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
}

void wipe(Bytes& bytes) noexcept {
  // Wipe the whole allocation: bytes past size() may hold secrets from before a resize.
  if (bytes.capacity() > 0) sodium_memzero(bytes.data(), bytes.capacity());
  bytes.clear();
}

void wipe(std::string& text) noexcept {
  if (text.capacity() > 0) sodium_memzero(text.data(), text.capacity());
  text.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The old secret must be zeroed before the move assignment releases its buffer. The self-check
    // above keeps an object from erasing its own value here.
    wipe(bytes_);
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

}  // namespace platform
