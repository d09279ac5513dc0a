// The list changes this device signs on the list stand-in: queued versions offered again while
// they still apply, the reference update's quiet cases and its submission, refusals.
#include <gtest/gtest.h>

#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/membership_clears.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/model/account_access.hpp"

namespace vorla::family::list_flows_test {
namespace {

using namespace testing;

class ListFlowsTest : public RepoFixture {
 protected:
  static constexpr const char* BEA = "50000000-0000-4000-8000-000000000005";

  ListFlowsTest() : flows(repo, crypto) {}

  // The key id and the seed belong together: device n has keyText(n) as its id and 32 bytes of
  // value n as its seed, so both must change to sign as another device.
  FamilyDeviceIdentity device() const {
    return FamilyDeviceIdentity{accountId, uuid(AuthoredAccount::personalSpaceId()), keyText(1), Bytes(32, 1)};
  }
  static std::string keyText(std::uint8_t n) { return model::uuidFromBytes(AuthoredAccount::keyId(n).view()); }
  std::string uuid(const ListBytes& bytes) const { return model::uuidFromBytes(bytes.view()); }
  // The own list as the server holds it, kept here and read back as a current view.
  OwnAccountView ownView() {
    // The server copy is replaced before the refresh, so that kept and served versions agree and
    // the view comes out CURRENT. The check below does not stop the test.
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    OwnAccountView view = repo->refreshAccount(accountId, std::nullopt);
    EXPECT_EQ(view.sync, ListSync::CURRENT);
    return view;
  }
  std::vector<PendingListOperation> queued(const std::string& op) {
    std::vector<PendingListOperation> out;
    for (auto& operation : listStore->pending(accountId)) {
      if (operation.op == op) out.push_back(operation);
    }
    return out;
  }
  static FamilyView viewOf(const AuthoredFamily& family) {
    FamilyView view;
    view.familyId = family.id;
    // Marked CURRENT by hand, without a refresh, so a flow that refuses this view does so for what
    // the family holds and not for its sync state.
    view.sync = ListSync::CURRENT;
    view.family = family.current;
    view.accounts = family.accounts;
    return view;
  }
  // The family list on the server and kept here.
  void publish(const AuthoredFamily& family, std::uint32_t incarnation = 1) {
    standIn.replace(ListKind::FAMILY, familyId, incarnation, family.versions);
    keepFamily(family.versions);
  }

