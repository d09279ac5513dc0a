// The command journal, the device tools and the warm-up against the local runner, through
// the verified transport and a real gateway.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include "platform/async/completable_deferred.hpp"
#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/client/runner_command_journal.hpp"
#include "shared/runner/client/runner_device_tools.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::runner_command_journal_test {
namespace {

using platform::Bytes;
using runner::RunnerClientFailure;
using runner::RunnerCommandJournal;
using runner::compactJson;

const std::string kToken = "local-access-token-of-ada";
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";

struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// Holds one fixed session, at generation 1. An identity of another generation therefore never
// matches it.
class Sessions : public runner::IRunnerClientSessionSource {
 public:
  explicit Sessions(std::unique_ptr<runner::RunnerClientSession> session) : session(std::move(session)) {}
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override { block(*session); }
  std::unique_ptr<runner::RunnerClientSession> session;
};

// Puts the command journal on top of a real client and runner. A gate in front of the gateway can
// stop a chosen command, so tests can look at the journal while that command is under way.
class RunnerCommandJournalTest : public GatewayFixture {
 protected:
  // No signing key is registered with the runner, as no test here accepts or moves a reply.
  RunnerCommandJournalTest() {
    crypto->initialize();
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
  }

  std::string id() const { return platform::randomUuidV4(); }
  // The default fits the session. Any other generation describes a connection the client doesn't
  // have.
  runner::RunnerConnectionIdentity identity(std::int64_t generation = 1) const {
    return {kAccount, kFamily, enrollment.id, generation, device.keyId()};
  }
  // std::get throws if the journal returned another kind of result, so a failed creation ends the
  // test here.
  std::string createConversation() {
    return std::get<runner::RunnerCommandCreated>(journal.create(identity(), runner::RunnerConversationScope::PERSONAL))
        .conversationId;
  }
  // Revision 1 is right for the first message of a new conversation. The journal makes the command
  // id itself, so a test reads it from the pending entry or the log.
  runner::RunnerCommandResult submit(const std::string& conversation, const std::string& turn,
                                     std::int64_t revision = 1) {
    return journal.submit(identity(), conversation, revision, "What is the time?", turn, {}, {}, {}, std::nullopt, {});
  }
  // The opened commands of every logged request of `operation`, in order.
  std::vector<runner::Json> logged(const std::string& operation) const {
    // Requests that a fault refused are in here too, which lets a test compare a first attempt
    // with its repetition.
    std::vector<runner::Json> out;
    for (const auto& entry : runner.log()) {
      if (entry.operation == operation) out.push_back(runner::parseWireJson(entry.command).at("command"));
    }
    return out;
  }
  // Turns a failure into text: the name of the kind for a client failure, the message for any
  // other exception, and an empty string if nothing was thrown. The journal's own refusals are
  // recognised by their message.
  std::string failureOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const runner::RunnerClientException& e) {
      return std::string(runner::nameOf(e.failure()));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // The next command sent waits at the returned gate.
  std::shared_ptr<platform::CompletableDeferred<void>> holdNextCommand() {
    // Holds one command; later ones pass freely unless this is called again. The wait ends when
    // the caller completes the gate or the waiting task is cancelled.
    auto gate = std::make_shared<platform::CompletableDeferred<void>>();
    std::lock_guard lock(gateMutex);
    nextGate = gate;
    return gate;
  }
  // Returns once a command has arrived at its gate. It checks a count, not just the signal, so a
  // command that got there before the wait began isn't missed. Taking one off again makes the
  // helper reusable.
  void awaitHeld() {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(20), [&] { return held > 0; }));
    --held;
  }

  RunnerEnrollment enrollment{"4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081", 1, kFamily};
  RunnerTestDevice device{enrollment};
  LocalRunner runner{host};
  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  std::shared_ptr<runnerclient::Gateway> sharedGateway = std::make_shared<runnerclient::Gateway>(settings());
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  std::shared_ptr<platform::CompletableDeferred<void>> nextGate;
  int held = 0;
  std::shared_ptr<runner::VerifiedRunnerTransport> transport = std::make_shared<runner::VerifiedRunnerTransport>(
      std::make_shared<AdmitAll>(), [this, call = nativeRunnerCall(sharedGateway)](const std::string& request) {
        std::shared_ptr<platform::CompletableDeferred<void>> gate;
        // Other gateway operations never take the gate, so a stream or a warm-up can't use it up.
        if (runner::parseWireJson(request).at("operation") == "command") {
          std::lock_guard lock(gateMutex);
          // Taking the gate and clearing it in one step under the lock means that two commands
          // can't get the same one.
          gate = std::exchange(nextGate, nullptr);
          if (gate) ++held;
        }
        if (gate) {
          gateChanged.notify_all();
          // Waits after the lock has been released. Otherwise awaitHeld() couldn't take the mutex
          // to see that the command is held.
          gate->await();
        }
        return call(request);
      });
  std::shared_ptr<Sessions> sessions = std::make_shared<Sessions>(std::make_unique<runner::RunnerClientSession>(
      host.origin(), kAccount, kFamily, enrollment.id, enrollment.generation, runner.runnerPublicKey(), device.keyId(),
      device.seed(), kToken));
  std::shared_ptr<runner::RunnerClient> client = std::make_shared<runner::RunnerClient>(sessions, transport, crypto);
  // Backed by a keychain in memory, so each test starts without pending commands and leaves
  // nothing on the machine.
  std::shared_ptr<lumar::ISecureStorage> storage = std::make_shared<lumar::KeychainSecureStorage>(
      "space-identity", lumar::SecureStoragePolicy::DEVICE_ONLY, false, std::make_shared<platform::MemoryKeychain>());
  // The user context is built from fixed values, so what a submit sends doesn't depend on the
  // clock or time zone of the machine.
  RunnerCommandJournal journal{client, storage, nullptr, [] {
                                 return *runner::RunnerUserContext::current(std::nullopt, platform::Instant{},
                                                                            platform::TimeZone::utc(), false, {});
                               }};
  // Declared last and so destroyed first, while the journal and the client that its tasks use
  // still exist.
  platform::Scope scope = platform::Scope::create();
};

