#pragma once
// The messages with which a key entered into a recipient list proves that its holder has the
// secret: a new device, the recovery key, the family runner and the runner admitted to a
// personal space each sign their binding, and the signature travels in the version's
// evidence. Signers and verifiers build the same bytes here.
//
// Each is a fixed label, the 32-bit big-endian incarnation, then the identifiers and keys
// raw, without lengths.

#include <cstdint>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/protocol/list_state.hpp"

namespace vorla::encryption {

// 156 bytes: label, incarnation, account id, key id, x25519, ed25519, label commitment.
platform::Bytes deviceBinding(const ListBytes& accountId, std::uint32_t incarnation, const Device& device);
// 126 bytes: label, incarnation, account id, key id, x25519, ed25519.
platform::Bytes recoveryBinding(const ListBytes& accountId, std::uint32_t incarnation, const Recovery& recovery);
// 148 bytes: label, incarnation, family id, enrollment id, installation id, x25519, ed25519,
// 64-bit generation.
platform::Bytes runnerBinding(const ListBytes& familyId, std::uint32_t incarnation, const RunnerEntry& runner);
// 133 bytes: label, incarnation, account id, personal space id, enrollment id, recipient key
// id, x25519.
platform::Bytes runnerPersonalBinding(const ListBytes& accountId, std::uint32_t incarnation,
                                      const ListBytes& personalSpaceId, const RunnerPersonal& entry);

}  // namespace vorla::encryption
