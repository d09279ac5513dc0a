/*
 * Moves attachment bytes into blobs on the way in and turns blob references back into bytes,
 * thumbnails or inline base64 on the way out. An operation fetches the store once, hands that same
 * store to its helpers, and compares it with the active one before giving out a result. On a
 * mismatch withThumbnails returns an empty list, where the others throw. The only state that
 * changes after construction is the thumbnail cache, which withThumbnails reads and fills and
 * imageBytes only fills. The inline service at the end works without a store.
 */
#include "shared/desktop/stored_attachment_service.hpp"

#include <limits>
#include <map>

#include "platform/bytes/base64.hpp"
#include "platform/core/errors.hpp"

namespace vorla::desktop {

using model::AttachmentBlobReference;
using model::DocumentAttachmentContext;
using model::ImageAttachmentContext;
using persistence::VorlaStorePtr;
using platform::Bytes;

namespace {

constexpr const char* kJpeg = "image/jpeg";
constexpr const char* kOctetStream = "application/octet-stream";
constexpr std::string_view kHumanPrefix = "human-";

// For operations that cannot go on without blobs. withThumbnails asks the store directly instead,
// since there a missing blob store only means a missing picture.
std::shared_ptr<persistence::AttachmentBlobStore> requireBlobs(const VorlaStorePtr& store) {
  auto blobs = store->attachmentBlobs();
  if (!blobs) throw platform::NullValueError();
  return blobs;
}

// The limit goes with the decoded bytes, not the text: 163,840 bytes take 218,456 characters of
// padded base64.
AttachmentBlobReference saveBase64(persistence::AttachmentBlobStore& blobs, const std::string& base64) {
  return blobs.save(platform::fromBase64(base64), kJpeg, AttachmentStoragePolicy::PHOTO_MAX_BYTES);
}

// True even when the unit already has its base64. hydrateDocument then skips the unit, so the cost
// is a store lookup and a copy, not a load.
bool unitNeedsHydration(const model::DocumentEvidenceUnit& unit) { return unit.imageBlob.has_value(); }

// Thumbnail and original-document references do not count, because hydrate never loads them.
bool contextsNeedHydration(const std::vector<ImageAttachmentContext>& images,
                           const std::vector<DocumentAttachmentContext>& documents) {
  for (const auto& image : images) {
    if (image.imageBlob) return true;
  }
  for (const auto& document : documents) {
    for (const auto& unit : document.units) {
      if (unitNeedsHydration(unit)) return true;
    }
  }
  return false;
}

}  // namespace

// The cache starts as an empty snapshot rather than null, so its readers need no null check. That
// snapshot has no store, so the first remembered thumbnail replaces it whole.
StoredAttachmentService::StoredAttachmentService(std::shared_ptr<persistence::IStoreManager> stores)
    : stores_(std::move(stores)), thumbnails_(std::make_shared<const ThumbnailCache>()) {}

VorlaStorePtr StoredAttachmentService::awaitStore() { return stores_->awaitActiveStore(); }

void StoredAttachmentService::checkVault(const VorlaStorePtr& store) {
  if (stores_->activeStore().value() != store) throw platform::IllegalStateError("The attachment vault changed.");
}

// Turns an absent blob into an exception, so callers of load get bytes or no result at all.
Bytes StoredAttachmentService::load(const VorlaStorePtr& store, const AttachmentBlobReference& reference) {
  auto bytes = requireBlobs(store)->read(reference);
  if (!bytes) throw platform::IllegalStateError("The attachment is unavailable on this device.");
  return std::move(*bytes);
}

// Builds a new snapshot from the current one and tries to swap it in. If another thread swapped
// first, the loop starts over from the newer snapshot, so neither thread's entry is lost.
void StoredAttachmentService::remember(const VorlaStorePtr& store, const AttachmentBlobReference& reference,
                                       const Bytes& bytes) {
  CachePtr current = thumbnails_.load();
  for (;;) {
    CachePtr next;
    // Asked again in every round: once the vault has changed, a late thumbnail must not take the
    // cache back for the old store. Leaving next equal to current ends the loop without a swap.
    if (stores_->activeStore().value() != store) {
      next = current;
    } else if (current->store == store) {
      // The copy is needed because other threads may still be reading the current snapshot without
      // a lock.
      auto cache = std::make_shared<ThumbnailCache>(*current);
      auto found = std::find_if(cache->entries.begin(), cache->entries.end(),
                                [&](const auto& entry) { return entry.first == reference.id(); });
      if (found != cache->entries.end()) {
        // A known id keeps its position, so eviction goes by first insertion and not by last use.
        found->second = bytes;
      } else {
        cache->entries.emplace_back(reference.id(), bytes);
      }
      // With 64 entries held, a new id makes 65, and 65 - 64 = 1 entry is erased from the front,
      // the oldest.
      if (cache->entries.size() > kThumbnailCacheSize) {
        cache->entries.erase(cache->entries.begin(),
                             cache->entries.begin() + static_cast<std::ptrdiff_t>(cache->entries.size() - kThumbnailCacheSize));
      }
      next = std::move(cache);
    } else {
      // The first thumbnail of another store drops every entry of the previous one, so a snapshot
      // never mixes stores.
      next = std::make_shared<const ThumbnailCache>(ThumbnailCache{store, {{reference.id(), bytes}}});
    }
    if (next == current || thumbnails_.compareExchange(current, next)) return;
  }
}

std::optional<Bytes> StoredAttachmentService::cachedThumbnail(const VorlaStorePtr& store, const std::string& id) const {
  CachePtr cache = thumbnails_.load();
  // The store is compared before the ids, so an id cached for one vault is never answered for
  // another.
  if (cache->store != store) return std::nullopt;
  for (const auto& [key, bytes] : cache->entries) {
    if (key == id) return bytes;
  }
  return std::nullopt;
}

model::PreparedAttachmentEvidence StoredAttachmentService::retain(const std::vector<ImageAttachmentContext>& images,
                                                                  const std::vector<DocumentAttachmentContext>& documents,
                                                                  const std::vector<model::PendingAttachment>& attachments) {
  // Returns before waiting for a store. Pending attachments without a matching context are not
  // saved, here or below.
  if (images.empty() && documents.empty()) return {images, documents};
  VorlaStorePtr store = awaitStore();
  auto blobs = requireBlobs(store);
  // The map points into `attachments`, which must stay unchanged during the call. If two share an
  // id, the last one wins.
  std::map<std::string, const model::PendingAttachment*> pending;
  for (const auto& attachment : attachments) pending[model::id(attachment)] = &attachment;

  model::PreparedAttachmentEvidence result;
  for (const auto& image : images) {
    // Stays null when nothing is pending under this id or when the pending item is not an image;
    // no thumbnail is saved then.
    const Bytes* thumbnailBytes = nullptr;
    if (auto found = pending.find(image.attachmentId); found != pending.end()) {
      if (auto* pendingImage = std::get_if<model::pending_attachment::Image>(found->second)) {
        thumbnailBytes = &pendingImage->thumbnailBytes;
      }
    }
    // An existing reference wins over inline data, so retaining a context a second time does not
    // save its picture again.
    std::optional<AttachmentBlobReference> picture = image.imageBlob;
    if (!picture && image.imageBase64) picture = saveBase64(*blobs, *image.imageBase64);
    std::optional<AttachmentBlobReference> thumbnail = image.thumbnailBlob;
    if (!thumbnail && thumbnailBytes) {
      thumbnail = blobs->save(*thumbnailBytes, kJpeg, AttachmentStoragePolicy::PHOTO_MAX_BYTES);
    }
    // The picture's inline base64 is left out, as its reference replaces it. The values are
    // positional and must follow the field order of the struct; a field added there has to be
    // carried over here by hand, unlike for documents, which are copied whole.
    result.imageContexts.push_back(ImageAttachmentContext{image.attachmentId, image.ocrText, image.documentStructure,
                                                          image.visualAnalysis, std::nullopt, picture, thumbnail});
  }
  for (const auto& document : documents) {
    const Bytes* documentBytes = nullptr;
    if (auto found = pending.find(document.attachmentId); found != pending.end()) {
      if (auto* pendingDocument = std::get_if<model::pending_attachment::Document>(found->second)) {
        documentBytes = &pendingDocument->bytes;
      }
    }
    std::optional<AttachmentBlobReference> original = document.originalBlob;
    if (!original && documentBytes) {
      original = blobs->save(*documentBytes, kOctetStream, AttachmentStoragePolicy::DOCUMENT_MAX_BYTES);
    }
    DocumentAttachmentContext next = document;
    next.units.clear();
    for (const auto& unit : document.units) {
      auto copy = unit;
      if (!copy.imageBlob && unit.imageBase64) copy.imageBlob = saveBase64(*blobs, *unit.imageBase64);
      // Dropped whether the blob was just saved or existed before, so no unit leaves with inline
      // data.
      copy.imageBase64.reset();
      next.units.push_back(std::move(copy));
    }
    next.originalBlob = original;
    result.documentContexts.push_back(std::move(next));
  }
  // The references made above mean something only in this store, so the check comes before they
  // are handed out.
  checkVault(store);
  return result;
}

std::vector<model::ChatMessage> StoredAttachmentService::withThumbnails(const std::vector<model::ChatMessage>& messages) {
  VorlaStorePtr store = awaitStore();
  std::vector<model::ChatMessage> result;
  result.reserve(messages.size());
  for (const auto& message : messages) {
    if (message.attachments.empty()) {
      result.push_back(message);
      continue;
    }
    model::ChatMessage copy = message;
    for (auto& attachment : copy.attachments) {
      // Attachments and contexts are paired by id, not by position; an attachment without an id
      // never matches and keeps what it came with.
      auto context = std::find_if(message.imageContexts.begin(), message.imageContexts.end(),
                                  [&](const auto& c) { return attachment.id && c.attachmentId == *attachment.id; });
      if (context == message.imageContexts.end() || !context->thumbnailBlob) continue;
      const auto& reference = *context->thumbnailBlob;
      if (auto cached = cachedThumbnail(store, reference.id())) {
        attachment.thumbnailBytes = std::move(*cached);
        continue;
      }
      if (auto blobs = store->attachmentBlobs()) {
        if (auto bytes = blobs->read(reference)) {
          // This must run before the move below, which empties the bytes.
          remember(store, reference, *bytes);
          attachment.thumbnailBytes = std::move(*bytes);
        }
      }
    }
    result.push_back(std::move(copy));
  }
  if (stores_->activeStore().value() != store) return {};
  return result;
}

std::optional<Bytes> StoredAttachmentService::imageBytes(const ImageAttachmentContext& context, bool thumbnail) {
  VorlaStorePtr store = awaitStore();
  // A thumbnail is a wish, not a demand: without a thumbnail reference the full picture is used.
  // Both choices are fields of the context, so the reference binds without a copy.
  const std::optional<AttachmentBlobReference>& reference =
      thumbnail && context.thumbnailBlob ? context.thumbnailBlob : context.imageBlob;
  // Inline base64 is the last resort, used only when no reference was chosen, and it is returned
  // for thumbnail requests too.
  if (!reference) {
    if (context.imageBase64) return platform::fromBase64(*context.imageBase64);
    return std::nullopt;
  }
  Bytes bytes = load(store, *reference);
  // Kept as designed: the thumbnail is remembered here although this path never reads the cache.
  if (thumbnail && reference == context.thumbnailBlob) remember(store, *reference, bytes);
  checkVault(store);
  return bytes;
}

std::optional<Bytes> StoredAttachmentService::documentBytes(const DocumentAttachmentContext& context) {
  if (!context.originalBlob) return std::nullopt;
  VorlaStorePtr store = awaitStore();
  Bytes bytes = load(store, *context.originalBlob);
  checkVault(store);
  return bytes;
}

ImageAttachmentContext StoredAttachmentService::hydrateImage(const VorlaStorePtr& store,
                                                            const ImageAttachmentContext& context) {
  // Data that is already inline is kept, so hydrating twice loads nothing new. The blob reference
  // stays in the copy beside the base64.
  if (context.imageBase64 || !context.imageBlob) return context;
  auto copy = context;
  copy.imageBase64 = platform::toBase64(load(store, *context.imageBlob));
  return copy;
}

DocumentAttachmentContext StoredAttachmentService::hydrateDocument(const VorlaStorePtr& store,
                                                                  const DocumentAttachmentContext& context) {
  auto copy = context;
  for (auto& unit : copy.units) {
    if (unit.imageBase64 || !unit.imageBlob) continue;
    unit.imageBase64 = platform::toBase64(load(store, *unit.imageBlob));
  }
  return copy;
}

model::ConversationBuildRequest StoredAttachmentService::hydrate(const model::ConversationBuildRequest& request) {
  // This scan covers all messages, including those the loop below skips, so a true answer does not
  // promise that a blob will be loaded.
  bool needed = contextsNeedHydration(request.imageContexts, request.documentContexts);
  for (const auto& message : request.messages) {
    if (needed) break;
    needed = contextsNeedHydration(message.imageContexts, message.documentContexts);
  }
  if (!needed) return request;

  VorlaStorePtr store = awaitStore();
  // Without compaction the cut-off is the smallest possible value, which real timestamps exceed.
  // With a cut-off of 1000, a message at 1000 is skipped and one at 1001 is hydrated.
  const std::int64_t cutOff =
      request.compaction ? request.compaction->compactedThroughTimestamp : std::numeric_limits<std::int64_t>::min();
  std::optional<std::string> sourceRowId;
  if (request.sourceMessageId) {
    std::string_view id = *request.sourceMessageId;
    // Brings both spellings to one form: "42" and "human-42" both become "human-42", which is then
    // compared with the message ids. Without a source message the optional stays empty and equals
    // no id.
    if (id.substr(0, kHumanPrefix.size()) == kHumanPrefix) id.remove_prefix(kHumanPrefix.size());
    sourceRowId = std::string(kHumanPrefix) + std::string(id);
  }

  model::ConversationBuildRequest result = request;
  result.imageContexts.clear();
  result.documentContexts.clear();
  for (const auto& image : request.imageContexts) result.imageContexts.push_back(hydrateImage(store, image));
  for (const auto& document : request.documentContexts) result.documentContexts.push_back(hydrateDocument(store, document));
  for (auto& message : result.messages) {
    // Skipped messages stay in the result with their references; only the loading is saved.
    if (message.timestamp <= cutOff || message.id == sourceRowId || request.excludedHistoryMessageIds.count(message.id)) {
      continue;
    }
    // One missing blob makes load throw, which fails the whole request instead of sending it on
    // with a gap.
    for (auto& image : message.imageContexts) image = hydrateImage(store, image);
    for (auto& document : message.documentContexts) document = hydrateDocument(store, document);
  }
  checkVault(store);
  return result;
}

InlineStoredAttachmentService& InlineStoredAttachmentService::instance() {
  static InlineStoredAttachmentService service;
  return service;
}

// The thumbnail flag is ignored, as there is only the inline picture. A context that holds just a
// blob reference gives nothing.
std::optional<Bytes> InlineStoredAttachmentService::imageBytes(const ImageAttachmentContext& context, bool) {
  if (context.imageBase64) return platform::fromBase64(*context.imageBase64);
  return std::nullopt;
}

// Pending bytes are ignored and the contexts come back as given, with their base64 still inline.
model::PreparedAttachmentEvidence InlineStoredAttachmentService::retain(
    const std::vector<ImageAttachmentContext>& images, const std::vector<DocumentAttachmentContext>& documents,
    const std::vector<model::PendingAttachment>&) {
  return {images, documents};
}

}  // namespace vorla::desktop
