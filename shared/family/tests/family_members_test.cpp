// The member and approval writes of the family repository on the local backend: the signed
// family list on the list stand-in, the space status on the space stand-in and the member and
// access procedures on their stand-in.
#include <gtest/gtest.h>

#include "platform/core/errors.hpp"
#include "shared/family/tests/family_repo_fixture.hpp"
#include "testing/family_setup/family_members_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::family::family_members_test {
namespace {

using namespace testing;

class FamilyMembersTest : public FamilyRepoFixture {
 protected:
  FamilyMembersTest() : members(backend, standIn), spaces(backend) {
    spaces.reader(accountId, {device().keyId, device().personalSpaceId, std::string(FAMILY_ID)});
    // The 7 is the revision that the writes must send back: the tests below look for it in
    // p_expected_revision and p_expected_family_revision.
    spaces.spaceStatus(FAMILY_ID, localservices::SpaceRecordStandIn::SpaceStatus{true, 3, 7});
  }
  std::unique_ptr<FamilyRepo> makeRepo() {
    return std::make_unique<FamilyRepo>(
        FamilyRepo::Collaborators{.backend = std::make_shared<SupabaseFamilySetupBackend>(rpc),
                                  .lists = repo,
                                  .devices = std::make_shared<LendingDevice>(device()),
                                  .crypto = crypto,
                                  .storage = storage,
                                  // No `accessStates`: the account's access is not followed here.
                                  .scope = scope});
  }
  // The family as "family_status" and "family_access_status" see it.
  void onServer(const std::vector<std::string>& memberIds) {
    standIn.family(accountId, localservices::ListStandIn::Family{FAMILY_ID, "2026-01-01T00:00:00Z", memberIds, {}});
  }
  // Adds up the list appends and the three member procedures, so one comparison with zero shows
  // that a refused action wrote nothing. Approvals are not part of the sum.
  std::size_t writes() {
    return calls("list_append") + members.calls("list_member_clear").size() + members.calls("family_leave").size() +
           members.calls("family_end").size();
  }
  // Only MemberRemovalRefusedException is caught. Any other exception leaves the helper and fails
  // the test, so a server error cannot pass for a local refusal.
  static void expectRefusal(const std::function<void()>& run, MemberRemovalRefusal refusal) {
    try {
      run();
      ADD_FAILURE() << "not refused";
    } catch (const MemberRemovalRefusedException& e) {
      EXPECT_EQ(e.refusal(), refusal);
    }
  }

