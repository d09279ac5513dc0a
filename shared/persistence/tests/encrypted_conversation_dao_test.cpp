/*
 * Checks the layer that seals conversation titles before they are stored and opens them when they
 * are read. The tests write through that layer and look at the raw rows through the plain reader,
 * or plant damaged rows through the plain writer and read them through the layer. A title that
 * cannot be opened becomes a placeholder and is reported, while a failed seal stops the write. A
 * movable clock supplies the times for title changes, pins and deletion deadlines, so they can be
 * compared exactly.
 */
#include <gtest/gtest.h>

#include "shared/encryption/errors.hpp"
#include "shared/persistence/encrypted_conversation_dao.hpp"
#include "shared/persistence/tests/encrypted_test_support.hpp"

namespace vorla::persistence::testing::encrypted_conversation_dao_test {
namespace {

class EncryptedConversations : public EncryptedDaoTest {
 protected:
  void SetUp() override {
    EncryptedDaoTest::SetUp();
    dao = newDao();
  }
  // A further instance shares the database, cipher, reporter and clock, but starts with no memory
  // of which conversations it has already reported.
  std::unique_ptr<EncryptedConversationDao> newDao() {
    return std::make_unique<EncryptedConversationDao>(reader(), writer(), cipher, reporter, clock);
  }
  std::string titleOf(const ConversationEntity& row) { return std::string(row.title.begin(), row.title.end()); }
  Bytes storedTitle(const std::string& id) { return reader().getConversation(id).value().title; }

  std::unique_ptr<EncryptedConversationDao> dao;
};

TEST_F(EncryptedConversations, TitlesAreSealedAtRestAndReadBackInTheClear) {
  ConversationEntity row = conversation("c1", 500, 7);
  row.title = bytes("Trip to Lisbon \xC3\xA9");
  dao->upsert(row);

  const Bytes first = storedTitle("c1");
  // Sealing adds 41 bytes to the title, and the first stored byte is the content version, here 1.
  EXPECT_EQ(first.size(), row.title.size() + 41);
  EXPECT_EQ(first[0], 0x01);
  EXPECT_EQ(dao->getConversations(), std::vector<ConversationEntity>{row});

  dao->upsert(row);
  EXPECT_NE(storedTitle("c1"), first) << "every seal draws a fresh nonce";

  // updateTitle is given no time; it stamps the row from the clock, hence kNow + 5.
  clock.advance(platform::Millis(5));
  dao->updateTitle("c1", bytes("Renamed"));
  const auto stored = reader().getConversation("c1").value();
  EXPECT_EQ(stored.updatedAt, kNow + 5);
  EXPECT_EQ(stored.title.size(), 7u + 41);
  EXPECT_EQ(titleOf(dao->getConversations().at(0)), "Renamed");
  EXPECT_EQ(reporter->count(), 0u);
}

TEST_F(EncryptedConversations, UnreadableTitlesReadAsPlaceholderAndAreReportedOncePerInstance) {
  // Three ways a stored title fails to open, written past the encrypting layer.
  Bytes sealed = cipher->pack(bytes("secret"));
  Bytes wrongVersion = sealed;
  wrongVersion[0] = 0x02;
  // The layout and version are valid here, but the value was sealed under a different key, so it
  // gets as far as authentication and fails there.
  const Bytes otherKey = cipherOver(std::make_shared<SwitchableVault>(keyOf(0x22)))->pack(bytes("secret"));
  struct Case {
    std::string id;
    Bytes stored;
    std::string report;
  };
  // The short value begins with the valid version byte 0x01, so its length is the sole reason for
  // the refusal: 40 bytes is one less than the 41 that sealing adds to even an empty value.
  const std::vector<Case> cases = {
      {"short", Bytes(40, 0x01), "DecryptionException: encrypted value too short (40 bytes)"},
      {"version", wrongVersion, "DecryptionException: unsupported content version 2"},
      {"other-key", otherKey, "DecryptionException: secretbox authentication failed"},
  };
  // Activity runs 300, 299, 298. Conversations come back with the latest activity first, so the
  // rows return in the order of the cases and can be compared by index.
  std::int64_t activity = 300;
  for (const auto& c : cases) {
    ConversationEntity row = conversation(c.id, activity--, 4);
    row.title = c.stored;
    writer().upsertConversation(row);
  }

  auto expectPlaceholders = [&](const std::vector<ConversationEntity>& rows) {
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].id, cases[i].id) << "order is kept";
      EXPECT_EQ(titleOf(rows[i]), "(unreadable)");
      ConversationEntity expected = conversation(cases[i].id, 300 - static_cast<std::int64_t>(i), 4);
      expected.title = rows[i].title;
      EXPECT_EQ(rows[i], expected) << "every other field is the stored one";
    }
  };
  expectPlaceholders(dao->getConversations());
  {
    Collector<std::vector<ConversationEntity>> all(dao->observeConversations());
    expectPlaceholders(all.next());
    Collector<std::vector<ConversationEntity>> page(dao->observeConversationPage(10));
    expectPlaceholders(page.next());
  }
  std::vector<std::string> expectedReports;
  for (const auto& c : cases) expectedReports.push_back(c.report);
  // The list, the stream and the page have each read the three rows by now, yet there are three
  // reports and not nine.
  EXPECT_EQ(reporter->reports(), expectedReports) << "one report per conversation id, however often it is read";

  auto reopened = newDao();
  expectPlaceholders(reopened->getConversations());
  EXPECT_EQ(reporter->count(), 2 * cases.size()) << "a new instance reports again";
}

