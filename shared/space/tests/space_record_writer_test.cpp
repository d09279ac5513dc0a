#include "shared/space/space_record_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/values.hpp"
#include "platform/json/json_error.hpp"
#include "shared/model/account_access.hpp"
#include "shared/space/space_change_feed.hpp"
#include "shared/space/space_record_reader.hpp"
#include "shared/space/tests/record_io_world.hpp"

namespace vorla::space::space_record_writer_test {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using platform::OrderedJson;

// Lower-case dashed ids, the form the writer accepts. kNote also serves as the "wrong" id when a
// reply is made to name something else.
constexpr const char* kNote = "a5000000-0000-4000-8000-000000000001";
constexpr const char* kLabels = "a6000000-0000-4000-8000-000000000001";
constexpr const char* kOperation = "a7000000-0000-4000-8000-000000000001";

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Keys come back in the object's own order, so comparing the result with a list fails on a
// reordered key as well as on a missing or extra one.
std::vector<std::string> keysOf(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Starts each test from a state in which a put of a personal root succeeds: signed-in account,
// anchored own list, writable status and a matching envelope. Tests then break one of these. The
// callback captures `this` and touches members declared after `writer`, so it must not run until
// construction has finished; here it runs during writes made by test bodies.
class SpaceRecordWriterTest : public ::testing::Test, public RecordIoWorld {
 protected:
  SpaceRecordWriterTest()
      : writer(SpaceRecordWriter::Collaborators{.rpc = rpc,
                                                .backend = records,
                                                .devices = devices,
                                                .crypto = spy,
                                                .lists = world.lists,
                                                .onOwnWrite =
                                                    [this](const std::string& account, const OwnWrite& write) {
                                                      // Writes may run on several threads, so the list is
                                                      // guarded here and in noticesSoFar().
                                                      std::lock_guard lock(noticeMutex);
                                                      notices.push_back(account + " " + write.toText());
                                                    },
                                                .currentAccount = currentAccount()}) {
    // Anchors the own account list. With it unset, a put stops after the status call with "own
    // account list not anchored".
    world.lists->own = world.accountList.head;
    // The status epoch and the envelope epoch must agree: the writer seals under the epoch the
    // status names, and the envelope for epoch 1 supplies that key. Authority revision 3 is the
    // value expected back in the write.
    standIn.spaceStatus(kPersonal, {.epoch = 1, .authorityRevision = 3});
    standIn.putEnvelope(world.envelope(kPersonal, 1));
  }

  // The writer zeroes the buffer it is given, so each call builds a fresh payload and `body` stays
  // usable. Tests that inspect the wiped buffer call the writer directly instead.
  void put(const SpaceRecordAddress& address, std::int64_t expected, const std::string& body) {
    Bytes plaintext = RecordWorld::payload(body);
    writer.put(accountId, address, expected, plaintext);
  }
  static SpaceRecordAddress rootAddress() {
    return {kPersonal, kConversation, SpaceRecordKind::CONVERSATION, std::nullopt};
  }
  // Builds a new reader per call, so no reader state carries over between checks. Skip reports are
  // ignored; a record held out of reads shows up as nullopt.
  std::optional<std::string> readBack(const std::string& objectId) {
    SpaceRecordReader reader(records, devices, spy, world.lists, [](const SkippedRecordException&) {},
                             currentAccount());
    return reader.readCurrent(accountId, kPersonal, objectId,
                              [](const SpaceRecordMetadata&, const Bytes& payload) { return text(payload); });
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
  std::vector<std::string> noticesSoFar() {
    std::lock_guard lock(noticeMutex);
    return notices;
  }

  SpaceRecordWriter writer;
  std::mutex noticeMutex;
  std::vector<std::string> notices;
};

TEST_F(SpaceRecordWriterTest, ANewRootIsSignedSealedStoredAndAnnounced) {
  put(rootAddress(), 0, "a new conversation");

  // The order matters: the status supplies the epoch for the envelope request and the authority
  // revision for the put.
  EXPECT_EQ(procedures(), (std::vector<std::string>{"space_status", "envelope_get", "record_put"}));
  EXPECT_EQ(standIn.calls("space_status").at(0), (OrderedJson{{"p_space_id", kPersonal}}));
  const OrderedJson sent = standIn.calls("record_put").at(0);
  EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"p_space_id", "p_object_id", "p_kind", "p_parent_id", "p_epoch",
                                                    "p_expected_record_revision", "p_expected_authority_revision",
                                                    "p_ciphertext"}));
  EXPECT_EQ(sent.at("p_kind"), 1);
  EXPECT_TRUE(sent.at("p_parent_id").is_null());
  EXPECT_EQ(sent.at("p_epoch"), 1);
  EXPECT_EQ(sent.at("p_expected_record_revision"), 0);
  // Echoes the revision from the status reply, which lets the backend refuse a write based on an
  // outdated status.
  EXPECT_EQ(sent.at("p_expected_authority_revision"), 3);
  const std::string ciphertext = sent.at("p_ciphertext");
  ASSERT_EQ(ciphertext.substr(0, 2), "\\x");
  // Decoding and re-encoding yields lower case, so the two sides match only if the text was lower
  // case already: "AB" would come back as "ab" and fail.
  EXPECT_EQ(ciphertext.substr(2), platform::toHex(platform::fromHex(ciphertext.substr(2)))) << "lower-case hex";

