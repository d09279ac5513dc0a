// The completion of accepted invitations on the inviter's device: the invitation is made by
// the repository on the stand-ins, the invitee signs a real acceptance, and the backend's
// evidence, delivery plan, envelope and member-add procedures answer from this test's
// invitations; the member add is appended through the list stand-in.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/family/tests/invitation_repo_fixture.hpp"

namespace vorla::family::invitation_completion_test {
namespace {

using namespace testing;
using encryption::SpaceKeyEnvelopeContext;
using encryption::SpaceKeyRecipientKind;
using platform::OrderedJson;

// Runs the inviter's completion from an accepted invitation to a member in the family's signed
// list. `invited` makes an invitation through the repository and signs its acceptance;
// `completeAll` then runs the completion, whose evidence, plan, envelope and member-add calls are
// answered by the handlers set up in the fixture's constructor. Tests steer those answers through
// fields such as `refused`, `headChanges` and `editPlan`, set before the run. Afterwards they
// compare the kept record, the bodies sent and the family list, since a run can fail for the
// caller and still have added the member.
constexpr const char* kBob = "6b0b0000-0000-4000-8000-00000000000b";
constexpr const char* kCarol = "70000000-0000-4000-8000-000000000007";

class InvitationCompletionTest : public FamilyInvitationRepoTest {
 protected:
  // One account that accepted. `device` is both the number its device key id is made from and the
  // byte its key seed repeats: device 5 opens envelopes with 32 bytes of 5.
  struct Invitee {
    std::string accountId;
    std::uint8_t device;
    std::string invitationId;
    encryption::Acceptance acceptance;
  };

