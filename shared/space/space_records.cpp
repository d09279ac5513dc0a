/*
 * Turns stored record metadata into the context the record cipher binds, and hex text into bytes.
 * A sealed record reaches that context through metadata(), which only copies its fields; the
 * checks run in context().
 */
#include "shared/space/space_records.hpp"

#include <fmt/format.h>

#include "shared/model/uuid.hpp"

namespace vorla::space {

SpaceRecordContext SpaceRecordMetadata::context() const {
  model::requireCanonicalUuid(createdBy);
  model::requireCanonicalUuid(updatedBy);
  model::requireCanonicalUuid(spaceId);
  model::requireCanonicalUuid(objectId);
  if (parentId) model::requireCanonicalUuid(*parentId);
  std::optional<SpaceRecordKind> found = encryption::spaceRecordKindFromWire(kind);
  if (!found) throw platform::NoSuchElementError();
  return SpaceRecordContext(spaceId, objectId, *found, epoch, revision, parentId);
}

SpaceRecordMetadata EncryptedSpaceRecord::metadata() const {
  return SpaceRecordMetadata{spaceId, objectId, kind, parentId, epoch, revision, createdBy, updatedBy};
}

// The base is built before the members, so the message is formatted from reason before reason is
// moved into reason_.
SkippedRecordException::SkippedRecordException(SpaceRecordKind kind, std::string reason)
    : IllegalStateError(
          fmt::format("Skipped an unreadable record: kind {}, {}", encryption::wireValue(kind) & 0xFF, reason)),
      kind_(kind),
      reason_(std::move(reason)) {}

platform::Bytes requireLowerHex(std::string_view text, std::size_t maxBytes) {
  // The length is refused before any character is read or any memory is taken for the result.
  if (text.size() > 2 * maxBytes || text.size() % 2 != 0) throw platform::IllegalArgumentError();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw platform::IllegalArgumentError();
  };
  platform::Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The high digit comes first: "1f" gives 1 << 4 | 15, which is 31.
    out[i] = static_cast<std::uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  }
  return out;
}

}  // namespace vorla::space
