#pragma once

#include <cstdint>
#include <span>

namespace vorla::runnerclient {

// The structure of a runner session box with the request frame behind it: magic and version,
// header length, the sealed frame's size against `limit`, and that the header's request id,
// device key id and device public key equal those of the frame binding. Nothing is opened.
bool validEnvelope(std::span<const std::uint8_t> box, std::size_t limit);

// {"family_id": canonical id, "generation": 1..2^63-1}, nothing else, at most 1,024 bytes.
bool validIdentityQuery(std::span<const std::uint8_t> body);

}  // namespace vorla::runnerclient