TEST_F(RunnerCommandJournalTest, AKeptSubmitIsDeliveredAgainWithItsOwnCommandId) {
  const std::string conversation = createConversation();
  // A creation that succeeded leaves nothing behind to be resolved.
  EXPECT_EQ(journal.pendingCreate(identity()), std::nullopt);
  const std::string turn = id();
  // The runner refuses once with a failure that may pass, so the journal must keep the command.
  runner.fault("submit", RunnerFault{.errorCode = "storage_unavailable", .times = 1});
  EXPECT_EQ(failureOf([&] { submit(conversation, turn); }), "UNAVAILABLE");

  const auto stored = journal.pending(identity(), conversation);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->turnId, turn);
  // The stored id is the one already sent. Under the same id, the second delivery is the same
  // command and not a second message.
  EXPECT_EQ(logged("submit").back()["request"]["command_id"], stored->commandId);
  // While a command is pending, a new one for this conversation is turned away by the journal
  // itself. The count of two below shows that it was never sent.
  EXPECT_EQ(failureOf([&] { submit(conversation, id()); }), "Resolve the pending command first");

  const auto result = journal.retry(identity(), conversation, stored->commandId);
  EXPECT_EQ(std::get<runner::RunnerCommandMutated>(result).receipt.turnId, turn);
  const auto sent = logged("submit");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["request"]["command_id"], stored->commandId);
  EXPECT_EQ(journal.pending(identity(), conversation), std::nullopt);
  // A delivered command is gone from the journal, so there is nothing to retry.
  EXPECT_EQ(failureOf([&] { journal.retry(identity(), conversation); }), "No pending command");
}

// Races threads: runs under ThreadSanitizer too.
using RunnerCommandJournalThreads = RunnerCommandJournalTest;

