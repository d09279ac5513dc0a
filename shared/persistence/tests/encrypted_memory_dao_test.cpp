/*
 * Checks the layer that seals a memory's summary and detail on the way into the database and opens
 * them on the way out. Unlike conversations, a memory that cannot be opened is dropped from the
 * results instead of being shown with a placeholder, and it is reported again on each read.
 * Damaged rows are planted through the plain writer, and sealed rows are inspected through the
 * plain reader. The order of the update times decides the order of the results and so the order of
 * the expected reports.
 */
#include <gtest/gtest.h>

#include "shared/encryption/errors.hpp"
#include "shared/persistence/encrypted_memory_dao.hpp"
#include "shared/persistence/tests/encrypted_test_support.hpp"

namespace vorla::persistence::testing::encrypted_memory_dao_test {
namespace {

// Builds a memory in the clear with creation time 1; the tests vary the update time and the
// detail.
MemoryEntity memory(const std::string& id, std::int64_t updated, std::optional<Bytes> detail = std::nullopt) {
  return {id, kVault, bytes("summary of " + id), std::move(detail), std::nullopt, 1, updated};
}

class EncryptedMemories : public EncryptedDaoTest {
 protected:
  void SetUp() override {
    EncryptedDaoTest::SetUp();
    dao = std::make_unique<EncryptedMemoryDao>(reader(), writer(), cipher, reporter);
  }
  std::unique_ptr<EncryptedMemoryDao> dao;
};

TEST_F(EncryptedMemories, SummaryAndDetailAreSealedAtRest) {
  // The first memory names "msg-a" as its source, so that message and its conversation are stored
  // beforehand.
  writer().upsertConversation(conversation("c1"));
  writer().appendMessage(message("msg-a", "c1", 1), {});
  MemoryEntity withDetail = memory("a", 30, bytes("the detail"));
  withDetail.sourceMessageId = "msg-a";
  // An empty detail and an absent one must stay distinct: the empty one is stored as 41 sealed
  // bytes and reads back as empty, the absent one is stored as absent.
  const MemoryEntity emptyDetail = memory("b", 20, Bytes{});
  const MemoryEntity noDetail = memory("c", 10);
  for (const auto& m : {withDetail, emptyDetail, noDetail}) dao->upsert(m);

  const auto stored = reader().getMemory("a").value();
  EXPECT_EQ(stored.summary.size(), withDetail.summary.size() + 41);
  EXPECT_EQ(stored.detail.value().size(), withDetail.detail->size() + 41);
  EXPECT_EQ(reader().getMemory("b").value().detail.value().size(), 41u) << "an empty detail is sealed too";
  EXPECT_FALSE(reader().getMemory("c").value().detail) << "an absent detail stays absent";
  EXPECT_EQ(stored.sourceMessageId, "msg-a");

  EXPECT_EQ(dao->getAll(), (std::vector<MemoryEntity>{withDetail, emptyDetail, noDetail}));
  EXPECT_EQ(dao->getById("b"), emptyDetail);
  EXPECT_EQ(dao->getById("missing"), std::nullopt);
  Collector<std::vector<MemoryEntity>> observed(dao->observeAll());
  EXPECT_EQ(observed.next().size(), 3u);
  dao->deleteMemory("b");
  // The deletion makes the open stream emit again, this time without "b".
  EXPECT_EQ(observed.next(), (std::vector<MemoryEntity>{withDetail, noDetail}));
  EXPECT_EQ(reporter->count(), 0u);
}

TEST_F(EncryptedMemories, UnreadableMemoriesAreLeftOutAndReportedOnEveryRead) {
  dao->upsert(memory("newest", 30));
  dao->upsert(memory("oldest", 10));
  MemoryEntity foreign = memory("foreign", 20);
  foreign.summary = cipherOver(std::make_shared<SwitchableVault>(keyOf(0x22)))->pack(foreign.summary);
  writer().upsertMemory(foreign);
  MemoryEntity badDetail = memory("bad-detail", 25);
  // The summary is sealed correctly and just the detail is damaged, which shows that both must
  // open for the memory to be returned.
  badDetail.summary = cipher->pack(badDetail.summary);
  badDetail.detail = Bytes(12, 0x01);
  writer().upsertMemory(badDetail);

  auto ids = [](const std::vector<MemoryEntity>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  };
  // By update time the rows are read as newest 30, bad-detail 25, foreign 20, oldest 10.
  EXPECT_EQ(ids(dao->getAll()), (std::vector<std::string>{"newest", "oldest"}));
  // count() counts stored rows without opening them, so the two unreadable ones are included.
  EXPECT_EQ(dao->count(), 4);
  EXPECT_EQ(dao->getById("foreign"), std::nullopt);
  EXPECT_EQ(dao->getById("bad-detail"), std::nullopt) << "a summary that opens does not save the memory";
  // getAll reports bad-detail and then foreign; the two getById calls add foreign and then
  // bad-detail.
  EXPECT_EQ(reporter->reports(), (std::vector<std::string>{
                                     "DecryptionException: encrypted value too short (12 bytes)",
                                     "DecryptionException: secretbox authentication failed",
                                     "DecryptionException: secretbox authentication failed",
                                     "DecryptionException: encrypted value too short (12 bytes)",
                                 }));
  // Each full read adds two reports: 4 become 6 here and 8 after the stream's first emission.
  dao->getAll();
  EXPECT_EQ(reporter->count(), 6u) << "reported again on every read";
  {
    Collector<std::vector<MemoryEntity>> observed(dao->observeAll());
    EXPECT_EQ(ids(observed.next()), (std::vector<std::string>{"newest", "oldest"}));
  }
  EXPECT_EQ(reporter->count(), 8u);
}

TEST_F(EncryptedMemories, AnyOrdinaryFailureMakesAMemoryUnreadable) {
  dao->upsert(memory("a", 1));
  // The conversation layer lets this same error through; here it makes the memory unreadable and
  // is reported.
  vault->failWith(std::make_exception_ptr(platform::IllegalStateError("The cache key has been destroyed")));
  EXPECT_TRUE(dao->getAll().empty());
  EXPECT_EQ(reporter->reports(), std::vector<std::string>{"IllegalStateError: The cache key has been destroyed"});

  vault->failWith(std::make_exception_ptr(platform::CancellationError()));
  EXPECT_THROW(dao->getAll(), platform::CancellationError) << "cancellation is never absorbed";
  EXPECT_EQ(reporter->count(), 1u);
}

TEST_F(EncryptedMemories, FailedSealWritesNothing) {
  dao->upsert(memory("a", 1));
  vault->failKeychain();
  // The update time goes from 1 to 2, so a write that slipped through before the failed seal would
  // show in the check below.
  MemoryEntity changed = memory("a", 2, bytes("detail"));
  EXPECT_THROW(dao->upsert(changed), lumar::SecureStorageException);
  EXPECT_THROW(dao->upsert(memory("b", 1)), lumar::SecureStorageException);
  EXPECT_EQ(reader().getMemory("a").value().updatedAt, 1);
  EXPECT_EQ(dao->count(), 1);
  dao->deleteAll();
  EXPECT_EQ(dao->count(), 0);
}

}  // namespace
}  // namespace vorla::persistence::testing::encrypted_memory_dao_test
