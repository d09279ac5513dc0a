#include "shared/space/space_record_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/core/values.hpp"
#include "shared/model/codec/record_json.hpp"
#include "shared/space/tests/record_io_world.hpp"

namespace vorla::space::space_record_reader_test {
namespace {

using namespace testing_support;
using encryption::RecordAuthor;
using platform::OrderedJson;

// Neither the personal nor the family space of the reading account, for replies that name a space
// they should not.
constexpr const char* kThirdSpace = "b9999999-9999-4999-8999-999999999999";

// Note n (1 to 4095) of the personal space; ids sort in n's order.
std::string noteId(int n) { return fmt::format("a5000000-0000-4000-8000-{:012x}", n); }

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Keeps the given order and any repeats, so notes({1, 2, 1}) yields a list with a duplicate id.
std::vector<std::string> notes(std::initializer_list<int> ns) {
  std::vector<std::string> out;
  for (int n : ns) out.push_back(noteId(n));
  return out;
}

class SpaceRecordReaderTest : public ::testing::Test, public RecordIoWorld {
 protected:
  // The skip callback writes to `skipped`, which is declared after `reader` and so is constructed
  // later; the callback may therefore run only once the fixture is complete.
  SpaceRecordReaderTest()
      : reader(records, devices, spy, world.lists,
               [this](const SkippedRecordException& e) { skipped.push_back(e.what()); }, currentAccount()) {}

  // Note n sealed and signed by the reading device, its envelope stored for the device.
  EncryptedSpaceRecord storeNote(int n, std::int64_t epoch = 1, std::int64_t revision = 1) {
    // The seal covers the metadata given here, so changing a field of the returned record
    // afterwards makes its body unreadable. Storing the envelope as well lets a test read the note
    // at once; a test that wants the envelope missing has to seal and store its own record.
    EncryptedSpaceRecord note = world.factory.seal(
        world.metadata(kPersonal, noteId(n), SpaceRecordKind::NOTE, std::nullopt, epoch, revision),
        RecordWorld::payload("note " + std::to_string(n)), world.signer());
    standIn.put(note);
    standIn.putEnvelope(world.envelope(kPersonal, epoch));
    return note;
  }

  // The default accepts device-signed records only. Passing nullopt lifts that restriction, so a
  // runner's record is returned as well.
  std::vector<std::string> readNotes(const std::vector<std::string>& ids,
                                     std::optional<RecordAuthor> author = RecordAuthor::DEVICE,
                                     const std::string& space = kPersonal) {
    return reader.readByIds(accountId, space, SpaceRecordKind::NOTE, ids, author,
                            [](const SpaceRecordMetadata&, const Bytes& payload) { return text(payload); });
  }
  std::optional<std::string> readCurrent(const std::string& id, const std::string& space = kPersonal) {
    return reader.readCurrent(accountId, space, id,
                              [](const SpaceRecordMetadata&, const Bytes& payload) { return text(payload); });
  }

  // One entry per records_by_ids call, so the size is the number of passes a read took and each
  // entry is what that pass asked for.
  std::vector<std::vector<std::string>> requestedIds() {
    std::vector<std::vector<std::string>> out;
    for (const OrderedJson& call : standIn.calls("records_by_ids")) {
      out.push_back(call.at("p_object_ids").get<std::vector<std::string>>());
    }
    return out;
  }

  SpaceRecordReader reader;
  std::vector<std::string> skipped;
};

// ---- batched reads ----

TEST_F(SpaceRecordReaderTest, ABatchUnderTwoEpochsOpensTwoEnvelopesAndWipesBothKeys) {
  // Notes 1 and 3 share epoch 1 and note 2 uses epoch 2, so three records need two envelope opens,
  // not three. The request order 3, 1, 2 differs from id order, which shows that values follow the
  // request.
  storeNote(1, 1);
  storeNote(2, 2);
  storeNote(3, 1);
  EXPECT_EQ(readNotes(notes({3, 1, 2})), (std::vector<std::string>{"note 3", "note 1", "note 2"}));
  EXPECT_EQ(spy->sealOpens.load(), 2);
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 2)));
  EXPECT_TRUE(spy->wasWiped(RecordWorld::payload("note 2"))) << "each payload is wiped once decode returns";
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(requestedIds().size(), 1u);
}