  EXPECT_EQ(noticesSoFar(), (std::vector<std::string>{
                                accountId + " OwnRootWrite(spaceId=" + kPersonal + ", conversationId=" + kConversation +
                                ", before=null, after=1)"}));
  EXPECT_EQ(standIn.stored(kPersonal, kConversation)->revision, 1);
  EXPECT_EQ(readBack(kConversation), "a new conversation");
  // Both the unsealed space key and the plaintext must be wiped, matched here by their contents.
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
  EXPECT_TRUE(spy->wasWiped(RecordWorld::payload("a new conversation")));
}

TEST_F(SpaceRecordWriterTest, TheChangeFeedSeesTheWrite) {
  auto clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
  platform::BackendClientConfig config;
  config.baseUrl = backend.url();
  config.publishableKey = backend.publishableKey();
  config.http = http;
  config.loadFromStorage = false;
  config.autoRefresh = false;
  config.scope = scope;
  config.realtime = platform::BackendRealtimeSettings{
      .origin = realtime.origin(), .heartbeatInterval = 1h, .allowPlainLoopback = true};
  auto client = std::make_shared<platform::BackendClient>(std::move(config));
  client->importSession(platform::decodeBackendSession(backend.issueSession("ada@example.test")));
  const auto feed = RealtimeSpaceChangeFeed::fromClient(client);
  platform::Channel<SpaceChangeSignal> signals{platform::kUnlimited};
  // Collection blocks, so it runs in its own coroutine and hands signals to the test through an
  // unlimited channel, where sending never has to wait for the test to receive.
  platform::Deferred<void> collecting = scope.async([&] {
    feed->changes(accountId, {kPersonal}).collect([&](const SpaceChangeSignal& s) { signals.send(s); });
  });
  auto next = [&] { return platform::withTimeout(10s, [&] { return signals.receive(); }); };

  // Wait for Joined before writing; a change announced before the subscription is in place could
  // be missed and the next receive would time out.
  EXPECT_EQ(next(), SpaceChangeSignal{space_change_signal::Joined{}});
  put(rootAddress(), 0, "announced");
  EXPECT_EQ(next(), (SpaceChangeSignal{space_change_signal::Changed{kPersonal, 1}}));

  // The collector refers to `feed` and `signals` by reference, so it is cancelled and joined
  // before these locals go away. The client is closed next, and the scope it was configured with
  // ends last.
  collecting.cancel();
  collecting.job()->joinNonCancellable();
  client->close();
  scope.cancel();
  scope.job()->joinNonCancellable();
}

