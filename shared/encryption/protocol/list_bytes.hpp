#pragma once
// The immutable byte strings of the recipient lists: identifiers, keys, hashes, signatures.
//
// A value owns its bytes alone: it copies what it is built from and hands out only copies.
// Sorted lists of the protocol (device key ids, member account ids, agent link ids) use
// compareTo, which is unsigned lexicographic with a shorter prefix first.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace vorla::encryption {

class ListBytes {
 public:
  ListBytes() = default;
  explicit ListBytes(platform::ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}

  // `size` zero bytes; a negative size fails with IllegalArgumentError (an invalid array size).
  static ListBytes zero(std::int64_t size);

  std::size_t size() const noexcept { return bytes_.size(); }
  bool isZero() const noexcept;
  platform::Bytes toByteArray() const { return bytes_; }
  // A read-only view, valid while this value lives (for writers and hashing, never stored).
  platform::ByteView view() const noexcept { return bytes_; }

  // Negative, zero or positive: the first differing byte's difference (0..255 each), else
  // the difference in size.
  int compareTo(const ListBytes& other) const noexcept;
  bool operator==(const ListBytes& other) const = default;
  std::strong_ordering operator<=>(const ListBytes& other) const noexcept { return compareTo(other) <=> 0; }

  // 31·h + byte (read signed), from 1, with 32-bit wraparound: stable across processes.
  std::int32_t hashCode() const noexcept;
  // Lower-case hex, no separators.
  std::string toText() const;

 private:
  platform::Bytes bytes_;
};

}  // namespace vorla::encryption

template <>
struct std::hash<vorla::encryption::ListBytes> {
  std::size_t operator()(const vorla::encryption::ListBytes& value) const noexcept {
    return static_cast<std::size_t>(static_cast<std::uint32_t>(value.hashCode()));
  }
};
