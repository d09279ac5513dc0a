// The runner client against the local runner, through the verified transport and a real
// gateway: every command is sealed, relayed, opened, answered and checked for real.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/async/scope.hpp"
#include "platform/bytes/base64.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/log/system_log.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/recipient_list_keys.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/accept_proof.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/runner/reply_events.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::runner_client_test {
namespace {

using platform::Bytes;
using runner::RunnerClientFailure;
using runner::RunnerTurnStatus;
using runner::compactJson;

// The constructor registers this token with the runner for kAccount, and the session carries the
// same text. The first test searches both logs and the gateway requests for it.
const std::string kToken = "local-access-token-of-ada";
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
// The enrollment, the session and the subject of an accept proof all take this id. They have to
// agree, as verifyProof rebuilds the subject from it.
const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
// Twelve bytes that begin with the PNG signature, not a whole picture. They are sent as an
// image/png attachment, so the attachment path must manage without a decodable image.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};

// Says yes to whatever minimum it is asked about, so no test here depends on an app version.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// The verified transport, where the next `rotations` streams meet a runner whose key changed:
// the runner opens the stream, and its first frame reports the change.
class RotatingTransport : public runner::IRunnerCommandTransport {
 public:
  explicit RotatingTransport(std::shared_ptr<runner::VerifiedRunnerTransport> inner) : inner_(std::move(inner)) {}
  // How many of the coming stream() calls meet a changed key. Each such call uses up one: with 2,
  // two openings in a row fail and the third goes through untouched.
  std::atomic<int> rotations{0};

  Bytes exchange(const std::string& endpoint, const Bytes& frame) override { return inner_->exchange(endpoint, frame); }
  std::shared_ptr<const runner::RunnerHost> host(const std::string& endpoint) override { return inner_->host(endpoint); }
  platform::Flow<Bytes> stream(const std::string& endpoint, const Bytes& frame) override {
    if (rotations > 0) {
      --rotations;
      // The inner stream is opened here, when stream() is called, but read when the returned flow
      // is collected. The throw comes from inside that read, so the request has reached the runner
      // and stands in its log before the failure appears, and no frame is passed on to the client.
      return platform::Flow<Bytes>([opened = inner_->stream(endpoint, frame)](const platform::Flow<Bytes>::Emit&) {
        opened.collect([](const Bytes&) { throw runner::RunnerKeyChangedException(); });
      });
    }
    return inner_->stream(endpoint, frame);
  }
  void warm(const std::string& endpoint, const Bytes& box) override { inner_->warm(endpoint, box); }

 private:
  std::shared_ptr<runner::VerifiedRunnerTransport> inner_;
};

// Lends the one session it owns to the block, for the length of the call. The pointer is public so
// that a test can look at the session again after the client has used it.
class Sessions : public runner::IRunnerClientSessionSource {
 public:
  explicit Sessions(std::unique_ptr<runner::RunnerClientSession> session) : session(std::move(session)) {}
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override { block(*session); }
  std::unique_ptr<runner::RunnerClientSession> session;
};

// Knows one thing, the head the device is at, which accept proofs must name. The questions about
// account and list states are answered with nothing.
class OwnHead final : public encryption::IRecordLists {
 public:
  std::optional<encryption::AccountState> departedStateAt(const std::string&, const encryption::ListBytes&,
                                                          const encryption::Head&) override {
    return std::nullopt;
  }
  std::optional<encryption::Head> ownHead(const std::string&) override { return head; }
  std::int64_t recordFetchMark() const override { return 0; }
  // Throws rather than returning an empty reader, so a client path that starts reading records
  // fails the test instead of passing quietly.
  encryption::RecordReader recordReader(const std::string&) override { throw std::logic_error("unused"); }
  std::optional<encryption::ListState> stateAt(const std::string&, encryption::ListKind, const encryption::ListBytes&,
                                               const encryption::Head&, std::int64_t) override {
    return std::nullopt;
  }
  // These values return on the wire: the accept proof carries incarnation 1, seq 4 and a hash of
  // "2c" written 32 times.
  encryption::Head head{1, 4, encryption::ListBytes(Bytes(32, 0x2c))};
};

// Wires a client to a local runner through a recorded gateway call. The members are built from top
// to bottom and use one another in their initializers: the device needs the enrollment, the
// session needs the runner and the device, and the client needs nearly all of them. Moving one
// above something it reads would use an object that isn't built yet.
class RunnerClientTest : public GatewayFixture {
 protected:
  // The members, the client among them, already exist when this body runs. What is left is to make
  // the runner know the token, the enrollment, the device and its signing key, which has to be
  // done before the first command.
  RunnerClientTest() {
    crypto->initialize();
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
    // Derived from the device's seed and key id. The runner gets the public half, and
    // accountState() lists the same key, so a proof passes verifyProof only if the client signed
    // with the matching secret key.
    signing = encryption::RecipientListKeys(crypto).deviceSigningKeyPair(
        device.seed(), encryption::ListBytes(model::uuidToBytes(device.keyId())));
    runner.acceptKey(device.keyId(), signing.publicKey);
  }
  ~RunnerClientTest() override { crypto->wipe(signing.secretKey); }

  // Gives a new id on each call. A test that compares an id later has to keep it in a variable.
  std::string id() const { return platform::randomUuidV4(); }

