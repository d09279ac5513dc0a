/*
 * Seals attachment contents with cipher_ and keeps them in files_ under an id computed from the
 * content. save holds mutex_ from the look-up to the end of the write, while read, contains and
 * clear do not take it. Whatever bytes come back from files_, even those just written, pass
 * through decode before they are used.
 */
#include "shared/persistence/store/attachment_blob_store.hpp"

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"

namespace vorla::persistence {

using platform::Bytes;
using platform::IllegalArgumentError;
using platform::IllegalStateError;

AttachmentBlobStore::AttachmentBlobStore(std::shared_ptr<encryption::ContentCipher> cipher,
                                         std::shared_ptr<IAttachmentBlobFiles> files)
    : cipher_(std::move(cipher)), files_(std::move(files)) {}

model::AttachmentBlobReference AttachmentBlobStore::save(const Bytes& bytes, const std::string& mediaType,
                                                         std::int32_t maximumBytes) {
  return mutex_.withLock([&] {
    if (bytes.empty()) throw IllegalArgumentError("The attachment is empty.");
    // The sign is tested first because a negative limit cast to size_t would become huge and let
    // any size pass.
    if (maximumBytes < 0 || bytes.size() > static_cast<std::size_t>(maximumBytes)) {
      throw IllegalArgumentError("The attachment exceeds its size limit.");
    }
    const std::string id = platform::toHex(cipher_->keyedFingerprint(encryption::labels::kAttachmentFingerprint, bytes));
    const auto count = bytes.size() > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(bytes.size());
    model::AttachmentBlobReference reference(id, count, mediaType);
    if (auto existing = files_->read(id)) {
      // A blob that no longer decodes blocks saves of this content until the folder is
      // cleared: overwriting it silently could hide a tampered or damaged store.
      if (decode(reference, *existing) != bytes) throw IllegalStateError();
      return reference;
    }
    write(reference, bytes);
    return reference;
  });
}

// Called by save with mutex_ held. The new file is read back and decoded, so save returns a
// reference only after the stored content has matched.
void AttachmentBlobStore::write(const model::AttachmentBlobReference& reference, const Bytes& bytes) {
  Bytes inner(reference.id().begin(), reference.id().end());
  inner.insert(inner.end(), bytes.begin(), bytes.end());
  files_->write(reference.id(), cipher_->pack(inner));
  auto back = files_->read(reference.id());
  if (!back) throw IllegalArgumentError("Required value was null.");
  if (decode(reference, *back) != bytes) throw IllegalStateError("The saved attachment could not be verified.");
}

std::optional<Bytes> AttachmentBlobStore::read(const model::AttachmentBlobReference& reference) {
  auto blob = files_->read(reference.id());
  if (!blob) return std::nullopt;
  return decode(reference, *blob);
}

// Looks only for the file; a blob that decode would refuse still counts as present.
bool AttachmentBlobStore::contains(const model::AttachmentBlobReference& reference) {
  return files_->exists(reference.id());
}

void AttachmentBlobStore::clear() { files_->clear(); }

// Checks size and id against the reference; the media type plays no part. For a 10-byte content
// the unpacked value must be 10 + 64 = 74 bytes, of which the last 10 are returned. The size test
// comes before the split because begin() + kIdLength is valid only when at least 64 bytes are
// there.
Bytes AttachmentBlobStore::decode(const model::AttachmentBlobReference& reference, const Bytes& blob) {
  if (blob.size() > kMaxCiphertextBytes) throw IllegalArgumentError("The attachment exceeds its size limit.");
  Bytes inner = cipher_->unpack(blob);
  if (inner.size() != static_cast<std::size_t>(reference.byteCount()) + kIdLength) {
    throw IllegalArgumentError("The attachment size does not match its reference.");
  }
  if (std::string(inner.begin(), inner.begin() + kIdLength) != reference.id()) {
    throw IllegalArgumentError("The attachment reference does not match.");
  }
  return Bytes(inner.begin() + kIdLength, inner.end());
}

}  // namespace vorla::persistence