TEST_F(RunnerCommandJournalThreads, ASecondSubmitWhileTheFirstIsInFlightFailsAtOnce) {
  const std::string conversation = createConversation();
  // The gate must be set before the submit starts, or the command could slip past it.
  auto gate = holdNextCommand();
  const std::string turn = id();
  auto first = scope.async([&] { return submit(conversation, turn); });
  // Makes sure that the first command is truly on its way; without this the second submit might be
  // the first to arrive.
  awaitHeld();
  // The message differs from the one for a stored command whose attempt has ended: here the first
  // attempt is still running.
  EXPECT_EQ(failureOf([&] { submit(conversation, id()); }), "Command already in flight");
  gate->complete();
  EXPECT_EQ(std::get<runner::RunnerCommandMutated>(first.await()).receipt.turnId, turn);
  // The refused second submit never reached the runner.
  EXPECT_EQ(logged("submit").size(), 1u);
}

TEST_F(RunnerCommandJournalTest, RefusalsClearOrKeepByTheirFailure) {
  const std::string conversation = createConversation();
  // A busy conversation is a final answer to this command, so it is dropped and the next submit is
  // free to go.
  runner.fault("submit", RunnerFault{.errorCode = "conversation_busy", .times = 1});
  EXPECT_EQ(failureOf([&] { submit(conversation, id()); }), "BUSY");
  EXPECT_EQ(journal.pending(identity(), conversation), std::nullopt);

  // Refused as not the account's to send: dropped, so that it is never delivered later without the
  // person who saw it fail; a busy host's refusal is kept for a retry.
  runner.fault("submit", RunnerFault{.errorCode = "not_authorized", .times = 1});
  EXPECT_EQ(failureOf([&] { submit(conversation, id()); }), "AUTHORIZATION");
  EXPECT_EQ(journal.pending(identity(), conversation), std::nullopt);
  runner.fault("submit", RunnerFault{.httpStatus = 429, .times = 1});
  EXPECT_EQ(failureOf([&] { submit(conversation, id()); }), "HOST_BUSY");
  const auto kept = journal.pending(identity(), conversation);
  ASSERT_TRUE(kept.has_value());
  // Delivers the kept submit; the fault was used up by the first attempt.
  journal.retry(identity(), conversation);

  // A turn retry refused for its authorization is dropped; one meeting a busy host is kept.
  const std::string other = createConversation();
  // The turn id is made up. The scripted refusal answers in its place, so the turn needn't exist.
  runner.fault("retry", RunnerFault{.errorCode = "not_authorized", .times = 1});
  EXPECT_EQ(failureOf([&] { journal.retryTurn(identity(), other, id(), 1); }), "AUTHORIZATION");
  EXPECT_EQ(journal.pending(identity(), other), std::nullopt);
  runner.fault("retry", RunnerFault{.httpStatus = 429, .times = 1});
  EXPECT_EQ(failureOf([&] { journal.retryTurn(identity(), other, id(), 1); }), "HOST_BUSY");
  EXPECT_NE(journal.pending(identity(), other), std::nullopt);
}

TEST_F(RunnerCommandJournalThreads, ACancelledCallerLeavesTheCommandStoredAndUnmarked) {
  const std::string conversation = createConversation();
  // The returned gate is thrown away on purpose: nobody completes it, and the cancellation is what
  // ends the wait.
  holdNextCommand();
  const std::string turn = id();
  auto cancelled = scope.async([&] { return submit(conversation, turn); });
  awaitHeld();
  cancelled.cancel();
  EXPECT_THROW(cancelled.await(), platform::CancellationError);
  // The command was stored before it was sent, so it outlives the caller that gave up.
  ASSERT_NE(journal.pending(identity(), conversation), std::nullopt);
  // Names no command id and takes whichever is pending. Had the cancelled call left its in-flight
  // mark behind, this would fail with "Command already in flight".
  const auto result = journal.retry(identity(), conversation);
  EXPECT_EQ(std::get<runner::RunnerCommandMutated>(result).receipt.turnId, turn);
}

TEST_F(RunnerCommandJournalTest, AnotherConnectionStoresNothing) {
  const std::string conversation = id();
  // The session is at generation 1 and the caller speaks for 2. The refusal has to come before
  // anything is stored or sent, which the checks below look at under both identities.
  EXPECT_EQ(failureOf([&] {
              journal.submit(identity(2), conversation, 1, "hi", id(), {}, {}, {}, std::nullopt, {});
            }),
            "Runner connection changed");
  EXPECT_EQ(journal.pending(identity(2), conversation), std::nullopt);
  EXPECT_EQ(journal.pending(identity(1), conversation), std::nullopt);
  EXPECT_TRUE(logged("submit").empty());
}