  InvitationCompletionTest() : envelopes(crypto) {
    invitationsRepo = make(email);
    shown(*invitationsRepo);
    backend.procedure("invitation_evidence", [this](const localservices::BackendCall& call) {
      std::lock_guard lock(mutex);
      const std::string id = call.body.at("p_invitation_id").get<std::string>();
      OrderedJson reply = OrderedJson::object();
      // The authorization comes from the inviter's own stored record, so by default the evidence
      // agrees with what this device signed.
      const auto record = invitationsRepo->recordStore().readRecord(accountId, kPersonal, id);
      reply["authorization"] = platform::toHex(record->authorization.view());
      if (const Invitee* invitee = inviteeOf(id)) {
        reply["acceptance"] = platform::toHex(encryption::RecipientListCodec::acceptanceBytes(invitee->acceptance).view());
      }
      // Runs on the finished reply, so a test can drop or change one field while the rest stays
      // genuine.
      if (editEvidence) editEvidence(reply);
      return localservices::jsonReply(200, reply);
    });
    backend.procedure("invitation_delivery_plan", [this](const localservices::BackendCall& call) {
      std::lock_guard lock(mutex);
      // Counted before anything else can go wrong, so `plans` tells whether a run got past the
      // evidence.
      ++plans;
      const Invitee* invitee = inviteeOf(call.body.at("p_invitation_id").get<std::string>());
      // Rebuilds the invitee's account from its number alone: device 5 gives 0xe0 + 5 = 0xe5, the
      // same arguments the envelope test uses to work out the recovery key id.
      const AuthoredAccount probe = authored(ListBytes(model::uuidToBytes(invitee->accountId)), 1, invitee->device,
                                             static_cast<std::uint8_t>(0xe0 + invitee->device));
      OrderedJson recipients = OrderedJson::array();
      // Device first, recovery second: the envelope test relies on this order when it tells the
      // two apart by even and odd positions.
      recipients.push_back(OrderedJson{{"key_id", uuid(AuthoredAccount::keyId(invitee->device))},
                                       {"kind", 1},
                                       {"public_key", platform::toHex(probe.x25519(invitee->device).view())}});
      recipients.push_back(OrderedJson{{"key_id", uuid(probe.recoveryKeyId())},
                                       {"kind", 3},
                                       {"public_key", platform::toHex(probe.recoveryX25519().view())}});
      // The two revisions are arbitrary but different, so a member add that swapped them would be
      // noticed when they come back as the expected revisions.
      OrderedJson plan{{"recipient_account_id", invitee->accountId}, {"space_id", FAMILY_ID}, {"epoch", epochs},
                       {"recipients", recipients},  {"acceptance_revision", 4}, {"authority_revision", 9}};
      if (editPlan) editPlan(plan);
      return localservices::jsonReply(200, plan);
    });
    backend.procedure("envelope_get", [this](const localservices::BackendCall& call) {
      std::lock_guard lock(mutex);
      const std::string space = call.body.at("p_space_id").get<std::string>();
      const std::int64_t epoch = call.body.at("p_epoch").get<std::int64_t>();
      spacesAsked.insert(space);
      const std::string keyId = uuid(AuthoredAccount::keyId(me.signer));
      // Sealed to this device's own public key, so the completion can open the epoch's key here
      // and seal it again for the invitee.
      const platform::Bytes sealed = envelopes.seal(SpaceKeyEnvelopeContext(space, epoch, keyId, SpaceKeyRecipientKind::DEVICE),
                                                    spaceKey(epoch), me.x25519(me.signer).toByteArray());
      return localservices::jsonReply(
          200, OrderedJson{{"space_id", space}, {"epoch", epoch}, {"key_id", keyId}, {"ciphertext", platform::toHex(sealed)}});
    });
    backend.procedure("list_member_add", [this](const localservices::BackendCall& call) {
      std::unique_lock lock(mutex);
      // Recorded before any refusal, so `memberAdds` counts attempts, not successes.
      memberAdds.push_back(call.body);
      const std::string id = call.body.at("p_invitation_id").get<std::string>();
      // Counts down one conflict per call: with 1 the first send gets a 409 and a second goes
      // through, with 2 both are turned away.
      if (headChanges > 0) {
        --headChanges;
        return localservices::jsonReply(409, OrderedJson{{"message", "list_head_changed"}});
      }
      if (refused.count(id) != 0) return localservices::jsonReply(503, OrderedJson{{"message", "unavailable"}});
      lock.unlock();
      const localservices::Reply appended = standIn.appendFrom(*call.userId, call.body);
      if (appended.status != 200) return appended;
      // The append has already happened at this point, so the caller sees a 502 although the
      // invitee is in the list.
      if (lostReply) return localservices::jsonReply(502, OrderedJson{{"message", "bad_gateway"}});
      return localservices::jsonReply(200, OrderedJson{{"list", OrderedJson::parse(appended.body)}});
    });
  }

  // Each epoch gets its own key, for example 32 bytes of 0x71 for epoch 1 and 0x73 for epoch 3, so
  // an envelope holding another epoch's key does not compare equal.
  static platform::Bytes spaceKey(std::int64_t epoch) { return platform::Bytes(32, static_cast<std::uint8_t>(0x70 + epoch)); }

  // An invitation made here and accepted by the account (its device `device`) on its newest head.
  Invitee invited(const std::string& inviteeId, std::uint8_t device) {
    AuthoredAccount account = member(inviteeId, device);
    const CreatedInvitation created = invitationsRepo->create(accountId, inviteeId.substr(0, 4) + "@example.com");
    // The secret is taken from the link, the way an invitee receives it, so the acceptance is
    // signed with a key that really belongs to this invitation.
    const auto link = InvitationLinks::parse(created.link);
    encryption::ListSigningKeys keys(crypto);
    encryption::RecipientListAuthor author(codec);
    const ListBytes invitation(model::uuidToBytes(created.invitationId));
    Invitee invitee{inviteeId, device, created.invitationId,
                    keys.withInvitation(link->secret(), invitation, [&](const encryption::ListSigningKey& key) {
                      return author.acceptance(familyId, invitation, account.id, account.head(1), key);
                    })};
    invitations.setState(created.invitationId, "accepted");
    // The handlers search this vector under the same mutex, so adding to it needs the lock as
    // well.
    std::lock_guard lock(mutex);
    invitees.push_back(invitee);
    return invitee;
  }
  // Takes no lock itself, so the handlers call it with `mutex` held. The pointer leads into the
  // vector and goes stale once another invitee is added; null means nobody accepted that
  // invitation.
  const Invitee* inviteeOf(const std::string& invitationId) const {
    for (const auto& invitee : invitees) {
      if (invitee.invitationId == invitationId) return &invitee;
    }
    return nullptr;
  }