TEST_F(SpaceRecordWriterTest, ADeletionCarriesItsOperationAndEndsTheRoot) {
  put(rootAddress(), 0, "to be deleted");
  Bytes deletion = RecordWorld::payload("deleted");
  // The receipt's revision is the one the deletion will produce: expected revision 1 gives 2.
  writer.deleteConversation(ConversationDeleteReceipt{accountId, kPersonal, kConversation, kOperation, 2}, 1, deletion);

  const OrderedJson sent = standIn.calls("conversation_delete").at(0);
  EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"p_space_id", "p_object_id", "p_operation_id", "p_epoch",
                                                    "p_expected_record_revision", "p_expected_authority_revision",
                                                    "p_ciphertext"}));
  EXPECT_EQ(sent.at("p_operation_id"), kOperation);
  EXPECT_EQ(sent.at("p_expected_record_revision"), 1);
  EXPECT_EQ(noticesSoFar().back(), accountId + " OwnRootWrite(spaceId=" + kPersonal + ", conversationId=" +
                                       kConversation + ", before=1, after=null)");
  // "deleted" is 7 bytes, all zeroed in the caller's buffer by the call.
  EXPECT_EQ(deletion, Bytes(7, 0));
  EXPECT_EQ(readBack(kConversation), std::nullopt) << "a deleted root is held out of reads";
  ASSERT_EQ(standIn.pendingDeletions().size(), 1u);
  EXPECT_EQ(standIn.pendingDeletions()[0].operationId, kOperation);
  // Undoing the deletion makes the root readable again, which exposes the payload that was sealed
  // with it.
  rpc->call(accountId, "conversation_undo_delete",
            OrderedJson{{"p_space_id", kPersonal}, {"p_object_id", kConversation}, {"p_operation_id", kOperation}});
  EXPECT_EQ(readBack(kConversation), "deleted") << "sealed as the root at revision 2";

  // A reply naming another operation.
  standIn.rewrite("conversation_delete", [](OrderedJson& reply) { reply["operation_id"] = kNote; });
  Bytes again = RecordWorld::payload("deleted");
  // The undone root stands at revision 2, so this deletion expects 2 and its receipt names 3. The
  // mismatch is therefore confined to the operation id in the reply.
  EXPECT_EQ(failureOf([&] {
              writer.deleteConversation(ConversationDeleteReceipt{accountId, kPersonal, kConversation, kOperation, 3},
                                        2, again);
            }),
            state());
  // The two notices are from the put and the first deletion; a write whose reply fails its check
  // is not announced.
  EXPECT_EQ(noticesSoFar().size(), 2u);
}

// An own-write notice depends on both kind and parent: a root must have no parent, while labels
// must have one, because the parent is the conversation the notice names.
TEST_F(SpaceRecordWriterTest, OnlyRootsAndLabelsAreOwnWrites) {
  put({kPersonal, kNote, SpaceRecordKind::NOTE, std::nullopt}, 0, "a note");
  put({kPersonal, kLabels, SpaceRecordKind::CONVERSATION_METADATA, std::nullopt}, 0, "labels without a parent");
  // Reuses the note's id under another kind, so it expects revision 1, left by the first put.
  put({kPersonal, kNote, SpaceRecordKind::CONVERSATION, std::string(kConversation)}, 1, "a root under a parent");
  // All three writes succeeded, so the silence comes from their shape and not from a failure.
  EXPECT_TRUE(noticesSoFar().empty());
  EXPECT_EQ(readBack(kNote), "a root under a parent");

  // The same labels object, now with a parent. The notice carries the parent's id as
  // conversationId, with revisions 1 to 2 taken from the labels record.
  put({kPersonal, kLabels, SpaceRecordKind::CONVERSATION_METADATA, std::string(kConversation)}, 1, "labels");
  EXPECT_EQ(noticesSoFar(), (std::vector<std::string>{accountId + " OwnLabelsWrite(spaceId=" + kPersonal +
                                                      ", conversationId=" + kConversation + ", before=1, after=2)"}));
}

