#pragma once
// Field sizes and argument checks that the codecs of this folder have in common. The names
// live in a namespace of their own; a codec takes the ones it uses with using-declarations.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes/byte_reader.hpp"
#include "platform/bytes/byte_writer.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/list_bytes.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::encryption::codec_common {

inline constexpr std::size_t kIdBytes = 16;  // a UUID
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kHashBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

inline void require(bool condition) {
  if (!condition) throw platform::IllegalArgumentError();
}

inline void requireCanonical(const std::string& id, const char* message) {
  if (model::canonicalUuid(id) != id) throw platform::IllegalArgumentError(message);
}

// The bytes behind `magic` of a value whose length was checked.
template <std::size_t N>
Bytes afterMagic(const Bytes& value, const std::uint8_t (&magic)[N]) {
  platform::ByteReader reader(value);
  reader.skip(sizeof(magic));
  return reader.readBytesCopy(reader.remaining());
}

// Writes a field that has exactly `size` bytes.
inline void writeExact(platform::ByteWriter& out, const ListBytes& value, std::size_t size) {
  require(value.size() == size);
  out.writeBytes(value.view());
}

}  // namespace vorla::encryption::codec_common
