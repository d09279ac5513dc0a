// Every stand-in stopped in the middle of things and started again on the same state directory:
// each moment (a turn generating, awaiting review or failed, an enrollment begun and not
// activated, a device request pending) reads back and goes on from where it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_author.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/family/invitations/invitation_links.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/runner_reply.hpp"
#include "testing/program/local_services.hpp"
#include "testing/runner/listed_device.hpp"
#include "testing/runner/boxes.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::local_services_restart_test {
namespace {

using Json = nlohmann::ordered_json;
namespace reply = runner::reply;
using runner::RunnerTurnStatus;
namespace fs = std::filesystem;

const std::string kEmail = "ada@example.test";
// Shared by the enrollment and the invitation test. They can't collide, since each test gets its
// own fixture and so its own state directory.
const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";

class LocalServicesRestartTest : public ::testing::Test {
 protected:
  LocalServicesRestartTest() {
    std::string pattern = (fs::temp_directory_path() / "vorla-restart-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, which is why the pattern is a writable
    // string and not a literal.
    folder_ = ::mkdtemp(pattern.data());
    start();
    // The session is issued once for the whole test. Calls made after a restart reuse this token,
    // so they also depend on the backend still accepting it.
    const Json session = services_->backend().issueSession(kEmail);
    token_ = session["access_token"];
    account_ = session["user"]["id"];
    // The device as the host knows it: on its account's list, through an enrollment it made.
    listDevice(services_->lists(), account_, device_);
    // Done here and not in start(): a restarted runner must recognise the device from its saved
    // state, not from a second enrollment.
    services_->runner().enroll(device_.enrollment());
  }
  ~LocalServicesRestartTest() override {
    // The gateway goes first because it was configured from the services, and both are gone before
    // the directory they work on is removed.
    gateway_.reset();
    services_.reset();
    fs::remove_all(folder_);
  }

  // Stops every stand-in (saving) and starts them again on the same directory.
  void restart() {
    // The stop must succeed before anything is destroyed, as the state the next start reads is
    // what was saved by then.
    ASSERT_TRUE(services_->stop());
    gateway_.reset();
    services_.reset();
    ASSERT_NO_THROW(start());
  }

  // Used for the first start and for each later one. It does nothing but open the directory and
  // build a gateway, so accounts, lists and enrollments are never set up again behind a test's
  // back.
  void start() {
    services_ = std::make_unique<LocalServices>(LocalServicesOptions{.stateDirectory = folder_});
    // Built after the services, from the document of the instance just started, so the gateway
    // never keeps settings of the instance before it.
    gateway_ = std::make_unique<runnerclient::Gateway>(testGatewaySettings(services_->servicesDocument()));
  }

  // A command sealed by the device with the account's token, through the gateway.
  runner::RunnerReply exchange(const runner::Json& command) {
    // Read on each call, so that the key and origin are those of the running instance even after a
    // restart.
    const Json services = services_->servicesDocument();
    const platform::Bytes runnerKey = platform::fromHex(services["runner_public_key"].get<std::string>());
    auto sealed = device_.seal(command, token_, runnerKey, services_->runner().routingPublicKey());
    const auto relayed = nlohmann::json::parse(
        callText(*gateway_, requestJson(services["origins"]["runner"].get<std::string>(), "command", sealed.box)));
    // A non-fatal check, because the ASSERT macros can't be used in a function that returns a
    // value.
    EXPECT_TRUE(relayed.contains("body")) << relayed.dump();
    // The reply is opened with the request id that sealing produced and the same runner key, which
    // ties it to this one request.
    return runner::decodeRunnerReply(device_.open(bodyOf(relayed), sealed.requestId, 0, runnerKey));
  }

  // The text is fixed and the caller picks both ids, so a second call with the same arguments
  // sends the same request again. That is how a test repeats a command.
  runner::RunnerReply submit(const std::string& command, std::int64_t expected, const std::string& turn) {
    const runner::Json request{{"version", 2},       {"conversation_id", conversation_}, {"command_id", command},
                               {"expected_revision", expected}, {"turn_id", turn},        {"text", "Hello?"}};
    return exchange(runner::Json{{"operation", "submit"}, {"request", request}});
  }
  // Any other kind of reply makes std::get throw, which fails the test.
  reply::Progress progress(const std::string& turn) {
    return std::get<reply::Progress>(exchange(
        runner::Json{{"operation", "progress"}, {"version", 2}, {"conversation_id", conversation_}, {"turn_id", turn}}));
  }

  // Calls a backend procedure as the signed-in account. Without an HTTP answer the result is null
  // and status is left as it was.
  Json rpc(const std::string& procedure, const Json& body, int& status) {
    httplib::Client client(services_->backend().url());
    auto answered = client.Post(
        "/rest/v1/rpc/" + procedure,
        httplib::Headers{{"apikey", services_->publishableKey()}, {"Authorization", "Bearer " + token_}}, body.dump(),
        "application/json");
    if (!answered) return nullptr;
    status = answered->status;
    // With exceptions turned off, a body that isn't JSON gives a discarded value instead of
    // throwing, and the caller's check of status can still report it.
    return Json::parse(answered->body, nullptr, false);
  }

  fs::path folder_;
  std::unique_ptr<LocalServices> services_;
  std::unique_ptr<runnerclient::Gateway> gateway_;
  // Default member initializers run before the constructor body, so the device already exists when
  // the constructor lists and enrolls it.
  RunnerTestDevice device_{RunnerEnrollment{platform::randomUuidV4(), 1, ""}};
  std::string token_;
  std::string account_;
  const std::string conversation_ = platform::randomUuidV4();
};

TEST_F(LocalServicesRestartTest, AConversationStoppedInEachMomentOfATurnGoesOnAfterTheRestart) {
  // Creating the conversation puts it at revision 1, which the first submit expects.
  exchange(runner::Json{{"operation", "create"}, {"version", 2}, {"conversation_id", conversation_}, {"scope", "personal"}});
  const std::string command = platform::randomUuidV4(), generating = platform::randomUuidV4();
  const auto receipt = std::get<reply::Receipt>(submit(command, 1, generating));
  ASSERT_EQ(receipt.receipt.status, RunnerTurnStatus::GENERATING);

  // Stopped while the turn generates: it is still there, finishes, and its command's receipt
  // came back with it.
  restart();
  // The same command id and revision 1 are sent again although the first submit has already moved
  // the conversation on. Getting an equal receipt shows that the command was recognised as a
  // repeat and not judged as a new one.
  EXPECT_EQ(std::get<reply::Receipt>(submit(command, 1, generating)), receipt);
  const auto published = progress(generating);
  EXPECT_EQ(published.turn.status, RunnerTurnStatus::PUBLISHED);
  ASSERT_TRUE(published.completion);

  ScriptedReply review;
  review.awaitReview = true;
  // Scripted before the submit, so that the turn about to start takes this reply.
  services_->runner().scriptReply(review);
  const std::string reviewed = platform::randomUuidV4();
  // Revision 3 follows from create (1), submit (2) and publication (3).
  submit(platform::randomUuidV4(), 3, reviewed);
  ASSERT_EQ(progress(reviewed).turn.status, RunnerTurnStatus::AWAITING_REVIEW);

  // Stopped while the reply awaits review: it still does, and a denial ends it.
  restart();
  EXPECT_EQ(progress(reviewed).turn.status, RunnerTurnStatus::AWAITING_REVIEW);
  // The second submit made revision 4 and its wait for review 5, so the denial expects 5 and
  // leaves 6.
  const runner::Json deny{{"operation", "transition"},
                          {"request", runner::Json{{"version", 2}, {"conversation_id", conversation_},
                                                   {"command_id", platform::randomUuidV4()}, {"expected_revision", 5},
                                                   {"turn_id", reviewed}, {"action", {{"operation", "deny"}}}}}};
  EXPECT_EQ(std::get<reply::Receipt>(exchange(deny)).receipt.status, RunnerTurnStatus::DENIED);

  ScriptedReply failing;
  failing.failure = "inference_busy";
  services_->runner().scriptReply(failing);
  const std::string failed = platform::randomUuidV4();
  // Expects the 6 left by the denial. The submit then makes 7 and the failure 8, the number the
  // retry below has to name.
  submit(platform::randomUuidV4(), 6, failed);
  ASSERT_EQ(progress(failed).turn.status, RunnerTurnStatus::FAILED);

  // Stopped after the turn failed: it can be retried.
  restart();
  const auto still = progress(failed);
  EXPECT_EQ(still.turn.status, RunnerTurnStatus::FAILED);
  // The reason for the failure has to survive as well, not just the status.
  EXPECT_EQ(still.failure, "inference_busy");
  const runner::Json retry{{"operation", "retry"},         {"version", 2},          {"command_id", platform::randomUuidV4()},
                           {"conversation_id", conversation_}, {"turn_id", failed}, {"expected_revision", 8}};
  EXPECT_EQ(std::get<reply::Receipt>(exchange(retry)).receipt.status, RunnerTurnStatus::GENERATING);
  restart();
  // The retry took 8 to 9. Reading 9 after one more restart shows that the revision count itself
  // is saved.
  EXPECT_EQ(services_->runner().revisionOf(conversation_), 9);
}

TEST_F(LocalServicesRestartTest, AHalfFinishedEnrollmentAndAPendingDeviceComeBack) {
  const std::string deviceKey = platform::randomUuidV4();
  services_->familySetup().setAccountStatus(account_, Json{{"initialized", true}});
  int status = 0;
  // The key is passed in PostgreSQL's hex form for bytea: a backslash, an x and 64 digits, which
  // make 32 bytes.
  const Json requested = rpc("device_request", Json{{"p_key_id", deviceKey}, {"p_public_key", "\\x" + std::string(64, 'a')}},
                             status);
  ASSERT_EQ(status, 200) << requested.dump();
  EXPECT_EQ(requested["state"], "pending");

  const FamilySetupStandIn::RunnerIdentity runner{platform::randomUuidV4(), platform::randomUuidV4(),
                                                  std::string(64, 'a'), std::string(64, 'b')};
  // The 4 here has to match p_expected_generation in the call below.
  services_->familySetup().setRunner(kFamily, {4, std::nullopt, true});
  const Json begun = rpc("runner_enrollment_begin",
                         Json{{"p_family_id", kFamily},
                              {"p_installation_id", runner.installationId},
                              {"p_enrollment_id", runner.enrollmentId},
                              {"p_signing_public_key", runner.signingPublicKey},
                              {"p_encryption_public_key", runner.encryptionPublicKey},
                              {"p_expected_generation", 4},
                              {"p_host_id", services_->runner().hostId()}},
                         status);
  ASSERT_EQ(status, 200) << begun.dump();

  restart();
  // The device request is still pending: cancelling it is allowed once.
  const Json cancelled = rpc("device_request_cancel", Json{{"p_key_id", deviceKey}}, status);
  EXPECT_EQ(status, 200) << cancelled.dump();
  EXPECT_EQ(cancelled["state"], "cancelled");
  // The enrollment is still begun: its activation makes it the family's runner.
  EXPECT_TRUE(services_->familySetup().activated(runner.enrollmentId));
  // A second restart, so that the activation too is read back from disk before the status is asked
  // for.
  restart();
  const Json reply = rpc("runner_status", Json{{"p_family_id", kFamily}}, status);
  EXPECT_EQ(status, 200);
  // One more than the 4 the enrollment began with: activation moved the generation on.
  EXPECT_EQ(reply["generation"], 5);
  EXPECT_EQ(reply["enrollment_id"], runner.enrollmentId);
}

TEST_F(LocalServicesRestartTest, AnInvitationAndItsEmailComeBackAndTheHostSendsItOnce) {
  // Registers the family under the id that both the signed authorization and the create call name.
  services_->lists().family(account_, ListStandIn::Family{kFamily, "2026-01-01T00:00:00Z", {account_}, {}});
  auto crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  crypto->initialize();
  const encryption::RecipientListCodec codec(crypto);
  const encryption::ListSigningKeys keys(crypto);
  const std::string invitation = platform::randomUuidV4();
  const encryption::ListBytes invitationId(vorla::model::uuidToBytes(invitation));
  // One secret serves three places that must agree: the invitation key derived here, the hex in
  // the email command and the link expected in the mailbox.
  const platform::Bytes secret(32, 0x3c);
  const encryption::Authorization authorization =
      keys.withDevice(platform::Bytes(32, 1), encryption::ListBytes(platform::Bytes(16, 2)), [&](const auto& device) {
        // Only the public key leaves the callback. It goes into the authorization, which the
        // device key of the outer callback signs.
        const encryption::ListBytes key = keys.withInvitation(secret, invitationId, [](const auto& k) { return k.publicKey(); });
        return encryption::RecipientListAuthor(codec).authorization(
            {encryption::ListBytes(vorla::model::uuidToBytes(kFamily)), invitationId, key},
            encryption::ListBytes(vorla::model::uuidToBytes(account_)), encryption::Head{1, 1, encryption::ListBytes(platform::Bytes(32, 4))},
            device);
      });
  int status = 0;
  const Json created = rpc("list_invitation_create",
                           Json{{"p_family_id", kFamily},
                                {"p_invitation_id", invitation},
                                {"p_recipient_email", "bob@example.test"},
                                {"p_token_hash", "\\x" + std::string(64, 'a')},
                                {"p_authorization", "\\x" + platform::toHex(codec.authorizationBytes(authorization).view())}},
                           status);
  ASSERT_EQ(status, 200) << created.dump();

  restart();
  // Built once and sent twice, so the two different answers can only come from what the host
  // remembers.
  const runner::Json ask{{"operation", "invite_email"},
                         {"version", 2},
                         {"invitation_id", invitation},
                         {"secret", platform::toHex(secret)},
                         {"recipient_email", "bob@example.test"}};
  EXPECT_EQ(std::get<reply::InviteEmail>(exchange(ask)).status, "sent");
  // Fatal, because the next check indexes the first mail.
  ASSERT_EQ(services_->invitations().mailbox().size(), 1u);
  EXPECT_EQ(services_->invitations().mailbox()[0].link,
            family::InvitationLinks::format(family::InvitationLink(invitation, secret)));
  restart();
  // The restart in between means that the record of the sending was saved, not just held in
  // memory.
  EXPECT_EQ(std::get<reply::InviteEmail>(exchange(ask)).status, "already_sent");
  const Json listed = rpc("invitations", Json{{"p_family_id", kFamily}}, status);
  ASSERT_EQ(status, 200) << listed.dump();
  EXPECT_EQ(listed[0]["emailed"], true);
  // Still one: the mail sent earlier came back with the state, and the repeated command added
  // none.
  EXPECT_EQ(services_->invitations().mailbox().size(), 1u);
}

// A program killed in the middle of a save leaves the temporary file half written beside the
// state it had saved before: the next start reads that state and ignores the rest.
TEST_F(LocalServicesRestartTest, ASaveCutShortLeavesThePreviousState) {
  exchange(runner::Json{{"operation", "create"}, {"version", 2}, {"conversation_id", conversation_}, {"scope", "personal"}});
  // This stop saves the state with the conversation in it. The broken temporary file is written
  // only afterwards, while no service is running.
  ASSERT_TRUE(services_->stop());
  services_.reset();
  { std::ofstream(folder_ / "runner.json.tmp") << "{\"format\":1,\"state\":{\"devi"; }
  // The fragment ends inside a key and can't be parsed as JSON, so a start that relied on it could
  // not bring the conversation back.
  ASSERT_NO_THROW(start());
  EXPECT_EQ(services_->runner().revisionOf(conversation_), 1);
}

}  // namespace
}  // namespace vorla::localservices::local_services_restart_test
