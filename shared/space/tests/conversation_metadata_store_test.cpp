/*
 * Exercises reading and rewriting the labels of a conversation: its title, pin time and linked
 * notes. The fixture seeds records with storeLabels, calls the store, then reads the record back
 * as JSON or counts the puts, so a test sees both the result and whether anything was written.
 * Reading is lenient and rewriting is strict, and one test checks both against the same records.
 * The last test calls readLabels directly, with hand-made metadata and plaintext and no store.
 */
#include "shared/space/conversation_metadata_store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/errors.hpp"
#include "shared/space/labels_json.hpp"
#include "shared/space/tests/conversation_world.hpp"

namespace vorla::space::conversation_metadata_store_test {
namespace {

using namespace testing_support;

constexpr const char* kHoldsUnread = "Conversation labels hold content this build does not read";
constexpr const char* kUndecodable = "Conversation metadata could not be decoded";

// Pads the number to twelve lower-case hex digits, so noteId(1) ends in 000000000001 and
// noteId(10) in 00000000000a. The lower case matters: the store refuses an upper-case id as an
// argument and skips it when reading.
std::string noteId(int n) { return fmt::format("a9000000-0000-4000-8000-{:012x}", n); }

class ConversationMetadataStoreTest : public ::testing::Test, public ConversationWorld {
 protected:
  // The callback answers kPersonal for whatever it is given, so the store treats kFamily as a
  // space other than the personal one. The reader, writer and spy come from a base class and so
  // exist before the store is built.
  ConversationMetadataStoreTest()
      : store(reader, writer, spy, [](const std::string&) { return std::string(kPersonal); }) {}

  // The labels record's JSON as stored now, or null.
  OrderedJson stored(const std::string& conversation, const std::string& space = kPersonal) {
    const auto text = reader->readCurrent(
        accountId, space, ConversationMetadataStore::labelsObjectId(*world.crypto, conversation, space),
        [](const SpaceRecordMetadata&, const Bytes& plaintext) { return textOf(plaintext); });
    return text ? OrderedJson::parse(*text) : OrderedJson();
  }
  // Counts the puts since the start of the test. Records seeded with storeLabels are not among
  // them, so 0 means the store itself wrote nothing.
  std::size_t writes() { return standIn.calls("record_put").size(); }

