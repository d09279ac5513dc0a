#pragma once
// The recipient-list values the runner records convert to and from: byte strings, list heads
// and the signed acceptance of a reply are the list protocol's own.

#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"

namespace vorla::runner {

using ListBytes = encryption::ListBytes;
using Head = encryption::Head;
using AcceptProof = encryption::AcceptProof;

}  // namespace vorla::runner