  // Draws a fresh command id on each call, so two calls are two commands even for the same turn.
  // `expected` is the conversation revision the caller believes in, 1 for a conversation just
  // created. The fixed text matters: the stream tests expect it back as the title.
  runner::RunnerCommandReceipt submit(const std::string& conversation, const std::string& turn,
                                      std::int64_t expected) {
    return client.submit(conversation, id(), turn, expected, "What is the time?", std::nullopt, {});
  }
  // The progress of the turn once its generation has had its time.
  runner::RunnerProgress settled(const std::string& conversation, const std::string& turn) {
    // Makes one request without a cursor and doesn't poll. The callers check the status that comes
    // back.
    return client.progress(conversation, turn, std::nullopt);
  }
  // The opened command of the last logged request of `operation`.
  runner::Json loggedCommand(const std::string& operation) const {
    // Works on a copy of the log and searches from the newest entry, so after several requests of
    // one kind the latest is returned. The logged text wraps the command in an outer object, hence
    // the "command" member.
    const auto log = runner.log();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->operation == operation) return runner::parseWireJson(it->command).at("command");
    }
    // Marks the test as failed without stopping it, and the caller goes on with an empty value.
    ADD_FAILURE() << "no " << operation;
    return {};
  }
  // The account state the test's chain holds for this device.
  encryption::AccountState accountState() const {
    encryption::AccountState state;
    state.devices.push_back({encryption::ListBytes(model::uuidToBytes(device.keyId())),
                             encryption::ListBytes(device.publicKey()), encryption::ListBytes(signing.publicKey),
                             encryption::ListBytes(Bytes(32, 0))});
    return state;
  }
  // Checks a proof as a reader of the record would: decodes it from the command's JSON, then
  // verifies it against the account state. `digest` is the draft's hash in hex.
  void verifyProof(const runner::Json& proofJson, const std::string& conversation, const std::string& turn,
                   const std::string& digest) {
    const auto proof = runner::decodeWire<runner::RunnerAcceptProof>(proofJson, runner::exactReplies()).proof();
    // Built from the test's own ids and digest, not from the command, so a proof made for another
    // conversation, turn or draft isn't excused by matching its own envelope. The ids go in as raw
    // bytes, not as text.
    const encryption::AcceptSubject subject{
        encryption::ListBytes(model::uuidToBytes(kFamily)), encryption::ListBytes(model::uuidToBytes(conversation)),
        encryption::ListBytes(model::uuidToBytes(turn)), encryption::ListBytes(model::uuidToBytes(kAccount)),
        encryption::ListBytes(platform::fromHex(digest))};
    EXPECT_NO_THROW(encryption::SpaceRecordSignature(crypto).verifyAccept(subject, proof, accountState()));
    // The proof must also name the head that the client got from its record lists.
    EXPECT_EQ(proof.head, lists->head);
  }
  // Runs `fn` and returns the kind of failure it ended in. Exceptions of other types aren't caught
  // here and reach the test framework.
  RunnerClientFailure failureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const runner::RunnerClientException& e) {
      // The exception must carry no code, even where the runner was scripted to answer with one,
      // such as conversation_busy.
      EXPECT_EQ(e.code(), std::nullopt);
      return e.failure();
    }
    ADD_FAILURE() << "no runner failure";
    // A value has to be returned, and BUSY is just a filler. A test that expects BUSY still fails,
    // because the failure was recorded on the line before.
    return RunnerClientFailure::BUSY;
  }

  // Generation 1 is also what the session is given below.
  RunnerEnrollment enrollment{"4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081", 1, kFamily};
  RunnerTestDevice device{enrollment};
  LocalRunner runner{host};
  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  encryption::SigningKeyPair signing;
  // settings() comes from the base fixture, which is complete before the members here are built.
  std::shared_ptr<runnerclient::Gateway> sharedGateway = std::make_shared<runnerclient::Gateway>(settings());
  // Held across both appends below, so the two lists keep the same length and order: entry i of
  // one belongs to entry i of the other.
  std::mutex nativeMutex;
  std::vector<std::string> nativeOperations;
  std::vector<std::string> nativeRequests;
  // Called with the operation's name before the request goes to the gateway, which lets a test act
  // at an exact point of a stream. Empty means no hook. A hook that captures locals has to be
  // cleared before they go out of scope.
  std::function<void(const std::string&)> onNative;
  // Wraps the real gateway call, so each request is noted on its way through. The lambda holds
  // `this`, which ties the transport to the life of the fixture.
  std::shared_ptr<runner::VerifiedRunnerTransport> verified = std::make_shared<runner::VerifiedRunnerTransport>(
      std::make_shared<AdmitAll>(), [this, call = nativeRunnerCall(sharedGateway)](const std::string& request) {
        const std::string operation = runner::parseWireJson(request).at("operation").get<std::string>();
        {
          std::lock_guard lock(nativeMutex);
          nativeOperations.push_back(operation);
          nativeRequests.push_back(request);
        }
        // Runs after the lock is released. The mutex isn't recursive, so a hook that took it here
        // under the lock would block itself.
        if (onNative) onNative(operation);
        return call(request);
      });
  // The client talks to this wrapper, not to `verified` directly. With `rotations` at 0 it passes
  // everything through.
  std::shared_ptr<RotatingTransport> transport = std::make_shared<RotatingTransport>(verified);
  std::shared_ptr<Sessions> sessions = std::make_shared<Sessions>(std::make_unique<runner::RunnerClientSession>(
      host.origin(), kAccount, kFamily, enrollment.id, enrollment.generation, runner.runnerPublicKey(), device.keyId(),
      device.seed(), kToken));
  std::shared_ptr<OwnHead> lists = std::make_shared<OwnHead>();
  // The null argument is the anchor, so this client has nothing to present when a runner answers
  // "unanchored". The test of that case builds its own client.
  runner::RunnerClient client{sessions, transport, crypto, nullptr, lists};
};

