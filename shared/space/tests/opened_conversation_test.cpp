#include "shared/space/opened_conversation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/model/codec/record_json.hpp"
#include "shared/services/rpc/supabase_app_rpc.hpp"
#include "shared/services/rpc/tests/rpc_fixture.hpp"
#include "shared/space/tests/record_world.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::space::opened_conversation_test {
namespace {

using namespace testing_support;
using localservices::SpaceRecordStandIn;
using platform::OrderedJson;

// Stands for any account but the reader's: the one switched to in the middle of a block, and the
// author of a private record that must not match.
constexpr const char* kOther = "a2222222-2222-4222-8222-222222222222";

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Really sealed records served by the procedures' stand-in through the real procedure client;
// the reading device's account list written by the list author.
class OpenedConversationTest : public ::testing::Test, public services::testing_support::RpcFixture {
 protected:
  OpenedConversationTest()
      : standIn(backend),
        world(accountId),
        records(std::make_shared<SupabaseSpaceRecordBackend>(std::make_shared<services::AccountRpc>(
            std::make_shared<services::SupabaseAppRpc>([this] { return http; }, supabase, backend.url(),
                                                       backend.publishableKey())))) {
    // The reader's key, personal space and family are registered before any request, and the root,
    // its envelope and messages 1 to 5 are stored. No private record is stored, so tests that need
    // one add it. messages[n - 1] holds message n.
    standIn.reader(accountId, {kKeyId, kPersonal, std::string(kFamily)});
    root = world.root();
    standIn.put(root);
    standIn.putEnvelope(world.envelope(kPersonal, 1));
    for (int n = 1; n <= 5; ++n) {
      messages.push_back(world.message(n));
      standIn.put(messages.back());
    }
  }

  // The callback reads current under the lock at each call instead of holding a copy, so
  // switchAccount also affects a conversation that is already open. The spy is taken as it is now,
  // so a test that replaces it must do so before calling open.
  OpenedConversation::Reading reading() {
    return {records, spy, world.lists, [this] {
              std::lock_guard lock(currentMutex);
              return current;
            }};
  }
  void switchAccount(std::optional<std::string> account) {
    std::lock_guard lock(currentMutex);
    current = std::move(account);
  }

  // Opens the conversation as the record reader does and runs block with it.
  template <class Fn>
  auto open(Fn&& block) {
    const ConversationOpenResponse reply = records->conversationOpen(accountId, kConversation, std::nullopt, kPrivateId);
    const std::int64_t mark = world.lists->recordFetchMark();
    family::FamilyDeviceIdentity identity = world.device.identity();
    // The result is not used, so a refusal can come only as an exception. It has to precede
    // lendIdentity: a refused reply then never reaches the identity or the block.
    checkOpenResponse(reply, accountId, kConversation, kPrivateId, identity);
    // The block runs inside the lending call, and its result is passed back through both calls.
    // The OpenedConversation reference is meant for use inside the block; after it the keys are
    // wiped.
    return family::lendIdentity(identity, [&](const family::FamilyDeviceIdentity& lent) {
      return OpenedConversation::open(reply, kPrivateId, lent, mark, reading(), std::forward<Fn>(block));
    });
  }

  std::vector<std::vector<std::string>> requestedIds() {
    std::vector<std::vector<std::string>> out;
    for (const OrderedJson& call : standIn.calls("records_by_ids")) {
      out.push_back(call.at("p_object_ids").get<std::vector<std::string>>());
    }
    return out;
  }

  static std::vector<std::string> ids(std::initializer_list<int> ns) {
    std::vector<std::string> out;
    for (int n : ns) out.push_back(messageId(n));
    return out;
  }