  ListFlows flows;
};

TEST_F(ListFlowsTest, ADeviceRemovalIsOfferedAgainUntilTheListMovesOrAnotherDeviceGoes) {
  me.addDevice(2);
  me.addDevice(3);
  // This local hides the fixture's list id of the same name, which is why the checks below write
  // this->own.
  OwnAccountView own = ownView();

  EXPECT_THROW(flows.deviceRemove(accountId, own, device(), keyText(9), std::nullopt), RecipientsUnverifiedException);
  EXPECT_TRUE(listStore->pending(accountId).empty());

  const SignedVersion first = flows.deviceRemove(accountId, own, device(), keyText(2), std::nullopt);
  // Same target and same head, so the queued version itself comes back and no second one is placed
  // beside it.
  EXPECT_EQ(flows.deviceRemove(accountId, own, device(), keyText(2), std::nullopt), first);
  ASSERT_EQ(queued("device_remove").size(), 1u);
  EXPECT_EQ(queued("device_remove")[0].listId, this->own);
  EXPECT_EQ(queued("device_remove")[0].kind, ListKind::ACCOUNT);

  // The queued removal, verified, still lists device 3: a new version takes its place.
  const SignedVersion other = flows.deviceRemove(accountId, own, device(), keyText(3), std::nullopt);
  EXPECT_NE(other, first);
  ASSERT_EQ(queued("device_remove").size(), 1u);
  EXPECT_EQ(queued("device_remove")[0].version, other);

  // Once the list moved on, the queued bytes no longer chain to the head.
  me.addDevice(4);
  own = ownView();
  const SignedVersion fresh = flows.deviceRemove(accountId, own, device(), keyText(3), std::nullopt);
  EXPECT_NE(fresh, other);
  // The genesis and the additions of devices 2, 3 and 4 put the head at 4, and the new removal
  // chains to it; the queued one still pointed at head 3.
  EXPECT_EQ(codec.link(fresh).prevHash, me.head(4).hash);
  EXPECT_EQ(queued("device_remove")[0].version, fresh);
}

TEST_F(ListFlowsTest, BothPersonalRunnerFlowsShareOneQueuedName) {
  AuthoredFamily family = founded();
  family.runnerSet(me, 1);
  const RunnerEntry runner = *family.current->state.runner;
  const encryption::RunnerPersonal entry{runner.enrollmentId, ListBytes(Bytes(16, 0x7a)),
                                         ListBytes(crypto->seedKeypair(Bytes(32, 0x77)).publicKey)};
  const auto runnerKey = crypto->signSeedKeypair(Bytes(32, 0x41));
  const ListBytes proof(crypto->signDetached(
      encryption::runnerPersonalBinding(me.id, 1, AuthoredAccount::personalSpaceId(), entry), runnerKey.secretKey));
  OwnAccountView own = ownView();

  const SignedVersion set = flows.runnerPersonalSet(accountId, own, viewOf(family), device(), {entry, proof});
  ASSERT_EQ(queued("runner_personal").size(), 1u);
  EXPECT_EQ(queued("runner_personal")[0].version, set);
  // Another enrollment than the family's runner is refused before signing.
  RunnerPersonalGrant stranger{entry, proof};
  stranger.entry.enrollmentId = ListBytes(Bytes(16, 0x99));
  EXPECT_THROW(flows.runnerPersonalSet(accountId, own, viewOf(family), device(), stranger), ListUnverifiedException);

  // With the setting on the list and a setting still queued (as if never confirmed), the
  // removal takes the queued setting's place.
  me.accept(set, runner);
  own = ownView();
  // This version is by now number 2 of the list itself. The removal must chain to that head, which
  // shows that it builds on the list and not on the queue.
  listStore->putPending(accountId, PendingListOperation{"runner_personal", ListKind::ACCOUNT, this->own, 1, set,
                                                        platform::OrderedJson::object()});
  const SignedVersion removal = flows.runnerPersonalRemove(accountId, own, std::nullopt, keyText(1), Bytes(32, 1));
  ASSERT_EQ(queued("runner_personal").size(), 1u);
  EXPECT_EQ(queued("runner_personal")[0].version, removal);
  EXPECT_EQ(codec.link(removal).prevHash, me.head(2).hash);
}

TEST_F(ListFlowsTest, TheReferenceUpdateDoesNothingInItsQuietCases) {
  AuthoredAccount bea = member(BEA, 5);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // Each case starts from an empty store; the own list only grows, so that a member reference
  // would be out of date wherever one exists.
  const std::vector<Case> cases{
      {"no family", [&] { ownView(); }},
      {"reference already current",
       [&] {
         standIn.grant(accountId, ListKind::FAMILY, familyId);
         AuthoredFamily family(crypto, familyId, me);
         ownView();
         publish(family);
       }},
      {"reference pending",
       [&] {
         // The own list moves to its second version, yet the account is only pending in this
         // family, so there is no member reference to bring up to date.
         me.addDevice(2);
         AuthoredFamily family(crypto, familyId, bea, 2, {own});
         ownView();
         publish(family, 2);
       }},
      {"not a member",
       [&] {
         AuthoredFamily family(crypto, familyId, bea, 3);
         ownView();
         publish(family, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The local store is emptied for each case, while the own list and the server carry over: the
    // device added in the third case is still there in the fourth.
    listStore->forget(accountId);
    c.arrange();
    const std::size_t appends = calls("list_append");
    EXPECT_NO_THROW(flows.refUpdate(accountId, keyText(1), Bytes(32, 1)));
    EXPECT_EQ(calls("list_append"), appends);
    EXPECT_TRUE(queued("ref_update").empty());
  }
}

TEST_F(ListFlowsTest, TheReferenceUpdateIsSubmittedAndStaysQueuedWhenRefused) {
  AuthoredFamily family = founded();
  keepFamily(family.versions);
  standIn.seed(ListKind::FAMILY, familyId, 1, family.versions);
  // The family was founded on own head 1. Adding a device afterwards makes that reference stale,
  // which gives refUpdate something to sign.
  me.addDevice(2);
  ownView();

  standIn.script("list_append", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    return localservices::Reply{409, R"({"message":"list_head_changed"})"};
  });
  try {
    flows.refUpdate(accountId, keyText(1), Bytes(32, 1));
    ADD_FAILURE() << "the refusal passed";
  } catch (const model::AccountRpcException& e) {
    EXPECT_EQ(e.statusCode(), 409);
    EXPECT_EQ(e.reason(), std::optional<std::string>("list_head_changed"));
  }
  ASSERT_EQ(queued("ref_update").size(), 1u);
  const SignedVersion refused = queued("ref_update")[0].version;
  EXPECT_EQ(storedFamily()->head, family.head(1));

  standIn.script("list_append", [](const localservices::BackendCall&) -> std::optional<localservices::Reply> { return std::nullopt; });
  flows.refUpdate(accountId, keyText(1), Bytes(32, 1));
  EXPECT_EQ(storedFamily()->head.seq, 2u);
  // The second call submits the version that was refused, not a newly signed one; neither list
  // moved in between.
  EXPECT_EQ(storedFamily()->bodies.back(), refused);
  EXPECT_EQ(storedFamily()->bodies.back().body, refused.body);
  // This reads the chain the test authored, not the stored one, so it still shows the reference
  // from before the update.
  EXPECT_EQ(family.current->state.member(me.id)->refHead, me.head(1));
  EXPECT_TRUE(queued("ref_update").empty());
}

TEST_F(ListFlowsTest, MemberRemovalRefusalsComeInTheirOrder) {
  AuthoredAccount bea = member(BEA, 5);
  AuthoredFamily pendingMe(crypto, familyId, bea, 2, {own});
  AuthoredFamily withoutMe(crypto, familyId, bea);
  const auto refusal = [&](const AuthoredFamily& family, const std::string& removed) {
    // Other exceptions pass through and fail the test. A removal that succeeds gives an empty
    // optional, which equals none of the expected refusals.
    try {
      flows.memberRemove(accountId, viewOf(family), removed, keyText(1), Bytes(32, 1));
    } catch (const MemberRemovalRefusedException& e) {
      return std::optional<MemberRemovalRefusal>(e.refusal());
    }
    return std::optional<MemberRemovalRefusal>();
  };
  // Whether the removed id is listed is decided before the signer's standing: an unlisted id gives
  // NOT_LISTED for a pending signer and for a non-member alike. With BEA, who is listed, the
  // signer's own state decides.
  EXPECT_EQ(refusal(pendingMe, OTHER_ID), MemberRemovalRefusal::NOT_LISTED);
  EXPECT_EQ(refusal(withoutMe, OTHER_ID), MemberRemovalRefusal::NOT_LISTED);
  EXPECT_EQ(refusal(withoutMe, BEA), MemberRemovalRefusal::NOT_A_MEMBER);
  EXPECT_EQ(refusal(pendingMe, BEA), MemberRemovalRefusal::SIGNER_PENDING);
  EXPECT_TRUE(listStore->pending(accountId).empty());
}

TEST_F(ListFlowsTest, GuardsAndTheReceiptReader) {
  EXPECT_THROW(ListFlows::requireCurrent(ListSync::CONFLICT), ListConflictException);
  for (ListSync sync : {ListSync::BEHIND, ListSync::INCOMPLETE, ListSync::UNANCHORED}) {
    EXPECT_THROW(ListFlows::requireCurrent(sync), ListUnverifiedException);
  }
  try {
    ListFlows::requireCurrent(ListSync::CONFLICT);
  } catch (const ListConflictException& e) {
    EXPECT_EQ(e.space(), std::nullopt);
  }
  EXPECT_THROW(ListFlows::requireVerifiedFamily(std::nullopt), ListUnverifiedException);
  // This view has its list id and no verified chain, so there is no latest state to give. That
  // counts as an illegal state, not as an unverified list.
  EXPECT_THROW(ListFlows::requireLatest(OwnAccountView{own}), platform::IllegalStateError);

  const platform::OrderedJson reply = platform::OrderedJson::parse(
      R"({"list": {"incarnation": 1, "seq": 2, "hash": ")" + std::string(64, 'a') + R"("}})");
  EXPECT_EQ(ListFlows::listReceiptOf(reply).seq, 2);
  // A null list and a missing one both throw, so a reply without a receipt cannot pass as one.
  EXPECT_ANY_THROW(ListFlows::listReceiptOf(platform::OrderedJson::parse(R"({"list": null})")));
  EXPECT_ANY_THROW(ListFlows::listReceiptOf(platform::OrderedJson::parse(R"({})")));
}

}  // namespace
}  // namespace vorla::family::list_flows_test
