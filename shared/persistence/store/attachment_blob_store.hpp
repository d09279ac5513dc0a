#pragma once
// The attachments of one local store as sealed blobs, each named by a keyed fingerprint of its
// content (equal bytes are stored once per store) and sealed together with that name, so that
// a blob copied over another one's file is refused on read.
//
// Blob: the cipher's packed value of [64-byte id ‖ content]: 105 bytes longer than the content.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/mutex.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/encryption/content_cipher.hpp"
#include "shared/model/attachment_context.hpp"
#include "shared/persistence/store/attachment_blob_files.hpp"

namespace vorla::persistence {

class AttachmentBlobStore {
 public:
  // The largest blob accepted when decoding (20 MiB and 256 bytes).
  static constexpr std::size_t kMaxCiphertextBytes = 20 * 1024 * 1024 + 256;
  static constexpr std::size_t kIdLength = 64;

  AttachmentBlobStore(std::shared_ptr<encryption::ContentCipher> cipher, std::shared_ptr<IAttachmentBlobFiles> files);

  // Stores the content (1 to maximumBytes bytes) unless a blob of the same content is there
  // already, which is then checked instead of rewritten. Saves run one at a time.
  model::AttachmentBlobReference save(const platform::Bytes& bytes, const std::string& mediaType,
                                      std::int32_t maximumBytes);
  // The content, or none when no blob of that id exists; a blob that fails its checks fails.
  std::optional<platform::Bytes> read(const model::AttachmentBlobReference& reference);
  bool contains(const model::AttachmentBlobReference& reference);
  void clear();

  const std::shared_ptr<IAttachmentBlobFiles>& files() const { return files_; }

 private:
  void write(const model::AttachmentBlobReference& reference, const platform::Bytes& bytes);
  platform::Bytes decode(const model::AttachmentBlobReference& reference, const platform::Bytes& blob);

  std::shared_ptr<encryption::ContentCipher> cipher_;
  std::shared_ptr<IAttachmentBlobFiles> files_;
  platform::Mutex mutex_;
};

}  // namespace vorla::persistence
