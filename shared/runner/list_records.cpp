/*
 * Tests, orders and prints the byte strings of the list records.
 */
#include "shared/runner/list_records.hpp"

#include <algorithm>

#include "platform/bytes/hex.hpp"

namespace vorla::runner {

bool ListBytes::isZero() const noexcept {
  // An empty byte string also counts as zero.
  return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

std::strong_ordering ListBytes::operator<=>(const ListBytes& other) const {
  // Bytes compare left to right and a prefix sorts first: {1} < {1, 0} < {2}.
  return std::lexicographical_compare_three_way(bytes_.begin(), bytes_.end(), other.bytes_.begin(),
                                                other.bytes_.end());
}

std::string ListBytes::toText() const { return platform::toHex(bytes_); }

}  // namespace vorla::runner