// Always gives the same place, so the answer on the wire can be compared to the letter.
class FixedPlace final : public services::ILocationService {
 public:
  services::LocationAuthorization authorization() override { return services::LocationAuthorization::GRANTED; }
  services::LocationResult currentPlace() override {
    return services::location_result::Place{{38.7223, -9.1393, "Lisbon", "Lisboa", std::nullopt, "PT"}, std::nullopt};
  }
  services::LocationResult resolvePlace(const std::string&) override {
    return services::location_result::Unavailable{"unused"};
  }
};

TEST_F(RunnerCommandJournalTest, ATurnWaitsForTheDevicesAnswerToItsRequest) {
  ScriptedReply asking;
  // The reply stops at this request, and the turn stays GENERATING until the device has answered
  // it.
  asking.deviceRequest = runner::RunnerDeviceRequest{id(), runner::RunnerDeviceTool::GET_LOCATION};
  asking.refuseLocationAnswers = 1;
  runner.scriptReply(asking);
  const std::string conversation = createConversation();
  const std::string turn = id();
  submit(conversation, turn);
  const auto waiting = client->progress(conversation, turn, std::nullopt);
  EXPECT_EQ(waiting.turn.status, runner::RunnerTurnStatus::GENERATING);
  ASSERT_EQ(waiting.deviceRequest, asking.deviceRequest);

  runner::RunnerDeviceTools tools([] { return model::VorlaSettings{}; }, std::make_shared<FixedPlace>(),
                                  platform::systemTimerClock(), runner::RunnerDeviceTools::DEFAULT_BUDGET,
                                  platform::Dispatchers::defaultDispatcher());
  const auto place = scope.async([&] { return tools.answer(runner::RunnerDeviceTool::GET_LOCATION); }).await();
  ASSERT_TRUE(place.has_value());

  // An answer to an unknown request is refused on its own account and doesn't use up the scripted
  // refusal, which still strikes the next one.
  EXPECT_EQ(failureOf([&] { client->answerDeviceRequest(conversation, turn, id(), place); }), "PROTOCOL");
  EXPECT_EQ(failureOf([&] { client->answerDeviceRequest(conversation, turn, waiting.deviceRequest->id, place); }),
            "PROTOCOL");  // the script refuses the first answer with a location
  client->answerDeviceRequest(conversation, turn, waiting.deviceRequest->id, place);
  EXPECT_EQ(failureOf([&] { client->answerDeviceRequest(conversation, turn, waiting.deviceRequest->id, place); }),
            "PROTOCOL");  // answered already
  // The one accepted answer was enough to finish the turn, and the repeated answer after it did no
  // harm.
  EXPECT_EQ(client->progress(conversation, turn, std::nullopt).turn.status, runner::RunnerTurnStatus::PUBLISHED);

  const auto answers = logged("device_answer");
  // In order: the unknown id, the scripted refusal, the accepted answer and the repetition. Index
  // 2 is the accepted one. The place's missing field doesn't appear in its JSON.
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(compactJson(answers[2]), R"({"operation":"device_answer","version":2,"conversation_id":")" + conversation +
                                         R"(","turn_id":")" + turn + R"(","request_id":")" +
                                         waiting.deviceRequest->id +
                                         R"(","location":{"latitude":38.7223,"longitude":-9.1393,"city":"Lisbon",)"
                                         R"("region":"Lisboa","countryCode":"PT"}})");
}

TEST_F(RunnerCommandJournalTest, QuickWarmUpsReachTheHostOnce) {
  auto warmups = platform::Scope::create();
  runner::RunnerWarmupRepo repo([this] { client->warm(); }, warmups);
  repo.warm();
  repo.warm();
  // The warm-ups run in this scope, so the log may be read only after its tasks have ended.
  warmups.join();
  std::size_t warms = 0;
  for (const auto& entry : runner.log()) warms += entry.path == "/warm" ? 1 : 0;
  EXPECT_EQ(warms, 1u);
}

}  // namespace
}  // namespace vorla::localservices::runner_command_journal_test