// The commands are compared as whole JSON strings, so an added member, a missing one or a changed
// order fails the test, not just a wrong value.
TEST_F(RunnerClientTest, ConversationCommandsRoundTrip) {
  // Captures the log output for the whole test. The token search at the end covers what was logged
  // from here on.
  auto sink = std::make_shared<platform::CapturingLogSink>();
  platform::ScopedLogSink scoped(sink);
  const std::string conversation = id();
  // A new conversation starts at revision 1. The submit further down still expects 1 after the
  // prepare and the retitle, so neither of them may raise it.
  EXPECT_EQ(client.create(conversation, runner::RunnerConversationScope::PERSONAL), 1);
  EXPECT_EQ(compactJson(loggedCommand("create")), R"({"operation":"create","version":2,"conversation_id":")" +
                                                      conversation + R"(","scope":"personal"})");
  client.prepare(conversation);
  const std::string ofConversation = R"("version":2,"conversation_id":")" + conversation + "\"";
  EXPECT_EQ(compactJson(loggedCommand("prepare")), R"({"operation":"prepare",)" + ofConversation + "}");
  // Nothing said yet: the service's title of an empty conversation.
  EXPECT_EQ(client.retitle(conversation), "New conversation");
  EXPECT_EQ(compactJson(loggedCommand("retitle")), R"({"operation":"retitle",)" + ofConversation + "}");

  const std::string turn = id();
  const std::string command = id();
  const runner::RunnerAttachment image = runner::RunnerAttachmentImage{"image/png", platform::toBase64(kPng)};
  // The text is a single space and the image is the real content. The space must arrive as it is,
  // neither trimmed nor refused, as the JSON below spells out.
  const auto receipt = client.submit(conversation, command, turn, 1, " ", std::nullopt, {image});
  EXPECT_EQ(receipt.turnId, turn);
  EXPECT_EQ(receipt.status, RunnerTurnStatus::GENERATING);
  // The attachment part is produced by requireSendableAttachments, so this compares the place and
  // form of the attachments in the command, not that function's own work.
  EXPECT_EQ(compactJson(loggedCommand("submit")),
            R"({"operation":"submit","request":{)" + ofConversation + R"(,"command_id":")" + command +
                R"(","expected_revision":1,"turn_id":")" + turn + R"(","text":" ","attachments":)" +
                compactJson(runner::requireSendableAttachments(" ", {image})) + "}}");

  EXPECT_EQ(settled(conversation, turn).turn.status, RunnerTurnStatus::PUBLISHED);
  const std::string ofTurn = ofConversation + R"(,"turn_id":")" + turn + "\"";
  EXPECT_EQ(client.turnTrace(conversation, turn)["turn_id"], turn);
  EXPECT_EQ(compactJson(loggedCommand("turn_trace")), R"({"operation":"turn_trace",)" + ofTurn + "}");
  const auto snapshot = client.snapshot(conversation, 0);
  // Message 0 is what was sent, with its attachment, and message 1 is the runner's reply. ASSERT
  // is used because the next lines index into the list.
  ASSERT_EQ(snapshot.messages.size(), 2u);
  EXPECT_EQ(snapshot.messages[0].attachments.size(), 1u);
  EXPECT_EQ(snapshot.messages[1].text, "Hello from the local runner.");
  EXPECT_EQ(compactJson(loggedCommand("snapshot")), R"({"operation":"snapshot",)" + ofConversation +
                                                        R"(,"after_message":0})");
  EXPECT_EQ(client.turn(conversation, turn).status, RunnerTurnStatus::PUBLISHED);
  EXPECT_EQ(compactJson(loggedCommand("turn")), R"({"operation":"turn",)" + ofTurn + "}");
  const auto page = client.conversations(std::nullopt);
  ASSERT_EQ(page.conversations.size(), 1u);
  EXPECT_EQ(page.conversations[0].conversationId, conversation);
  // Having no earlier page to continue from is written as an explicit null; the member isn't left
  // out.
  EXPECT_EQ(compactJson(loggedCommand("list")), R"({"operation":"list","version":2,"after_conversation":null})");

  // Neither the log nor the runner's log nor anything handed to the library shows the token.
  for (const auto& record : sink->records()) EXPECT_EQ(record.message.find(kToken), std::string::npos);
  for (const auto& entry : runner.log()) EXPECT_EQ(entry.command.find(kToken), std::string::npos);
  // These are the JSON requests as handed to the gateway. The token may travel in them only in
  // sealed form.
  for (const auto& request : nativeRequests) EXPECT_EQ(request.find(kToken), std::string::npos);
  // The session is lent, not given: after all these commands its token and seed must still be
  // there unchanged.
  EXPECT_EQ(sessions->session->accessToken, kToken);
  EXPECT_EQ(sessions->session->deviceSeed, device.seed());
}

