// The invitation procedures' stand-in over HTTP as a client meets it: creation checked against
// the family and the authorization the real list codec decodes, the listing in creation order,
// cancellation, and the host's four e-mail answers with the link in the mailbox.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <string>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/model/uuid.hpp"
#include "testing/backend/account_functions.hpp"
#include "testing/invitations/invitations_stand_in.hpp"

namespace vorla::localservices::invitations_stand_in_test {
namespace {

using Json = nlohmann::ordered_json;
using encryption::ListBytes;
using platform::Bytes;

// The fixture records this family for both accounts, and creation() sends it as p_family_id in
// each request, whatever family the signed authorization names.
constexpr const char* kFamily = "30000000-0000-4000-8000-000000000003";
// The test clock's start in milliseconds, 2027-01-15T08:00:00Z. The expiry the tests expect,
// 2027-01-22T08:00:00Z, is seven days later.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Runs the real client path: call() posts over HTTP to a backend in the same process, while
// creation() signs the authorization as a device would. Ada and Bea start as the two members of
// one family with no holds; a further account has to get its own session in the test.
class InvitationsStandInTest : public ::testing::Test {
 protected:
  InvitationsStandInTest() {
    crypto->initialize();
    ada = backend.issueSession("ada@example.test");
    bea = backend.issueSession("bea@example.test");
    // Families are recorded per account, so each member needs its own entry with the same id and
    // the same member list.
    lists.family(idOf(ada), ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z", {idOf(ada), idOf(bea)}, {}});
    lists.family(idOf(bea), ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z", {idOf(ada), idOf(bea)}, {}});
    // The clock reads `now` on each use, so a test moves time by assigning to it. It is atomic
    // because the blocking HTTP client occupies the test's thread while the backend answers on
    // another.
    invitations.setClock([this] { return now.load(); });
  }
  static std::string idOf(const Json& session) { return session.at("user").at("id").get<std::string>(); }

  // A procedure call as the session's account: the status and the reply.
  std::pair<int, Json> call(const Json& session, const std::string& name, const Json& body) {
    httplib::Client client(backend.url());
    httplib::Headers headers{{"apikey", backend.publishableKey()},
                             {"Authorization", "Bearer " + session.at("access_token").get<std::string>()}};
    auto result = client.Post("/rest/v1/rpc/" + name, headers, body.dump(), "application/json");
    EXPECT_TRUE(result);
    // EXPECT_TRUE does not stop the test, so a failed connection has to return here, before the
    // result is dereferenced. Status 0 then fails the caller's own expectation.
    if (!result) return {0, Json()};
    // With exceptions switched off, a body that is not JSON parses to a discarded value, so a test
    // can still compare the status.
    return {result->status, result->body.empty() ? Json() : Json::parse(result->body, nullptr, false)};
  }
  // The creation parameters of an invitation signed by the inviter's device for `named`.
  Json creation(const std::string& invitationId, const std::string& email, const std::string& named,
                const std::string& family = kFamily) {
    const encryption::RecipientListCodec codec(crypto);
    const encryption::RecipientListAuthor author(codec);
    const encryption::ListSigningKeys keys(crypto);
    const ListBytes familyBytes(model::uuidToBytes(family));
    const ListBytes invitationBytes(model::uuidToBytes(invitationId));
    // The device secret and key id are fixed bytes, so each call signs with the same device key.
    // The key is only handed to the callback, so the authorization is built inside it.
    const encryption::Authorization authorization = keys.withDevice(Bytes(32, 1), ListBytes(Bytes(16, 2)), [&](const auto& key) {
      // The invitation's public key comes from 32 bytes of 3 and the invitation id. An acceptance
      // verifies only when it is signed with the key derived from those same bytes, as the
      // acceptance test does.
      const ListBytes invitationKey =
          keys.withInvitation(Bytes(32, 3), invitationBytes, [](const auto& derived) { return derived.publicKey(); });
      // `family` and `named` go only into the signed bytes. Passing another value for either makes
      // the authorization disagree with the request around it, which is how the tests provoke a
      // 400.
      return author.authorization({familyBytes, invitationBytes, invitationKey}, ListBytes(model::uuidToBytes(named)),
                                  encryption::Head{1, 1, ListBytes(Bytes(32, 4))}, key);
    });
    // The token hash is a placeholder of 32 bytes 0xaa. A test that presents the secret must
    // overwrite it with the secret's real hash.
    return Json{{"p_family_id", kFamily},
                {"p_invitation_id", invitationId},
                {"p_recipient_email", email},
                {"p_token_hash", "\\x" + std::string(64, 'a')},
                {"p_authorization", "\\x" + platform::toHex(encryption::RecipientListCodec::authorizationBytes(authorization).view())}};
  }
  // Holds for one digit only: eleven zeros and the digit fill the last group of twelve, so 10
  // would give a text that is too long for a UUID.
  std::string invitation(int n) { return "c0000000-0000-4000-8000-00000000000" + std::to_string(n); }

  // The order of these members matters: the lists are built on the backend and the crypto, and the
  // invitations on the lists, so each must be declared after what it refers to.
  LocalBackend backend;
  std::shared_ptr<encryption::LibsodiumCryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  ListStandIn lists{backend, crypto};
  InvitationsStandIn invitations{backend, lists, crypto};
  LocalAccountFunctions accounts{backend};
  std::atomic<std::int64_t> now{kNow};
  Json ada;
  Json bea;
};

TEST_F(InvitationsStandInTest, CreationIsCheckedListedAndLimitedToFive) {
  const auto [created, reply] = call(ada, "list_invitation_create", creation(invitation(1), "x@example.com", idOf(ada)));
  EXPECT_EQ(created, 200) << reply.dump();
  EXPECT_EQ(reply, (Json{{"expires_at", "2027-01-22T08:00:00Z"}}));
  // The same request again is refused by its id and adds nothing: the listing further down still
  // counts this invitation once.
  EXPECT_EQ(call(ada, "list_invitation_create", creation(invitation(1), "x@example.com", idOf(ada))).second["message"],
            "invitation_exists");

  // Another inviter or family in the authorization, or bytes that are no authorization: 400.
  EXPECT_EQ(call(ada, "list_invitation_create", creation(invitation(2), "y@example.com", idOf(bea))).first, 400);
  EXPECT_EQ(call(ada, "list_invitation_create",
                 creation(invitation(2), "y@example.com", idOf(ada), "40000000-0000-4000-8000-000000000004"))
                .first,
            400);
  // The refused requests here all use invitation 2, which Bea then creates with a 200 below. A
  // refusal must therefore leave the id free.
  Json broken = creation(invitation(2), "y@example.com", idOf(ada));
  broken["p_authorization"] = "\\x00";
  EXPECT_EQ(call(ada, "list_invitation_create", broken).first, 400);
  // No family is recorded for this account. The authorization names the account itself, so the 403
  // comes from its missing membership and not from a mismatched inviter.
  const Json outsider = backend.issueSession("cy@example.test");
  EXPECT_EQ(call(outsider, "list_invitation_create", creation(invitation(2), "y@example.com", idOf(outsider))).first, 403);
  EXPECT_EQ(call(outsider, "invitations", Json{{"p_family_id", kFamily}}).first, 403);

  // Two members and three open invitations fill the family.
  for (int n = 2; n <= 3; ++n) {
    EXPECT_EQ(call(bea, "list_invitation_create", creation(invitation(n), "z@example.com", idOf(bea))).first, 200);
  }
  // Two members and invitations 1, 2 and 3 make five, so a fourth invitation would be the sixth
  // place.
  const auto [full, refusal] = call(ada, "list_invitation_create", creation(invitation(4), "w@example.com", idOf(ada)));
  EXPECT_EQ(full, 409);
  EXPECT_EQ(refusal["message"], "family_full");

  // Bea gets Ada's invitation as well as her own, since the listing covers the whole family and
  // not just the caller's invitations.
  const Json listed = call(bea, "invitations", Json{{"p_family_id", kFamily}}).second;
  ASSERT_EQ(listed.size(), 3u);
  // An ordered_json object compares its fields in sequence, so this also fixes the order in which
  // the reply lists them.
  EXPECT_EQ(listed[0], (Json{{"invitation_id", invitation(1)},
                             {"recipient_email", "x@example.com"},
                             {"state", "invited"},
                             {"expires_at", "2027-01-22T08:00:00Z"},
                             {"emailed", false}}));
  EXPECT_EQ(listed[2]["invitation_id"], invitation(3));

  // A cancelled invitation frees its place; a completed one cannot be cancelled.
  EXPECT_EQ(call(ada, "invitation_cancel", Json{{"p_invitation_id", invitation(2)}}).first, 200);
  EXPECT_EQ(invitations.invitation(invitation(2))->state, "cancelled");
  // The state is set directly, because reaching completion through the procedures would need an
  // invitee and a host.
  invitations.setState(invitation(3), "completed");
  const auto [completed, answer] = call(ada, "invitation_cancel", Json{{"p_invitation_id", invitation(3)}});
  EXPECT_EQ(completed, 409);
  EXPECT_EQ(answer["message"], "invitation_completed");
  EXPECT_EQ(call(ada, "invitation_cancel", Json{{"p_invitation_id", invitation(9)}}).first, 404);
  // This is the request that got family_full above. It passes now because the cancelled invitation
  // 2 no longer counts towards the five.
  EXPECT_EQ(call(ada, "list_invitation_create", creation(invitation(4), "w@example.com", idOf(ada))).first, 200);
  // Ten counts refusals as well: two for invitation 1, three with status 400, one from the
  // outsider, two by Bea, and Ada's refused and then accepted tries for invitation 4.
  EXPECT_EQ(invitations.calls("list_invitation_create").size(), 10u) << "every call is recorded";
}

TEST_F(InvitationsStandInTest, TheHostEmailsAnOpenInvitationOnceToItsAddress) {
  ASSERT_EQ(call(ada, "list_invitation_create", creation(invitation(1), "x@example.com", idOf(ada))).first, 200);
  std::vector<InvitationsStandIn::Mail> told;
  invitations.onMail([&](const InvitationsStandIn::Mail& mail) { told.push_back(mail); });
  const std::string secret = platform::toHex(Bytes(32, 0x5a));
  // The order of these calls matters. The mismatch and the non-inviter come first and must leave
  // the invitation unsent, or the third call would answer already_sent. Invitation 5 was never
  // created and answers the same as a closed one.
  EXPECT_EQ(invitations.inviteEmail(idOf(ada), invitation(1), secret, "other@example.com"), "mismatch");
  EXPECT_EQ(invitations.inviteEmail(idOf(bea), invitation(1), secret, "x@example.com"), "not_inviter");
  EXPECT_EQ(invitations.inviteEmail(idOf(ada), invitation(1), secret, "x@example.com"), "sent");
  EXPECT_EQ(invitations.inviteEmail(idOf(ada), invitation(1), secret, "x@example.com"), "already_sent");
  EXPECT_EQ(invitations.inviteEmail(idOf(ada), invitation(5), secret, "x@example.com"), "closed");

  // Five calls leave one mail, so neither the refusals nor the repeat reach the mailbox.
  ASSERT_EQ(invitations.mailbox().size(), 1u);
  const InvitationsStandIn::Mail mail = invitations.mailbox()[0];
  EXPECT_EQ(mail.address, "x@example.com");
  // The link must carry the raw 32 bytes whose hex form was passed to inviteEmail, together with
  // the invitation id.
  EXPECT_EQ(mail.link, family::InvitationLinks::format(family::InvitationLink(invitation(1), Bytes(32, 0x5a))));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].link, mail.link);
  EXPECT_EQ(call(ada, "invitations", Json{{"p_family_id", kFamily}}).second[0]["emailed"], true);