  Completed completeAll() {
    PersonalSpaceOnce personal([] { return std::optional<std::string>(kPersonal); });
    return invitationsRepo->completion().completeListed(accountId, personal, invitationsRepo->listed(accountId, FAMILY_ID), {});
  }
  // The record must exist, as the result is dereferenced unchecked. It is a copy, so read it again
  // after a run to see what changed.
  InvitationRecord recordOf(const std::string& invitationId) {
    return *invitationsRepo->recordStore().readRecord(accountId, kPersonal, invitationId);
  }
  // Asks the repository's views of the signed lists, not the invitation's state; a missing family
  // list counts as not being a member.
  bool inFamily(const std::string& inviteeId) {
    const ListViews views = repo->views(accountId);
    return views.second && views.second->family &&
           views.second->family->state.member(ListBytes(model::uuidToBytes(inviteeId))).has_value();
  }

  // Bob is invited, joins, and his invitation reads as completed.
  void bobJoins() {
    // A failed ASSERT in this helper only leaves the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their own test too.
    const Invitee bob = invited(kBob, 5);
    ASSERT_EQ(completeAll().count, 1);
    invitations.setState(bob.invitationId, "completed");
    ASSERT_TRUE(inFamily(kBob));
  }
  // What inviting an address comes to: "created", or the failure's name.
  std::string attempt(const std::string& address) {
    // Only InvitationException becomes a name; any other exception leaves this method and fails
    // the test.
    try {
      invitationsRepo->create(accountId, address);
      return "created";
    } catch (const InvitationException& e) {
      return std::string(nameOf(e.failure()));
    }
  }