  SpaceRecordStandIn standIn;
  RecordWorld world;
  std::shared_ptr<CountingCryptoBox> spy = std::make_shared<CountingCryptoBox>();
  std::shared_ptr<SupabaseSpaceRecordBackend> records;
  std::mutex currentMutex;
  std::optional<std::string> current = accountId;
  EncryptedSpaceRecord root;
  std::vector<EncryptedSpaceRecord> messages;
};

TEST_F(OpenedConversationTest, TheReplyCarriesEverythingThatFits) {
  const EncryptedSpaceRecord mine = world.privateRecord();
  standIn.put(mine);
  open([&](OpenedConversation& opened) {
    EXPECT_EQ(opened.access(), (ConversationHistoryAccess{accountId, kPersonal, std::string(kFamily)}));
    EXPECT_EQ(opened.root(), root);
    EXPECT_EQ(opened.messages(), messages);
    EXPECT_EQ(opened.privateRecord(), mine);
    EXPECT_EQ(opened.fetchedAt(root), 1);
    EXPECT_EQ(opened.decrypt(root, [](const SpaceRecordMetadata& m, const Bytes& payload) {
      return m.objectId + ":" + text(payload);
    }), std::string(kConversation) + ":root");
    EXPECT_EQ(text(opened.decrypt(messages[2], [](const SpaceRecordMetadata&, const Bytes& p) { return p; })),
              "message 3");
    EXPECT_EQ(spy->sealOpens.load(), 1) << "two records of one epoch open one envelope";
    EXPECT_EQ(opened.openedKeyCount(), 1u);
    EXPECT_EQ(failureOf([&] { opened.privateById(); }), state()) << "the reply carried the private record";
  });
  // Asked after open has returned, because the key stays available for further records while the
  // block runs.
  EXPECT_TRUE(spy->wasWiped(world.factory.spaceKey(kPersonal, 1)));
  EXPECT_TRUE(requestedIds().empty()) << "one backend call";
}

TEST_F(OpenedConversationTest, MessagesByIdsFollowsTheCursor) {
  // The first call asks for 1 to 5 and gets 1 and 2. The hook then lifts the batch size, so the
  // second call asks for 3, 4 and 5 and gets all of them. The opening reply is truncated, which
  // leaves messages() null.
  standIn.setFaults({.batchSize = 2, .truncateMessages = true});
  standIn.afterCall("records_by_ids", [this] { standIn.setFaults({.truncateMessages = true}); });
  world.lists->mark = 7;
  open([&](OpenedConversation& opened) {
    EXPECT_EQ(opened.messages(), std::nullopt);
    const auto found = opened.messagesByIds(ids({1, 2, 3, 4, 5}));
    EXPECT_EQ(found, messages);
    // Message 5 comes with the second batch and still has a fetch mark of its own to report.
    EXPECT_EQ(opened.fetchedAt(messages[4]), 7);
    for (int n = 1; n <= 5; ++n) {
      EXPECT_EQ(text(opened.decrypt(found->at(n - 1), [](const SpaceRecordMetadata&, const Bytes& p) { return p; })),
                "message " + std::to_string(n));
    }
  });
  EXPECT_EQ(requestedIds(), (std::vector<std::vector<std::string>>{ids({1, 2, 3, 4, 5}), ids({3, 4, 5})}));
}

TEST_F(OpenedConversationTest, AMissingMessageGivesNone) {
  standIn.setFaults({.truncateMessages = true});
  standIn.remove(kPersonal, messageId(4));
  standIn.remove(kPersonal, messageId(5));
  // Messages 1 to 3 exist, yet the result is null and not a shorter list. A caller can rely on
  // getting either every requested message or none.
  open([&](OpenedConversation& opened) { EXPECT_EQ(opened.messagesByIds(ids({1, 2, 3, 4, 5})), std::nullopt); });

  // A record removed between two batches of one request.
  standIn.setFaults({.batchSize = 2, .truncateMessages = true});
  // The first batch brings 1 and 2, then message 3 disappears before the second call asks for it.
  // The records already received are given up as well, and no exception is raised.
  standIn.afterCall("records_by_ids", [this] { standIn.remove(kPersonal, messageId(3)); });
  open([&](OpenedConversation& opened) { EXPECT_EQ(opened.messagesByIds(ids({1, 2, 3})), std::nullopt); });
  EXPECT_EQ(requestedIds().back(), ids({3}));
}

TEST_F(OpenedConversationTest, AReplyServedForAnotherDeviceIsRefusedBeforeTheIdentityIsLent) {
  // The account is the right one and just the key id differs, so a match on the account alone is
  // not enough. The reply is requested directly, without the open helper, to test this check by
  // itself.
  standIn.setFaults({.servedFor = family::ServingDevice{accountId, kOtherKeyId, std::nullopt}});
  const ConversationOpenResponse reply = records->conversationOpen(accountId, kConversation, std::nullopt, kPrivateId);
  EXPECT_EQ(failureOf([&] { reply.servingDevice().requireServes(world.device.identity()); }),
            state("History was served for another device"));
}

TEST_F(OpenedConversationTest, RefusedIdListsSendNothing) {
  // Builds 101 ids, one above the limit, and drops the last to get the largest list that is
  // accepted.
  std::vector<std::string> tooMany;
  for (int n = 1; n <= 101; ++n) tooMany.push_back(messageId(n));
  const std::vector<std::string> hundred(tooMany.begin(), tooMany.end() - 1);
  open([&](OpenedConversation& opened) {
    EXPECT_EQ(failureOf([&] { opened.messagesByIds({}); }), argument());
    EXPECT_EQ(failureOf([&] { opened.messagesByIds(tooMany); }), argument());
    EXPECT_EQ(failureOf([&] { opened.messagesByIds(ids({1, 2, 1})); }), argument());
    // An upper-case letter is enough for a refusal, even though the id is otherwise well formed.
    EXPECT_EQ(failureOf([&] { opened.messagesByIds({"E2000000-0000-4000-8000-000000000001"}); }), argument());
    EXPECT_EQ(failureOf([&] { opened.messagesByIds({"message-1"}); }),
              argument("value is not a 128-bit hexadecimal identifier"));
    // Must stay ahead of the next call, which does send a request. It shows that the lists above
    // were refused before anything went out.
    EXPECT_TRUE(requestedIds().empty());
    // Null here means that the list passed the checks and was looked up: just five of the hundred
    // messages are stored.
    EXPECT_EQ(opened.messagesByIds(hundred), std::nullopt) << "100 ids are accepted";
  });
}

TEST_F(OpenedConversationTest, FaultyBatchesAreRefused) {
  const model::codec::RecordJson json;
  // Properly sealed and stored, so when a rewrite adds it to a batch, the one thing wrong with it
  // is that nobody asked for it.
  const EncryptedSpaceRecord unrequested = world.message(9);
  standIn.put(unrequested);
  // Message 6 has the private record as its parent instead of the conversation. Message 7 belongs
  // to the conversation but to key epoch 2, whose envelope is stored too.
  const EncryptedSpaceRecord otherParent = world.message(6, kPersonal, 1, kPrivateId);
  standIn.put(otherParent);
  standIn.put(world.message(7, kPersonal, 2));
  standIn.putEnvelope(world.envelope(kPersonal, 2));

  struct Case {
    const char* name;
    SpaceRecordStandIn::Faults faults;
    std::function<void(OrderedJson&)> rewrite;
    std::vector<std::string> ids;
    // The pair "none" and "" stands for a block that ends without an exception.
    Failure expected;
  };
  // A batch must keep the requested order, and its cursor must name its last record: with batches
  // of 2 and ids 1, 2, 3 that is message 2, so a cursor on message 1 is refused. Envelopes must
  // fit the batch exactly: one too many is refused, and so is a missing one, even if the opening
  // reply already brought it. The last two cases are sound and must pass.
  const std::vector<Case> cases{
      {"out of order", {.reverseBatch = true}, nullptr, ids({1, 2}), argument()},
      {"a repeated record", {.repeatInBatch = true}, nullptr, ids({1, 2}), argument()},
      {"an unrequested record", {},
       [&](OrderedJson& reply) { reply["records"].push_back(json.encodeToJson(unrequested)); }, ids({1, 2}),
       argument()},
      {"a cursor not on the last record", {.batchSize = 2, .cursorOnFirst = true}, nullptr, ids({1, 2, 3}),
       argument()},
      {"a cursor without records", {},
       [&](OrderedJson& reply) {
         // With no records there is no last one for a cursor to name, so any cursor is wrong.
         reply["records"] = OrderedJson::array();
         reply["envelopes"] = OrderedJson::array();
         reply["next_after_object_id"] = messageId(1);
       },
       ids({1, 2}), argument()},
      {"a missing envelope", {.dropEnvelope = true}, nullptr, ids({1, 7}), argument()},
      {"a missing envelope already known", {.dropEnvelope = true}, nullptr, ids({1}), argument()},
      {"a surplus envelope", {.surplusEnvelope = world.envelope(kFamily, 3)}, nullptr, ids({1}), argument()},
      {"a record of another kind", {},
       [&](OrderedJson& reply) { reply["records"][0]["kind"] = 12; }, ids({1}), argument()},
      {"a message of another parent", {}, nullptr, {messageId(6)}, state()},
      {"an account switch mid-batch", {}, nullptr, ids({1}), state()},
      {"another epoch with its envelope", {}, nullptr, ids({1, 7}), {"none", ""}},
      {"an envelope known from the opening", {}, nullptr, ids({1, 2}), {"none", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standIn.setFaults(c.faults);
    // A case without a rewrite installs one that does nothing, so that the rewrite of the case
    // before it does not stay in force.
    standIn.rewrite("records_by_ids", c.rewrite ? c.rewrite : [](OrderedJson&) {});
    // Runs once the call has been served, so the switch falls between the request and the use of
    // its reply.
    standIn.afterCall("records_by_ids", [&, name = std::string(c.name)] {
      if (name == "an account switch mid-batch") switchAccount(kOther);
    });
    // Takes back the switch a previous case may have made; without it the sound cases at the end
    // would fail on the account.
    switchAccount(accountId);
    standIn.setFaults(c.faults);
    EXPECT_EQ(failureOf([&] { open([&](OpenedConversation& opened) { opened.messagesByIds(c.ids); }); }), c.expected);
  }
}

TEST_F(OpenedConversationTest, DecryptionNeedsAFetchedRecordAndItsEnvelope) {
  // Epoch 3 has no stored envelope, so this record arrives with the reply but cannot be opened.
  const EncryptedSpaceRecord laterEpoch = world.message(8, kPersonal, 3);
  standIn.put(laterEpoch);
  open([&](OpenedConversation& opened) {
    // Message 9 is built here but not stored, so the conversation has not fetched it. That is
    // refused as a state failure before any key is touched, while the fetched record without an
    // envelope below fails as an argument.
    EXPECT_EQ(failureOf([&] { opened.decrypt(world.message(9), [](auto&&...) {}); }), state("Required value was null."));
    EXPECT_EQ(failureOf([&] { opened.fetchedAt(world.message(9)); }), state("Required value was null."));
    EXPECT_EQ(opened.openedKeyCount(), 0u);
    EXPECT_EQ(spy->sealOpens.load(), 0) << "refused before any key";
    ASSERT_TRUE(opened.messages());
    EXPECT_EQ(opened.messages()->back(), laterEpoch);
    EXPECT_EQ(failureOf([&] { opened.decrypt(laterEpoch, [](auto&&...) {}); }), argument("Required value was null."));

    // Decrypting asks for the current account each time, so even the root, already fetched and
    // with its envelope at hand, is refused after a switch.
    switchAccount(kOther);
    EXPECT_EQ(failureOf([&] { opened.decrypt(root, [](auto&&...) {}); }), state());
    switchAccount(accountId);
  });
}

TEST_F(OpenedConversationTest, KeysAreWipedWhenTheBlockEndsInEveryWay) {
  // The key bytes are taken beforehand so the spy can be asked about them once the conversation is
  // gone.
  const Bytes key = world.factory.spaceKey(kPersonal, 1);
  // Normally.
  open([&](OpenedConversation& opened) {
    opened.decrypt(root, [](auto&&...) {});
    EXPECT_EQ(opened.openedKeyCount(), 1u);
  });
  EXPECT_TRUE(spy->wasWiped(key));

  // A failing decode: the payload and the plaintext are wiped as well.
  spy = std::make_shared<CountingCryptoBox>();
  // The new spy knows nothing of the wipe above, so the checks that follow can be met only by this
  // opening.
  EXPECT_EQ(failureOf([&] {
              open([&](OpenedConversation& opened) {
                opened.decrypt(messages[0], [](const SpaceRecordMetadata&, const Bytes&) -> int {
                  throw std::runtime_error("cannot decode");
                });
              });
            }),
            (Failure{"other", "cannot decode"}));
  EXPECT_TRUE(spy->wasWiped(key));
  EXPECT_TRUE(spy->wasWiped(RecordWorld::payload("message 1")));

  // The block throws; wipeKeys empties the map, and the object can open the key again.
  spy = std::make_shared<CountingCryptoBox>();
  EXPECT_EQ(failureOf([&] {
              open([&](OpenedConversation& opened) {
                opened.decrypt(root, [](auto&&...) {});
                opened.wipeKeys();
                EXPECT_EQ(opened.openedKeyCount(), 0u);
                opened.decrypt(root, [](auto&&...) {});
                throw std::runtime_error("block failed");
              });
            }),
            (Failure{"other", "block failed"}));
  // One opening before wipeKeys and one after it make 2. The second shows that wiping forgets the
  // key but keeps the envelope, and the later check that the block's exception does not skip the
  // final wipe.
  EXPECT_EQ(spy->sealOpens.load(), 2);
  EXPECT_TRUE(spy->wasWiped(key));
}

TEST_F(OpenedConversationTest, PrivateRecordById) {
  // Three states are tried. Omitted from the reply and not stored gives null; omitted but stored
  // is fetched by id; not omitted and absent makes the call itself a failure, because the reply
  // has already settled the question.
  standIn.setFaults({.omitPrivate = true});
  open([&](OpenedConversation& opened) { EXPECT_EQ(opened.privateById(), std::nullopt); });
  const EncryptedSpaceRecord mine = world.privateRecord();
  standIn.put(mine);
  open([&](OpenedConversation& opened) {
    EXPECT_TRUE(opened.privateOmitted());
    EXPECT_EQ(opened.privateById(), mine);
    EXPECT_EQ(text(opened.decrypt(mine, [](const SpaceRecordMetadata&, const Bytes& p) { return p; })), "private");
  });
  standIn.setFaults({});
  standIn.remove(kPersonal, kPrivateId);
  open([&](OpenedConversation& opened) {
    EXPECT_EQ(failureOf([&] { opened.privateById(); }), state()) << "the reply said there is none";
  });

  EncryptedSpaceRecord foreign = mine;
  // The author is all that differs from the matching record, so the check covers who created it.
  // The last line keeps the record and changes the expected id instead.
  foreign.createdBy = kOther;
  const ConversationHistoryAccess access{accountId, kPersonal, std::string(kFamily)};
  EXPECT_TRUE(OpenedConversation::matchesPrivateRecord(mine, access, kPrivateId));
  EXPECT_FALSE(OpenedConversation::matchesPrivateRecord(foreign, access, kPrivateId));
  EXPECT_FALSE(OpenedConversation::matchesPrivateRecord(mine, access, messageId(1)));
}

}  // namespace
}  // namespace vorla::space::opened_conversation_test
