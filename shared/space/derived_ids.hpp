#pragma once
// Object ids that every device computes alike for one purpose (a conversation's private
// record, the messages of a turn, a conversation's labels), instead of drawing a random one.

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/encryption/crypto_box.hpp"

namespace vorla::space {

// SHA-256 over the label's bytes (its trailing blank included), the 32 hex digits of
// `firstId`, those of `secondId` and the low byte of `discriminator`; the first 16 bytes of the
// digest, shaped as a version-8 id with the RFC 9562 variant, as canonical text. Both ids must
// be canonical and not all zeros (requireCanonicalUuid's failures); nothing else fails.
std::string derivedObjectId(encryption::ICryptoBox& crypto, std::string_view label, std::string_view firstId,
                            std::string_view secondId, std::int32_t discriminator);

}  // namespace vorla::space
