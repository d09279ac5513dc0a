#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorla::runnerclient {

// Overwrites memory with zeros in a way the optimiser cannot drop.
void wipe(void* data, std::size_t size);

// An allocator that zeroes every block before giving it back, so that buffers which held
// sealed user data, replies or keys leave nothing behind, also when a vector grows.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using Bytes = std::vector<std::uint8_t>;
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Standard base64 (RFC 4648 alphabet, "=" padding). Decoding is strict: padding required,
// no white space, non-zero trailing bits rejected; the empty text decodes to no bytes.
bool decodeBase64Strict(std::string_view text, SecretBytes& out);
bool decodeBase64Strict(std::string_view text, Bytes& out);
std::string encodeBase64(std::span<const std::uint8_t> bytes);
void appendBase64(SecretBytes& out, std::span<const std::uint8_t> bytes);

std::string lowerHex(std::span<const std::uint8_t> bytes);

}  // namespace vorla::runnerclient
