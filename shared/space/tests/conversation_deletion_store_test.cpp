#include "shared/space/conversation_deletion_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/json/strict_parse.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::space::conversation_deletion_store_test {
namespace {

using namespace testing_support;

constexpr const char* kOtherAccount = "a2222222-2222-4222-8222-222222222222";

// Gives the keys in the order the object holds them, so that a comparison also catches an extra
// key or a changed order.
std::vector<std::string> keysOf(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

class ConversationDeletionStoreTest : public ::testing::Test, public ConversationWorld {
 protected:
  ConversationDeletionStoreTest()
      : history(std::make_shared<ConversationHistory>(reader, spy, nullptr, [this] { return access; })),
        store(ConversationDeletionStore::Collaborators{.history = history,
                                                       .writer = writer,
                                                       .procedures = rpc,
                                                       .devices = devices,
                                                       .ownWrites =
                                                           [this](const std::string& account, const OwnWrite& write) {
                                                             // Each notice is kept as one line, the account and
                                                             // then the write, which is the form restored()
                                                             // builds for comparison.
                                                             std::lock_guard lock(noticeMutex);
                                                             ownWrites.push_back(account + " " + write.toText());
                                                           },
                                                       .currentAccount = currentAccount()}) {
    // The root record at revision 7 (its content at 6).
    OrderedJson root = rootJson(conversation, 2, 6);
    // A busy turn gives the deletion something to cancel; the root that comes back after an undo
    // shows the change.
    root["turns"][turnId(2)]["status"] = "generating";
    storeRoot(root, kPersonal, 7);
  }

  // The root as stored now, decrypted, or null.
  OrderedJson storedRoot() {
    const auto text = reader->readCurrent(accountId, kPersonal, conversation,
                                          [](const SpaceRecordMetadata&, const Bytes& p) { return textOf(p); });
    return text ? platform::parseStrict(*text) : OrderedJson();
  }
  // The notice expected from an undo: it names no revision before the write, only the one the root
  // came back with.
  std::string restored(std::int64_t revision) {
    return accountId + " OwnRootWrite(spaceId=" + kPersonal + ", conversationId=" + conversation +
           ", before=null, after=" + std::to_string(revision) + ")";
  }

  const std::string conversation = conversationId(1);
  std::shared_ptr<ConversationHistory> history;
  ConversationDeletionStore store;
};

TEST_F(ConversationDeletionStoreTest, ADeletionIsHeldUntilItsUndoRestoresTheRoot) {
  const ConversationDeleteReceipt receipt = store.deleteConversation(conversation);
  EXPECT_EQ(receipt.accountId, accountId);
  EXPECT_EQ(receipt.spaceId, kPersonal);
  EXPECT_EQ(receipt.conversationId, conversation);
  // The deletion writes the root at the next record revision, 7 + 1.
  EXPECT_EQ(receipt.revision, 8);
  EXPECT_TRUE(model::isInCanonicalForm(receipt.operationId));
  const OrderedJson sent = standIn.calls("conversation_delete").at(0);
  EXPECT_EQ(sent.at("p_operation_id"), receipt.operationId);
  // The procedure is told the revision that was read, 7, while the receipt carries the one
  // written, 8.
  EXPECT_EQ(sent.at("p_expected_record_revision"), 7);
  EXPECT_TRUE(storedRoot().is_null()) << "held out of reads until undone";

  store.undo(receipt);
  const OrderedJson undo = standIn.calls("conversation_undo_delete").at(0);
  EXPECT_EQ(keysOf(undo), (std::vector<std::string>{"p_space_id", "p_object_id", "p_operation_id"}));
  EXPECT_EQ(undo.at("p_space_id"), kPersonal);
  EXPECT_EQ(undo.at("p_object_id"), conversation);
  EXPECT_EQ(undo.at("p_operation_id"), receipt.operationId);
  EXPECT_EQ(ownWritesSoFar().back(), restored(8));
  // The undo brings back the record the deletion wrote and adds no revision of its own.
  EXPECT_EQ(standIn.stored(kPersonal, conversation)->revision, 8);
  const OrderedJson root = storedRoot();
  // The restored root is the one rewritten for the deletion, not the one from before it: its
  // content went from revision 6 to 7 and its generating turn is cancelled.
  EXPECT_EQ(root.at("revision"), 7);
  EXPECT_EQ(root.at("turns").at(turnId(2)).at("status"), "cancelled");

  // Deleted again: another operation, one revision on; an undo of the old one is refused.
  const ConversationDeleteReceipt again = store.deleteConversation(conversation);
  EXPECT_NE(again.operationId, receipt.operationId);
  EXPECT_EQ(again.revision, 9);
  const std::size_t notices = ownWritesSoFar().size();
  // The old receipt names the first operation, which is no longer the one holding the
  // conversation.
  EXPECT_NE(failureOf([&] { store.undo(receipt); }).kind, "none");
  EXPECT_EQ(ownWritesSoFar().size(), notices) << "a refused undo reports nothing";
  EXPECT_TRUE(storedRoot().is_null());

  // Without a revision the undo runs but reports nothing.
  ConversationDeleteReceipt bare = again;
  bare.revision.reset();
  store.undo(bare);
  // The root is back at the revision of the second deletion, so the undo itself took effect.
  EXPECT_EQ(standIn.stored(kPersonal, conversation)->revision, 9);
  EXPECT_EQ(ownWritesSoFar().size(), notices);
}

// The account is checked before a procedure is called and again after it returns. The first two
// rows are refused before the call; in the third the undo is sent and the failure comes
// afterwards.
TEST_F(ConversationDeletionStoreTest, TheSignedInAccountIsCheckedAroundEveryProcedure) {
  const ConversationDeleteReceipt receipt = store.deleteConversation(conversation);
  const std::size_t notices = ownWritesSoFar().size();
  struct Row {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> call;
    std::size_t undoCalls;  // after the row
  };
  // The rows run in order and build on each other: the third signs the first account in again,
  // since the second left another one signed in. The count of undo calls also runs on across the
  // rows.
  const Row rows[] = {
      {"signed out", [&] { switchAccount(std::nullopt); }, [&] { store.undo(receipt); }, 0},
      {"another account", [&] { switchAccount(kOtherAccount); }, [&] { store.finalizeExpired(accountId, kPersonal); },
       0},
      {"signed out while the procedure ran",
       [&] {
         switchAccount(accountId);
         standIn.afterCall("conversation_undo_delete", [&] { switchAccount(std::nullopt); });
       },
       [&] { store.undo(receipt); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.arrange();
    EXPECT_EQ(failureOf(row.call), state());
    EXPECT_EQ(standIn.calls("conversation_undo_delete").size(), row.undoCalls);
  }
  // The row with another account was refused before its finalisation was sent.
  EXPECT_TRUE(standIn.calls("conversation_finalize_deletes").empty());
  EXPECT_EQ(ownWritesSoFar().size(), notices) << "an undo whose end was not seen reports nothing";
}

TEST_F(ConversationDeletionStoreTest, FinalisationCompletesWhateverTheProcedureAnswers) {
  const ConversationDeleteReceipt receipt = store.deleteConversation(conversation);
  store.finalizeExpired(accountId, kPersonal);
  EXPECT_EQ(standIn.pendingDeletions().size(), 1u) << "not expired yet";
  ASSERT_TRUE(standIn.expire(receipt.operationId));
  store.finalizeExpired(accountId, kPersonal);
  EXPECT_TRUE(standIn.pendingDeletions().empty());
  // Only the space is sent; which deletions have expired is decided on the backend's side.
  EXPECT_EQ(standIn.calls("conversation_finalize_deletes").back(), (OrderedJson{{"p_space_id", kPersonal}}));

  // An array, null and an object are all accepted, because the reply's content does not matter to
  // the store.
  for (const OrderedJson& reply : {OrderedJson::array(), OrderedJson(), OrderedJson{{"finalized", 0}}}) {
    standIn.rewrite("conversation_finalize_deletes", [reply](OrderedJson& sent) { sent = reply; });
    EXPECT_NO_THROW(store.finalizeExpired(accountId, kFamily)) << reply.dump();
  }
}

TEST_F(ConversationDeletionStoreTest, PendingDeletionsAreSavedState) {
  const ConversationDeleteReceipt receipt = store.deleteConversation(conversation);
  ASSERT_TRUE(standIn.expire(receipt.operationId));
  OrderedJson saved = standIn.saveState();

  localservices::LocalBackend otherBackend;
  localservices::SpaceRecordStandIn restarted(otherBackend);
  restarted.loadState(saved);
  const auto pending = restarted.pendingDeletions();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].operationId, receipt.operationId);
  EXPECT_EQ(pending[0].record, standIn.pendingDeletions()[0].record);
  EXPECT_TRUE(pending[0].expired);
  EXPECT_FALSE(restarted.stored(kPersonal, conversation)) << "still out of every read";

  // A state saved before deletions were held loads with none pending.
  saved.erase("pending_deletions");
  restarted.loadState(saved);
  EXPECT_TRUE(restarted.pendingDeletions().empty());
}

TEST_F(ConversationDeletionStoreTest, AFailureBeforeTheWriteSendsNothing) {
  // Same collaborators as the fixture's store, except for a random source that throws. The failure
  // reaches the caller unchanged, and the root keeps revision 7.
  ConversationDeletionStore failing(ConversationDeletionStore::Collaborators{
      .history = history,
      .writer = writer,
      .procedures = rpc,
      .devices = devices,
      .ownWrites = [](const std::string&, const OwnWrite&) {},
      .currentAccount = currentAccount(),
      .random = [](std::span<std::uint8_t>) { throw std::runtime_error("no randomness"); }});
  EXPECT_EQ(failureOf([&] { failing.deleteConversation(conversation); }), (Failure{"other", "no randomness"}));
  EXPECT_TRUE(standIn.calls("conversation_delete").empty());
  EXPECT_EQ(standIn.stored(kPersonal, conversation)->revision, 7);

  // A write refused for a stale revision passes its failure on; the root stays.
  storeRoot(rootJson(conversation, 2, 7), kPersonal, 9);
  // The root moves from record revision 9 to 10 while the deletion is under way, so the revision
  // the deletion read is stale by the time it writes.
  standIn.afterCall("space_status", [&] { storeRoot(rootJson(conversation, 2, 9), kPersonal, 10); });
  EXPECT_NE(failureOf([&] { store.deleteConversation(conversation); }).kind, "none");
  // Content revision 9 belongs to the write that came in between; it survives the refused
  // deletion.
  EXPECT_EQ(storedRoot().at("revision"), 9);
  EXPECT_TRUE(standIn.pendingDeletions().empty());
}

}  // namespace
}  // namespace vorla::space::conversation_deletion_store_test