  // Sets the clock to exactly the lifetime after creation, so the moment of expiry itself already
  // counts as expired.
  now = kNow + InvitationsStandIn::LIFETIME_MS;
  ASSERT_EQ(call(ada, "list_invitation_create", creation(invitation(2), "y@example.com", idOf(ada))).first, 200);
  // Invitation 1 was e-mailed earlier, yet the answer is closed and not already_sent: expiry takes
  // precedence over the sent mark.
  EXPECT_EQ(invitations.inviteEmail(idOf(ada), invitation(1), secret, "x@example.com"), "closed") << "expired";

  // The state survives a save and a load.
  LocalBackend other;
  ListStandIn otherLists{other, crypto};
  InvitationsStandIn restored{other, otherLists, crypto};
  restored.loadState(invitations.saveState());
  EXPECT_EQ(restored.saveState(), invitations.saveState());
  // A state without the expected entries must throw instead of loading as an empty one.
  EXPECT_THROW(restored.loadState(Json::object()), std::runtime_error);
}

TEST_F(InvitationsStandInTest, TheInviteeIsKnownByTheSecretAndItsSignedAcceptance) {
  const Bytes auth(32, 9);
  Json created = creation(invitation(1), "cy@example.com", idOf(ada));
  created["p_token_hash"] = "\\x" + platform::toHex(crypto->sha256(auth));
  ASSERT_EQ(call(ada, "list_invitation_create", created).first, 200);
  accounts.setStoredName(idOf(ada), "Ada");
  // Only the name lookup is connected; the other three hooks stay null. An account whose stored
  // name is not a string yields no name.
  invitations.connect({nullptr, nullptr, [this](const std::string& id) -> std::optional<std::string> {
                         const Json name = accounts.storedName(id);
                         return name.is_string() ? std::optional(name.get<std::string>()) : std::nullopt;
                       }, nullptr});
  const Json cy = backend.issueSession("cy@example.test");
  const Json asked{{"p_invitation_id", invitation(1)}, {"p_auth", "\\x" + platform::toHex(auth)}};

  const auto [shown, preview] = call(cy, "invitation_preview", asked);
  EXPECT_EQ(shown, 200);
  EXPECT_EQ(preview["inviter_name"], "Ada");
  EXPECT_EQ(preview["family_id"], kFamily);
  Json wrong = asked;
  wrong["p_auth"] = "\\x" + std::string(64, '0');
  EXPECT_EQ(call(cy, "invitation_preview", wrong).second["message"], "invitation_unavailable");
  // Bea presents the right secret and is still turned away, because she is already a member.
  EXPECT_EQ(call(bea, "invitation_preview", asked).second["message"], "already_in_family");

  // An acceptance signed with another key than the invitation's does not verify.
  const encryption::RecipientListCodec codec(crypto);
  const encryption::RecipientListAuthor author(codec);
  const encryption::ListSigningKeys keys(crypto);
  const ListBytes invitationBytes(model::uuidToBytes(invitation(1)));
  // Signs an acceptance that binds the family, the invitation and Cy's account, with the
  // invitation key derived from `secret`. Only 32 bytes of 3 give the key that creation() put into
  // the authorization.
  auto acceptanceBy = [&](const Bytes& secret) {
    return keys.withInvitation(secret, invitationBytes, [&](const auto& key) {
      return encryption::RecipientListCodec::acceptanceBytes(author.acceptance(
          ListBytes(model::uuidToBytes(kFamily)), invitationBytes, ListBytes(model::uuidToBytes(idOf(cy))),
          encryption::Head{1, 1, ListBytes(Bytes(32, 4))}, key));
    });
  };
  Json accept{{"p_invitation_id", invitation(1)}, {"p_token", asked["p_auth"]}};
  accept["p_acceptance"] = "\\x" + platform::toHex(acceptanceBy(Bytes(32, 8)).view());
  EXPECT_EQ(call(cy, "list_invitation_accept", accept).first, 400);
  // The acceptance refused just before must not have tied Cy to the invitation, so its status is
  // still hidden from her.
  EXPECT_EQ(call(cy, "invitation_status", Json{{"p_invitation_id", invitation(1)}}).first, 404) << "not the invitee yet";
  accept["p_acceptance"] = "\\x" + platform::toHex(acceptanceBy(Bytes(32, 3)).view());
  EXPECT_EQ(call(cy, "list_invitation_accept", accept).first, 200);
  EXPECT_EQ(call(cy, "invitation_status", Json{{"p_invitation_id", invitation(1)}}).second["state"], "accepted");
  // Signs the same acceptance again and compares it with the stored one, which relies on equal
  // input giving equal signature bytes. The evidence is plain hex, without the \x prefix that the
  // request carried.
  EXPECT_EQ(call(ada, "invitation_evidence", Json{{"p_invitation_id", invitation(1)}}).second["acceptance"],
            platform::toHex(acceptanceBy(Bytes(32, 3)).view()));
  EXPECT_EQ(call(cy, "invitation_host", Json{{"p_invitation_id", invitation(1)}}).second, Json::object())
      << "no enrolled host";
  // This account is neither a family member nor the invitee, so the evidence is refused.
  const Json outsider = backend.issueSession("dee@example.test");
  EXPECT_EQ(call(outsider, "invitation_evidence", Json{{"p_invitation_id", invitation(1)}}).first, 403);
}

}  // namespace
}  // namespace vorla::localservices::invitations_stand_in_test