TEST_F(SpaceRecordReaderTest, ARunnerSignedRecordIsSkippedWhereADeviceMustHaveSigned) {
  // The runner is entered in the family list, so its signature verifies and only the required
  // author decides the result. The same stored record is read three times below with nothing but
  // that argument changed.
  const localservices::TestRunner runner = world.factory.runner(1);
  const encryption::VerifiedFamily family = world.factory.familyList(kFamily, world.accountList, world.device, runner);
  world.lists->addFamily(family);
  standIn.put(world.factory.seal(world.metadata(kFamily, noteId(1), SpaceRecordKind::NOTE, std::nullopt),
                                 RecordWorld::payload("from the runner"),
                                 world.factory.runnerSigner(runner, kFamily, family.head)));
  standIn.putEnvelope(world.envelope(kFamily, 1));

  EXPECT_TRUE(readNotes(notes({1}), RecordAuthor::DEVICE, kFamily).empty());
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 12, signer_not_allowed"}));
  EXPECT_EQ(readNotes(notes({1}), std::nullopt, kFamily), (std::vector<std::string>{"from the runner"}));
  EXPECT_EQ(readNotes(notes({1}), RecordAuthor::RUNNER, kFamily), (std::vector<std::string>{"from the runner"}));
}

TEST_F(SpaceRecordReaderTest, ADecodeFailureSkipsThatRecordOnly) {
  for (int n = 1; n <= 3; ++n) storeNote(n);
  std::vector<int> order;
  const auto values = reader.readByIds(accountId, kPersonal, SpaceRecordKind::NOTE, notes({1, 2, 3}),
                                       RecordAuthor::DEVICE, [&](const SpaceRecordMetadata& m, const Bytes& payload) {
                                         order.push_back(static_cast<int>(order.size()));
                                         // An ordinary exception from decode costs this one
                                         // record. The skip message carries the kind and a fixed
                                         // word, so the text "bad note body" does not reach it.
                                         if (m.objectId == noteId(2)) throw std::runtime_error("bad note body");
                                         return text(payload);
                                       });
  EXPECT_EQ(values, (std::vector<std::string>{"note 1", "note 3"}));
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 12, unreadable"}));
  EXPECT_TRUE(spy->wasWiped(RecordWorld::payload("note 2"))) << "a failing decode's payload is wiped too";
}

TEST_F(SpaceRecordReaderTest, ABodySealedForAnotherRevisionIsUnreadableInABatchAndRaisesAlone) {
  // The body was sealed for revision 1 and only the outer number is raised to 2, so the two no
  // longer agree. A batch turns that into a skip, while a single read has no other records to save
  // and raises the error itself.
  EncryptedSpaceRecord moved = storeNote(1, 1, 1);
  moved.revision = 2;
  standIn.put(moved);
  EXPECT_TRUE(readNotes(notes({1})).empty());
  EXPECT_EQ(skipped, (std::vector<std::string>{"Skipped an unreadable record: kind 12, unreadable"}));
  EXPECT_EQ(failureOf([&] { readCurrent(noteId(1)); }).message, "content record context mismatch");
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
}

TEST_F(SpaceRecordReaderTest, SigningOutDuringABatchEndsItWithoutSkips) {
  for (int n = 1; n <= 3; ++n) storeNote(n);
  // The account changes inside the decode callback. That ends the read as a state failure, not as
  // a skipped record, and even the value already decoded is not returned.
  EXPECT_EQ(failureOf([&] {
              reader.readByIds(accountId, kPersonal, SpaceRecordKind::NOTE, notes({1, 2, 3}), RecordAuthor::DEVICE,
                               [&](const SpaceRecordMetadata&, const Bytes& payload) {
                                 switchAccount(std::nullopt);
                                 return text(payload);
                               });
            }),
            state());
  EXPECT_TRUE(skipped.empty());
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));

  // Signed out while the batch was on its way.
  switchAccount(accountId);
  // The hook signs out after the procedure has answered, so the reader holds a good reply but no
  // longer the right account, and must check again before decrypting.
  standIn.afterCall("records_by_ids", [this] { switchAccount(std::nullopt); });
  EXPECT_EQ(failureOf([&] { readNotes(notes({1})); }), state());
  // The one lend belongs to the first read of this test; a second would mean the device key was
  // used after the sign-out.
  EXPECT_EQ(devices->lends.load(), 1) << "nothing decrypted after the sign-out";
}