  std::shared_ptr<FamilyInvitationRepo> invitationsRepo;
  encryption::SpaceKeyEnvelopeCodec envelopes;
  std::mutex mutex;
  std::vector<Invitee> invitees;
  // The epoch the plan reports. Every epoch from 1 up to it is sealed for both recipients, so 3
  // leads to six envelopes and 0 means there is no key to hand over.
  std::int64_t epochs = 3;
  int plans = 0;
  // How many of the next member adds are answered with a changed list head.
  int headChanges = 0;
  bool lostReply = false;
  // Invitation ids whose member add is answered with a 503 and never appended.
  std::set<std::string> refused;
  // Spaces an envelope was requested for; when empty, no space key was read.
  std::set<std::string> spacesAsked;
  std::vector<OrderedJson> memberAdds;
  std::function<void(OrderedJson&)> editEvidence;
  std::function<void(OrderedJson&)> editPlan;
};

TEST_F(InvitationCompletionTest, AddsTheInviteeAndSealsEveryEpochToItsDeviceAndRecovery) {
  const Invitee bob = invited(kBob, 5);
  const Completed completed = completeAll();

  EXPECT_EQ(completed.count, 1);
  ASSERT_EQ(completed.summaries.count(bob.invitationId), 1u);
  EXPECT_FALSE(completed.summaries.at(bob.invitationId).open);
  EXPECT_FALSE(completed.summaries.at(bob.invitationId).keepsLink);
  const InvitationRecord record = recordOf(bob.invitationId);
  EXPECT_EQ(record.state, RecordState::COMPLETED);
  // The link secret is needed only while the invitation is open, so completing must drop it from
  // the record.
  EXPECT_FALSE(record.secret);
  EXPECT_TRUE(inFamily(kBob));
  EXPECT_TRUE(listStore->pending(accountId).empty()) << "the committed member add leaves the queue";

  ASSERT_EQ(memberAdds.size(), 1u);
  const OrderedJson& sent = memberAdds[0];
  EXPECT_EQ(sent["p_operation_id"], record.operationId);
  // These are the plan's 4 and 9 handed back, which lets the server notice if either changed after
  // the plan was made.
  EXPECT_EQ(sent["p_expected_acceptance_revision"], 4);
  EXPECT_EQ(sent["p_expected_authority_revision"], 9);
  for (const char* key : {"p_body", "p_signature"}) {
    const std::string text = sent[key].get<std::string>();
    // The bytes travel as text with a leading backslash and x, so the hex check below starts at
    // position 2.
    EXPECT_EQ(text.substr(0, 2), "\\x") << key;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef", 2), std::string::npos) << key << " is lower-case hex";
  }
  const OrderedJson& sealed = sent["p_envelopes"];
  // Three epochs for two recipients each.
  ASSERT_EQ(sealed.size(), 6u);
  const AuthoredAccount probe = authored(ListBytes(model::uuidToBytes(kBob)), 1, 5, 0xe5);
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    // Envelopes run epoch by epoch, two at a time: positions 0 and 1 belong to epoch 1, positions
    // 4 and 5 to epoch 3.
    const std::int64_t epoch = static_cast<std::int64_t>(i / 2) + 1;
    const bool recovery = i % 2 == 1;
    EXPECT_EQ(sealed[i]["epoch"], epoch);
    EXPECT_EQ(sealed[i]["kind"], recovery ? 3 : 1);
    const std::string keyId = recovery ? uuid(probe.recoveryKeyId()) : uuid(AuthoredAccount::keyId(5));
    EXPECT_EQ(sealed[i]["key_id"], keyId);
    const platform::Bytes seed = recovery ? platform::Bytes(32, 150) : platform::Bytes(32, 5);
    const SpaceKeyEnvelopeContext context(FAMILY_ID, epoch, keyId,
                                          recovery ? SpaceKeyRecipientKind::RECOVERY : SpaceKeyRecipientKind::DEVICE);
    // Opening with the recipient's own seed proves more than comparing fields: key, context and
    // content must all fit together.
    EXPECT_EQ(envelopes.open(platform::fromHex(sealed[i]["ciphertext"].get<std::string>()), context, seed), spaceKey(epoch))
        << "envelope " << i << " opens for its recipient with the epoch's key";
  }
}

TEST_F(InvitationCompletionTest, SealRefusesEpochsOutsideItsRangeAndAPlanWithoutSpaceUsesTheFamily) {
  const Invitee bob = invited(kBob, 5);
  const FamilyDeviceIdentity device{accountId, kPersonal, uuid(AuthoredAccount::keyId(me.signer)), Bytes(32, me.signer)};
  const ListViews views = repo->views(accountId);
  const encryption::Recipient self{AuthoredAccount::keyId(me.signer), encryption::Recipient::DEVICE, me.x25519(me.signer)};
  // A permit for this device itself is enough to call seal directly, so the epoch check is reached
  // without an invitation run.
  const SealPermit permit = SealPermit::check(seal_target::Self{self, std::nullopt}, views.first, views.second, *repo);
  // One epoch below the accepted range and one above it.
  for (std::int64_t epoch : {std::int64_t{0}, std::int64_t{4'097}}) {
    try {
      invitationsRepo->completion().seal(device, FAMILY_ID, epoch, {}, permit);
      ADD_FAILURE() << "epoch " << epoch << " was sealed";
    } catch (const platform::IllegalArgumentError& e) {
      // The exact text shows that the argument check refused the epoch, and not some later failure
      // of the same type.
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
  EXPECT_TRUE(spacesAsked.empty()) << "nothing is read before the epoch is checked";

  editPlan = [](OrderedJson& plan) { plan.erase("space_id"); };
  EXPECT_EQ(completeAll().count, 1);
  // The exact set shows that the family id took the place of the missing one and that no other
  // space was asked for.
  EXPECT_EQ(spacesAsked, std::set<std::string>{FAMILY_ID});
}

// How one run ends for the record, by what the backend answers.
enum class Case {
  NO_ACCEPTANCE_YET,
  UPPER_CASE_AUTHORIZATION,
  UPPER_CASE_RECIPIENT_ACCOUNT,
  FAMILY_LIST_FORKED,
  REFUSED_MEMBER_ADD,
  ADDED_BUT_THE_REPLY_LOST,
  HEAD_CHANGED_ONCE,
  HEAD_CHANGED_TWICE,
  NO_KEY_EPOCH_YET,
};

// One row of the table. `name` becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct Outcome {
  const char* name;
  Case arranged;
  // What the run reports as completed, which can differ from `state`: a lost reply gives 0
  // although the record ends as COMPLETED.
  std::int32_t count;
  RecordState state;
  // True only in the rows where the evidence or the plan is malformed. Refusals, conflicts, a
  // forked list and a missing acceptance or epoch leave it false, with the record open for a later
  // run unless the member was added.
  bool failed;
  bool planAsked;
};

std::string upper(std::string text) {
  // The cast to unsigned char matters because std::toupper is undefined for negative values, which
  // a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class CompletionOutcomes : public InvitationCompletionTest, public ::testing::WithParamInterface<Outcome> {
 protected:
  // Call it after `invited`: the refused case takes the id of the first invitee and throws if
  // there is none.
  void arrange(Case arranged) {
    switch (arranged) {
      case Case::NO_ACCEPTANCE_YET:
        editEvidence = [](OrderedJson& evidence) { evidence.erase("acceptance"); };
        break;
      case Case::UPPER_CASE_AUTHORIZATION:
        editEvidence = [](OrderedJson& evidence) { evidence["authorization"] = upper(evidence["authorization"]); };
        break;
      case Case::UPPER_CASE_RECIPIENT_ACCOUNT:
        // kBob contains letters, so upper case really changes the text; the same account written
        // differently must still be refused.
        editPlan = [](OrderedJson& plan) { plan["recipient_account_id"] = upper(kBob); };
        break;
      case Case::FAMILY_LIST_FORKED: {
        // The server's family list forks from the one kept here.
        AuthoredFamily kept(crypto, familyId, me);
        // Both lists start from the same family and part at the next version, where the runner is
        // set with 1 in one and 2 in the other, so neither continues the other.
        AuthoredFamily served(crypto, familyId, me);
        kept.runnerSet(me, 1);
        served.runnerSet(me, 2);
        keepFamily(kept.versions);
        standIn.replace(ListKind::FAMILY, familyId, 1, served.versions);
        break;
      }
      case Case::REFUSED_MEMBER_ADD:
        refused.insert(invitees.at(0).invitationId);
        break;
      case Case::ADDED_BUT_THE_REPLY_LOST:
        lostReply = true;
        break;
      case Case::HEAD_CHANGED_ONCE:
        headChanges = 1;
        break;
      // A changed head is tried again once, so two conflicts in a row end the run with the record
      // still open.
      case Case::HEAD_CHANGED_TWICE:
        headChanges = 2;
        break;
      case Case::NO_KEY_EPOCH_YET:
        epochs = 0;
        break;
    }
  }
};

TEST_P(CompletionOutcomes, RecordTheRun) {
  const Invitee bob = invited(kBob, 5);
  // Arranged only after the invitation exists, so the changes affect the completion and not the
  // making of the invitation.
  arrange(GetParam().arranged);
  const Completed completed = completeAll();
  EXPECT_EQ(completed.count, GetParam().count);
  const InvitationRecord record = recordOf(bob.invitationId);
  EXPECT_EQ(record.state, GetParam().state);
  EXPECT_EQ(record.failed, GetParam().failed);
  // The kept secret is what lets an open record be tried again, so it has to survive every outcome
  // short of completion.
  EXPECT_EQ(record.secret.has_value(), GetParam().state == RecordState::OPEN) << "a completed record keeps no secret";
  EXPECT_EQ(plans > 0, GetParam().planAsked);
  EXPECT_EQ(inFamily(kBob), GetParam().state == RecordState::COMPLETED);
}

INSTANTIATE_TEST_SUITE_P(
    Completion, CompletionOutcomes,
    ::testing::Values(Outcome{"NoAcceptanceYet", Case::NO_ACCEPTANCE_YET, 0, RecordState::OPEN, false, false},
                      Outcome{"UpperCaseAuthorization", Case::UPPER_CASE_AUTHORIZATION, 0, RecordState::OPEN, true, false},
                      Outcome{"UpperCaseRecipientAccount", Case::UPPER_CASE_RECIPIENT_ACCOUNT, 0, RecordState::OPEN, true,
                              true},
                      Outcome{"FamilyListForked", Case::FAMILY_LIST_FORKED, 0, RecordState::OPEN, false, false},
                      Outcome{"RefusedMemberAdd", Case::REFUSED_MEMBER_ADD, 0, RecordState::OPEN, false, true},
                      Outcome{"AddedButTheReplyLost", Case::ADDED_BUT_THE_REPLY_LOST, 0, RecordState::COMPLETED, false,
                              true},
                      Outcome{"HeadChangedOnce", Case::HEAD_CHANGED_ONCE, 1, RecordState::COMPLETED, false, true},
                      Outcome{"HeadChangedTwice", Case::HEAD_CHANGED_TWICE, 0, RecordState::OPEN, false, true},
                      Outcome{"NoKeyEpochYet", Case::NO_KEY_EPOCH_YET, 0, RecordState::OPEN, false, true}),
    [](const ::testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

TEST_F(InvitationCompletionTest, AQueuedMemberAddOfAnotherInviteeIsNeverSentForThisOne) {
  const Invitee bob = invited(kBob, 5);
  const Invitee carol = invited(kCarol, 6);
  // Bob comes first and is refused, so his signed member add is left over when Carol's turn comes
  // in the same run.
  refused.insert(bob.invitationId);
  const Completed completed = completeAll();

  EXPECT_EQ(completed.count, 1);
  // One attempt each: Bob's refused one at index 0, Carol's at index 1.
  ASSERT_EQ(memberAdds.size(), 2u);
  EXPECT_EQ(memberAdds[1]["p_invitation_id"], carol.invitationId);
  // Drops the two-character prefix, since fromHex is given the digits alone.
  const std::string body = memberAdds[1]["p_body"].get<std::string>().substr(2);
  const encryption::Body decoded = codec.decode(platform::fromHex(body));
  ASSERT_TRUE(decoded.evidence.acceptance);
  EXPECT_EQ(*decoded.evidence.acceptance, carol.acceptance) << "carol's own member add, not bob's queued one";
  EXPECT_TRUE(inFamily(kCarol));
  EXPECT_FALSE(inFamily(kBob));
  EXPECT_EQ(recordOf(bob.invitationId).state, RecordState::OPEN);
}

TEST_F(InvitationCompletionTest, APassCompletesAcceptedInvitationsAndTheirRowsGo) {
  const Invitee bob = invited(kBob, 5);
  // Goes through the ordinary refresh instead of completeAll, so it also covers that a pass finds
  // accepted invitations by itself.
  invitationsRepo->refresh(accountId);
  EXPECT_EQ(recordOf(bob.invitationId).state, RecordState::COMPLETED);
  EXPECT_TRUE(invitationsRepo->state().value().rows.empty()) << "the completed invitation's row is gone";
  EXPECT_TRUE(inFamily(kBob));
}

TEST_F(InvitationCompletionTest, APausedPassShowsAcceptedInvitationsAndCompletesNothing) {
  const Invitee bob = invited(kBob, 5);
  // The family list here forks from the server's: inviting pauses.
  AuthoredFamily kept(crypto, familyId, me);
  AuthoredFamily served(crypto, familyId, me);
  kept.runnerSet(me, 1);
  served.runnerSet(me, 2);
  keepFamily(kept.versions);
  standIn.replace(ListKind::FAMILY, familyId, 1, served.versions);
  // Brings the shown lists up to date with the fork before the pass, which then reports inviting
  // as paused.
  repo->refreshShownViews();
  invitationsRepo->refresh(accountId);
  InvitationsState shown = invitationsRepo->state().value();
  EXPECT_TRUE(shown.visible && shown.paused && !shown.canInvite);
  ASSERT_EQ(shown.rows.size(), 1u);
  // The invitee's acceptance stays visible while paused, so the row says that adding is still to
  // come.
  EXPECT_EQ(shown.rows[0].state, InvitationRowState::ACCEPTED_ADDING);
  EXPECT_TRUE(memberAdds.empty());
  EXPECT_EQ(plans, 0) << "a paused pass completes nothing";
  EXPECT_EQ(recordOf(bob.invitationId).state, RecordState::OPEN);
}

// A member's address is refused: the server's listing names the address of the completed
// invitation, the family's signed list the member it brought in. Once that member has left
// the family, the address can be invited again.
TEST_F(InvitationCompletionTest, AMembersAddressIsRefusedUntilTheMemberLeaves) {
  ASSERT_NO_FATAL_FAILURE(bobJoins());
  // Counted only after Bob has joined, so the comparisons below see nothing but the refused
  // attempts.
  const int writes = records->writes;
  const std::size_t sent = invitations.calls("list_invitation_create").size();
  EXPECT_EQ(attempt("6b0b@example.com"), "ALREADY_MEMBER");
  EXPECT_EQ(attempt("  6B0B@Example.com "), "ALREADY_MEMBER");
  EXPECT_EQ(records->writes, writes) << "nothing stored for a refusal";
  EXPECT_EQ(invitations.calls("list_invitation_create").size(), sent) << "nothing sent, no seat taken";

  // Bob leaves: this device signs his removal from the family's list.
  const ListViews views = repo->views(accountId);
  ASSERT_TRUE(views.second && views.second->family);
  encryption::ListSigningKeys keys(crypto);
  encryption::RecipientListAuthor author(codec);
  const SignedVersion removal =
      keys.withDevice(Bytes(32, me.signer), AuthoredAccount::keyId(me.signer), [&](const encryption::ListSigningKey& key) {
        // The removal is built on the family list just read, so it has to be signed and appended
        // before that list changes again.
        return author.memberRemove(*views.second->family, ListBytes(model::uuidToBytes(kBob)), me.id, key);
      });
  ASSERT_EQ(standIn.append(accountId, removal), std::nullopt);
  ASSERT_FALSE(inFamily(kBob));
  EXPECT_EQ(attempt("6b0b@example.com"), "created");
}


// Whether an address is a member's cannot be told while the family's list cannot be verified (the
// server's list forked from the one kept here, the list shown from before): no invitation is made for
// it, none sent, no seat taken, and inviting reads as paused.
TEST_F(InvitationCompletionTest, NoAddressIsInvitedWhileTheFamilysListCannotBeVerified) {
  ASSERT_NO_FATAL_FAILURE(bobJoins());
  // Inviting works before the fork, so the pause seen below can only come from the replaced list.
  ASSERT_EQ(invitationsRepo->availability(accountId), InviteAvailability::AVAILABLE);
  // The server's family list forks from the one kept here (the list shown stays as it was).
  AuthoredFamily served(crypto, familyId, me);
  // This list is built from the bare family and lacks Bob's addition, so it cannot continue the
  // one kept here.
  served.runnerSet(me, 2);
  standIn.replace(ListKind::FAMILY, familyId, 1, served.versions);
  const int writes = records->writes;
  const std::size_t sent = invitations.calls("list_invitation_create").size();
  EXPECT_EQ(attempt("6b0b@example.com"), "PAUSED") << "a member of the family invited again";
  // An address that never belonged to a member gets the same answer, so the refusal does not
  // depend on who is asked about.
  EXPECT_EQ(attempt("someone.new@example.com"), "PAUSED");
  EXPECT_EQ(records->writes, writes) << "nothing stored";
  EXPECT_EQ(invitations.calls("list_invitation_create").size(), sent) << "nothing sent, no seat taken";
}

}  // namespace
}  // namespace vorla::family::invitation_completion_test
