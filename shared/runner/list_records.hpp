#pragma once
// The recipient-list values the runner records convert to and from. Byte strings and list
// heads are the list protocol's own; the signed acceptance of a reply is kept here until the
// protocol carries it.

#include <boost/describe.hpp>

#include <cstdint>

#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_state.hpp"

namespace vorla::runner {

using ListBytes = encryption::ListBytes;
using Head = encryption::Head;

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