TEST_F(SpaceRecordReaderTest, ACancelledBatchEndsWithoutSkips) {
  for (int n = 1; n <= 2; ++n) storeNote(n);
  // Cancellation from decode leaves the read as it is, unlike the runtime_error case above, which
  // becomes a skip. The lambda names int as its result because a body that only throws would
  // deduce void.
  EXPECT_THROW(reader.readByIds(accountId, kPersonal, SpaceRecordKind::NOTE, notes({1, 2}), RecordAuthor::DEVICE,
                                [](const SpaceRecordMetadata&, const Bytes&) -> int {
                                  throw platform::CancellationError("stopped");
                                }),
               platform::CancellationError);
  EXPECT_TRUE(skipped.empty());
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
}

// ---- batch replies ----

TEST_F(SpaceRecordReaderTest, RequestedIdsAreCheckedBeforeAnyCall) {
  std::vector<std::string> hundredOne;
  for (int n = 1; n <= 101; ++n) hundredOne.push_back(noteId(n));
  // Each row breaks one rule: at least one id, no repeats, at most 100, lower case, and not the
  // nil id. The check belongs to the reader, since the backend client sends ids as given, and it
  // must come before any call goes out.
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows{
      {"empty", {}},
      {"repeated", notes({1, 2, 1})},
      {"over 100", hundredOne},
      {"upper case", {"A5000000-0000-4000-8000-000000000001"}},
      {"nil", {"00000000-0000-0000-0000-000000000000"}},
  };
  for (const auto& [name, ids] : rows) {
    EXPECT_EQ(failureOf([&] { readNotes(ids); }), argument()) << name;
  }
  EXPECT_TRUE(standIn.calls("records_by_ids").empty());
}

TEST_F(SpaceRecordReaderTest, ABatchIsASubsetInRequestedOrder) {
  for (int n = 1; n <= 3; ++n) storeNote(n);
  // All three notes exist, so the reversed reply holds the right records and only their order is
  // wrong. An id with no record may be absent from a reply, but what does come must keep the
  // requested order without repeats.
  standIn.setFaults({.reverseBatch = true});
  EXPECT_EQ(failureOf([&] { readNotes(notes({1, 2, 3})); }), argument());
  standIn.setFaults({.repeatInBatch = true});
  EXPECT_EQ(failureOf([&] { readNotes(notes({1, 2, 3})); }), argument());
  standIn.setFaults({});
  // Faults are cleared first, so the foreign id is the only thing wrong with this reply.
  standIn.rewrite("records_by_ids", [](OrderedJson& reply) { reply["records"][0]["object_id"] = noteId(9); });
  EXPECT_EQ(failureOf([&] { readNotes(notes({1, 2, 3})); }), argument()) << "a record that was not asked for";
  EXPECT_TRUE(skipped.empty());
}

TEST_F(SpaceRecordReaderTest, ACursorOnTheLastRecordEndsTheReadWhenNothingRemains) {
  storeNote(1);
  storeNote(3);
  // Note 2 is not stored and is simply missing from the result, without a skip. The cursor sits on
  // note 3, the last id asked for, so nothing is left to request and one call is enough.
  standIn.rewrite("records_by_ids", [](OrderedJson& reply) { reply["next_after_object_id"] = noteId(3); });
  EXPECT_EQ(readNotes(notes({1, 2, 3})), (std::vector<std::string>{"note 1", "note 3"}));
  EXPECT_EQ(requestedIds().size(), 1u);

  // The reply still ends with note 3, so a cursor on note 1 contradicts it. Following it would ask
  // for note 3 a second time.
  standIn.rewrite("records_by_ids", [](OrderedJson& reply) { reply["next_after_object_id"] = noteId(1); });
  EXPECT_EQ(failureOf([&] { readNotes(notes({1, 2, 3})); }), argument()) << "a cursor before the last record";
}

