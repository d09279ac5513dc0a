/*
 * Exercises the service that moves attachment bytes between inline base64 and the blobs of a
 * store. The fixture opens a real store through a real manager, and a fake store manager hands
 * that store to the service. The fake keeps the store it gives out apart from the one it reports
 * as active, so setting the active one to null acts out a vault change during an operation. The
 * service then fails or, for a list of thumbnails, returns nothing. One service lives through a
 * whole test, so its thumbnail cache carries over from step to step.
 */
#include "shared/desktop/stored_attachment_service.hpp"

#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "shared/desktop/tests/store_test_support.hpp"

namespace vorla::desktop::testing::stored_attachment_service_test {
namespace {

using model::AttachmentBlobReference;
using model::ChatMessage;
using model::ConversationBuildRequest;
using model::DocumentAttachmentContext;
using model::ImageAttachmentContext;
using persistence::VorlaStorePtr;
using platform::Bytes;

// Hands out the store it is given and lets the test say which store is active.
class FakeStores final : public persistence::IStoreManager {
 public:
  // Null means that no cache is open: waiting then throws at once instead of blocking.
  VorlaStorePtr awaited;
  platform::MutableStateStream<VorlaStorePtr> active{nullptr};
  std::atomic<int> awaits{0};

  platform::StateStream<VorlaStorePtr> activeStore() const override { return active.asStateStream(); }
  VorlaStorePtr awaitActiveStore() override {
    // Counted before the null check, so a refused wait counts too, and a count of zero proves that
    // no store was asked for.
    ++awaits;
    if (!awaited) throw platform::CancellationError("No space cache is open");
    return awaited;
  }
  void clearSpaceCache() override {}
  bool holdsSpaceCache() override { return awaited != nullptr; }

 protected:
  // Opening a cache is not expected of the service, so an unplanned call fails loudly.
  void runWithSpaceCache(const std::string&, const IsCurrent&, const Block&) override { throw std::logic_error("unused"); }
  bool runWithKeptSpaceCache(const std::string&, const IsCurrent&, const Block&) override {
    throw std::logic_error("unused");
  }
};

// The picture exists as inline text alone, with neither a picture blob nor a thumbnail blob.
ImageAttachmentContext imageWithBase64(const std::string& id, const Bytes& picture) {
  return ImageAttachmentContext{id, "", "", "", platform::toBase64(picture), std::nullopt, std::nullopt};
}

class StoredAttachmentServiceTest : public StoreFixture {
 protected:
  void SetUp() override {
    manager = newManager();
    // The store is used long after the callback returns, which works because the manager keeps the
    // session open.
    store = manager->withSpaceCache(kVaultA, [] { return true; },
                                    [](const VorlaStorePtr& s, const persistence::ContentCipherPtr&) { return s; });
    stores->awaited = store;
    stores->active.set(store);
  }
  AttachmentBlobReference saveThumbnail(int i) {
    // The low two bytes of the number keep the contents distinct: 3 is saved as {3, 0, 1} and 65
    // as {65, 0, 1}.
    return store->attachmentBlobs()->save({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 1},
                                          "image/jpeg", 100);
  }
  ChatMessage messageWithThumbnail(const std::string& id, const AttachmentBlobReference& thumbnail) {
    ChatMessage message;
    message.id = "human-" + id;
    // The attachment and the image context share an id. The blob reference sits in the context,
    // while the loaded bytes end up on the attachment.
    message.attachments.push_back({model::MessageAttachmentKind::IMAGE, std::nullopt, id, std::nullopt});
    message.imageContexts.push_back({id, "", "", "", std::nullopt, std::nullopt, thumbnail});
    return message;
  }