// A new title is no news: the conversation keeps its revision (a command made against it still
// goes through) and its last activity, so it neither moves up the list nor counts as unread.
TEST_F(RunnerClientTest, ARetitleChangesTheTitleAloneNotTheRevisionNorTheLastActivity) {
  std::int64_t nowMs = 1'767'225'600'000;
  // The lambda captures nowMs by reference, so adding to the variable later moves the runner's
  // clock.
  runner.setClock([&] { return nowMs; });
  const std::string conversation = id();
  client.create(conversation, runner::RunnerConversationScope::PERSONAL);
  const std::string first = id();
  submit(conversation, first, 1);
  ASSERT_EQ(settled(conversation, first).turn.status, RunnerTurnStatus::PUBLISHED);
  // The snapshot and the list are both read before the retitle, since the same facts are shown in
  // two places and both must stay put.
  const auto before = client.snapshot(conversation, 0);
  const auto listedBefore = client.conversations(std::nullopt);
  ASSERT_EQ(listedBefore.conversations.size(), 1u);

  // One hour passes before the retitle. If the runner stamped it as activity, lastActivityAtMs
  // would come out 3,600,000 higher; without this step the two times could be equal by chance.
  nowMs += 3'600'000;
  const std::string title = client.retitle(conversation);
  const auto after = client.snapshot(conversation, 0);
  EXPECT_EQ(after.revision, before.revision);
  EXPECT_EQ(after.lastActivityAtMs, before.lastActivityAtMs);
  const auto listed = client.conversations(std::nullopt);
  ASSERT_EQ(listed.conversations.size(), 1u);
  EXPECT_EQ(listed.conversations[0].title, std::optional<std::string>(title));
  // Keeps the test honest: the title really changed, so the equal revision and time aren't due to
  // a retitle that did nothing.
  EXPECT_NE(listedBefore.conversations[0].title, listed.conversations[0].title);
  EXPECT_EQ(listed.conversations[0].revision, listedBefore.conversations[0].revision);
  EXPECT_EQ(listed.conversations[0].lastActivityAtMs, listedBefore.conversations[0].lastActivityAtMs);

  // The next message, made against the revision read before the retitle, is taken and is news.
  const std::string second = id();
  EXPECT_EQ(submit(conversation, second, before.revision).turnId, second);
  ASSERT_EQ(settled(conversation, second).turn.status, RunnerTurnStatus::PUBLISHED);
  const auto answered = client.snapshot(conversation, 0);
  EXPECT_GT(answered.revision, before.revision);
  // Equals the moved clock exactly, which also shows that the clock was running on nowMs all along
  // and that a message does count as activity.
  EXPECT_EQ(answered.lastActivityAtMs, std::optional<std::int64_t>(nowMs));
}

// Follows one turn through accept and a second through deny. Both travel as the same "transition"
// command and differ in their action.
TEST_F(RunnerClientTest, AReviewedReplyIsAcceptedWithASignedProofOrDenied) {
  ScriptedReply review;
  review.awaitReview = true;
  runner.scriptReply(review);
  const std::string conversation = id();
  client.create(conversation, runner::RunnerConversationScope::PERSONAL);
  const std::string turn = id();
  submit(conversation, turn, 1);
  EXPECT_EQ(settled(conversation, turn).turn.status, RunnerTurnStatus::AWAITING_REVIEW);
  // The turn's view brings the hash of the draft under review. Accepting names that hash, so the
  // approval is bound to the text that was seen.
  const auto view = client.turn(conversation, turn);
  ASSERT_TRUE(view.draftSha256.has_value());
  // Asked of the runner after the turn has settled, because the revision may have moved on since
  // the submit at revision 1.
  const std::int64_t revision = *runner.revisionOf(conversation);
  const std::string acceptCommand = id();
  const auto accepted = client.accept(conversation, acceptCommand, turn, revision, *view.draftSha256);
  EXPECT_EQ(accepted.status, RunnerTurnStatus::PUBLISHED);
  EXPECT_EQ(accepted.revision, revision + 1);
  const auto transition = loggedCommand("transition");
  const auto action = transition["request"]["action"];
  verifyProof(action["proof"], conversation, turn, *view.draftSha256);
  // Builds the text up to and including "action":, leaving three objects open. The callers add the
  // action and the closing braces: the accept ends in four, one of them for the proof, and the
  // deny in three.
  const auto envelope = [&](const std::string& commandId, const std::string& turnId, std::int64_t expected) {
    return R"({"operation":"transition","request":{"version":2,"conversation_id":")" + conversation +
           R"(","command_id":")" + commandId + R"(","expected_revision":)" + std::to_string(expected) +
           R"(,"turn_id":")" + turnId + R"(","action":)";
  };
  // The hash is the head's 32 bytes of 0x2c in hex. The signature is copied from the command
  // itself, since it can't be written down beforehand; verifyProof has already checked it above.
  EXPECT_EQ(compactJson(transition),
            envelope(acceptCommand, turn, revision) + R"({"operation":"accept","draft_sha256":")" +
                *view.draftSha256 + R"(","proof":{"device_key_id":")" + device.keyId() +
                R"(","incarnation":1,"seq":4,"hash":")" + platform::toHex(Bytes(32, 0x2c)) +
                R"(","revision":)" + std::to_string(revision) + R"(,"signature":")" +
                action["proof"]["signature"].get<std::string>() + R"("}}}})");

  // The second turn is sent against revision + 1, the revision that the accept's receipt reported.
  const std::string second = id();
  submit(conversation, second, revision + 1);
  settled(conversation, second);
  const std::string denyCommand = id();
  // Read again instead of being worked out, since the second turn may have moved the revision.
  const std::int64_t beforeDeny = *runner.revisionOf(conversation);
  const auto denied = client.deny(conversation, denyCommand, second, beforeDeny);
  EXPECT_EQ(denied.status, RunnerTurnStatus::DENIED);
  EXPECT_EQ(compactJson(loggedCommand("transition")),
            envelope(denyCommand, second, beforeDeny) + R"({"operation":"deny"}}})");
}

