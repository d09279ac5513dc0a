// The list upkeep of an account load on the list, family and space stand-ins: departed
// families, the family list written anew after a reset or restart, the own reference, and the
// failures each step keeps to itself.
#include <gtest/gtest.h>

#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/lists/list_upkeep.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/model/account_access.hpp"
#include "testing/family_setup/family_setup_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::list_upkeep_test {
namespace {

using namespace testing;
using localservices::BackendCall;
using localservices::Reply;
using platform::OrderedJson;

class ThrowingClearing final : public RecipientClearing {
 public:
  ClearingPass runUnlessSettled(const std::string&, const std::string&, const std::string&,
                                const ClearingReads&) override {
    ++runs;
    throw std::runtime_error("clearing failed");
  }
  int runs = 0;
};

class ListUpkeepTest : public RepoFixture {
 protected:
  ListUpkeepTest()
      : familySetup(backend),
        spaces(backend),
        identities(std::make_shared<DeviceIdentityStore>(storage, crypto, nullptr, nullptr,
                                                         DeviceIdentityStore::AccountSource{},
                                                         DeviceIdentityStore::AccountSource{})),
        clearing(std::make_shared<ThrowingClearing>()),
        upkeep(std::make_shared<SupabaseFamilySetupBackend>(rpc), crypto, identities, clearing, repo,
               [] { return std::string("Mac"); }) {
    identity.deviceSeed = platform::toBase64(Bytes(32, 1));
    identity.deviceKeyId = model::uuidFromBytes(AuthoredAccount::keyId(1).view());
    identity.devicePublicKey = platform::toHex(me.x25519(1).view());
    identity.personalSpaceId = model::uuidFromBytes(AuthoredAccount::personalSpaceId().view());
    // The account's device reads its spaces, as its bootstrap registered it.
    spaces.reader(accountId, {identity.deviceKeyId, identity.personalSpaceId, std::nullopt});
  }

  void ownList(std::uint32_t incarnation = 1) {
    standIn.replace(ListKind::ACCOUNT, own, incarnation, me.versions);
    listWriter->persist(accountId, ListKind::ACCOUNT, own, me.versions);
  }
  // The account's family, and its space as the family's creation registered it.
  void belongTo(const char* family) {
    standIn.family(accountId, {family, "2026-01-01T00:00:00Z", {accountId}, {}});
    spaces.spaceStatus(family, {});
  }
  std::set<ListBytes> storedFamilies() { return listStore->families(accountId); }
  // Refuses the list reads with "list_access_denied" while `refuse` says so.
  void denyListAccess(std::function<bool()> refuse) {
    standIn.script("list_heads", [refuse](const BackendCall&) -> std::optional<Reply> {
      if (!refuse()) return std::nullopt;
      return Reply{403, R"({"message":"list_access_denied"})"};
    });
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

  localservices::FamilySetupStandIn familySetup;
  localservices::SpaceRecordStandIn spaces;
  std::shared_ptr<DeviceIdentityStore> identities;
  std::shared_ptr<ThrowingClearing> clearing;
  ListUpkeep upkeep;
  LocalSetupIdentity identity;
};

TEST_F(ListUpkeepTest, ARefusedViewReadDropsOnlyTheFamiliesTheAccountLeft) {
  // The stored family is one the account left; the server names another.
  ownList();
  AuthoredFamily left(crypto, otherId, me);
  listWriter->persist(accountId, ListKind::FAMILY, otherId, left.versions);
  belongTo(FAMILY_ID);
  spaces.rewrite("space_status", [](OrderedJson& reply) { reply["epoch"] = 1; });
  denyListAccess([this] { return storedFamilies().count(otherId) != 0; });

  const std::size_t heads = calls("list_heads");
  upkeep.settlePendingVersions(accountId, identity);
  EXPECT_TRUE(storedFamilies().empty());
  EXPECT_GT(calls("list_heads"), heads + 1);

  // The current family stored and refused: nothing to drop, the refusal stays.
  AuthoredFamily current(crypto, familyId, me);
  keepFamily(current.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, current.versions);

  denyListAccess([] { return true; });
  try {
    upkeep.settlePendingVersions(accountId, identity);
    ADD_FAILURE() << "the refusal was swallowed";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.reason(), std::optional<std::string>("list_access_denied"));
  }
  EXPECT_EQ(storedFamilies(), std::set<ListBytes>{familyId});