TEST_F(SpaceRecordReaderTest, TheNextPassAsksOnlyForTheIdsAfterTheCursor) {
  for (int n = 1; n <= 3; ++n) storeNote(n);
  std::vector<std::string> hundred;
  for (int n = 1; n <= 100; ++n) hundred.push_back(noteId(n));
  // The first reply is cut to two records, then the hook lifts the limit for the second pass. The
  // cursor on note 2 drops the first two of the hundred ids, so the second call asks for the
  // remaining 98.
  standIn.setFaults({.batchSize = 2});
  standIn.afterCall("records_by_ids", [this] { standIn.setFaults({}); });
  EXPECT_EQ(readNotes(hundred), (std::vector<std::string>{"note 1", "note 2", "note 3"}));
  const auto asked = requestedIds();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], std::vector<std::string>(hundred.begin() + 2, hundred.end()));
}

TEST_F(SpaceRecordReaderTest, AFailureInALaterPassReturnsNothing) {
  storeNote(1);
  storeNote(2);
  standIn.setFaults({.batchSize = 1});
  // The first pass returns note 1 in good order, and the hook spoils only the second. The whole
  // read still fails, so a caller never takes a partial list for a complete one.
  standIn.afterCall("records_by_ids", [this] { standIn.setFaults({.batchSize = 1, .dropEnvelope = true}); });
  EXPECT_EQ(failureOf([&] { readNotes(notes({1, 2})); }), argument());
  EXPECT_EQ(requestedIds().size(), 2u);
}

TEST_F(SpaceRecordReaderTest, EnvelopesMustCoverTheBatchExactly) {
  // Two epochs make the reply carry two envelopes, which the last row needs in order to change the
  // key id of the second alone.
  storeNote(1, 1);
  storeNote(2, 2);
  struct Row {
    std::string name;
    std::function<void()> script;
  };
  // The rule is one envelope for each epoch used in the batch, all for the same device key. The
  // surplus row adds epoch 3, which neither note uses.
  const std::vector<Row> rows{
      {"missing", [&] { standIn.setFaults({.dropEnvelope = true}); }},
      {"surplus", [&] { standIn.setFaults({.surplusEnvelope = world.envelope(kPersonal, 3)}); }},
      {"repeated",
       [&] {
         standIn.rewrite("records_by_ids", [](OrderedJson& reply) { reply["envelopes"].push_back(reply["envelopes"][0]); });
       }},
      {"two key ids",
       [&] {
         standIn.rewrite("records_by_ids", [](OrderedJson& reply) { reply["envelopes"][1]["key_id"] = kOtherKeyId; });
       }},
  };
  for (const Row& row : rows) {
    // Every row starts from an honest reply: earlier faults are cleared, and the previous rewrite
    // is replaced by one that changes nothing.
    standIn.setFaults({});
    standIn.rewrite("records_by_ids", [](OrderedJson&) {});
    row.script();
    EXPECT_EQ(failureOf([&] { readNotes(notes({1, 2})); }), argument()) << row.name;
  }
  // Counted over all the rows, so the envelope rules are checked before the first open, not while
  // records are being decrypted.
  EXPECT_EQ(spy->sealOpens.load(), 0) << "nothing opened from a batch that breaks its rules";
}

TEST_F(SpaceRecordReaderTest, ABatchWithoutRecordsDecryptsNothing) {
  // Neither id is stored. An empty reply is valid, and the read ends without borrowing the device
  // key or touching any cryptography.
  EXPECT_TRUE(readNotes(notes({1, 2})).empty());
  EXPECT_EQ(devices->lends.load(), 0);
  EXPECT_EQ(spy->calls.load(), 0);
}

// ---- listings ----

class SpaceRecordListingTest : public SpaceRecordReaderTest {
 protected:
  // Metadata of the reading account's note n (plain records, no body needed for a listing).
  OrderedJson note(int n, std::optional<std::string> parent = std::nullopt) const {
    // Encoding through the model's codec gives the entry the key names and nulls of a real record,
    // so the tests need not spell them out.
    return OrderedJson::parse(model::codec::RecordJson().encodeToString(
        world.metadata(kPersonal, noteId(n), SpaceRecordKind::NOTE, std::move(parent))));
  }
  // Both ends are included: page(1, 100) is a full page and page(5, 7) holds three notes.
  OrderedJson page(int from, int to) const {
    OrderedJson records = OrderedJson::array();
    for (int n = from; n <= to; ++n) records.push_back(note(n));
    return records;
  }
  void answer(OrderedJson records, OrderedJson next) {
    standIn.rewrite("record_list", [records, next](OrderedJson& reply) {
      reply["records"] = records;
      reply["next_after_object_id"] = next;
    });
  }
};