  const std::string conversation = conversationId(1);
  ConversationMetadataStore store;
};

TEST_F(ConversationMetadataStoreTest, ConversationsWithoutARecordHaveDefaultLabels) {
  EXPECT_EQ(store.read(accountId, kPersonal, conversation),
            (ConversationMetadata{2, conversation, "", std::nullopt, {}}));
  EXPECT_EQ(writes(), 0u);
  // Defaults are left out of the JSON: version 2, the empty title, the absent pin and the empty
  // note list do not appear, and only the conversation id remains.
  EXPECT_EQ(LABELS_JSON.encodeToString(ConversationMetadata{.conversationId = conversation}),
            R"({"conversation_id":")" + conversation + R"("})");
  EXPECT_EQ(platform::toText(RevisedLabels{ConversationMetadata{.conversationId = conversation}, 3}),
            "RevisedLabels(labels=ConversationMetadata(REDACTED), revision=3)");
}

TEST_F(ConversationMetadataStoreTest, ArgumentsAreCheckedBeforeAnyRead) {
  std::string longest;
  // Two-byte characters tell a byte limit from a character limit: 2,048 of them fill it exactly,
  // and one more "a" is refused.
  for (int i = 0; i < 2048; ++i) longest += "\xc3\xa9";  // 4,096 UTF-8 bytes
  struct Row {
    const char* name;
    std::function<void()> call;
    Failure expected;
  };
  // Pins may run from 1 to kMaxSafeInteger, which is 2^53 - 1; the rows try 0, -5 and one past the
  // top. A note id that does not parse fails with a message of its own, a well-formed one in upper
  // case with the plain argument failure.
  const Row refused[] = {
      {"a title of 4,097 bytes", [&] { store.rename(accountId, kPersonal, conversation, longest + "a"); }, argument()},
      {"pinned at 0", [&] { store.pin(accountId, kPersonal, conversation, 0); }, argument()},
      {"pinned before the epoch", [&] { store.pin(accountId, kPersonal, conversation, -5); }, argument()},
      {"pinned at 2^53", [&] { store.pin(accountId, kPersonal, conversation, kMaxSafeInteger + 1); }, argument()},
      {"an upper-case note id",
       [&] { store.linkNotes(accountId, kPersonal, conversation, {"A9000000-0000-4000-8000-000000000001"}); },
       argument()},
      {"a note id that is no id", [&] { store.linkNotes(accountId, kPersonal, conversation, {"note"}); },
       argument("value is not a 128-bit hexadecimal identifier")},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(failureOf(row.call), row.expected);
  }
  // Has to be asserted before the successful calls below, which do reach the records.
  EXPECT_TRUE(standIn.calls("record_get").empty());
  EXPECT_EQ(writes(), 0u);

  store.rename(accountId, kPersonal, conversation, longest);
  EXPECT_EQ(stored(conversation).at("title"), longest);
  store.pin(accountId, kPersonal, conversation, 1);
  EXPECT_EQ(stored(conversation).at("pinned_at_ms"), 1);
  store.pin(accountId, kPersonal, conversation, std::nullopt);
  EXPECT_FALSE(stored(conversation).contains("pinned_at_ms"));
  // Each of the three changes above wrote once: rename made revision 1, pin 2 and unpin 3, so the
  // last write reports before=2 and after=3.
  EXPECT_EQ(ownWritesSoFar().back(), accountId + " OwnLabelsWrite(spaceId=" + kPersonal +
                                         ", conversationId=" + conversation + ", before=2, after=3)");
}

TEST_F(ConversationMetadataStoreTest, ARewriteKeepsTheKeysThisBuildDoesNotKnowAfterTheLabels) {
  // The unknown key sits between the two known ones, so the rewrite has to move it: known labels
  // come first, then the keys carried over. The record starts at revision 3 and the rename makes
  // it 4.
  storeLabels(conversation,
              OrderedJson{{"conversation_id", conversation}, {"extra", OrderedJson{{"a", 1}}}, {"title", "Old"}},
              kPersonal, 3);
  store.rename(accountId, kPersonal, conversation, "New");
  EXPECT_EQ(platform::toJsonText(stored(conversation)),
            R"({"conversation_id":")" + conversation + R"(","title":"New","extra":{"a":1}})");
  EXPECT_EQ(
      standIn.stored(kPersonal, ConversationMetadataStore::labelsObjectId(*world.crypto, conversation, kPersonal))
          ->revision,
      4);
  store.rename(accountId, kPersonal, conversation, "");
  EXPECT_EQ(platform::toJsonText(stored(conversation)),
            R"({"conversation_id":")" + conversation + R"(","extra":{"a":1}})");
}

// Reading these records loses something, such as a skipped note id or whatever a later version
// means by its content. Writing the labels back would erase it for good, so rename and pin refuse.
TEST_F(ConversationMetadataStoreTest, LabelsHoldingWhatThisBuildDoesNotReadAreNotRewritten) {
  const std::string upper = "A9000000-0000-4000-8000-000000000001";
  struct Row {
    const char* name;
    OrderedJson record;
    ConversationMetadata read;
  };
  const Row rows[] = {
      {"version 3",
       {{"version", 3}, {"conversation_id", conversation}, {"title", "Later"}},
       {3, conversation, "Later", std::nullopt, {}}},
      {"an upper-case note id",
       {{"conversation_id", conversation}, {"note_ids", {noteId(1), upper}}},
       {2, conversation, "", std::nullopt, {noteId(1)}}},
      {"a repeated note id",
       {{"conversation_id", conversation}, {"note_ids", {noteId(1), noteId(1)}}},
       {2, conversation, "", std::nullopt, {noteId(1)}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    storeLabels(conversation, row.record, kPersonal, 2);
    EXPECT_EQ(store.read(accountId, kPersonal, conversation), row.read);
    EXPECT_EQ(failureOf([&] { store.rename(accountId, kPersonal, conversation, "Mine"); }), state(kHoldsUnread));
    EXPECT_EQ(failureOf([&] { store.pin(accountId, kPersonal, conversation, 7); }), state(kHoldsUnread));
    // Linking gives up silently where rename and pin throw. The count stays 0 through all three
    // rows.
    store.linkNotes(accountId, kPersonal, conversation, {noteId(2)});
    EXPECT_EQ(writes(), 0u);
  }
}

TEST_F(ConversationMetadataStoreTest, NotesAreLinkedInThePersonalSpaceOnly) {
  store.linkNotes(accountId, kPersonal, conversation, {noteId(1)});
  store.linkNotes(accountId, kPersonal, conversation, {noteId(1)});
  EXPECT_EQ(writes(), 1u) << "nothing new to link";
  // Ids already linked keep their places and only new ones are appended, so asking for 2 and 1 on
  // top of 1 stores 1, 2.
  store.linkNotes(accountId, kPersonal, conversation, {noteId(2), noteId(1)});
  EXPECT_EQ(stored(conversation).at("note_ids"), (OrderedJson{noteId(1), noteId(2)}));

  // In the family space links are dropped, never added.
  storeLabels(conversation,
              OrderedJson{{"conversation_id", conversation}, {"title", "Ours"}, {"note_ids", {noteId(3)}}}, kFamily, 5);
  // Drops the stored noteId(3) and ignores noteId(4). With no links left, the key itself
  // disappears from the JSON.
  store.linkNotes(accountId, kFamily, conversation, {noteId(4)});
  EXPECT_EQ(platform::toJsonText(stored(conversation, kFamily)),
            R"({"conversation_id":")" + conversation + R"(","title":"Ours"})");
  const std::size_t before = writes();
  store.linkNotes(accountId, kFamily, conversation, {noteId(4)});
  EXPECT_EQ(writes(), before) << "a family record without links stays";

  storeLabels(conversation, OrderedJson{{"conversation_id", conversation}, {"note_ids", {noteId(3)}}}, kFamily, 9);
  store.rename(accountId, kFamily, conversation, "Renamed");
  EXPECT_EQ(platform::toJsonText(stored(conversation, kFamily)),
            R"({"conversation_id":")" + conversation + R"(","title":"Renamed"})");
}

TEST_F(ConversationMetadataStoreTest, ReadAllAsksAHundredAtATime) {
  std::vector<std::string> conversations;
  for (int n = 1; n <= 250; ++n) {
    conversations.push_back(conversationId(n));
    if (n % 50 == 0) {
      storeLabels(conversationId(n), OrderedJson{{"conversation_id", conversationId(n)}, {"title", "t"}}, kPersonal, n);
    }
  }
  // Repeats an id from the first batch: the list has 251 entries but 250 distinct ids, so the last
  // batch holds 50, not 51.
  conversations.push_back(conversationId(50));
  const auto labels = store.readAll(accountId, kPersonal, conversations);
  std::vector<std::size_t> sizes;
  for (const auto& batch : idsRead(SpaceRecordKind::CONVERSATION_METADATA)) sizes.push_back(batch.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
  // Conversations without a record are absent from this result, whereas read fills in defaults for
  // them.
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels.at(conversationId(150)).revision, 150);
  EXPECT_EQ(labels.at(conversationId(150)).labels.title, "t");
}

TEST(ReadLabelsTest, RulesInOrder) {
  const std::string conversation = conversationId(1);
  const SpaceRecordMetadata labelsRecord{kPersonal, conversationId(9), 8, conversation, 1, 2, kPersonal, kPersonal};
  struct Row {
    const char* name;
    std::function<void(SpaceRecordMetadata&, std::string&)> change;
    Failure expected;
  };
  // Broken rules on metadata or values give state(), JSON that does not decode to labels gives
  // kUndecodable, and bytes that are not UTF-8 give an error of another type. Rows insert at
  // size() - 1, just before the closing brace, so the object stays well formed. An unknown key is
  // accepted, since rewrites carry it over.
  const Row rows[] = {
      {"as written", [](SpaceRecordMetadata&, std::string&) {}, {"none", ""}},
      {"a root record", [](SpaceRecordMetadata& r, std::string&) { r.kind = 1; }, state()},
      {"no parent", [](SpaceRecordMetadata& r, std::string&) { r.parentId.reset(); },
       state("Required value was null.")},
      {"malformed UTF-8",
       [](SpaceRecordMetadata&, std::string& t) { t = "\xff"; },
       {"other", "Input is not valid UTF-8"}},
      {"malformed JSON", [](SpaceRecordMetadata&, std::string& t) { t = R"({"conversation_id": )"; },
       state(kUndecodable)},
      {"an array", [](SpaceRecordMetadata&, std::string& t) { t = "[]"; }, state(kUndecodable)},
      {"no conversation id", [](SpaceRecordMetadata&, std::string& t) { t = "{}"; }, state(kUndecodable)},
      {"a null title", [&](SpaceRecordMetadata&, std::string& t) { t.insert(t.size() - 1, R"(,"title":null)"); },
       state(kUndecodable)},
      {"a fractional pin",
       [&](SpaceRecordMetadata&, std::string& t) { t.insert(t.size() - 1, R"(,"pinned_at_ms":1.5)"); },
       state(kUndecodable)},
      {"version 1", [&](SpaceRecordMetadata&, std::string& t) { t.insert(t.size() - 1, R"(,"version":1)"); }, state()},
      {"another conversation", [](SpaceRecordMetadata& r, std::string&) { r.parentId = conversationId(2); }, state()},
      {"pinned at 0", [&](SpaceRecordMetadata&, std::string& t) { t.insert(t.size() - 1, R"(,"pinned_at_ms":0)"); },
       state()},
      {"an unknown key",
       [&](SpaceRecordMetadata&, std::string& t) { t.insert(t.size() - 1, R"(,"colour":"red")"); },
       {"none", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SpaceRecordMetadata record = labelsRecord;
    std::string text = R"({"conversation_id":")" + conversation + R"("})";
    row.change(record, text);
    const Bytes plaintext(text.begin(), text.end());
    EXPECT_EQ(failureOf([&] { ConversationMetadataStore::readLabels(record, plaintext); }), row.expected);
  }
  // A parser's message could quote the plaintext: the failure carries no cause.
  try {
    const std::string text = R"({"conversation_id": "secret title)";
    ConversationMetadataStore::readLabels(labelsRecord, Bytes(text.begin(), text.end()));
    FAIL();
  } catch (const platform::IllegalStateError& e) {
    EXPECT_EQ(platform::causeOf(e), nullptr);
  }
}

}  // namespace
}  // namespace vorla::space::conversation_metadata_store_test
