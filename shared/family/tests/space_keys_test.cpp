// Epoch keys of the personal and the family space on the space stand-in: which epoch is due,
// the commit and its record, the refusals it recovers from, and reading the family envelope.
#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/tests/recording_crypto_box.hpp"
#include "shared/family/space_keys/space_keys_repo.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/model/account_access.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::space_keys_test {
namespace {

using namespace testing;
using platform::OrderedJson;
using Mode = localservices::SpaceRecordStandIn::EpochCommitMode;

class SpaceKeysTest : public RepoFixture {
 protected:
  SpaceKeysTest()
      : spy(std::make_shared<encryption::testing::RecordingCryptoBox>()),
        spaces(backend),
        keys(std::make_shared<SupabaseFamilySetupBackend>(rpc), storage, spy, repo, nullptr),
        personal(model::uuidFromBytes(AuthoredAccount::personalSpaceId().view())) {
    // The seed is 32 bytes of value 1 and the public key is that of device 1 of the authored
    // account. They must belong together, as the tests open envelopes for device 1 with this same
    // seed.
    identity.deviceSeed = platform::toBase64(Bytes(32, 1));
    identity.deviceKeyId = keyText(1);
    identity.devicePublicKey = platform::toHex(me.x25519(1).view());
    identity.personalSpaceId = personal;
    spaces.reader(accountId, {keyText(1), personal, std::string(FAMILY_ID)});
  }

  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  OrderedJson device(std::uint8_t n) const {
    return OrderedJson{{"key_id", keyText(n)}, {"kind", 1}, {"public_key", platform::toHex(me.x25519(n).view())}};
  }
  OrderedJson recovery() const {
    return OrderedJson{{"key_id", model::uuidFromBytes(me.recoveryKeyId().view())},
                       {"kind", 3},
                       {"public_key", platform::toHex(me.recoveryX25519().view())}};
  }
  // Its key id and public key are fixed text, not taken from the authored account, so no list made
  // by that account's helpers names this runner.
  OrderedJson runner() const {
    return OrderedJson{{"key_id", "7a7a7a7a-7a7a-4a7a-8a7a-7a7a7a7a7a7a"}, {"kind", 2},
                       {"public_key", std::string(64, 'c')}};
  }
  // The space as the server holds it, read back through the repository.
  OrderedJson serve(const std::string& space, std::int64_t epoch, OrderedJson recipients, bool writable = false,
                    std::int64_t revision = 1) {
    spaces.spaceStatus(space, {writable, epoch, revision, recipients});
    return keys.status(accountId, space);
  }
  // Puts the account list on the server and keeps it on the device. Versions added to the account
  // after this call are in neither place.
  void ownList() {
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
  }
  std::vector<OrderedJson> commits() { return spaces.calls("epoch_commit"); }
  // The commit kept on the device while its outcome is unconfirmed; nullopt once it is settled or
  // if none was started.
  std::optional<std::string> record(const std::string& space) {
    return storage->retrieveString(SpaceKeysRepo::epochKey(accountId, space));
  }
  template <class F>
  std::string failure(F&& block) {
    try {
      block();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<none>";
  }

  std::shared_ptr<encryption::testing::RecordingCryptoBox> spy;
  localservices::SpaceRecordStandIn spaces;
  SpaceKeysRepo keys;
  std::string personal;
  LocalSetupIdentity identity;
};

TEST_F(SpaceKeysTest, TheFirstEpochOfBothSpacesAndALaterPersonalOne) {
  AuthoredFamily family = founded();
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  const OrderedJson recipients = OrderedJson::array({device(1), recovery()});

  for (const std::string& space : {personal, std::string(FAMILY_ID)}) {
    SCOPED_TRACE(space);
    // At epoch 0 a commit is due although the space is writable, and for the family space as well
    // as the personal one. From epoch 1 on, both conditions stop it, as the next test shows.
    const OrderedJson after = keys.commitDueEpoch(accountId, space, identity, serve(space, 0, recipients, true));
    EXPECT_EQ(after.at("epoch"), 1);
    EXPECT_EQ(record(space), std::nullopt);
  }
  EXPECT_TRUE(keys.canReadFamily(accountId, FAMILY_ID, keys.status(accountId, FAMILY_ID), identity));

  // Personal, not writable, no runner: the next epoch, sealed for it, in the status's order.
  const OrderedJson four = serve(personal, 4, OrderedJson::array({recovery(), device(1)}));
  EXPECT_EQ(keys.commitDueEpoch(accountId, personal, identity, four).at("epoch"), 5);
  const OrderedJson sent = commits().back();
  EXPECT_EQ(sent.at("p_expected_epoch"), 4);
  EXPECT_EQ(sent.at("p_space_id"), personal);
  std::vector<std::string> order;
  for (const auto& [key, value] : sent.items()) order.push_back(key);
  // OrderedJson keeps the order of insertion, so this compares the order of the parameters as well
  // as their names.
  EXPECT_EQ(order, (std::vector<std::string>{"p_space_id", "p_operation_id", "p_expected_epoch", "p_expected_revision",
                                             "p_envelopes"}));
  ASSERT_EQ(sent.at("p_envelopes").size(), 2u);
  // The status listed recovery before the device, and the envelopes follow that order, not one of
  // their own.
  EXPECT_EQ(sent.at("p_envelopes")[0].at("key_id"), recovery().at("key_id"));
  EXPECT_EQ(sent.at("p_envelopes")[1].at("key_id"), keyText(1));
  const std::string ciphertext = sent.at("p_envelopes")[1].at("ciphertext");
  // Decoding and encoding again must give the same text, which pins the ciphertext to the hex form
  // toHex writes.
  EXPECT_EQ(ciphertext, platform::toHex(platform::fromHex(ciphertext)));
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const encryption::SpaceKeyEnvelopeContext five(personal, 5, keyText(1), encryption::SpaceKeyRecipientKind::DEVICE);
  // This opens the envelope with device 1's seed under epoch 5, the epoch after the expected 4.
  // The codec runs over crypto, not the spy, so the wipe the spy reports below is the repository's
  // own.
  const Bytes key = envelopes.open(platform::fromHex(ciphertext), five, Bytes(32, 1));
  EXPECT_TRUE(spy->wasWiped(key));
}

TEST_F(SpaceKeysTest, NoEpochIsDueForARunnerSpaceOrAWritableOne) {
  ownList();
  struct Case {
    const char* name;
    std::string space;
    bool writable;
    OrderedJson recipients;
  };
  // All three run at epoch 4, and each has one reason for no commit: a runner, a writable space,
  // or a family space. A personal space at epoch 4 with none of these does commit, as the test
  // above shows.
  const std::vector<Case> cases{
      {"personal with a runner", personal, false, OrderedJson::array({device(1), recovery(), runner()})},
      {"personal and writable", personal, true, OrderedJson::array({device(1), recovery()})},
      {"family", FAMILY_ID, false, OrderedJson::array({device(1), recovery()})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A leftover record is planted first: when no epoch is due, the call must also remove it, not
    // just return.
    storage->storeString(SpaceKeysRepo::epochKey(accountId, c.space), "{}");
    const OrderedJson status = serve(c.space, 4, c.recipients, c.writable);
    // The status comes back unchanged, with no new one made up.
    EXPECT_EQ(keys.commitDueEpoch(accountId, c.space, identity, status), status);
    EXPECT_EQ(record(c.space), std::nullopt);
  }
  EXPECT_TRUE(commits().empty());
}

TEST_F(SpaceKeysTest, RecipientCountsAndEpochsOutOfRangeAreRefusedBeforeAnything) {
  ownList();
  OrderedJson many = OrderedJson::array();
  // One recipient is too few and 513 are too many; two and three are accepted in other tests.
  for (int i = 0; i < 513; ++i) many.push_back(device(1));
  for (const OrderedJson& recipients : {OrderedJson::array({device(1)}), many}) {
    EXPECT_EQ(failure([&] { keys.commitDueEpoch(accountId, personal, identity, serve(personal, 0, recipients)); }),
              "Failed requirement.");
  }
  // This is 2 to the power of 53, one more than the largest value up to which a double holds all
  // integers exactly. It is served outside the failure block, so reading the status accepts it and
  // the refusal comes from commitDueEpoch.
  const OrderedJson beyond = serve(personal, 9'007'199'254'740'992, OrderedJson::array({device(1), recovery()}));
  EXPECT_EQ(failure([&] { keys.commitDueEpoch(accountId, personal, identity, beyond); }), "Failed requirement.");
  EXPECT_TRUE(commits().empty());
  // No record either: the refusal comes before a commit is kept for sending.
  EXPECT_EQ(record(personal), std::nullopt);
  OrderedJson missing = serve(personal, 0, OrderedJson::array({device(1), recovery()}));
  // A status without this field is an error even at epoch 0, where a true value would not stop the
  // commit; it is not taken as false.
  missing.erase("writable");
  EXPECT_THROW(keys.commitDueEpoch(accountId, personal, identity, missing), platform::NoSuchElementError);
}

TEST_F(SpaceKeysTest, AnUnconfirmedCommitIsResentUntilItsRecipientsChange) {
  // Device 2 joins before ownList, so the lists already prove it when it first appears as a
  // recipient at the end of the test.
  me.addDevice(2);
  ownList();
  const OrderedJson two = OrderedJson::array({device(1), recovery()});
  spaces.setEpochCommitMode(Mode::ACCEPT_UNMOVED);
  EXPECT_EQ(failure([&] { keys.commitDueEpoch(accountId, personal, identity, serve(personal, 0, two)); }),
            "Check failed.");
  ASSERT_TRUE(record(personal));
  const OrderedJson first = commits().back();
  // What is kept is the whole set of parameters as sent, operation id and envelopes included,
  // which makes an identical resend possible.
  EXPECT_EQ(OrderedJson::parse(*record(personal)), first);

  spaces.setEpochCommitMode(Mode::APPLY);
  keys.commitDueEpoch(accountId, personal, identity, serve(personal, 0, two));
  EXPECT_EQ(commits().back(), first);
  EXPECT_EQ(spaces.epochOperations(), (std::vector<std::string>{first.at("p_operation_id")}));
  EXPECT_EQ(record(personal), std::nullopt);

  // The same record with one recipient more on the server: a new commit replaces it.
  spaces.setEpochCommitMode(Mode::ACCEPT_UNMOVED);
  const OrderedJson at1 = serve(personal, 1, two);
  EXPECT_EQ(failure([&] { keys.commitDueEpoch(accountId, personal, identity, at1); }), "Check failed.");
  const OrderedJson kept = commits().back();
  spaces.setEpochCommitMode(Mode::APPLY);
  // The kept commit has envelopes for two recipients and the status now names three. Resending it
  // would leave device 2 without a key, so a new operation with three envelopes takes its place.
  keys.commitDueEpoch(accountId, personal, identity, serve(personal, 1, OrderedJson::array({device(1), device(2), recovery()})));
  EXPECT_NE(commits().back().at("p_operation_id"), kept.at("p_operation_id"));
  EXPECT_EQ(commits().back().at("p_envelopes").size(), 3u);
}

TEST_F(SpaceKeysTest, RefusedCommitsRecoverOnlyWhereTheEpochMovedOrTheRunnerOwnsIt) {
  ownList();
  const OrderedJson two = OrderedJson::array({device(1), recovery()});
  // Gives the status code of a refused call, or nullopt if it went through. Other exceptions pass
  // through and fail the test.
  const auto refusal = [&](auto&& block) -> std::optional<int> {
    try {
      block();
    } catch (const model::AccountRpcException& e) {
      return e.statusCode();
    }
    return std::nullopt;
  };

  // First epoch: another party moved it meanwhile.
  serve(personal, 1, two);
  OrderedJson stale = keys.status(accountId, personal);
  // The server is at epoch 1 while the caller still believes in 0. The commit is refused, but the
  // first epoch now exists, so the fresh status is returned instead of an error.
  stale["epoch"] = 0;
  EXPECT_EQ(keys.commitDueEpoch(accountId, personal, identity, stale).at("epoch"), 1);
  // First epoch refused on the revision while the epoch stayed.
  OrderedJson revised = serve(personal, 0, two, false, 2);
  // The server has revision 2 and the caller sends 1. With the epoch still at 0 there is no key to
  // go on with, so the 409 reaches the caller.
  revised["authority_revision"] = 1;
  EXPECT_EQ(refusal([&] { keys.commitDueEpoch(accountId, personal, identity, revised); }), 409);

  // Later epochs: 409 and the runner's 403 give the fresh status.
  OrderedJson later = serve(personal, 4, two, false, 2);
  // The same mismatch of revisions as above, but at epoch 4: an epoch already exists, so the
  // refusal ends in the fresh status.
  later["authority_revision"] = 1;
  EXPECT_EQ(keys.commitDueEpoch(accountId, personal, identity, later), keys.status(accountId, personal));
  spaces.setEpochCommitMode(Mode::RUNNER_OWNED);
  const OrderedJson owned = serve(personal, 4, two);
  EXPECT_EQ(keys.commitDueEpoch(accountId, personal, identity, owned).at("epoch"), 4);
  // None of the commits so far was applied, so the results above come from recovery and not from a
  // commit that succeeded.
  EXPECT_TRUE(spaces.epochOperations().empty());
  // A recipient the lists do not prove fails the permit; nothing is sent.
  spaces.setEpochCommitMode(Mode::APPLY);
  const std::size_t sent = commits().size();
  // Device 9 was never added to the account, so the lists cannot vouch for it. One such recipient
  // stops the whole commit before it is sent.
  const OrderedJson unverified = serve(personal, 4, OrderedJson::array({device(1), device(9), recovery()}));
  EXPECT_THROW(keys.commitDueEpoch(accountId, personal, identity, unverified), encryption::RecipientListException);
  EXPECT_EQ(commits().size(), sent);
}

TEST_F(SpaceKeysTest, TheFamilyEnvelopeOpensOnlyForThisDeviceAndItsEpoch) {
  AuthoredFamily family = founded();
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  // Epoch 3 is set on the status alone, with no envelope stored for it, so the answer is false and
  // not an error.
  const OrderedJson none = serve(FAMILY_ID, 3, OrderedJson::array({device(1), recovery()}));
  EXPECT_FALSE(keys.canReadFamily(accountId, FAMILY_ID, none, identity));

  const OrderedJson one =
      keys.commitDueEpoch(accountId, FAMILY_ID, identity, serve(FAMILY_ID, 0, OrderedJson::array({device(1), recovery()})));
  // The commit wipes bytes of its own; clearing the log makes the next checks speak for
  // canReadFamily alone.
  spy->wiped.clear();
  EXPECT_TRUE(keys.canReadFamily(accountId, FAMILY_ID, one, identity));
  // These bytes are the device seed decoded from the identity, which must not stay in memory after
  // the envelope is opened.
  EXPECT_TRUE(spy->wasWiped(Bytes(32, 1)));
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const OrderedJson sent = commits().back().at("p_envelopes")[0];
  const Bytes key = envelopes.open(platform::fromHex(sent.at("ciphertext").get<std::string>()),
                                   encryption::SpaceKeyEnvelopeContext(FAMILY_ID, 1, keyText(1),
                                                                       encryption::SpaceKeyRecipientKind::DEVICE),
                                   Bytes(32, 1));
  EXPECT_TRUE(spy->wasWiped(key));

  // The reply now names a key id other than this device's. That is a broken answer, not a missing
  // envelope, so it throws where the missing one gave false.
  spaces.rewrite("envelope_get", [](OrderedJson& reply) { reply["key_id"] = "7a7a7a7a-7a7a-4a7a-8a7a-7a7a7a7a7a7a"; });
  EXPECT_EQ(failure([&] { keys.canReadFamily(accountId, FAMILY_ID, one, identity); }), "Check failed.");
}

TEST_F(SpaceKeysTest, TheHostIsAwaitedOnlyForAFirstEpochWithAnUnlistedRunner) {
  AuthoredFamily family = founded();
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  standIn.family(accountId, {FAMILY_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  const OrderedJson withRunner = OrderedJson::array({device(1), recovery(), runner()});
  EXPECT_TRUE(keys.awaitsListedHost(accountId, FAMILY_ID, serve(FAMILY_ID, 0, withRunner)));
  // The same recipients at epoch 1: once a first epoch exists, there is nothing to wait for.
  EXPECT_FALSE(keys.awaitsListedHost(accountId, FAMILY_ID, serve(FAMILY_ID, 1, withRunner)));
  EXPECT_FALSE(keys.awaitsListedHost(accountId, FAMILY_ID, serve(FAMILY_ID, 0, OrderedJson::array({device(1), recovery()}))));
  EXPECT_FALSE(keys.awaitsListedHost(accountId, OTHER_ID, serve(OTHER_ID, 0, withRunner)));
}

}  // namespace
}  // namespace vorla::family::space_keys_test