TEST_F(SpaceRecordListingTest, PagesAreCheckedForSizeOrderAndCursor) {
  struct Row {
    std::string name;
    OrderedJson records;
    OrderedJson next;
    std::optional<std::string> after;
    bool passes;
  };
  // The broken pages each start from a good one and change a single thing. The swap gives 2, 1, 3,
  // and the note with a parent has no place in a listing of parentless records.
  OrderedJson unordered = page(1, 3);
  std::swap(unordered[0], unordered[1]);
  OrderedJson withParent = page(1, 1);
  withParent.push_back(note(2, noteId(1)));
  OrderedJson otherKind = page(1, 1);
  otherKind[0]["kind"] = 1;
  OrderedJson otherSpace = page(1, 1);
  otherSpace[0]["space_id"] = kThirdSpace;
  // A cursor is accepted only on a full page of 100 and must name its last record; without one, up
  // to 100 records end the listing. Ids must lie strictly after the given cursor, so after note 5
  // the page 5 to 7 fails and 6 to 7 passes.
  const std::vector<Row> rows{
      {"100 without a cursor ends the listing", page(1, 100), nullptr, std::nullopt, true},
      {"100 with a cursor on the last", page(1, 100), noteId(100), std::nullopt, true},
      {"99 with a cursor", page(1, 99), noteId(99), std::nullopt, false},
      {"a cursor before the last", page(1, 100), noteId(99), std::nullopt, false},
      {"101 records", page(1, 101), nullptr, std::nullopt, false},
      {"the first equals after", page(5, 7), nullptr, noteId(5), false},
      {"after the cursor", page(6, 7), nullptr, noteId(5), true},
      {"not ascending", unordered, nullptr, std::nullopt, false},
      {"a record with a parent", withParent, nullptr, std::nullopt, false},
      {"another kind", otherKind, nullptr, std::nullopt, false},
      {"another space", otherSpace, nullptr, std::nullopt, false},
  };
  for (const Row& row : rows) {
    answer(row.records, row.next);
    const Failure failure =
        failureOf([&] { reader.listIds(accountId, kPersonal, SpaceRecordKind::NOTE, row.after); });
    // failureOf returns the kind "none" with an empty message when nothing was thrown, which is
    // how a passing row is recognised.
    EXPECT_EQ(failure, row.passes ? (Failure{"none", ""}) : argument()) << row.name;
  }
}

TEST_F(SpaceRecordListingTest, ChildListingsAreUnderTheirParent) {
  OrderedJson children = OrderedJson::array({note(2, noteId(1)), note(3, noteId(1))});
  answer(children, nullptr);
  const SpaceRecordDirectory directory =
      reader.listChildIds(accountId, kPersonal, SpaceRecordKind::NOTE, noteId(1), std::nullopt);
  EXPECT_EQ(directory.records.size(), 2u);
  EXPECT_EQ(standIn.calls("record_list").back().at("p_parent_id"), noteId(1));
  EXPECT_EQ(standIn.calls("record_list").back().at("p_limit"), 100);

  // A well-formed note that hangs under note 4 is refused, since the listing asked for children of
  // note 1.
  answer(OrderedJson::array({note(2, noteId(4))}), nullptr);
  EXPECT_EQ(failureOf([&] { reader.listChildIds(accountId, kPersonal, SpaceRecordKind::NOTE, noteId(1), std::nullopt); }),
            argument());
  // A malformed parent id fails with the identifier parser's own message, unlike the plain
  // argument failure for a bad reply.
  EXPECT_EQ(failureOf([&] { reader.listChildIds(accountId, kPersonal, SpaceRecordKind::NOTE, "x", std::nullopt); }),
            argument("value is not a 128-bit hexadecimal identifier"));
}

