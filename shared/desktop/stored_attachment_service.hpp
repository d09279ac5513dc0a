/*
 * Declares one interface for attachment bytes with two implementations, one backed by the active
 * store and one that works only with inline data, plus the size limits for what is saved. retain
 * replaces bytes with references, and the remaining operations go the other way. Inputs are taken
 * as const and results are returned as new values, so a caller must go on with what it gets back.
 * The store-backed class shares one thumbnail cache among its calls, held as a read-only snapshot
 * that is replaced whole.
 */
#pragma once
// Keeps the bytes of chat attachments out of stored messages as sealed blobs of the active
// vault's store, and brings them back when needed. Every operation that touches blobs works on
// the store active when it starts and checks at its end that the same store is still active,
// so a vault switch half-way never mixes one vault's blobs into another vault's data.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/shared_cell.hpp"
#include "platform/bytes/bytes.hpp"
#include "shared/model/attachment_context.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/model/conversation_compaction.hpp"
#include "shared/model/prepared_attachment_evidence.hpp"
#include "shared/persistence/store/store_manager.hpp"

namespace vorla::desktop {

// The methods give the same values as the constants, for callers that need an object; the object
// has no data of its own.
struct AttachmentStoragePolicy {
  static constexpr std::int32_t PHOTO_MAX_PIXELS = 1536;
  // 160 * 1024 bytes. It is the limit passed for thumbnails as well as for full pictures.
  static constexpr std::int32_t PHOTO_MAX_BYTES = 163'840;
  static constexpr std::int32_t THUMBNAIL_MAX_PIXELS = 256;
  // 20 * 1024 * 1024 bytes, passed as the limit when an original document is saved.
  static constexpr std::int32_t DOCUMENT_MAX_BYTES = 20'971'520;
  // The document limit plus 256 bytes: 20,971,520 + 256. It equals kMaxBlobFileBytes, above which
  // a blob file reads as absent, so raising the document limit means raising both of these too.
  static constexpr std::int32_t MAX_CIPHERTEXT_BYTES = 20'971'776;

  static AttachmentStoragePolicy& instance() {
    static AttachmentStoragePolicy policy;
    return policy;
  }
  std::int32_t photoMaxPixelDimension() const { return PHOTO_MAX_PIXELS; }
  std::int32_t photoMaxBytes() const { return PHOTO_MAX_BYTES; }
  std::int32_t thumbnailMaxPixelDimension() const { return THUMBNAIL_MAX_PIXELS; }
  std::int32_t documentMaxBytes() const { return DOCUMENT_MAX_BYTES; }
};

class IStoredAttachmentService {
 public:
  virtual ~IStoredAttachmentService() = default;
  virtual std::optional<platform::Bytes> documentBytes(const model::DocumentAttachmentContext& context) = 0;
  // Fills in base64 beside the references. The store-backed version waits for a store only if some
  // context holds an image reference.
  virtual model::ConversationBuildRequest hydrate(const model::ConversationBuildRequest& request) = 0;
  // An empty result means the context has neither a usable reference nor inline data; the
  // store-backed version throws when a referenced blob cannot be found.
  virtual std::optional<platform::Bytes> imageBytes(const model::ImageAttachmentContext& context, bool thumbnail) = 0;
  // `attachments` supplies the raw bytes and is matched to the contexts by attachment id; order
  // does not matter.
  virtual model::PreparedAttachmentEvidence retain(const std::vector<model::ImageAttachmentContext>& images,
                                                   const std::vector<model::DocumentAttachmentContext>& documents,
                                                   const std::vector<model::PendingAttachment>& attachments) = 0;
  // From the store-backed version, an empty list for a non-empty input means the vault changed
  // meanwhile, not that the messages are gone.
  virtual std::vector<model::ChatMessage> withThumbnails(const std::vector<model::ChatMessage>& messages) = 0;
};

class StoredAttachmentService final : public IStoredAttachmentService {
 public:
  // Counts entries, not bytes. With every thumbnail at the photo limit, 64 * 163,840 bytes come to
  // 10 MiB.
  static constexpr std::size_t kThumbnailCacheSize = 64;

  explicit StoredAttachmentService(std::shared_ptr<persistence::IStoreManager> stores);

  std::optional<platform::Bytes> documentBytes(const model::DocumentAttachmentContext& context) override;
  model::ConversationBuildRequest hydrate(const model::ConversationBuildRequest& request) override;
  std::optional<platform::Bytes> imageBytes(const model::ImageAttachmentContext& context, bool thumbnail) override;
  model::PreparedAttachmentEvidence retain(const std::vector<model::ImageAttachmentContext>& images,
                                           const std::vector<model::DocumentAttachmentContext>& documents,
                                           const std::vector<model::PendingAttachment>& attachments) override;
  std::vector<model::ChatMessage> withThumbnails(const std::vector<model::ChatMessage>& messages) override;

  // The cached thumbnail of a blob id for the store, if any (for tests).
  std::optional<platform::Bytes> cachedThumbnail(const persistence::VorlaStorePtr& store, const std::string& id) const;

 private:
  // Compared by identity: every change makes a new snapshot.
  struct ThumbnailCache {
    // The store all entries belong to; empty until the first thumbnail is remembered.
    persistence::VorlaStorePtr store;
    std::vector<std::pair<std::string, platform::Bytes>> entries;  // insertion order, at most 64
  };
  using CachePtr = std::shared_ptr<const ThumbnailCache>;

  persistence::VorlaStorePtr awaitStore();
  void checkVault(const persistence::VorlaStorePtr& store);
  platform::Bytes load(const persistence::VorlaStorePtr& store, const model::AttachmentBlobReference& reference);
  void remember(const persistence::VorlaStorePtr& store, const model::AttachmentBlobReference& reference,
                const platform::Bytes& bytes);
  model::ImageAttachmentContext hydrateImage(const persistence::VorlaStorePtr& store,
                                             const model::ImageAttachmentContext& context);
  model::DocumentAttachmentContext hydrateDocument(const persistence::VorlaStorePtr& store,
                                                   const model::DocumentAttachmentContext& context);

  std::shared_ptr<persistence::IStoreManager> stores_;
  // Never edited in place: a reader that has loaded a snapshot can go on using it while a writer
  // swaps in the next.
  platform::SharedCell<const ThumbnailCache> thumbnails_;
};

// Keeps everything inline and stores nothing.
class InlineStoredAttachmentService final : public IStoredAttachmentService {
 public:
  static InlineStoredAttachmentService& instance();

  // Empty even if the context names an original blob, since there is no store to read it from.
  std::optional<platform::Bytes> documentBytes(const model::DocumentAttachmentContext&) override { return std::nullopt; }
  // References in the request stay unresolved; only data that is already inline goes along.
  model::ConversationBuildRequest hydrate(const model::ConversationBuildRequest& request) override { return request; }
  std::optional<platform::Bytes> imageBytes(const model::ImageAttachmentContext& context, bool thumbnail) override;
  model::PreparedAttachmentEvidence retain(const std::vector<model::ImageAttachmentContext>& images,
                                           const std::vector<model::DocumentAttachmentContext>& documents,
                                           const std::vector<model::PendingAttachment>& attachments) override;
  std::vector<model::ChatMessage> withThumbnails(const std::vector<model::ChatMessage>& messages) override {
    return messages;
  }
};

}  // namespace vorla::desktop
