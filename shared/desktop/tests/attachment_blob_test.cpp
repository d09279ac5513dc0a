/*
 * Checks encrypted attachment storage at two levels: the files below a temporary root, then the
 * store that encrypts content and names it by an id. The store tests use the real cipher with a
 * fixed key and reach past the store to the files, so they can swap or damage a blob and see which
 * check refuses it. Saving returns a reference, and reading compares the stored blob with that
 * reference.
 */
#include "shared/persistence/store/attachment_blob_store.hpp"

#include <gtest/gtest.h>

#include "platform/bytes/hex.hpp"
#include "shared/desktop/tests/store_test_support.hpp"

namespace vorla::desktop::testing::attachment_blob_test {
namespace {

using model::AttachmentBlobReference;
using persistence::AttachmentBlobStore;
using platform::Bytes;

// Hands out the same 32 bytes on each call, so what one call encrypts a later one can decrypt,
// without a vault being set up.
class FixedKey final : public encryption::IVaultKeyService {
 public:
  Bytes contentKey() override { return Bytes(32, 7); }
  encryption::ProvisionResult ensureProvisioned() override { return encryption::ProvisionResult::AlreadyProvisioned; }
};

TEST(AttachmentBlobFilesTest, VaultIdsMustBeLettersDigitsOrHyphens) {
  TempRoot root;
  // Letters and digits are not limited to ASCII: accented letters and an Arabic-Indic digit pass.
  for (const std::string good : {"abc", "a-1", "é", "Ünïcode-٣"}) {
    EXPECT_NO_THROW(createAttachmentBlobFiles(root.path(), good)) << good;
  }
  // The id becomes a folder name, so separators and dots are refused before a path is built from
  // it.
  for (const std::string bad : {"", " ", "a/b", "a.b", "a_b", "..", "a b"}) {
    EXPECT_EQ(failureMessageOf([&] { createAttachmentBlobFiles(root.path(), bad); }), "Failed requirement.") << bad;
  }
}

TEST(AttachmentBlobFilesTest, ReadsUpToTheLimitWritesAtomicallyAndClears) {
  TempRoot root;
  auto files = createAttachmentBlobFiles(root.path(), "vault");
  EXPECT_EQ(files->read("missing"), std::nullopt);
  EXPECT_FALSE(files->exists("missing"));
  // Clearing a vault whose folder was never written is no error.
  EXPECT_NO_THROW(files->clear());

  files->write("empty", {});
  EXPECT_EQ(files->read("empty"), Bytes{});
  // The limit binds reading and not writing. At exactly kMaxBlobFileBytes the content comes back;
  // with one byte more the file is written and exists, yet reads as absent.
  Bytes limit(kMaxBlobFileBytes, 0x5a);
  files->write("limit", limit);
  EXPECT_EQ(files->read("limit"), limit);
  limit.push_back(1);
  files->write("over", limit);
  EXPECT_TRUE(files->exists("over"));
  EXPECT_EQ(files->read("over"), std::nullopt);
  EXPECT_EQ(attachmentBlobDirectoryNames(root.path()), std::vector<std::string>{"vault"});

  files->clear();
  EXPECT_FALSE(fs::exists(root.path() / "Models" / "attachments" / "vault"));
  EXPECT_TRUE(attachmentBlobDirectoryNames(root.path()).empty());
}

class BlobStoreTest : public ::testing::Test {
 protected:
  fs::path blobFile(const std::string& id) const { return root.path() / "Models" / "attachments" / "v" / (id + ".bin"); }

  TempRoot root;
  // Members are built in the order of declaration: the cipher needs crypto, and the store needs
  // the cipher and the files. Moving one up would pass on a pointer that is not yet built.
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<encryption::ContentCipher> cipher =
      std::make_shared<encryption::ContentCipher>(std::make_shared<FixedKey>(), crypto);
  std::shared_ptr<AppleAttachmentBlobFiles> files = createAttachmentBlobFiles(root.path(), "v");
  AttachmentBlobStore store{cipher, files};
};

TEST_F(BlobStoreTest, EqualContentIsStoredOnceAndReadBack) {
  const Bytes content{1, 2, 3, 4, 5};
  auto first = store.save(content, "image/jpeg", 5);
  auto second = store.save(content, "image/jpeg", 5);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.id().size(), 64u);
  EXPECT_EQ(first.byteCount(), 5);
  // The id depends on neither media type nor limit, so the same bytes share one file while each
  // reference keeps its own type.
  auto other = store.save(content, "application/pdf", 100);
  EXPECT_EQ(other.id(), first.id());
  EXPECT_EQ(other.mediaType(), "application/pdf");
  // Counts all entries in the folder, so a leftover temporary file would fail this too.
  EXPECT_EQ(std::distance(fs::directory_iterator(blobFile(first.id()).parent_path()), fs::directory_iterator()), 1);
  // The stored form is longer than the content by a fixed amount: 5 bytes become 110.
  EXPECT_EQ(fs::file_size(blobFile(first.id())), content.size() + 105);
  EXPECT_EQ(store.read(first), content);
  EXPECT_TRUE(store.contains(first));

  EXPECT_EQ(failureMessageOf([&] { store.save({}, "image/jpeg", 5); }), "The attachment is empty.");
  // The limit is inclusive: 5 bytes passed above with a limit of 5, and 6 do not.
  EXPECT_EQ(failureMessageOf([&] { store.save(Bytes(6, 1), "image/jpeg", 5); }), "The attachment exceeds its size limit.");

  AttachmentBlobReference missing(std::string(64, 'a'), 3, "image/jpeg");
  EXPECT_EQ(store.read(missing), std::nullopt);
  EXPECT_FALSE(store.contains(missing));
}

TEST_F(BlobStoreTest, ABlobMovedToAnotherIdOrChangedIsRefused) {
  auto a = store.save({1, 2, 3}, "t", 10);
  auto b = store.save({4, 5, 6}, "t", 10);
  auto c = store.save({7, 8, 9, 10}, "t", 10);
  const Bytes blobA = *files->read(a.id());

  // a and b are both 3 bytes long, so the size check passes and the reference check has to refuse.
  // c has 4 bytes, so there the size fails first.
  files->write(b.id(), blobA);
  EXPECT_EQ(failureMessageOf([&] { store.read(b); }), "The attachment reference does not match.");
  files->write(c.id(), blobA);
  EXPECT_EQ(failureMessageOf([&] { store.read(c); }), "The attachment size does not match its reference.");
  EXPECT_EQ(failureMessageOf([&] { store.read(AttachmentBlobReference(a.id(), 2, "t")); }),
            "The attachment size does not match its reference.");
  // A blob that no longer decodes blocks saves of its content.
  EXPECT_EQ(failureMessageOf([&] { store.save({4, 5, 6}, "t", 10); }), "The attachment reference does not match.");

  // Starts at 1 because byte 0 holds the version, which has its own message below. Each round
  // alters a new copy of the intact blob, so one changed bit at a time must be noticed, by
  // whichever check meets it.
  for (std::size_t i = 1; i < blobA.size(); ++i) {
    Bytes flipped = blobA;
    flipped[i] ^= 0x01;
    files->write(a.id(), flipped);
    EXPECT_ANY_THROW(store.read(a)) << i;
  }
  Bytes version = blobA;
  version[0] = 2;
  files->write(a.id(), version);
  EXPECT_EQ(failureMessageOf([&] { store.read(a); }), "unsupported content version 2");
}

}  // namespace
}  // namespace vorla::desktop::testing::attachment_blob_test
