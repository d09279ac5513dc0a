#pragma once
// The few recipient-list values the runner records convert to and from: an immutable byte
// string, a list head and a signed acceptance. Kept here until the list protocol's own group
// carries them; they follow that protocol's definitions exactly.

#include <boost/describe.hpp>

#include <compare>
#include <cstdint>
#include <string>

#include "platform/bytes/bytes.hpp"

namespace vorla::runner {

// An immutable byte string for identifiers, keys, hashes and signatures. Construction copies
// the bytes; equality compares them; the text form is lower-case hexadecimal.
class ListBytes {
 public:
  ListBytes() = default;
  explicit ListBytes(platform::ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}

  std::size_t size() const noexcept { return bytes_.size(); }
  bool isZero() const noexcept;
  platform::Bytes toByteArray() const { return bytes_; }
  platform::ByteView view() const noexcept { return bytes_; }

  bool operator==(const ListBytes& other) const = default;
  // Unsigned lexicographic; a prefix sorts first.
  std::strong_ordering operator<=>(const ListBytes& other) const;

  std::string toText() const;

 private:
  platform::Bytes bytes_;
};

// One version of a recipient list.
struct Head {
  std::uint32_t incarnation = 0;
  std::uint64_t seq = 0;
  ListBytes hash;

  bool operator==(const Head&) const = default;
};
BOOST_DESCRIBE_STRUCT(Head, (), (incarnation, seq, hash))

// A member's signed acceptance of a reply, built without checks.
struct AcceptProof {
  ListBytes deviceKeyId;
  Head head;
  std::int64_t revision = 0;
  ListBytes signature;

  bool operator==(const AcceptProof&) const = default;
};
BOOST_DESCRIBE_STRUCT(AcceptProof, (), (deviceKeyId, head, revision, signature))

}  // namespace vorla::runner