TEST_F(SpaceRecordListingTest, ConversationRevisionsAreChecked) {
  // Revision and labels are taken as JSON rather than integers so that a row can pass null for the
  // labels.
  auto entry = [](int n, OrderedJson revision, OrderedJson labels) {
    return OrderedJson{{"object_id", noteId(n)}, {"revision", revision}, {"labels_revision", labels}};
  };
  struct Row {
    std::string name;
    OrderedJson conversations;
    bool passes;
  };
  // A revision starts at 1, and the labels revision is either null or at least 1; zero is not
  // another way to say none. Ids must ascend here too.
  const std::vector<Row> rows{
      {"labels none", OrderedJson::array({entry(1, 1, nullptr), entry(2, 3, 2)}), true},
      {"revision 0", OrderedJson::array({entry(1, 0, nullptr)}), false},
      {"labels revision 0", OrderedJson::array({entry(1, 1, 0)}), false},
      {"not ascending", OrderedJson::array({entry(2, 1, nullptr), entry(1, 1, nullptr)}), false},
  };
  for (const Row& row : rows) {
    standIn.rewrite("conversation_revisions", [&](OrderedJson& reply) { reply["conversations"] = row.conversations; });
    const Failure failure = failureOf([&] { reader.listConversationRevisions(accountId, kPersonal, std::nullopt); });
    EXPECT_EQ(failure, row.passes ? (Failure{"none", ""}) : argument()) << row.name;
  }
}

TEST_F(SpaceRecordListingTest, EveryConversationRevisionOfASpaceIsListedOverAtMostTwentyPages) {
  // Page k (from 0) holds conversations 100k+1 .. 100k+100; `pages` pages in all.
  int served = 0;
  int pages = 0;
  standIn.rewrite("conversation_revisions", [&](OrderedJson& reply) {
    OrderedJson conversations = OrderedJson::array();
    // With pages = 3, the calls made at served 0 and 1 give 100 entries each and the one at served
    // 2 gives 30, ids 201 to 230, for 230 in all.
    const int size = served + 1 == pages ? 30 : 100;
    for (int n = served * 100 + 1; n <= served * 100 + size; ++n) {
      // The revision equals n, so finding 230 under noteId(230) shows that values stay with their
      // own ids across pages.
      conversations.push_back(OrderedJson{{"object_id", noteId(n)}, {"revision", n}, {"labels_revision", nullptr}});
    }
    reply["conversations"] = conversations;
    // Only a full page carries a cursor, so the short last page is what ends the loop.
    reply["next_after_object_id"] = size == 100 ? OrderedJson(noteId(served * 100 + 100)) : OrderedJson(nullptr);
    ++served;
  });
  pages = 3;
  const auto revisions = reader.conversationRevisions(accountId, kPersonal);
  EXPECT_EQ(served, 3);
  EXPECT_EQ(revisions.size(), 230u);
  EXPECT_EQ(revisions.at(noteId(230)), (ConversationRevisions{230, std::nullopt}));

  served = 0;
  // After 20 full pages, 2,000 conversations, the cursor still points on. The reader then fails
  // instead of returning a cut list, and the 21st page is never requested.
  pages = 21;
  EXPECT_EQ(failureOf([&] { reader.conversationRevisions(accountId, kPersonal); }),
            state("Too many conversations to watch"));
  EXPECT_EQ(served, 20);
}

TEST_F(SpaceRecordListingTest, AnotherAccountSignedInFailsTheCheck) {
  // Any id other than accountId serves here. The check comes before the request, so no listing
  // call is made for an account that is not signed in.
  switchAccount(std::string(kOtherKeyId));
  EXPECT_EQ(failureOf([&] { reader.listIds(accountId, kPersonal, SpaceRecordKind::NOTE, std::nullopt); }), state());
  EXPECT_TRUE(standIn.calls("record_list").empty());
}

// ---- single reads and the envelope cache ----

TEST_F(SpaceRecordReaderTest, ReadingARecordTwiceFetchesItsEnvelopeOnce) {
  // The cache keeps the envelope in its sealed form: a hit saves the envelope_get call but not the
  // open, so no opened key has to outlive a read.
  storeNote(1);
  EXPECT_EQ(readCurrent(noteId(1)), "note 1");
  EXPECT_EQ(readCurrent(noteId(1)), "note 1");
  EXPECT_EQ(standIn.calls("envelope_get").size(), 1u);
  EXPECT_EQ(spy->sealOpens.load(), 2) << "the sealed envelope is opened on every read";
  EXPECT_EQ(reader.cachedEnvelopes(), 1u);
  // A record that does not exist is an empty result, not a failure.
  EXPECT_EQ(readCurrent(noteId(2)), std::nullopt);
}