  // Another reason is never retried.
  standIn.script("list_heads", [](const BackendCall&) -> std::optional<Reply> {
    return Reply{409, R"({"message":"list_head_changed"})"};
  });
  const std::size_t before = calls("list_heads");
  EXPECT_THROW(upkeep.settlePendingVersions(accountId, identity), model::AccountRpcException);
  EXPECT_EQ(calls("list_heads"), before + 1);
}

TEST_F(ListUpkeepTest, TheFamilyIsWrittenAnewAfterAResetWhileItsSpaceHasNoKeys) {
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  belongTo(FAMILY_ID);
  familySetup.setRestart(accountId, OrderedJson{{"restarted", false}});
  spaces.rewrite("space_status", [](OrderedJson& reply) { reply["epoch"] = nullptr; });

  // First incarnation, no restart: no reset.
  ownList();
  upkeep.settlePendingVersions(accountId, identity);
  EXPECT_TRUE(storedFamilies().empty());
  EXPECT_EQ(familySetup.calls("family_restart_status").size(), 1u);
  EXPECT_TRUE(spaces.calls("space_status").empty());

  // A family space with keys: nothing either.
  me = authored(own, 2);
  ownList(2);
  spaces.rewrite("space_status", [](OrderedJson& reply) { reply["epoch"] = 3; });
  upkeep.settlePendingVersions(accountId, identity);
  EXPECT_TRUE(storedFamilies().empty());
  EXPECT_EQ(spaces.calls("space_status").size(), 1u);

  // Incarnation 2 and a family space without an epoch: the family list's genesis.
  spaces.rewrite("space_status", [](OrderedJson& reply) { reply["epoch"] = nullptr; });
  upkeep.settlePendingVersions(accountId, identity);
  EXPECT_EQ(storedFamilies(), std::set<ListBytes>{familyId});
  // With a family stored, the restart status is no longer asked.
  const std::size_t asked = familySetup.calls("family_restart_status").size();
  upkeep.settlePendingVersions(accountId, identity);
  EXPECT_EQ(familySetup.calls("family_restart_status").size(), asked);
}

TEST_F(ListUpkeepTest, ARestartIsNotedAndItsReplyMustBeCanonical) {
  ownList();
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  belongTo(FAMILY_ID);
  spaces.rewrite("space_status", [](OrderedJson& reply) { reply["epoch"] = nullptr; });
  familySetup.setRestart(accountId, OrderedJson{{"restarted", true}, {"family_id", "3000000A-0000-4000-8000-00000000000B"},
                                                {"restarted_at", "2026-02-01T00:00:00Z"}});
  EXPECT_EQ(failure([&] { upkeep.settlePendingVersions(accountId, identity); }), "Failed requirement.");
  familySetup.setRestart(accountId, OrderedJson{{"restarted", true}, {"family_id", FAMILY_ID}});
  EXPECT_EQ(failure([&] { upkeep.settlePendingVersions(accountId, identity); }), "Required value was null.");
  EXPECT_TRUE(storedFamilies().empty());

  familySetup.setRestart(accountId, OrderedJson{{"restarted", true}, {"family_id", FAMILY_ID},
                                                {"restarted_at", "2026-02-01T00:00:00Z"}});
  upkeep.settlePendingVersions(accountId, identity);
  EXPECT_EQ(storedFamilies(), std::set<ListBytes>{familyId});
  bool noted = false;
  for (const RecipientNotice& notice : noticeStore->all(accountId)) {
    noted = noted || notice.change == NoticeChange::FAMILY_RESTARTED;
  }
  EXPECT_TRUE(noted);
}

TEST_F(ListUpkeepTest, AReferenceUpdateLeftQueuedEndsThePassNormally) {
  AuthoredFamily family = founded();
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  belongTo(FAMILY_ID);
  me.addDevice(2);
  ownList();
  standIn.script("list_append", [](const BackendCall&) -> std::optional<Reply> {
    return Reply{500, R"({"message":"unavailable"})"};
  });
  EXPECT_NO_THROW(upkeep.settlePendingVersions(accountId, identity));
  bool queued = false;
  for (const PendingListOperation& operation : listStore->pending(accountId)) queued = queued || operation.op == "ref_update";
  EXPECT_TRUE(queued);

  // The clearing's failures stay with it.
  EXPECT_NO_THROW(upkeep.clearUnlisted(accountId, identity, std::make_shared<SharedListViews>(), ClearingReads{}));
  EXPECT_EQ(clearing->runs, 1);
}

// The family the account left (or ended) is dropped from the lists, but what its runner wrote
// into the account's personal space while the account was a member stays verifiable, whether
// the account is in no family now or in another one: under the epochs up to the one the
// personal space was at when the device saw the departure, never under a later one.
class DepartedRunnerTest : public ListUpkeepTest, public ::testing::WithParamInterface<bool> {
 protected:
  // What the runner of `family` signing under `head` into `space` at `epoch` is taken for.
  std::string signedAs(const encryption::signer_list_state::Family& family, const ListBytes& familyList,
                       const Head& head, const ListBytes& space, std::optional<std::int64_t> epoch) {
    const encryption::RecordSigner runner{encryption::RecordAuthor::RUNNER, family.state.runner->enrollmentId,
                                          familyList, head};
    try {
      const ListBytes key =
          encryption::SpaceRecordSignature(crypto).signingKey(space, runner, family, repo->recordReader(accountId), epoch);
      return key == family.state.runner->ed25519 ? "runner" : "another key";
    } catch (const encryption::RecordSignatureException& e) {
      return std::string(encryption::code(e.error()));
    }
  }
  encryption::signer_list_state::Family familyAt(const ListBytes& familyList, const Head& head) {
    const std::optional<encryption::ListState> state = repo->stateAt(accountId, ListKind::FAMILY, familyList, head, 0);
    if (!state) return {};
    return encryption::signer_list_state::Family{std::get<encryption::FamilyState>(*state)};
  }
};

TEST_P(DepartedRunnerTest, TheRunnerOfTheFamilyLeftStillSignsForThePersonalSpaceUpToItsDeparture) {
  ownList();
  AuthoredFamily left(crypto, otherId, me);
  left.runnerSet(me, 1);
  listWriter->persist(accountId, ListKind::FAMILY, otherId, left.versions);
  // The parameter: the account is in another family now.
  if (GetParam()) {
    belongTo(FAMILY_ID);
    spaces.rewrite("space_status", [](OrderedJson& reply) { reply["epoch"] = 1; });
  }
  denyListAccess([this] { return storedFamilies().count(otherId) != 0; });
  upkeep.settlePendingVersions(accountId, identity);
  ASSERT_TRUE(storedFamilies().empty());

  const auto family = familyAt(otherId, left.head(2));
  ASSERT_TRUE(family.state.runner.has_value()) << "the family list at the runner's head is gone";
  const ListBytes personal = AuthoredAccount::personalSpaceId();
  EXPECT_EQ(signedAs(family, otherId, left.head(2), personal, 1), "signer_not_allowed")
      << "a departure without its epoch bounds nothing";

  // The device saw the departure while its personal space was at epoch 3.
  EXPECT_TRUE(repo->noteDepartures(accountId, 3));
  EXPECT_FALSE(repo->noteDepartures(accountId, 5)) << "a noted departure keeps its epoch";
  const struct {
    const char* name;
    ListBytes space;
    std::optional<std::int64_t> epoch;
    const char* expected;
  } cases[] = {
      {"personal space, first epoch", personal, 1, "runner"},
      {"personal space, the departure's epoch", personal, 3, "runner"},
      {"personal space, an epoch after the departure", personal, 4, "signer_not_allowed"},
      {"personal space, no epoch given", personal, std::nullopt, "signer_not_allowed"},
      {"the left family's own space", otherId, 1, "signer_not_allowed"},
  };
  for (const auto& c : cases) EXPECT_EQ(signedAs(family, otherId, left.head(2), c.space, c.epoch), c.expected) << c.name;
  // Nothing signed past the last head this device verified.
  const encryption::Head later{left.head(2).incarnation, 3, ListBytes(Bytes(32, 3))};
  EXPECT_EQ(repo->stateAt(accountId, ListKind::FAMILY, otherId, later, 0), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(InNoFamilyOrAnother, DepartedRunnerTest, ::testing::Bool());

// Joined again and left again: the runner's records of the first membership keep their family
// heads, though the second membership moved the list on by more than the bodies a list keeps,
// and the departure now counts from the second one.
TEST_F(DepartedRunnerTest, AFamilyLeftTwiceKeepsWhatItsRunnerSignedInEachMembership) {
  ownList();
  AuthoredFamily left(crypto, otherId, me);
  left.runnerSet(me, 1);
  listWriter->persist(accountId, ListKind::FAMILY, otherId, left.versions);
  bool member = false;
  denyListAccess([&] { return !member && storedFamilies().count(otherId) != 0; });
  upkeep.settlePendingVersions(accountId, identity);
  repo->noteDepartures(accountId, 2);

  member = true;
  for (std::uint8_t n = 0; n < StoredList::MAX_BODIES + 2; ++n) left.runnerSet(me, n % 2 == 0 ? 2 : 3);
  listWriter->persist(accountId, ListKind::FAMILY, otherId, left.versions);
  ASSERT_EQ(storedFamilies(), std::set<ListBytes>{otherId});
  member = false;
  upkeep.settlePendingVersions(accountId, identity);
  ASSERT_TRUE(storedFamilies().empty());
  const ListBytes personal = AuthoredAccount::personalSpaceId();
  repo->noteDepartures(accountId, 6);

  const Head first = left.head(2);
  const Head last = left.head(left.versions.size());
  const auto then = familyAt(otherId, first);
  ASSERT_TRUE(then.state.runner.has_value()) << "the first membership's family heads are gone";
  const auto lately = familyAt(otherId, last);
  ASSERT_TRUE(lately.state.runner.has_value());
  EXPECT_EQ(signedAs(then, otherId, first, personal, 2), "runner");
  EXPECT_EQ(signedAs(lately, otherId, last, personal, 6), "runner");
  EXPECT_EQ(signedAs(lately, otherId, last, personal, 7), "signer_not_allowed");
}


// Every device of the account hears that it left the family, and each removes the grant of the
// family's host to the personal space: this device's removal comes second and finds the list
// moved on, by the other device's removal of the grant (the parameter) or by another change of
// the list. It reads the list again and removes the grant only if it is still there.
class DepartedGrantRaceTest : public ListUpkeepTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DepartedGrantRaceTest, AnotherDevicesChangeFirstLeavesTheGrantRemovedOnce) {
  const bool otherRemovedIt = GetParam();
  me.addDevice(2);
  AuthoredFamily left(crypto, otherId, me);
  left.runnerSet(me, 1);
  const RunnerEntry runner = *left.current->state.runner;
  ownList();
  listWriter->persist(accountId, ListKind::FAMILY, otherId, left.versions);
  // The personal space granted to the family's host while the account was a member.
  const encryption::RunnerPersonal entry{runner.enrollmentId, ListBytes(Bytes(16, 0x7a)),
                                         ListBytes(crypto->seedKeypair(Bytes(32, 0x77)).publicKey)};
  const auto runnerKey = crypto->signSeedKeypair(Bytes(32, 0x41));
  const ListBytes proof(crypto->signDetached(
      encryption::runnerPersonalBinding(me.id, 1, AuthoredAccount::personalSpaceId(), entry), runnerKey.secretKey));
  FamilyView view;
  view.familyId = otherId;
  view.sync = ListSync::CURRENT;
  view.family = left.current;
  view.accounts = left.accounts;
  const FamilyDeviceIdentity device{accountId, identity.personalSpaceId, identity.deviceKeyId, Bytes(32, 1)};
  me.accept(ListFlows(repo, crypto).runnerPersonalSet(accountId, repo->refreshAccount(accountId, runner), view, device,
                                                      {entry, proof}),
            runner);
  ownList();
  ASSERT_TRUE(standIn.accountState(accountId)->runnerPersonal.has_value());

  // The other device's change, made on the same head this device reads.
  const SignedVersion other =
      otherRemovedIt ? ListFlows(repo, crypto).runnerPersonalRemove(accountId, repo->refreshAccount(accountId, runner),
                                                                    std::nullopt,
                                                                    model::uuidFromBytes(AuthoredAccount::keyId(2).view()),
                                                                    Bytes(32, 2))
                     : me.addDevice(3);
  bool raced = false;
  standIn.script("list_append", [&](const BackendCall&) -> std::optional<Reply> {
    if (!std::exchange(raced, true)) EXPECT_EQ(standIn.append(accountId, other), std::nullopt);
    return std::nullopt;
  });
  denyListAccess([this] { return storedFamilies().count(otherId) != 0; });

  const std::size_t appends = calls("list_append");
  EXPECT_EQ(failure([&] { upkeep.settlePendingVersions(accountId, identity); }), "<none>");
  EXPECT_TRUE(storedFamilies().empty());
  const auto state = standIn.accountState(accountId);
  ASSERT_TRUE(state.has_value()) << "the account's list no longer verifies";
  EXPECT_FALSE(state->runnerPersonal.has_value());
  // The refused removal, and a second one only where the other device left the grant in place.
  EXPECT_EQ(calls("list_append"), appends + (otherRemovedIt ? 1u : 2u));
}

INSTANTIATE_TEST_SUITE_P(RemovedOrMoved, DepartedGrantRaceTest, ::testing::Bool());

}  // namespace
}  // namespace vorla::family::list_upkeep_test