TEST_F(EncryptedConversations, UnreadableKeychainHidesEveryTitleAndBlocksWrites) {
  ConversationEntity row = conversation("c1");
  dao->upsert(row);
  vault->failKeychain();

  const auto rows = dao->getConversations();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(titleOf(rows[0]), "(unreadable)");
  EXPECT_EQ(reporter->reports(),
            std::vector<std::string>{"SecureStorageException: Keychain retrieve failed with status: -25308"});

  // The title is sealed before the row is written, so even an upsert that changes just the
  // activity time fails as a whole: 999 is not stored.
  const Bytes before = storedTitle("c1");
  row.lastActivityAt = 999;
  EXPECT_THROW(dao->upsert(row), lumar::SecureStorageException);
  EXPECT_THROW(dao->upsert(conversation("c2")), lumar::SecureStorageException);
  EXPECT_THROW(dao->updateTitle("c1", bytes("new")), lumar::SecureStorageException);
  const auto stored = reader().getConversation("c1").value();
  EXPECT_EQ(stored.title, before);
  EXPECT_EQ(stored.lastActivityAt, 100) << "nothing was written";
  EXPECT_EQ(dao->count(), 1);
}

TEST_F(EncryptedConversations, OtherFailuresOfTheKeySourceAreNotAbsorbed) {
  dao->upsert(conversation("c1"));
  // An unreadable keychain is turned into a placeholder, but this error leaves the read unchanged
  // and is not reported.
  vault->failWith(std::make_exception_ptr(platform::IllegalStateError("The cache key has been destroyed")));
  EXPECT_THROW(dao->getConversations(), platform::IllegalStateError);
  Collector<std::vector<ConversationEntity>> all(dao->observeConversations());
  EXPECT_THROW(all.next(), platform::IllegalStateError) << "the stream ends with the failure";
  EXPECT_EQ(reporter->count(), 0u);
}

TEST_F(EncryptedConversations, PinningStampsNowAndAbsentUnpins) {
  dao->upsert(conversation("c1", 100, 5));
  clock.advance(platform::Millis(42));
  // Removing the pin counts as a change too and moves updatedAt to kNow + 42.
  dao->updatePinnedAt("c1", std::nullopt);
  auto stored = reader().getConversation("c1").value();
  EXPECT_EQ(stored.pinnedAt, std::nullopt);
  EXPECT_EQ(stored.updatedAt, kNow + 42);
  dao->updatePinnedAt("c1", 77);
  EXPECT_EQ(reader().getConversation("c1").value().pinnedAt, 77);
  dao->touchActivity("c1", 12345);
  EXPECT_EQ(reader().getConversation("c1").value().lastActivityAt, 12345);
}

TEST_F(EncryptedConversations, DeletionWaitsEightSecondsAndCanBeUndone) {
  dao->upsert(conversation("c1"));
  dao->upsert(conversation("c2", 50));
  writer().appendMessage(message("m1", "c1", 1), {event("e1", "m1", 0)});

  Collector<std::vector<ConversationEntity>> all(dao->observeConversations());
  EXPECT_EQ(all.next().size(), 2u);

  // Deletion first marks the row with a deadline, kNow + 8000. Lists and streams leave marked rows
  // out at once, while count() still includes them.
  dao->deleteConversation("c1");
  EXPECT_EQ(reader().getConversation("c1").value().pendingDeleteAt, kNow + 8000);
  EXPECT_EQ(all.next().size(), 1u) << "hidden from the stream at once";
  ASSERT_EQ(dao->getConversations().size(), 1u);
  EXPECT_EQ(dao->getConversations()[0].id, "c2");
  EXPECT_EQ(dao->count(), 2) << "still counted";

  // The deadline has passed by 12 seconds, but the row stays until finalizeExpiredDeletes is
  // called, so the undo still finds it.
  clock.advance(platform::Millis(20'000));
  dao->undoDeleteConversation("c1");
  EXPECT_EQ(dao->getConversations().size(), 2u) << "undo works even after the eight seconds";

  // Setting the clock back makes the second deadline kNow + 8000 again. A now of 7999 is too
  // early, and 8000 itself is enough.
  clock.set(platform::Instant{platform::Millis{kNow}});
  dao->deleteConversation("c1");
  dao->finalizeExpiredDeletes(kNow + 7999);
  EXPECT_EQ(dao->count(), 2) << "an earlier now leaves it in place";
  dao->finalizeExpiredDeletes(kNow + 8000);
  EXPECT_EQ(dao->count(), 1);
  EXPECT_FALSE(reader().getMessage("m1")) << "messages go with it";
  EXPECT_FALSE(reader().getEvent("e1")) << "and their events";

  dao->deleteAll();
  EXPECT_EQ(dao->count(), 0);
}

TEST_F(EncryptedConversations, EmptyTableGivesEmptyListAndEmptyFirstEmission) {
  EXPECT_TRUE(dao->getConversations().empty());
  // An empty table must still emit once, or next() would have nothing to return.
  Collector<std::vector<ConversationEntity>> all(dao->observeConversations());
  EXPECT_TRUE(all.next().empty());
}

}  // namespace
}  // namespace vorla::persistence::testing::encrypted_conversation_dao_test
