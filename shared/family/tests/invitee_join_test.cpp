// The invitee's side: the host join over a scripted server and runner connection, and the
// preview, accept and wait checks over the real own account list on the list stand-in, with
// this test answering the invitation procedures.
#include <gtest/gtest.h>

#include <atomic>

#include "shared/family/invitations/invitee_host_join.hpp"
#include "shared/family/tests/invitation_repo_fixture.hpp"
#include "shared/family/tests/scripted_rpc.hpp"

namespace vorla::family::invitee_join_test {
namespace {

using namespace testing;
using platform::OrderedJson;
using Accepted = InviteeJoinOperations::AcceptedInvitation;

constexpr const char* kInvitation = "a1000000-0000-4000-8000-0000000000a1";
constexpr const char* kEnrollment = "e1000000-0000-4000-8000-0000000000e1";

// The key strings are 64 hex digits, so they decode to 32 bytes of 0xaa for signing and 0xbb for
// encryption, which lets a test tell which one was used. The generation is a parameter so that two
// identities can differ in nothing else.
FamilyRunnerIdentity hostIdentity(std::int64_t generation = 2) {
  return FamilyRunnerIdentity("c1000000-0000-4000-8000-0000000000c1", kEnrollment, "30000000-0000-4000-8000-000000000001", generation,
                              std::string(64, 'a'), std::string(64, 'b'));
}

// Builds the server's answer with exactly the six fields that the reader accepts; one more makes
// it throw, as a test below shows.
OrderedJson identityJson(const FamilyRunnerIdentity& identity) {
  return OrderedJson{{"installation_id", identity.installationId},     {"enrollment_id", identity.enrollmentId},
                     {"family_id", identity.familyId},                 {"generation", identity.generation},
                     {"signing_public_key", identity.signingPublicKey}, {"encryption_public_key", identity.encryptionPublicKey}};
}

// Records what passes through each collaborator, so a test can check both the result of an ask and
// how far it got before it stopped.
class InviteeHostJoinTest : public ::testing::Test {
 protected:
  // Each call builds a new object, so nothing is remembered from one ask to the next. The
  // callbacks capture the fixture and read `token` when they run, so a test can take the token
  // away between asks.
  InviteeHostJoin make() {
    return InviteeHostJoin(
        rpc, devices, connection,
        [this](const std::string& accountId) -> std::optional<std::string> {
          tokenAsks.push_back(accountId);
          return token;
        },
        [this](const runner::InviteeRunnerSession& session, const std::string& invitationId) -> runner::HostJoinReply {
          // Stands in for the request to the runner. It keeps the key and generation of the
          // session, which shows what the join made of the attested identity.
          joins.push_back(invitationId);
          sessionKey = session.runnerPublicKey;
          sessionGeneration = session.generation;
          return runner::host_join::Waiting{runner::HostJoinWait::FAMILY_NOT_READY};
        });
  }