TEST_F(SpaceRecordWriterTest, RefusedArgumentsMakeNoCallAndWipeTheBuffer) {
  struct Row {
    std::string name;
    SpaceRecordAddress address;
    std::int64_t expected;
    Failure failure;
  };
  // The largest expected revision fails because the resulting one would be 2^53: 9007199254740991
  // + 1 = 9007199254740992. Ids must already be in canonical form; upper-case or undashed
  // spellings are refused, not normalised.
  const std::vector<Row> rows{
      {"expected -1", rootAddress(), -1, argument()},
      {"expected 2^53 - 1", rootAddress(), 9'007'199'254'740'991, argument()},
      {"upper-case space",
       {"B1111111-1111-4111-8111-111111111111", kConversation, SpaceRecordKind::CONVERSATION, std::nullopt},
       0,
       argument()},
      {"undashed space",
       {"b1111111111141118111111111111111", kConversation, SpaceRecordKind::CONVERSATION, std::nullopt},
       0,
       argument()},
      {"not an id", {"space", kConversation, SpaceRecordKind::CONVERSATION, std::nullopt}, 0,
       argument("value is not a 128-bit hexadecimal identifier")},
      {"nil object", {kPersonal, "00000000-0000-0000-0000-000000000000", SpaceRecordKind::NOTE, std::nullopt}, 0,
       argument()},
      {"parent is the object",
       {kPersonal, kLabels, SpaceRecordKind::CONVERSATION_METADATA, std::string(kLabels)},
       0,
       argument()},
  };
  for (const Row& row : rows) {
    Bytes plaintext = RecordWorld::payload("secret body");
    EXPECT_EQ(failureOf([&] { writer.put(accountId, row.address, row.expected, plaintext); }), row.failure) << row.name;
    // "secret body" is 11 bytes; the wipe must happen on the refusal path too.
    EXPECT_EQ(plaintext, Bytes(11, 0)) << row.name;
  }
  EXPECT_TRUE(procedures().empty());

  // With nobody signed in, valid arguments fail as a state error, again before any call and before
  // a device key is lent.
  switchAccount(std::nullopt);
  Bytes plaintext = RecordWorld::payload("secret body");
  EXPECT_EQ(failureOf([&] { writer.put(accountId, rootAddress(), 0, plaintext); }), state());
  EXPECT_TRUE(procedures().empty());
  EXPECT_EQ(devices->lends.load(), 0);
}

// Status replies are checked for value, for the space they name and for JSON type. Failed value
// checks share one message, while shape errors name the offending key.
TEST_F(SpaceRecordWriterTest, AStatusThatDoesNotAllowTheWriteStopsIt) {
  struct Row {
    std::string name;
    std::function<void(OrderedJson&)> edit;
    std::string failure;
  };
  const std::vector<Row> rows{
      {"not writable", [](OrderedJson& s) { s["writable"] = false; }, "Check failed."},
      {"epoch 0", [](OrderedJson& s) { s["epoch"] = 0; }, "Check failed."},
      {"authority revision 2^53", [](OrderedJson& s) { s["authority_revision"] = 9'007'199'254'740'992LL; },
       "Check failed."},
      {"another space", [](OrderedJson& s) { s["space_id"] = kFamily; }, "Check failed."},
      {"no epoch", [](OrderedJson& s) { s.erase("epoch"); }, "Missing key \"epoch\""},
      {"writable as text", [](OrderedJson& s) { s["writable"] = "true"; },
       "Key \"writable\": expected a boolean, found string"},
      {"epoch as an object", [](OrderedJson& s) { s["epoch"] = OrderedJson::object(); },
       "Key \"epoch\": expected a primitive, found object"},
  };
  for (const Row& row : rows) {
    standIn.rewrite("space_status", row.edit);
    EXPECT_EQ(failureOf([&] { put(rootAddress(), 0, "body"); }).message, row.failure) << row.name;
  }
  // A reply that is not an object at all raises JsonError.
  standIn.rewrite("space_status", [](OrderedJson& s) { s = OrderedJson::array(); });
  EXPECT_THROW(put(rootAddress(), 0, "body"), platform::JsonError);
  // Every bad status must stop the write before key material is requested.
  EXPECT_TRUE(standIn.calls("envelope_get").empty());
  EXPECT_TRUE(standIn.calls("record_put").empty());
  EXPECT_TRUE(noticesSoFar().empty());
}

TEST_F(SpaceRecordWriterTest, AnUnanchoredOwnListFetchesNoEnvelope) {
  world.lists->own.reset();
  const std::size_t wipesBefore = static_cast<std::size_t>(spy->calls.load());
  EXPECT_EQ(failureOf([&] { put(rootAddress(), 0, "body"); }), state("own account list not anchored"));
  EXPECT_EQ(procedures(), (std::vector<std::string>{"space_status"}));
  // One more crypto call than before means that no key was opened or wiped on this path.
  EXPECT_EQ(static_cast<std::size_t>(spy->calls.load()), wipesBefore + 1) << "only the plaintext's wipe";
}

TEST_F(SpaceRecordWriterTest, RepliesAreChecked) {
  // Expected revision 0 must produce 1, so a reply of 2 is rejected. The rewrite changes just the
  // reply; the record itself is stored at 1.
  standIn.rewrite("record_put", [](OrderedJson& reply) { reply["revision"] = 2; });
  EXPECT_EQ(failureOf([&] { put(rootAddress(), 0, "body"); }), state());
  EXPECT_EQ(standIn.stored(kPersonal, kConversation)->revision, 1) << "stored all the same";
  standIn.rewrite("record_put", [](OrderedJson& reply) { reply["object_id"] = kNote; });
  // The expected revision climbs from 0 to 1 to 2 across these puts because each one is stored
  // even though its reply is rejected.
  EXPECT_EQ(failureOf([&] { put(rootAddress(), 1, "body"); }), state());
  standIn.rewrite("record_put", [](OrderedJson& reply) { reply = OrderedJson::array(); });
  // Throwing does not mean nothing was written, and no notice is sent for a write whose outcome
  // could not be confirmed.
  EXPECT_THROW(put(rootAddress(), 2, "body"), platform::JsonError);
  EXPECT_TRUE(noticesSoFar().empty());
}

TEST_F(SpaceRecordWriterTest, AStaleRevisionIsTheProceduresRefusal) {
  put(rootAddress(), 0, "first");
  try {
    // The record is at revision 1 by now, so expecting 0 is refused by the backend; the writer
    // passes that refusal on with its status and reason.
    put(rootAddress(), 0, "second");
    FAIL() << "a stale expected revision was accepted";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 409);
    EXPECT_EQ(e.reason(), "record_changed");
  }
  standIn.spaceStatus(kPersonal, {.epoch = 1, .authorityRevision = 4});
  // Moves the authority on just after the status is read: the writer sends 4 while the backend
  // already holds 5. The record revision, 1, is correct, so the authority alone causes the
  // refusal.
  standIn.afterCall("space_status", [this] { standIn.spaceStatus(kPersonal, {.epoch = 1, .authorityRevision = 5}); });
  EXPECT_THROW(put(rootAddress(), 1, "third"), model::AccountRpcException) << "a stale authority revision";
  EXPECT_EQ(noticesSoFar().size(), 1u);
  EXPECT_EQ(readBack(kConversation), "first");
}

TEST_F(SpaceRecordWriterTest, SigningOutBeforeTheProcedureStopsTheWrite) {
  // The sign-out lands between the status reply and the next step, so the account has to be
  // checked again after the call returns, not just at the start.
  standIn.afterCall("space_status", [this] { switchAccount(std::nullopt); });
  EXPECT_EQ(failureOf([&] { put(rootAddress(), 0, "body"); }), state());
  EXPECT_TRUE(standIn.calls("record_put").empty());
  EXPECT_TRUE(standIn.calls("envelope_get").empty());
}

TEST_F(SpaceRecordWriterTest, ConcurrentPutsOfOneRecordBothReachTheProcedure) {
  // Each status reply waits (bounded) until both writes have read the status.
  std::mutex mutex;
  std::condition_variable both;
  int statusReads = 0;
  // Acts as a barrier: the first reply is held until the second status read arrives, so both
  // writes go on with expected revision 0. The 10 s limit keeps a missing second read from hanging
  // the test.
  standIn.afterCall("space_status", [&] {
    std::unique_lock lock(mutex);
    ++statusReads;
    both.notify_all();
    both.wait_for(lock, 10s, [&] { return statusReads >= 2; });
  });
  std::vector<std::string> outcomes(2);
  std::vector<std::thread> writers;
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value because the loop moves on while the thread runs. Each thread writes
    // its own element of the presized vector, so outcomes need no lock.
    writers.emplace_back([&, i] {
      outcomes[i] = failureOf([&] { put(rootAddress(), 0, "racing " + std::to_string(i)); }).kind;
    });
  }
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(statusReads, 2);
  EXPECT_EQ(standIn.calls("record_put").size(), 2u);
  // Either thread may win, so the outcomes are sorted before comparing: "none" for the stored
  // write, "other" for the refused one.
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"none", "other"})) << "one stored, one refused by the backend";
}

// Pins the text form of both types, with absent optionals printed as null and present ones printed
// bare.
TEST(RecordWriteTest, PrintsEveryField) {
  EXPECT_EQ(platform::toText(RecordWrite{"a", "s", "o", SpaceRecordKind::NOTE, std::nullopt, 4, std::string("op")}),
            "RecordWrite(accountId=a, spaceId=s, objectId=o, kind=NOTE, parentId=null, expectedRevision=4, "
            "deleteOperationId=op)");
  EXPECT_EQ(platform::toText(ConversationDeleteReceipt{"a", "s", "c", "op", std::nullopt}),
            "ConversationDeleteReceipt(accountId=a, spaceId=s, conversationId=c, operationId=op, revision=null)");
}

}  // namespace
}  // namespace vorla::space::space_record_writer_test
