#pragma once
// Handling secrets in memory: comparison that does not leak through timing, wiping that the
// compiler cannot optimise away, and a buffer that wipes itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace platform {

// True when both hold the same bytes. The time taken depends only on the lengths, never on
// the contents, so comparing a received tag or key with the expected one leaks nothing.
bool constantTimeEquals(ByteView a, ByteView b) noexcept;

// Overwrites the bytes with zeros.
void wipe(std::span<std::uint8_t> bytes) noexcept;
// Overwrites the bytes with zeros, then empties the vector.
void wipe(Bytes& bytes) noexcept;
// Overwrites the characters with zeros, then empties the text.
void wipe(std::string& text) noexcept;

// A fixed-size buffer for key material, wiped when destroyed or overwritten. It never grows,
// so no stale copy is left behind by a reallocation. Move-only: copies are explicit (clone).
class SecretBytes {
 public:
  using IsSecret = void;

  SecretBytes() = default;
  // A zero-filled secret of `size` bytes, to be filled in place.
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  // Takes the buffer over without copying it.
  explicit SecretBytes(Bytes&& bytes) noexcept : bytes_(std::move(bytes)) {}
  // Copies the bytes; the caller remains responsible for wiping its own copy.
  static SecretBytes copyOf(ByteView bytes) { return SecretBytes(Bytes(bytes.begin(), bytes.end())); }

  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(bytes_); }

  SecretBytes clone() const { return copyOf(bytes_); }

  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::uint8_t* data() noexcept { return bytes_.data(); }
  ByteView view() const noexcept { return bytes_; }
  std::span<std::uint8_t> span() noexcept { return bytes_; }

  // Constant-time comparison of the contents.
  bool operator==(const SecretBytes& other) const noexcept { return constantTimeEquals(bytes_, other.bytes_); }

  std::string toText() const { return "SecretBytes(REDACTED)"; }

 private:
  Bytes bytes_;
};

}  // namespace platform