  std::shared_ptr<ScriptedRpc> rpc = std::make_shared<ScriptedRpc>();
  std::shared_ptr<FakeDeviceAccess> devices = std::make_shared<FakeDeviceAccess>(
      FamilyDeviceIdentity{"b0000000-0000-4000-8000-0000000000b0", kPersonal, "d0000000-0000-4000-8000-0000000000d0",
                           platform::Bytes(32, 7)});
  std::shared_ptr<ScriptedRunnerConnection> connection = std::make_shared<ScriptedRunnerConnection>();
  std::optional<std::string> token = "token-1";
  std::vector<std::string> tokenAsks;
  std::vector<std::string> joins;
  platform::Bytes sessionKey;
  std::int64_t sessionGeneration = 0;
};

TEST_F(InviteeHostJoinTest, AsksTheAttestedHostAsThisDevice) {
  // The connection attests the same identity that the server names below. Without that match the
  // ask would stop before the token and the join.
  connection->identities = {hostIdentity()};
  rpc->reply = identityJson(hostIdentity());
  const auto reply = make().ask("b0000000-0000-4000-8000-0000000000b0", kInvitation);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, runner::HostJoinReply(runner::host_join::Waiting{runner::HostJoinWait::FAMILY_NOT_READY}));
  EXPECT_EQ(rpc->calls.at(0).function, "invitation_host");
  EXPECT_EQ(rpc->calls.at(0).parameters, (OrderedJson{{"p_invitation_id", kInvitation}}));
  EXPECT_EQ(joins, std::vector<std::string>{kInvitation});
  // The 64 digits 'b' become 32 bytes of 0xbb; the signing key would have given 0xaa.
  EXPECT_EQ(sessionKey, platform::Bytes(32, 0xbb)) << "the identity's encryption key, decoded";
  EXPECT_EQ(sessionGeneration, 2);
}

TEST_F(InviteeHostJoinTest, NoHostOrNoTokenIsNoneAndAnUnattestedHostIsRefusedFirst) {
  connection->identities = {hostIdentity(3)};
  // The server can say "no host" in two ways, with an empty object or with a null enrollment id,
  // and both must end the ask without an error.
  for (const OrderedJson& noHost : {OrderedJson::object(), OrderedJson{{"enrollment_id", nullptr}}}) {
    rpc->reply = noHost;
    EXPECT_FALSE(make().ask("b0000000-0000-4000-8000-0000000000b0", kInvitation)) << noHost.dump();
  }
  EXPECT_EQ(connection->identityCalls, 0) << "the connection is not asked without a host";

  // An unknown field is refused even though the six known ones are valid, so a server that adds a
  // field to this answer breaks the invitee's join.
  OrderedJson seventh = identityJson(hostIdentity());
  seventh["region"] = "eu";
  rpc->reply = seventh;
  EXPECT_THROW(make().ask("b0000000-0000-4000-8000-0000000000b0", kInvitation), platform::JsonError);

  // The connection still attests generation 3 while the server names 2. All other fields are
  // equal, so the generation alone causes the refusal.
  rpc->reply = identityJson(hostIdentity(2));
  try {
    make().ask("b0000000-0000-4000-8000-0000000000b0", kInvitation);
    ADD_FAILURE() << "another generation was accepted";
  } catch (const platform::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Runner identity changed");
  }
  // Covers all four asks so far: two without a host, one with an unreadable answer and one with a
  // changed identity.
  EXPECT_TRUE(tokenAsks.empty()) << "the identity is checked before any token is asked for";

  // With matching identities the ask gets as far as the token. Its absence ends the ask with none
  // rather than an exception, and before the join callback is reached.
  connection->identities = {hostIdentity(2)};
  token.reset();
  EXPECT_FALSE(make().ask("b0000000-0000-4000-8000-0000000000b0", kInvitation));
  EXPECT_EQ(tokenAsks.size(), 1u);
  EXPECT_TRUE(joins.empty()) << "nothing is sent without a token";
}

// The invitee is this account; the inviter's procedures answer from `status` and record calls.
class InviteeJoinTest : public RepoFixture {
 protected:
  InviteeJoinTest() {
    standIn.seed(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    secret = platform::Bytes(32, 0x5c);
    link.emplace(kInvitation, secret);
    // The handlers read `preview` and `status` at the time of the call, so a test changes the
    // server's answer simply by assigning to the member.
    backend.procedure("invitation_preview", [this](const localservices::BackendCall& call) {
      record("invitation_preview", call.body);
      return localservices::jsonReply(200, preview);
    });
    backend.procedure("list_invitation_accept", [this](const localservices::BackendCall& call) {
      record("list_invitation_accept", call.body);
      return localservices::jsonReply(200, OrderedJson{{"state", "accepted"}});
    });
    backend.procedure("invitation_status", [this](const localservices::BackendCall& call) {
      record("invitation_status", call.body);
      return localservices::jsonReply(200, status);
    });
    // Codec, author and key objects are passed as plain pointers to fixture members, so they must
    // outlive `join`. The clock is a closure over nowMs and is read afresh at each use.
    join = std::make_unique<InviteeJoinOperations>(
        InviteeJoinOperations::Collaborators{.rpc = rpc,
                                             .lists = repo,
                                             .crypto = crypto,
                                             .codec = &codec,
                                             .author = &author,
                                             .signingKeys = &signingKeys,
                                             .listKeys = &listKeys,
                                             .storage = counting,
                                             .familyRepo = familyRepo,
                                             .hostJoin = hostJoin,
                                             .nowMs = [this] { return nowMs.load(); }});
  }

  // Takes the same mutex as callsOf, so a call being recorded and a copy being made cannot
  // overlap.
  void record(const std::string& procedure, const OrderedJson& body) {
    std::lock_guard lock(mutex);
    calls.emplace_back(procedure, body);
  }
  // Returns copies in the order the calls arrived. A procedure that was never called gives an
  // empty vector, and the .at(0) used by the tests then throws and fails the test.
  std::vector<OrderedJson> callsOf(const std::string& procedure) {
    std::lock_guard lock(mutex);
    std::vector<OrderedJson> out;
    for (const auto& [name, body] : calls) {
      if (name == procedure) out.push_back(body);
    }
    return out;
  }
  std::string key() const { return std::string(InviteeJoinOperations::KEY_PREFIX) + accountId; }
  // An accepted invitation with no acceptance bytes yet; only its age and the hosted flag vary,
  // since these are what the wait checks turn on.
  Accepted stored(std::int64_t acceptedAtMs, std::optional<bool> hosted = std::nullopt) {
    return Accepted{kInvitation, FAMILY_ID, platform::toHex(secret), std::nullopt, "Ann", acceptedAtMs, hosted};
  }

  class CountingHostJoin final : public IInviteeHostJoin {
   public:
    std::optional<runner::HostJoinReply> ask(const std::string&, const std::string&) override {
      ++asks;
      return runner::host_join::Waiting{};
    }
    std::atomic<int> asks{0};
  };

  encryption::RecipientListAuthor author{codec};
  encryption::ListSigningKeys signingKeys{crypto};
  encryption::RecipientListKeys listKeys{crypto};
  std::shared_ptr<ScriptedFamilyRepo> familyRepo = std::make_shared<ScriptedFamilyRepo>();
  std::shared_ptr<CountingHostJoin> hostJoin = std::make_shared<CountingHostJoin>();
  // Declared after the author and key objects it points to, so it is destroyed before them.
  std::unique_ptr<InviteeJoinOperations> join;
  platform::Bytes secret;
  std::optional<InvitationLink> link;
  OrderedJson preview{{"invitation_id", kInvitation}, {"family_id", "30000000-0000-4000-8000-000000000001"},
                      {"inviter_name", "Ann"}, {"expires_at", "2027-01-20T00:00:00Z"}};
  OrderedJson status{{"state", "accepted"}, {"expires_at", "2030-01-01T00:00:00Z"}};
  std::mutex mutex;
  std::vector<std::pair<std::string, OrderedJson>> calls;
};

// The server receives a value derived from the secret and the bytes of the invitation id, not the
// link's secret itself. It travels as \x followed by hex digits, the way PostgreSQL writes bytes
// as text.
TEST_F(InviteeJoinTest, PreviewSendsTheAuthenticationSecretAndReadsTheInvitation) {
  const InvitationPreview shown = join->preview(accountId, *link);
  EXPECT_EQ(shown, (InvitationPreview{kInvitation, FAMILY_ID, "Ann", "2027-01-20T00:00:00Z"}));
  const platform::Bytes auth = listKeys.invitationAuth(secret, ListBytes(model::uuidToBytes(kInvitation)));
  EXPECT_EQ(callsOf("invitation_preview").at(0)["p_auth"], "\\x" + platform::toHex(auth));

  // The same UUID in upper case. Ids are compared as text, so the answer counts as being about
  // another invitation and the preview fails as unavailable.
  preview["invitation_id"] = "A1000000-0000-4000-8000-0000000000A1";
  try {
    join->preview(accountId, *link);
    ADD_FAILURE() << "an id differing in case was taken";
  } catch (const InvitationException& e) {
    EXPECT_EQ(e.failure(), InvitationFailure::UNAVAILABLE);
  }
}

TEST_F(InviteeJoinTest, AcceptStoresTheAcceptanceBeforeSendingAndReusesItWhileTheHeadStays) {
  join->accept(accountId, *link, InvitationPreview{kInvitation, FAMILY_ID, "Ann", "2027-01-20T00:00:00Z"});
  const auto kept = join->readAccepted(accountId);
  ASSERT_TRUE(kept && kept->acceptance);
  // The entry holds the link's secret, so its text form must not reveal any field, for instance
  // when it ends up in a log.
  EXPECT_EQ(kept->toText(), "AcceptedInvitation(REDACTED)");
  const auto sent = callsOf("list_invitation_accept");
  ASSERT_EQ(sent.size(), 1u);
  // What was sent is byte for byte what storage holds, so a retry after an interruption can repeat
  // the same acceptance instead of signing a second one.
  EXPECT_EQ(sent[0]["p_acceptance"], "\\x" + platform::toHex(kept->acceptance->view()));
  const encryption::Acceptance acceptance = codec.decodeAcceptance(kept->acceptance->view());
  EXPECT_EQ(acceptance.head, me.head(1));
  EXPECT_EQ(acceptance.inviteeAccount, own);

  join->send(accountId, *kept);
  EXPECT_EQ(callsOf("list_invitation_accept").at(1)["p_acceptance"], sent[0]["p_acceptance"]) << "the same bytes";

  me.addDevice(9);
  standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
  join->send(accountId, *join->readAccepted(accountId));
  const auto moved = join->readAccepted(accountId);
  EXPECT_EQ(codec.decodeAcceptance(moved->acceptance->view()).head, me.head(2)) << "a new acceptance at the new head";
  EXPECT_EQ(callsOf("list_invitation_accept").at(2)["p_acceptance"], "\\x" + platform::toHex(moved->acceptance->view()));
}

TEST_F(InviteeJoinTest, WaitingChecksAtMostSevenDaysAndReadsTheInvitationsState) {
  EXPECT_FALSE(join->waiting(accountId)) << "nothing stored";
  // Without a stored entry there is nothing to ask about, so the server is not contacted.
  EXPECT_TRUE(calls.empty());

  const std::int64_t now = nowMs.load();
  // The limit is inclusive: an age of exactly WAIT_MS still asks the server. One millisecond more,
  // as below, gives Unavailable without a request and deletes the entry.
  join->writeAccepted(accountId, stored(now - InviteeJoinOperations::WAIT_MS));
  EXPECT_TRUE(std::holds_alternative<invitation_wait::Waiting>(*join->waiting(accountId))) << "exactly seven days";
  EXPECT_EQ(callsOf("invitation_status").size(), 1u);

  // Forgets the earlier status request, so that the emptiness checked below speaks for the expired
  // entry alone.
  calls.clear();
  join->writeAccepted(accountId, stored(now - InviteeJoinOperations::WAIT_MS - 1));
  EXPECT_TRUE(std::holds_alternative<invitation_wait::Unavailable>(*join->waiting(accountId)));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(counting->exists(key()));

  struct StatusCase {
    OrderedJson status;
    bool waits;
  };
  // The expiry counts only for some states. "completed" waits although its date has passed, "open"
  // with the same date does not, "cancelled" ends the wait despite a later date, and "invited"
  // waits with no date at all.
  for (const StatusCase& c : {StatusCase{{{"state", "completed"}, {"expires_at", "2020-01-01T00:00:00Z"}}, true},
                              StatusCase{{{"state", "open"}, {"expires_at", "2020-01-01T00:00:00Z"}}, false},
                              StatusCase{{{"state", "cancelled"}, {"expires_at", "2030-01-01T00:00:00Z"}}, false},
                              StatusCase{{{"state", "invited"}}, true}}) {
    status = c.status;
    // Written anew in each round, because a round that does not wait deletes the entry. The fresh
    // time keeps the age limit out of the result.
    join->writeAccepted(accountId, stored(now));
    const auto wait = join->waiting(accountId);
    EXPECT_EQ(std::holds_alternative<invitation_wait::Waiting>(*wait), c.waits) << c.status.dump();
    EXPECT_EQ(counting->exists(key()), c.waits) << c.status.dump();
  }
}

TEST_F(InviteeJoinTest, TheStoredHostedFlagReadsInAnyCaseAndOtherWordsCountAsHosted) {
  status = OrderedJson{{"state", "invited"}};
  for (const auto& [word, hosted] : {std::pair{"TRUE", true}, std::pair{"False", false}, std::pair{"yes", true}}) {
    // The text is written by hand because `Accepted` holds an optional bool and could not carry
    // words such as "yes".
    OrderedJson text{{"invitation", kInvitation}, {"family", FAMILY_ID}, {"s", platform::toHex(secret)},
                     {"acceptance", nullptr},     {"inviter_name", "Ann"}, {"accepted_at_ms", nowMs.load()},
                     {"hosted", word}};
    counting->storeString(key(), text.dump());
    const auto wait = join->waiting(accountId);
    ASSERT_TRUE(wait && std::holds_alternative<invitation_wait::Waiting>(*wait)) << word;
    EXPECT_EQ(std::get<invitation_wait::Waiting>(*wait).hosted, hosted) << word;
  }
  // The last round left "yes" in storage. Reading the entry gives no value for it, while the wait
  // reported hosted as true, so a missing flag counts as hosted and only a readable false turns it
  // off.
  EXPECT_EQ(join->readAccepted(accountId)->hosted, std::nullopt) << "\"yes\" reads as none";
}

TEST_F(InviteeJoinTest, ADamagedEntryFailsWithoutQuotingTheSecret) {
  const std::string hex = platform::toHex(secret);
  const std::string head = R"({"invitation":")" + std::string(kInvitation) + R"(","family":")" + FAMILY_ID + R"(",)";
  // Three kinds of damage right beside the secret: a string cut off before its closing quote, a
  // trailing comma, and the key "s" given twice. A JSON parser's message may quote the text near
  // the fault, which here would be the secret.
  for (const std::string& text : {head + R"("s":")" + hex, head + R"("s":")" + hex + R"(",})",
                                  head + R"("s":")" + hex + R"(","s":")" + hex + R"("})"}) {
    // The length tells the three cases apart without printing the entry.
    SCOPED_TRACE(text.size());
    counting->storeString(key(), text);
    try {
      join->waiting(accountId);
      ADD_FAILURE() << "a damaged entry was read";
    } catch (const std::exception& e) {
      // Twelve hex digits are six bytes of the secret. As the secret repeats one byte, a quoted
      // piece from its middle would be found as well as one from its start.
      EXPECT_EQ(std::string(e.what()).find(hex.substr(0, 12)), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vorla::family::invitee_join_test