TEST_F(RunnerClientTest, AFailedTurnIsRetried) {
  ScriptedReply failing;
  // A reply that ends in this code makes the turn FAILED, and progress hands the code on as plain
  // text.
  failing.failure = "inference_busy";
  runner.scriptReply(failing);
  const std::string conversation = id();
  client.create(conversation, runner::RunnerConversationScope::PERSONAL);
  const std::string turn = id();
  submit(conversation, turn, 1);
  const auto failed = settled(conversation, turn);
  EXPECT_EQ(failed.turn.status, RunnerTurnStatus::FAILED);
  EXPECT_EQ(failed.failure, std::optional<std::string>("inference_busy"));
  // Puts the ordinary reply back before the retry, so that the second attempt doesn't run under
  // the failing script.
  runner.scriptReply(ScriptedReply{});
  const std::string command = id();
  // The turn keeps its id and the command gets a new one: a retry is a new command on an old turn.
  const auto retried = client.retry(conversation, command, turn, *runner.revisionOf(conversation));
  EXPECT_EQ(retried.status, RunnerTurnStatus::GENERATING);
  // The receipt holds the revision after the command, so the revision that was expected is one
  // less.
  EXPECT_EQ(compactJson(loggedCommand("retry")),
            R"({"operation":"retry","version":2,"command_id":")" + command + R"(","conversation_id":")" +
                conversation + R"(","turn_id":")" + turn + R"(","expected_revision":)" +
                std::to_string(retried.revision - 1) + "}");
}

// Moves an empty conversation first, then one with a published reply that needs a signed accept.
TEST_F(RunnerClientTest, MovesWithAndWithoutReplies) {
  const std::string empty = id();
  client.create(empty, runner::RunnerConversationScope::PERSONAL);
  // The caller passes no revision. The conversation is at 1 and the move takes it to 2; with no
  // replies the list of accepts is sent empty, not left out.
  EXPECT_EQ(client.moveToFamily(empty), 2);
  EXPECT_EQ(compactJson(loggedCommand("move")), R"({"operation":"move","version":2,"conversation_id":")" + empty +
                                                    R"(","expected_revision":1,"accepts":[]})");

  const std::string conversation = id();
  client.create(conversation, runner::RunnerConversationScope::PERSONAL);
  const std::string turn = id();
  submit(conversation, turn, 1);
  settled(conversation, turn);
  const std::int64_t revision = *runner.revisionOf(conversation);
  EXPECT_EQ(client.moveToFamily(conversation), revision + 1);
  const auto move = loggedCommand("move");
  EXPECT_EQ(move["expected_revision"], revision);
  // The conversation holds one reply, so there is one accept. Its proof names the same revision as
  // the move command around it.
  ASSERT_EQ(move["accepts"].size(), 1u);
  EXPECT_EQ(move["accepts"][0]["turn_id"], turn);
  EXPECT_EQ(move["accepts"][0]["proof"]["revision"], revision);
  // Moving takes more than the move command: the client also sends a move_plan, which carries
  // nothing but the conversation's id.
  const auto plan = loggedCommand("move_plan");
  EXPECT_EQ(compactJson(plan), R"({"operation":"move_plan","version":2,"conversation_id":")" + conversation + "\"}");
  const auto snapshot = client.snapshot(conversation, 0);
  EXPECT_TRUE(std::holds_alternative<runner::RunnerAudienceFamily>(snapshot.audience.value));
  // The reply is message 1. After the move it carries its accept, as a reply approved through
  // review would need a proof too.
  ASSERT_TRUE(snapshot.messages[1].accept.has_value());
  // The digest is worked out again from the default script's text and events, not taken from the
  // command or the plan, so the proof is tied to what the runner really replied.
  verifyProof(move["accepts"][0]["proof"], conversation, turn,
              runner::RunnerReplyContent::draftSha256(*crypto, ScriptedReply{}.replyText(),
                                                      runner::encodeReplyEvents(ScriptedReply{}.events)));
}