TEST_F(SpaceRecordReaderTest, TheSixtyFifthEnvelopeClearsTheCache) {
  // Note n is sealed under epoch n, so every note needs an envelope of its own and each read adds
  // one cache entry.
  for (int epoch = 1; epoch <= 65; ++epoch) storeNote(epoch, epoch);
  for (int epoch = 1; epoch <= 64; ++epoch) ASSERT_EQ(readCurrent(noteId(epoch)), "note " + std::to_string(epoch));
  EXPECT_EQ(reader.cachedEnvelopes(), 64u);
  // The cache holds 64 entries. The 65th does not push out a single old one but empties the cache
  // and stays alone in it, so the calls add up to 64, one for epoch 65 and one more for epoch 1.
  EXPECT_EQ(readCurrent(noteId(65)), "note 65");
  EXPECT_EQ(reader.cachedEnvelopes(), 1u);
  EXPECT_EQ(readCurrent(noteId(1)), "note 1");
  EXPECT_EQ(standIn.calls("envelope_get").size(), 66u) << "an envelope cached before is fetched again";
}

TEST_F(SpaceRecordReaderTest, AnEnvelopeThatFailsToOpenStaysCached) {
  storeNote(1);
  DeviceSpaceEnvelope broken = world.envelope(kPersonal, 1);
  // The length is kept and only the content is ruined, before the first read can cache the good
  // envelope.
  broken.ciphertext = std::string(broken.ciphertext.size(), '0');
  standIn.putEnvelope(broken);
  const Failure first = failureOf([&] { readCurrent(noteId(1)); });
  EXPECT_NE(first.kind, "none");
  // The second read must fail in the same way with no new fetch, so a bad envelope is not asked
  // for again on each attempt.
  EXPECT_EQ(failureOf([&] { readCurrent(noteId(1)); }), first);
  EXPECT_EQ(standIn.calls("envelope_get").size(), 1u);

  // No envelope at all for the record's epoch.
  standIn.put(world.factory.seal(world.metadata(kPersonal, noteId(3), SpaceRecordKind::NOTE, std::nullopt, 4),
                                 RecordWorld::payload("no envelope"), world.signer()));
  // The record exists but its envelope for epoch 4 does not. This raises, because an empty result
  // would say that the record itself is missing.
  EXPECT_EQ(failureOf([&] { readCurrent(noteId(3)); }), argument("Required value was null."));
}

TEST_F(SpaceRecordReaderTest, ARecordOfAnotherObjectFailsTheSingleRead) {
  storeNote(1);
  // The reply is a genuine record with only its id changed. The id is compared with the one asked
  // for before any cryptographic call, hence the count of zero.
  standIn.rewrite("record_get", [](OrderedJson& reply) { reply["object_id"] = noteId(2); });
  EXPECT_EQ(failureOf([&] { readCurrent(noteId(1)); }), argument());
  EXPECT_EQ(spy->calls.load(), 0);
}

TEST_F(SpaceRecordReaderTest, TheEnvelopeKeyPrintsItsFields) {
  EXPECT_EQ(platform::toText(EnvelopeKey{"a", "s", 3, "k"}), "EnvelopeKey(accountId=a, spaceId=s, epoch=3, deviceKeyId=k)");
}

// ---- conversation opening ----

class SpaceRecordOpenTest : public SpaceRecordReaderTest {
 protected:
  // Lays out what the opening procedure serves by default: a root in the personal space, the
  // envelope for epoch 1 and one message. Tests that need another conversation rewrite the reply.
  SpaceRecordOpenTest() {
    root = world.root();
    standIn.put(root);
    standIn.putEnvelope(world.envelope(kPersonal, 1));
    standIn.put(world.message(1));
  }
  // Supplies the id sent as p_private_object_id. It ignores its argument, so the request can be
  // compared with a constant.
  static std::string privateId(const std::string&) { return kPrivateId; }