  localservices::FamilyMembersStandIn members;
  localservices::SpaceRecordStandIn spaces;
};

// The founded list holds only the own account while the server still reports Bea, so there is no
// removal to sign and the server's entry is all that is left to clear.
TEST_F(FamilyMembersTest, RemovingAMemberAlreadyOffTheListOnlyClearsIt) {
  publish(founded());
  onServer({accountId, BEA});
  auto family = makeRepo();
  family->removeMember(accountId, BEA);
  EXPECT_EQ(calls("list_append"), 0u);
  const auto clears = members.calls("list_member_clear");
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(clears[0].dump(), "{\"p_family_id\":\"" + std::string(FAMILY_ID) + "\",\"p_account_id\":\"" + BEA +
                                  "\",\"p_expected_revision\":7}");

  // Not applicable counts as done.
  members.refuse("list_member_clear", 409, "list_clear_not_applicable");
  EXPECT_NO_THROW(family->removeMember(accountId, BEA));
  // Another reason passes through.
  members.refuse("list_member_clear", 409, "something_else");
  EXPECT_THROW(family->removeMember(accountId, BEA), model::AccountRpcException);

  // The id differs from the usual form only in its upper-case final A, which is enough for it to
  // be refused as an argument.
  EXPECT_THROW(family->removeMember(accountId, "50000000-0000-4000-8000-00000000000A"), platform::IllegalArgumentError);
  expectRefusal([&] { family->removeMember(accountId, accountId); }, MemberRemovalRefusal::SELF);
  // Three calls come from the one success and the two server refusals, which are recorded too. The
  // malformed id and the own account were turned away before any call.
  EXPECT_EQ(members.calls("list_member_clear").size(), 3u);
}

TEST_F(FamilyMembersTest, RemovingAListedMemberSignsAndCommitsTheRemovalFirst) {
  AuthoredAccount bea = member(BEA, 5);
  AuthoredFamily authored = founded();
  authored.memberAdd(me, bea);
  publish(authored);
  onServer({accountId, BEA});
  auto family = makeRepo();
  family->removeMember(accountId, BEA);
  EXPECT_EQ(calls("list_append"), 1u);
  EXPECT_EQ(members.calls("list_member_clear").size(), 1u);
  // Founding is entry 1, adding Bea is entry 2 and the signed removal is entry 3, so the stored
  // copy has moved along with the server's list.
  EXPECT_EQ(storedFamily()->head.seq, 3u);
}

TEST_F(FamilyMembersTest, AChangedAuthorityIsRetriedOnceWithAFreshRevision) {
  AuthoredAccount bea = member(BEA, 5);
  AuthoredFamily authored = founded();
  authored.memberAdd(me, bea);
  publish(authored);
  onServer({accountId, BEA});
  scripted->reply(FamilySetupOperation::FAMILY_ACCESS_STATUS, accessStatus(FAMILY_ID));
  auto family = makeRepo();
  // The refusal stays in force for later calls, so the retry meets it as well and the exception
  // reaches the caller.
  members.refuse("family_leave", 409, "authority_changed");
  // Taken after the repository is built, so the difference below counts only the reads that
  // leave() makes.
  const std::size_t statusReads = spaces.calls("space_status").size();
  EXPECT_THROW(family->leave(accountId), model::AccountRpcException);
  EXPECT_EQ(members.calls("family_leave").size(), 2u);
  // One read for each attempt: the retry must not reuse the revision that the server has just
  // rejected.
  EXPECT_EQ(spaces.calls("space_status").size(), statusReads + 2);
  // The failed leave left the status invalidated.
  EXPECT_FALSE(family->state().value().statusRead);
}

// The signed list names only the own account throughout, while the server's members change between
// calls on one repository. The differing refusals therefore show that each action goes by what the
// server reports at that moment.
TEST_F(FamilyMembersTest, LeavingAndEndingAreRefusedFromTheServersMembersBeforeAnyWrite) {
  publish(founded());
  auto family = makeRepo();
  onServer({accountId});
  expectRefusal([&] { family->leave(accountId); }, MemberRemovalRefusal::LAST_MEMBER);
  onServer({accountId, BEA});
  expectRefusal([&] { family->end(accountId); }, MemberRemovalRefusal::OTHERS_REMAIN);
  EXPECT_EQ(writes(), 0u);

  // Alone on the server: ending runs with the fresh revision.
  onServer({accountId});
  family->end(accountId);
  ASSERT_EQ(members.calls("family_end").size(), 1u);
  EXPECT_EQ(members.calls("family_end")[0]["p_expected_revision"], 7);
}

TEST_F(FamilyMembersTest, AnApprovalReacceptsTheRequesterAndMovesTheStoredFamilyHead) {
  AuthoredAccount bea = member(BEA, 5);
  standIn.grant(accountId, ListKind::FAMILY, familyId);
  // Restarted at incarnation 2 with Bea's entry pending.
  AuthoredFamily authored(crypto, familyId, me, 2, {bea.id});
  // The steps of publish() are written out here because it places the family list at incarnation
  // 1, and this list is at 2.
  standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
  keepOwn();
  standIn.replace(ListKind::FAMILY, familyId, 2, authored.versions);
  keepFamily(authored.versions);
  onServer({accountId, BEA});
  auto family = makeRepo();
  PendingFamilyAccessRequest request{"60000000-0000-4000-8000-000000000006", BEA, "c", "e", std::string(64, 'a'), {}};
  // The server holds Bea's request.
  members.setRequests(accountId, nlohmann::ordered_json::array({{{"id", request.id}, {"account_id", BEA}}}));

  family->approve(accountId, request);
  const auto approvals = members.calls("list_family_access_approve");
  ASSERT_EQ(approvals.size(), 1u);
  const auto& sent = approvals[0];
  // Comparing the keys as a sequence checks their order as well as their names, and fails on an
  // extra parameter.
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"p_request_id", "p_expected_family_revision", "p_body", "p_signature"}));
  EXPECT_EQ(sent["p_request_id"], request.id);
  EXPECT_EQ(sent["p_expected_family_revision"], 7);
  // Postgres writes bytea values as hex text that starts with \x.
  EXPECT_EQ(sent["p_body"].get<std::string>().substr(0, 2), "\\x");
  // The restarted list begins at entry 1 and the approval adds entry 2, read back under
  // incarnation 2.
  EXPECT_EQ(storedFamily(2)->head.seq, 2u);
}

// The server places the account in OTHER_ID while the kept list belongs to familyId. The other
// family gets a space status of its own, and the approval must still stop before its procedure is
// called.
TEST_F(FamilyMembersTest, AnApprovalForAnotherFamilysViewIsUnverified) {
  publish(founded());
  standIn.family(accountId, localservices::ListStandIn::Family{OTHER_ID, "2026-01-01T00:00:00Z", {accountId}, {}});
  spaces.spaceStatus(OTHER_ID, localservices::SpaceRecordStandIn::SpaceStatus{true, 1, 2});
  auto family = makeRepo();
  PendingFamilyAccessRequest request{"60000000-0000-4000-8000-000000000006", BEA, "c", "e", std::string(64, 'a'), {}};
  EXPECT_THROW(family->approve(accountId, request), ListUnverifiedException);
  EXPECT_TRUE(members.calls("list_family_access_approve").empty());
}

}  // namespace
}  // namespace vorla::family::family_members_test
