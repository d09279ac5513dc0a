#include "shared/space/derived_ids.hpp"

#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::space {

namespace {

void appendDigits(platform::Bytes& out, std::string_view id) {
  for (char c : id) {
    if (c != '-') out.push_back(static_cast<std::uint8_t>(c));
  }
}

}  // namespace

std::string derivedObjectId(encryption::ICryptoBox& crypto, std::string_view label, std::string_view firstId,
                            std::string_view secondId, std::int32_t discriminator) {
  model::requireCanonicalUuid(firstId);
  model::requireCanonicalUuid(secondId);
  platform::Bytes input;
  input.reserve(label.size() + 65);
  input.insert(input.end(), label.begin(), label.end());
  appendDigits(input, firstId);
  appendDigits(input, secondId);
  input.push_back(static_cast<std::uint8_t>(discriminator & 0xFF));
  platform::Bytes digest = crypto.sha256(input);
  if (digest.size() < 16) throw platform::IllegalStateError();
  digest.resize(16);
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x80);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
  return model::uuidFromBytes(digest);
}

}  // namespace vorla::space