  EncryptedSpaceRecord root;
};

TEST_F(SpaceRecordOpenTest, TheBlockReadsTheOpenedConversation) {
  // The block's return value becomes the result of openConversation. Decryption belongs inside the
  // block, because the keys are wiped by the time the call returns.
  const std::string title = reader.openConversation(kConversation, privateId, [&](OpenedConversation& opened) {
    EXPECT_EQ(opened.messages()->size(), 1u);
    return opened.decrypt(opened.root(), [](const SpaceRecordMetadata&, const Bytes& payload) { return text(payload); });
  });
  EXPECT_EQ(title, "root");
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
  ASSERT_EQ(standIn.calls("conversation_open").size(), 1u);
  EXPECT_EQ(standIn.calls("conversation_open")[0].at("p_private_object_id"), kPrivateId);
}

TEST_F(SpaceRecordOpenTest, AThrowingBlockStillWipesEveryKey) {
  EXPECT_THROW(reader.openConversation(kConversation, privateId,
                                       [&](OpenedConversation& opened) {
                                         // Decrypting first makes sure that a key has been opened
                                         // before the throw; otherwise there would be nothing to
                                         // wipe.
                                         opened.decrypt(opened.root(), [](const SpaceRecordMetadata&, const Bytes&) {});
                                         throw std::runtime_error("the caller's failure");
                                       }),
               std::runtime_error);
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
}

TEST_F(SpaceRecordOpenTest, RefusedOpenings) {
  switchAccount(std::nullopt);
  // With nobody signed in, opening fails on the missing account value, not with the state failure
  // that batches and listings give.
  EXPECT_EQ(failureOf([&] { reader.openConversation(kConversation, privateId, [](OpenedConversation&) {}); }),
            argument("Required value was null."));
  switchAccount(accountId);
  EXPECT_EQ(failureOf([&] {
              reader.openConversation(kConversation, [](const std::string&) { return std::string("nope"); },
                                      [](OpenedConversation&) {});
            }),
            argument("value is not a 128-bit hexadecimal identifier"));
  EXPECT_TRUE(standIn.calls("conversation_open").empty());

  // A root in a space that is neither the personal nor the family space.
  EncryptedSpaceRecord elsewhere = world.root(kThirdSpace);
  // The rewrite captures the root by reference, so the record must live until the opening below
  // has run.
  standIn.rewrite("conversation_open", [&](OrderedJson& reply) {
    reply["root"] = OrderedJson::parse(model::codec::RecordJson().encodeToString(elsewhere));
    reply["messages"] = OrderedJson::array();
  });
  EXPECT_EQ(failureOf([&] { reader.openConversation(kConversation, privateId, [](OpenedConversation&) {}); }),
            argument());

  // The same root in the family space passes.
  EncryptedSpaceRecord family = world.root(kFamily);
  standIn.putEnvelope(world.envelope(kFamily, 1));
  // The envelopes change together with the root, because the family root needs the family's key
  // for epoch 1 and the default reply carries the personal one.
  standIn.rewrite("conversation_open", [&](OrderedJson& reply) {
    reply["root"] = OrderedJson::parse(model::codec::RecordJson().encodeToString(family));
    reply["messages"] = OrderedJson::array();
    reply["envelopes"] = OrderedJson::array(
        {OrderedJson::parse(model::codec::RecordJson().encodeToString(world.envelope(kFamily, 1)))});
  });
  EXPECT_EQ(reader.openConversation(kConversation, privateId,
                                    [](OpenedConversation& opened) { return opened.access().familyId; }),
            std::optional<std::string>(kFamily));

  // Served for another device.
  standIn.rewrite("conversation_open", [](OrderedJson&) {});
  // Account and space match the reader and only the device key id differs, so the device alone is
  // reason to refuse. This is a state failure, since the reply is well formed but meant for
  // another device.
  standIn.setFaults({.servedFor = family::ServingDevice{accountId, kOtherKeyId, std::string(kPersonal)}});
  EXPECT_EQ(failureOf([&] { reader.openConversation(kConversation, privateId, [](OpenedConversation&) {}); }),
            state("History was served for another device"));
}

}  // namespace
}  // namespace vorla::space::space_record_reader_test