TEST_F(RunnerClientTest, FamilyAndAgentCommandsRoundTrip) {
  const runner::RunnerListHead head{1, kAccount, 1, 2, std::string(64, 'a')};
  const auto trust = client.trust({head});
  EXPECT_EQ(trust.status, runner::RunnerTrustStatus::ANCHORED);
  EXPECT_EQ(trust.heads, std::vector<runner::RunnerListHead>{head});
  EXPECT_EQ(client.agentListHead({1, 2, std::string(64, 'b')}), runner::RunnerAgentListStatus::CURRENT);
  EXPECT_EQ(client.agentLinkLookup("ABC123").clientName, std::optional<std::string>("Local agent"));
  client.agentLinkDecline(id());
  const std::string proposal = id();
  // The proposal is answered at 3 and the outcome reports 4.
  EXPECT_EQ(client.actionProposal(proposal, 3, runner::RunnerProposalDecision::APPROVE),
            (runner::RunnerActionProposalOutcome{4, "approved", std::nullopt}));
  client.agentContext("Europe/Paris");
  const auto proof = client.runnerProof(1, std::string(64, 'c'));
  EXPECT_EQ(proof.familyId, kFamily);
  // Gives the runner a personal space for this account, set up before its recipient proof is asked
  // for.
  runner.personalSpace(kAccount, "2e3f4a5b-6c7d-4e8f-9a0b-1c2d3e4f5a6b");
  EXPECT_EQ(client.personalRecipientProof(2).accountId, kAccount);
  // Scripts just the status of the invitation; the other members of the script keep their
  // defaults.
  runner.scriptFamily(FamilyScript{.inviteStatus = "rate_limited"});
  EXPECT_EQ(client.inviteEmail(id(), Bytes(32, 9), "ada@example.org"), runner::RunnerInviteEmailStatus::RATE_LIMITED);
  EXPECT_EQ(client.inference(), std::nullopt);
  // Unlike the conversation commands, these four must be sent without a "version" member. If one
  // of them was never logged, loggedCommand records that as a failure.
  for (const std::string operation : {"agent_list_head", "agent_link_lookup", "agent_link_decline", "agent_context"}) {
    EXPECT_FALSE(loggedCommand(operation).contains("version")) << operation;
  }
}

// Shows that the answer comes from the hook and isn't remembered by the client or the runner: the
// same invitation is sent twice and gets two different answers.
TEST_F(RunnerClientTest, AnInvitationEmailIsAnsweredByTheHostsInvitations) {
  std::vector<std::string> asked;
  runner.setInviteEmail([&](const std::string& accountId, const std::string& invitationId, const std::string& secretHex,
                            const std::string& email) {
    asked.push_back(accountId + " " + invitationId + " " + secretHex + " " + email);
    // The entry has already been added when the size is read, so the first call sees 1 and answers
    // "already_sent", and the second sees 2 and answers "mismatch".
    return std::string(asked.size() == 1 ? "already_sent" : "mismatch");
  });
  const std::string invitation = id();
  EXPECT_EQ(client.inviteEmail(invitation, Bytes(32, 9), "ada@example.org"), runner::RunnerInviteEmailStatus::ALREADY_SENT);
  EXPECT_EQ(client.inviteEmail(invitation, Bytes(32, 9), "ada@example.org"), runner::RunnerInviteEmailStatus::MISMATCH);
  ASSERT_EQ(asked.size(), 2u);
  // The account isn't an argument of inviteEmail; it comes from the connection. The 32 secret
  // bytes of value 9 reach the hook as "09" written 32 times.
  EXPECT_EQ(asked[0], std::string(kAccount) + " " + invitation + " " + platform::toHex(Bytes(32, 9)) + " ada@example.org");
}

TEST_F(RunnerClientTest, UnanchoredIsRetriedOnceAfterPresentingAndWarmUpReachesTheHost) {
  struct Anchor : runner::IRunnerAnchor {
    int calls = 0;
    void present(const runner::RunnerClientSession&) override { ++calls; }
  };
  auto anchor = std::make_shared<Anchor>();
  // A second client on the same session and transport, this time with an anchor.
  runner::RunnerClient anchored(sessions, transport, crypto, anchor, lists);
  const std::string conversation = id();
  anchored.create(conversation, runner::RunnerConversationScope::PERSONAL);
  // Refuses one prepare and then lets commands through. The client has to present the anchor and
  // send again without the caller noticing.
  runner.fault("prepare", RunnerFault{.errorCode = "unanchored", .times = 1});
  anchored.prepare(conversation);
  EXPECT_EQ(anchor->calls, 1);
  std::vector<std::string> ids;
  for (const auto& entry : runner.log())
    if (entry.operation == "prepare") ids.push_back(entry.requestId);
  ASSERT_EQ(ids.size(), 2u);
  // The second attempt is a new request with its own id, not the first one sent again.
  EXPECT_NE(ids[0], ids[1]);

  anchored.warm();
  // The warm-up must be the newest entry in the log, so nothing may be sent after it.
  EXPECT_EQ(runner.log().back().path, "/warm");
  EXPECT_EQ(runner.log().back().outcome, "204");
}

class RunnerClientStreamTest : public RunnerClientTest {
 protected:
  // A conversation with one generating turn.
  std::pair<std::string, std::string> generating() {
    // Returns straight after the submit, so the caller can open the progress stream. The revision
    // is 1 because the conversation is new.
    const std::string conversation = id();
    client.create(conversation, runner::RunnerConversationScope::PERSONAL);
    const std::string turn = id();
    submit(conversation, turn, 1);
    return {conversation, turn};
  }
  // Blocks until the stream ends and returns what it brought. A failure of the stream leaves as an
  // exception, and the values gathered so far are lost with it.
  std::vector<runner::RunnerProgress> collect(const std::string& conversation, const std::string& turn) {
    std::vector<runner::RunnerProgress> values;
    platform::collect(client.progressUpdates(conversation, turn, std::nullopt,
                                             [this](const std::string& title) { titles.push_back(title); }),
                      [&](const runner::RunnerProgress& p) { values.push_back(p); });
    return values;
  }
  // Grows over several collect() calls and isn't cleared by them, so a test that collects more
  // than once has to clear it or count the total.
  std::vector<std::string> titles;
};