  std::shared_ptr<persistence::StoreManager> manager;
  VorlaStorePtr store;
  // Declared before the service, whose initializer reads it.
  std::shared_ptr<FakeStores> stores = std::make_shared<FakeStores>();
  StoredAttachmentService service{stores};
};

TEST_F(StoredAttachmentServiceTest, RetainMovesInlineDataIntoBlobsInOrder) {
  // Waiting would throw now, so the empty result shows that a call with nothing to retain returns
  // without needing a store.
  stores->awaited = nullptr;
  std::vector<ImageAttachmentContext> noImages;
  std::vector<DocumentAttachmentContext> noDocuments;
  EXPECT_EQ(service.retain(noImages, noDocuments, {}), (model::PreparedAttachmentEvidence{}));
  EXPECT_EQ(stores->awaits.load(), 0);
  stores->awaited = store;

  // Exactly the largest size accepted; the same picture with one more byte is refused further
  // down.
  const Bytes picture(AttachmentStoragePolicy::PHOTO_MAX_BYTES, 0x11);
  const Bytes thumbnail{9, 9, 9};
  model::DocumentEvidenceUnit unit;
  unit.locator = "page-1";
  unit.imageBase64 = platform::toBase64(Bytes{5, 5});
  DocumentAttachmentContext document;
  document.attachmentId = "doc";
  document.units = {unit};
  // The pending items carry the ids of the contexts and add what those lack: the thumbnail for
  // "img" and the original file for "doc".
  auto result = service.retain({imageWithBase64("img", picture)}, {document},
                               {model::pending_attachment::Image{"img", {}, thumbnail, 1, 1, {}},
                                model::pending_attachment::Document{"doc", "a.pdf", Bytes{7, 7, 7}}});
  ASSERT_EQ(result.imageContexts.size(), 1u);
  const auto& image = result.imageContexts[0];
  EXPECT_EQ(image.imageBase64, std::nullopt);
  ASSERT_TRUE(image.imageBlob && image.thumbnailBlob);
  EXPECT_EQ(store->attachmentBlobs()->read(*image.imageBlob), picture);
  EXPECT_EQ(store->attachmentBlobs()->read(*image.thumbnailBlob), thumbnail);
  const auto& retainedDocument = result.documentContexts.at(0);
  ASSERT_TRUE(retainedDocument.originalBlob);
  // No media type was given for the document, so its original is stored under the generic binary
  // one.
  EXPECT_EQ(retainedDocument.originalBlob->mediaType(), "application/octet-stream");
  EXPECT_EQ(store->attachmentBlobs()->read(*retainedDocument.originalBlob), (Bytes{7, 7, 7}));
  EXPECT_EQ(retainedDocument.units.at(0).imageBase64, std::nullopt);
  EXPECT_EQ(store->attachmentBlobs()->read(*retainedDocument.units.at(0).imageBlob), (Bytes{5, 5}));

  // Retaining the result again writes nothing and changes nothing.
  EXPECT_EQ(service.retain(result.imageContexts, result.documentContexts, {}), result);

  const Bytes tooLarge(AttachmentStoragePolicy::PHOTO_MAX_BYTES + 1, 0x12);
  EXPECT_EQ(failureMessageOf([&] { service.retain({imageWithBase64("big", tooLarge)}, {}, {}); }),
            "The attachment exceeds its size limit.");

  // The awaited store stays the same and still works; the mismatch with the active one is what
  // makes the call fail.
  stores->active.set(nullptr);
  EXPECT_EQ(failureMessageOf([&] { service.retain({imageWithBase64("img", Bytes{1})}, {}, {}); }),
            "The attachment vault changed.");
}

TEST_F(StoredAttachmentServiceTest, ThumbnailsAreCachedSixtyFourPerVaultInInsertionOrder) {
  std::vector<AttachmentBlobReference> thumbnails;
  // One thumbnail more than the 65 messages below need, kept back to force a later eviction.
  for (int i = 0; i < 66; ++i) thumbnails.push_back(saveThumbnail(i));

  std::vector<ChatMessage> messages;
  for (int i = 0; i < 65; ++i) messages.push_back(messageWithThumbnail("m" + std::to_string(i), thumbnails[i]));
  ChatMessage plain;
  plain.id = "human-plain";
  // A message without attachments has to come through unchanged and in its place.
  messages.push_back(plain);
  auto shown = service.withThumbnails(messages);
  ASSERT_EQ(shown.size(), messages.size());
  EXPECT_EQ(shown[3].attachments.at(0).thumbnailBytes, (Bytes{3, 0, 1}));
  EXPECT_EQ(shown.back(), plain);
  // Adding 65 entries to a cache of 64 drops the oldest, number 0, and leaves 1 to 64.
  EXPECT_EQ(service.cachedThumbnail(store, thumbnails[0].id()), std::nullopt);
  EXPECT_TRUE(service.cachedThumbnail(store, thumbnails[1].id()));
  EXPECT_TRUE(service.cachedThumbnail(store, thumbnails[64].id()));

  // A refresh keeps its place: the next new thumbnail still evicts it first.
  ImageAttachmentContext second{"m1", "", "", "", std::nullopt, std::nullopt, thumbnails[1]};
  // If this read moved number 1 to the back, adding 65 would drop number 2 instead.
  EXPECT_EQ(service.imageBytes(second, true), (Bytes{1, 0, 1}));
  service.withThumbnails({messageWithThumbnail("m65", thumbnails[65])});
  EXPECT_EQ(service.cachedThumbnail(store, thumbnails[1].id()), std::nullopt);
  EXPECT_TRUE(service.cachedThumbnail(store, thumbnails[2].id()));

  // A cached thumbnail is served without the blob store.
  fs::remove_all(attachments(kVaultA));
  EXPECT_EQ(service.withThumbnails({messageWithThumbnail("m2", thumbnails[2])}).at(0).attachments.at(0).thumbnailBytes,
            (Bytes{2, 0, 1}));

  // Another vault became active meanwhile: an empty list.
  stores->active.set(nullptr);
  EXPECT_TRUE(service.withThumbnails({messageWithThumbnail("m3", thumbnails[3])}).empty());
}

TEST_F(StoredAttachmentServiceTest, ImageAndDocumentBytes) {
  auto picture = store->attachmentBlobs()->save({4, 4}, "image/jpeg", 10);
  ImageAttachmentContext pictureOnly{"i", "", "", "", std::nullopt, picture, std::nullopt};
  // A thumbnail is asked for but none is stored, so the full picture is returned. The next check
  // shows that it does not enter the thumbnail cache, where full pictures would take up the
  // places.
  EXPECT_EQ(service.imageBytes(pictureOnly, true), (Bytes{4, 4}));
  EXPECT_EQ(service.cachedThumbnail(store, picture.id()), std::nullopt);
  EXPECT_EQ(service.imageBytes(imageWithBase64("i", {8}), true), (Bytes{8}));
  // Neither blob nor inline data is an ordinary empty result, not an error.
  EXPECT_EQ(service.imageBytes(ImageAttachmentContext{"i"}, false), std::nullopt);

  DocumentAttachmentContext document;
  // A document without an original blob is answered before a store is needed; waiting for one here
  // would throw.
  stores->awaited = nullptr;
  EXPECT_EQ(service.documentBytes(document), std::nullopt);
  stores->awaited = store;
  // A well-formed reference to a blob that was not saved in this store.
  document.originalBlob = AttachmentBlobReference(std::string(64, 'b'), 3, "application/octet-stream");
  EXPECT_EQ(failureMessageOf([&] { service.documentBytes(document); }), "The attachment is unavailable on this device.");
  // This blob does exist, so the failure below can come from the changed vault alone.
  document.originalBlob = picture;
  stores->active.set(nullptr);
  EXPECT_EQ(failureMessageOf([&] { service.documentBytes(document); }), "The attachment vault changed.");
}

TEST_F(StoredAttachmentServiceTest, HydrateLoadsPicturesAfterTheCompactionPoint) {
  const Bytes bytes{6, 6, 6};
  auto picture = store->attachmentBlobs()->save(bytes, "image/jpeg", 10);
  const ImageAttachmentContext stored{"i", "", "", "", std::nullopt, picture, std::nullopt};
  // The messages share one stored picture, so id and timestamp alone decide which of them is
  // filled.
  auto withContext = [&](const std::string& id, std::int64_t timestamp) {
    ChatMessage message;
    message.id = id;
    message.timestamp = timestamp;
    message.imageContexts = {stored};
    return message;
  };
  // The compaction ends at 1000. The message at exactly 1000 is left as it is and the one at 1001
  // is filled. "human-source" is passed over as the message the request comes from, and
  // "human-excluded" because it is listed at the end.
  ConversationBuildRequest request{{withContext("human-at", 1000), withContext("human-after", 1001),
                                    withContext("human-source", 2000), withContext("human-excluded", 2000)},
                                   model::ConversationCompaction{"summary", 1000},
                                   "source",
                                   "prompt",
                                   {stored},
                                   {},
                                   "system",
                                   12,
                                   {"human-excluded"}};
  auto hydrated = service.hydrate(request);
  const std::string base64 = platform::toBase64(bytes);
  EXPECT_EQ(hydrated.imageContexts.at(0).imageBase64, base64);
  // The reference stays beside the inline data; loading adds to the context and does not replace
  // it.
  EXPECT_EQ(hydrated.imageContexts.at(0).imageBlob, picture);
  EXPECT_EQ(hydrated.messages[0], request.messages[0]);
  EXPECT_EQ(hydrated.messages[1].imageContexts.at(0).imageBase64, base64);
  EXPECT_EQ(hydrated.messages[2], request.messages[2]);
  EXPECT_EQ(hydrated.messages[3], request.messages[3]);
  EXPECT_EQ(hydrated.systemPrompt, "system");
  EXPECT_EQ(hydrated.reservedTokens, 12);

  // The source message is recognised by its full id here and by the part after "human-" in the
  // first call.
  request.sourceMessageId = "human-source";
  EXPECT_EQ(service.hydrate(request).messages[2], request.messages[2]);

  // Nothing stored to load: the same request, no store awaited.
  stores->awaits = 0;
  // With inline data alone the request comes back equal, and the zero count shows that no store
  // was involved.
  ConversationBuildRequest inlineOnly;
  inlineOnly.imageContexts = {imageWithBase64("i", bytes)};
  EXPECT_EQ(service.hydrate(inlineOnly), inlineOnly);
  EXPECT_EQ(stores->awaits.load(), 0);

  // The earlier request still refers to stored pictures, so it does need the store and meets the
  // changed vault.
  stores->active.set(nullptr);
  EXPECT_EQ(failureMessageOf([&] { service.hydrate(request); }), "The attachment vault changed.");
}

}  // namespace
}  // namespace vorla::desktop::testing::stored_attachment_service_test
