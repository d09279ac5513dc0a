/*
 * Holds the value operations of a byte string: zero filling, ordering, hashing and hex text.
 * Ordering reads bytes as unsigned while the hash reads them as signed, so the two must not share
 * a conversion.
 */
#include "shared/encryption/protocol/list_bytes.hpp"

#include <algorithm>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"

namespace vorla::encryption {

ListBytes ListBytes::zero(std::int64_t size) {
  // Checked before the cast, which would turn a negative size into a huge one.
  if (size < 0) throw platform::IllegalArgumentError(std::to_string(size));
  ListBytes out;
  out.bytes_.assign(static_cast<std::size_t>(size), 0);
  return out;
}

bool ListBytes::isZero() const noexcept {
  return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

// The first differing byte decides, then the length: {1, 3} sorts after {1, 2, 5}, and {1, 2}
// before it.
int ListBytes::compareTo(const ListBytes& other) const noexcept {
  const std::size_t common = std::min(bytes_.size(), other.bytes_.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (bytes_[i] != other.bytes_[i]) return static_cast<int>(bytes_[i]) - static_cast<int>(other.bytes_[i]);
  }
  // Sizes are bounded by what fits in memory; clamp so the sign survives any size.
  if (bytes_.size() == other.bytes_.size()) return 0;
  return bytes_.size() < other.bytes_.size() ? -static_cast<int>(std::min<std::size_t>(other.bytes_.size() - bytes_.size(), 0x7fffffff))
                                             : static_cast<int>(std::min<std::size_t>(bytes_.size() - other.bytes_.size(), 0x7fffffff));
}

std::int32_t ListBytes::hashCode() const noexcept {
  std::uint32_t h = 1;
  // Unsigned arithmetic lets the product wrap without undefined behaviour. A single byte 0xFF
  // counts as -1 and gives 31 - 1 = 30.
  for (std::uint8_t b : bytes_) h = 31u * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
  return static_cast<std::int32_t>(h);
}

std::string ListBytes::toText() const { return platform::toHex(bytes_); }

}  // namespace vorla::encryption