TEST_F(RunnerClientStreamTest, PreviewsThenTheFinishThenTheTitle) {
  const auto [conversation, turn] = generating();
  const auto values = collect(conversation, turn);
  // A preview for every event but the closing result, then the finish.
  const std::size_t events = ScriptedReply::standardEvents().size() - 1;
  ASSERT_EQ(values.size(), events + 1);
  for (std::size_t i = 0; i < events; ++i) {
    EXPECT_EQ(values[i].turn.status, RunnerTurnStatus::GENERATING);
    // Sequences start at 0 and rise by one with no gap.
    EXPECT_EQ(values[i].preview->sequence, static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(values.back().turn.status, RunnerTurnStatus::PUBLISHED);
  EXPECT_TRUE(values.back().completion.has_value());
  EXPECT_EQ(titles, std::vector<std::string>{"What is the time?"});
  // The client closes the stream at the gateway even though it has come to its natural end. The
  // close is the last thing it asks for.
  EXPECT_EQ(nativeOperations.back(), "stream_close");
}

// Each conversation is titled from its first message, as the service titles it, and a retitle
// gives a new title: from the newest message, or "More on" that when it is the title it has.
TEST_F(RunnerClientStreamTest, TitlesComeFromTheFirstMessageAndEachRetitleGivesANewOne) {
  // Row two loses its leading spaces, the tab and the line break become spaces, and the title
  // stops after six words. In row three the control characters at the front and after "Hi"
  // disappear. Row four is one long word, cut at 80 characters. The limit covers the prefix too:
  // "More on " takes 8, which leaves 72 for the rest, so the retitled form ends sooner, in "-an".
  const struct {
    const char* first;
    const char* title;
    const char* retitled;
  } rows[] = {
      {"Dentist Thursday at 3", "Dentist Thursday at 3", "More on Dentist Thursday at 3"},
      {"  What should we\tcook\ntonight? Something quick please ", "What should we cook tonight? Something",
       "More on What should we cook tonight? Something"},
      {"\xC2\x85Hi\x7F there", "Hi there", "More on Hi there"},
      {"Supercalifragilisticexpialidocious-supercalifragilisticexpialidocious-and-then-some more",
       "Supercalifragilisticexpialidocious-supercalifragilisticexpialidocious-and-then-s",
       "More on Supercalifragilisticexpialidocious-supercalifragilisticexpialidocious-an"},
  };
  for (const auto& row : rows) {
    // Names the row in the message of a failing check, as the checks are the same lines for all
    // rows.
    SCOPED_TRACE(row.first);
    // The list belongs to the fixture, so without this the second row would find the first row's
    // title as well.
    titles.clear();
    const std::string conversation = id();
    const std::string turn = id();
    client.create(conversation, runner::RunnerConversationScope::PERSONAL);
    // Calls the client directly because the fixture's submit() sends a fixed text.
    client.submit(conversation, id(), turn, 1, row.first, std::nullopt, {});
    collect(conversation, turn);
    EXPECT_EQ(titles, std::vector<std::string>{row.title});
    // The conversation already has the title of its newest message, so the prefixed form is the
    // new one. In row three "Hi there" becomes "More on Hi there", and the next call goes back to
    // "Hi there".
    EXPECT_EQ(client.retitle(conversation), row.retitled);
    // Once more: the newest message's title again, now not the one it has.
    EXPECT_EQ(client.retitle(conversation), row.title);
  }
}

TEST_F(RunnerClientStreamTest, AStreamResumedAfterTwoOfThreePreviewsGetsOnlyTheThirdThenTheEnd) {
  // Three pieces of text and the closing result, so the previews have the sequences 0, 1 and 2.
  ScriptedReply three;
  three.events = {runner::reply_event::TextDelta{"One, "}, runner::reply_event::TextDelta{"two, "},
                  runner::reply_event::TextDelta{"three."}, runner::reply_event::Result{}};
  runner.scriptReply(three);
  const auto [conversation, turn] = generating();
  // A type of its own, so that the EXPECT_THROW below can't be satisfied by a failure of the
  // client itself.
  struct Enough : std::runtime_error {
    Enough() : std::runtime_error("enough") {}
  };
  // The first stream stops after its second preview and is held there: the turn still generates.
  runner.streamFault(RunnerFault{.times = 1, .stall = true, .at = 2});
  std::vector<runner::RunnerProgress> firstTwo;
  // Throwing from the consumer is how the test leaves a stream that would otherwise wait at its
  // stall. No title callback is passed, so this stream adds nothing to `titles`.
  EXPECT_THROW(platform::collect(client.progressUpdates(conversation, turn, std::nullopt, {}),
                                 [&](const runner::RunnerProgress& p) {
                                   firstTwo.push_back(p);
                                   if (firstTwo.size() == 2) throw Enough();
                                 }),
               Enough);
  ASSERT_EQ(firstTwo.size(), 2u);
  // Waits until the stalled stream is really held at the host. The second stream relies on the
  // generation standing still after two previews.
  ASSERT_TRUE(host.waitHeld(1));
  // Points at the second preview, whose sequence is 1.
  const auto cursor = firstTwo[1].preview->cursor();

  std::vector<runner::RunnerProgress> rest;
  platform::collect(client.progressUpdates(conversation, turn, cursor,
                                           [this](const std::string& title) { titles.push_back(title); }),
                    [&](const runner::RunnerProgress& p) { rest.push_back(p); });
  // The stream request carries no cursor: the runner streams the generation from where it is,
  // so the resumed stream brings the third preview, the one not sent yet, then the end.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest.front().turn.status, RunnerTurnStatus::GENERATING);
  // Same attempt, next sequence: the resumed stream goes on with the old generation and doesn't
  // start another.
  EXPECT_EQ(rest.front().preview->cursor(), (runner::RunnerProgressCursor{cursor.attemptId, 2}));
  // A preview holds the reply so far, not just the newest piece, so the third one contains all
  // three events.
  EXPECT_EQ(runner::decodeReplyEvents(rest.front().preview->eventsJson).size(), 3u);
  // The end: the whole reply with its closing result, named by the completion.
  const auto& end = rest.back();
  EXPECT_EQ(end.turn.status, RunnerTurnStatus::PUBLISHED);
  // ASSERT is needed here because both are dereferenced in the lines that follow.
  ASSERT_TRUE(end.preview && end.completion);
  EXPECT_EQ(end.completion->cursor(), end.preview->cursor());
  EXPECT_TRUE(std::holds_alternative<runner::reply_event::Result>(
      runner::decodeReplyEvents(end.preview->eventsJson).back()));
  EXPECT_EQ(titles, std::vector<std::string>{"What is the time?"});
  // Lets go of the stream that has been held since the first half of the test, then arms the host
  // again.
  host.release();
  host.rearm();
}

// One generating turn serves four streams in a row, so a failed stream must leave the turn open to
// the next. Each fault is set for a single use.
TEST_F(RunnerClientStreamTest, ErrorsSkippedSequencesAndKeyChanges) {
  auto [conversation, turn] = generating();
  runner.streamFault(RunnerFault{.errorCode = "conversation_busy", .times = 1});
  EXPECT_EQ(failureOf([&] { collect(conversation, turn); }), RunnerClientFailure::BUSY);

  // A gap in the sequence numbers is refused as a breach of the protocol; the client doesn't carry
  // on with the later previews.
  runner.streamFault(RunnerFault{.times = 1, .frame = FrameFault::SkippedSequence, .at = 1});
  EXPECT_EQ(failureOf([&] { collect(conversation, turn); }), RunnerClientFailure::PROTOCOL);

  // The client opens the stream again after one key change, but not after a second. Both openings
  // are spoiled here, so the call ends in UNAVAILABLE, with the counter back at 0.
  transport->rotations = 2;
  EXPECT_EQ(failureOf([&] { collect(conversation, turn); }), RunnerClientFailure::UNAVAILABLE);

  transport->rotations = 1;
  // Remembers where the log stands, so that the streams opened by the earlier cases aren't counted
  // below.
  const std::size_t logged = runner.log().size();
  EXPECT_FALSE(collect(conversation, turn).empty());
  // `titles` was never cleared, so a single entry also shows that the three failed streams
  // reported no title.
  EXPECT_EQ(titles.size(), 1u);
  std::vector<std::string> opened;
  const auto log = runner.log();
  for (std::size_t i = logged; i < log.size(); ++i) {
    if (log[i].path == "/progress-stream") opened.push_back(log[i].requestId);
  }
  // The spoiled opening and the good one both reached the runner, under different request ids.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0], opened[1]);
}

// An exception thrown by the consumer has to come through to the caller, and the stream must still
// be closed behind it.
TEST_F(RunnerClientStreamTest, AThrowingConsumerSeesItsOwnFailure) {
  auto [conversation, turn] = generating();
  EXPECT_THROW(platform::collect(client.progressUpdates(conversation, turn, std::nullopt, {}),
                                 [](const runner::RunnerProgress&) { throw std::runtime_error("consumer"); }),
               std::runtime_error);
  EXPECT_EQ(nativeOperations.back(), "stream_close");
}

TEST_F(RunnerClientStreamTest, CancellingWhileWaitingClosesTheStream) {
  auto [conversation, turn] = generating();
  auto scope = platform::Scope::create();
  int nexts = 0;
  // The count rises for stream_next alone, because && stops at the first false part. The hook runs
  // before the request is passed on, so the first read is complete and the second is just about to
  // go out when the scope is cancelled.
  onNative = [&](const std::string& operation) {
    if (operation == "stream_next" && ++nexts == 2) scope.cancel("user left");
  };
  std::exception_ptr seen;
  auto job = scope.launch([&] {
    try {
      collect(conversation, turn);
    } catch (...) {
      // Kept for the check below and thrown again, so the job itself still ends as cancelled.
      seen = std::current_exception();
      throw;
    }
  });
  // The job must be over before `seen` and the list of operations are read.
  job->joinNonCancellable();
  // The hook holds references to `scope` and `nexts`, which end with this test while the fixture
  // lives on.
  onNative = {};
  EXPECT_TRUE(platform::isCancellation(seen));
  // The close has to go out although the caller is already cancelled.
  EXPECT_EQ(nativeOperations.back(), "stream_close");
}

}  // namespace
}  // namespace vorla::localservices::runner_client_test
