// The runner's identity rules, the verified connection over a real test gateway in front of the
// local runner host, and the saved connection's compare-and-swap and endpoint rules.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "platform/core/errors.hpp"
#include "platform/json/json_error.hpp"
#include "platform/keychain/file_keychain.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/family/runner_connection/runner_connection_store.hpp"
#include "shared/lumar/security/keychain_secure_storage.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"
#include "shared/model/codec/decoding_errors.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/async/timer_clock.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "testing/runner/boxes.hpp"
#include "testing/runner/gateway_fixture.hpp"

namespace vorla::family::runner_connection_test {
namespace {

// The ids are all different and canonical, so a test that mixes two of them up fails instead of
// passing by chance.
const std::string kInstallation = "11111111-2222-4333-8444-555555555555";
const std::string kEnrollment = "66666666-7777-4888-9999-aaaaaaaaaaaa";
const std::string kFamily = "bbbbbbbb-cccc-4ddd-8eee-ffffffffffff";
const std::string kAccount = "01234567-89ab-4cde-8f01-23456789abcd";
// The two keys are valid lower-case hex and differ from each other, as the identity rules demand.
const std::string kSigning(64, 'a');
const std::string kEncryption(64, 'b');

// Generation 3 leaves room on both sides: tests use 4 for a newer runner, and 0, 1 or the upper
// limit for the range.
FamilyRunnerIdentity sampleIdentity(std::int64_t generation = 3) {
  return FamilyRunnerIdentity(kInstallation, kEnrollment, kFamily, generation, kSigning, kEncryption);
}

// Returns the message of an E. An exception of another type is not caught and fails the test, so a
// comparison of the message also checks the type.
template <class E, class F>
std::string failureOf(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  // No expected message equals this text, so a call that wrongly succeeds shows up as a readable
  // mismatch.
  return "<no failure>";
}

// Holds a function instead of an identity because the constructor throws; the failure has to occur
// inside the loop, not while the table is built.
struct IdentityCase {
  std::string name;
  std::function<FamilyRunnerIdentity()> make;
  bool passes;
};

TEST(FamilyRunnerIdentityRules, ChecksIdsGenerationAndKeysInOrder) {
  // Each failing case breaks a single rule and is otherwise valid. With one message for all of
  // them, a case that broke two rules could not show which check had caught it.
  const std::vector<IdentityCase> cases = {
      {"generation 1", [] { return sampleIdentity(1); }, true},
      {"generation 2^53 - 1", [] { return sampleIdentity(9'007'199'254'740'991); }, true},
      {"generation 0", [] { return sampleIdentity(0); }, false},
      {"generation 2^53", [] { return sampleIdentity(9'007'199'254'740'992); }, false},
      {"equal keys", [] { return FamilyRunnerIdentity(kInstallation, kEnrollment, kFamily, 1, kSigning, kSigning); }, false},
      {"upper-case id",
       [] { return FamilyRunnerIdentity("11111111-2222-4333-8444-55555555555A", kEnrollment, kFamily, 1, kSigning, kEncryption); },
       false},
      {"nil family",
       [] { return FamilyRunnerIdentity(kInstallation, kEnrollment, "00000000-0000-0000-0000-000000000000", 1, kSigning, kEncryption); },
       false},
      {"upper-case key",
       [] { return FamilyRunnerIdentity(kInstallation, kEnrollment, kFamily, 1, std::string(64, 'A'), kEncryption); }, false},
      {"short key", [] { return FamilyRunnerIdentity(kInstallation, kEnrollment, kFamily, 1, std::string(63, 'a'), kEncryption); }, false},
  };
  for (const auto& c : cases) {
    if (c.passes) {
      EXPECT_NO_THROW(c.make()) << c.name;
    } else {
      // The case name is printed on failure, since the message is the same for each refused case.
      EXPECT_EQ(failureOf<platform::IllegalArgumentError>(c.make), "Failed requirement.") << c.name;
    }
  }
}

// Pins texts that leave the program or its functions: log codes, an exception message and a
// procedure name.
TEST(FamilyRunnerIdentityRules, VocabularyValues) {
  EXPECT_EQ(code(RunnerAdoption::CHANGED_DURING_ADOPTION), "changed_during_adoption");
  // The three outcomes that count as connected, plus two that do not, to show that the function
  // does not answer yes for everything.
  for (auto adoption : {RunnerAdoption::ADOPTED, RunnerAdoption::ALREADY_CURRENT, RunnerAdoption::CONNECTED_FROM_LIST,
                        RunnerAdoption::FAILED, RunnerAdoption::ENDPOINT_CHANGED}) {
    const bool expected = adoption == RunnerAdoption::ADOPTED || adoption == RunnerAdoption::ALREADY_CURRENT ||
                          adoption == RunnerAdoption::CONNECTED_FROM_LIST;
    EXPECT_EQ(connected(adoption), expected) << code(adoption);
  }
  EXPECT_STREQ(FamilyRunnerPairingException(FamilyRunnerPairingFailure::DIFFERENT_FAMILY).what(),
               "Runner pairing rejected: DIFFERENT_FAMILY");
  // Starts from a grant with a scope beyond the required two, which must not hinder approval. The
  // steps below then spoil one condition at a time.
  FamilyRunnerPersonalAccess access{sampleIdentity(), kAccount, kEnrollment, kSigning, 1, 0, 0,
                                    {"personal_context", "linked_integrations", "other"}, "approved"};
  EXPECT_TRUE(access.approved());
  access.scopes = {"personal_context"};
  EXPECT_FALSE(access.approved());
  // Both scopes are put back before the state changes, so the state alone explains the last
  // refusal.
  access.scopes = {"personal_context", "linked_integrations"};
  access.state = "pending";
  EXPECT_FALSE(access.approved());
  // This entry is chosen because its procedure name has a "_set" that the enum name lacks.
  EXPECT_EQ(rpc(FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT), "list_runner_personal_grant_set");
}

// Lets each runner through the app minimum check, so that the tests meet only the failures they
// script.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// Writes the reply by hand instead of through the identity codec, so an error shared by encoder
// and decoder cannot hide. The extra text lands right after the last value and must bring its own
// comma, as in ,"seventh":1.
std::string identityText(const std::string& family = kFamily, std::int64_t generation = 3,
                         const std::string& extra = "") {
  return R"({"installation_id":")" + kInstallation + R"(","enrollment_id":")" + kEnrollment + R"(","family_id":")" +
         family + R"(","generation":)" + std::to_string(generation) + R"(,"signing_public_key":")" + kSigning +
         R"(","encryption_public_key":")" + kEncryption + "\"" + extra + "}";
}

// The connection over a real gateway, in front of the local runner host's scripted paths.
class VerifiedConnectionTest : public localservices::GatewayFixture {
 protected:
  // The order of these members matters: the transport is built from the gateway and the connection
  // from the transport, and members are initialized in the order of declaration.
  std::shared_ptr<runnerclient::Gateway> gatewayShared = std::make_shared<runnerclient::Gateway>(settings());
  std::shared_ptr<runner::VerifiedRunnerTransport> transport = std::make_shared<runner::VerifiedRunnerTransport>(
      std::make_shared<AdmitAll>(), localservices::nativeRunnerCall(gatewayShared));
  // Points at the local host's origin instead of the default endpoint, so requests stay on the
  // test machine.
  VerifiedFamilyRunnerConnection connection{transport, std::make_shared<encryption::LibsodiumCryptoBox>(),
                                            host.origin()};

  // Replaces the reply for the following identity calls; tests call it again before each new
  // expectation.
  void answerIdentity(const std::string& body, int status = 200) {
    host.script("/identity", localservices::Answer{status, "application/json", body});
  }
};

// The secure chain as the application wires it, over a gateway whose exchanges, streams and
// their polls are short: probing by the connection's host id, and the transport's trust observer.
class PausedHostChainThreads : public VerifiedConnectionTest {
 protected:
  PausedHostChainThreads() {
    // Starts from the fixture's ordinary settings and shortens only the waits, so a silent host
    // costs the tests fractions of a second.
    auto limits = settings();
    limits.relayLimit = std::chrono::milliseconds(400);
    limits.hostLimit = std::chrono::milliseconds(400);
    limits.streamLifetime = std::chrono::milliseconds(400);
    limits.streamPoll = std::chrono::milliseconds(20);
    // A transport and a connection of their own, because those inherited from the base keep the
    // ordinary limits.
    paused = std::make_shared<runner::VerifiedRunnerTransport>(
        std::make_shared<AdmitAll>(), localservices::nativeRunnerCall(std::make_shared<runnerclient::Gateway>(limits)));
    pausedConnection = std::make_unique<VerifiedFamilyRunnerConnection>(
        paused, std::make_shared<encryption::LibsodiumCryptoBox>(), host.origin());
    chain = std::make_shared<runner::SecureChainRepo>(runner::SecureChainRepo::Inputs{
        .network = std::make_shared<inference::NetworkStatusRepo>(true, false),
        .probe =
            [this] {
              // Counts in a destructor so that a probe is counted whether hostId returns or
              // throws. With a plain increment after the call, a refused probe would leave
              // checkedBy waiting until its timeout.
              struct Ended {
                platform::MutableStateStream<int>& probed;
                ~Ended() { probed.update([](int n) { return n + 1; }); }
              } ended{probed};
              // The id itself is dropped; the chain learns what it needs from the call's success
              // or its exception.
              pausedConnection->hostId();
            },
        .keysReady = keys.asStateStream().asFlow(),
        .now = [this] { return nowMs.load(); },
        .scope = scope,
        .inference = [] { return std::optional<runner::InferenceProof>(); },
        .hostRelease = [] { return std::optional<runner::HostReleaseProof>(); },
        .timingLog = [](const std::string&) {},
        .timingClock = std::make_shared<platform::VirtualClock>()});
    // Comes last because of a circle: the chain probes through a connection over this transport,
    // while the transport reports to the chain. The chain must exist before it can be set as the
    // observer.
    paused->setTrust(chain);
  }
  ~PausedHostChainThreads() override {
    // Held answers are let go first, so that a probe waiting for the host can end. The scope is
    // then cancelled and joined before any member is destroyed, because its work reads nowMs and
    // updates probed through this fixture.
    host.release();
    scope.cancel();
    scope.join();
  }

  // The check that `ask` starts, and the state once it has ended (the host's answer, or its
  // refusal, reported).
  runner::SecureChainState checkedBy(const std::function<void()>& ask) {
    // The count is read before asking. Read afterwards, it might already include a quick probe,
    // and the wait would then be for one more that does not come.
    const int before = probed.value();
    ask();
    return platform::withTimeout(std::chrono::seconds(10), [&] {
      // Two waits are needed: the count rises while the probe is still unwinding, a moment before
      // the chain has recorded the outcome, so the state is read once checking has gone false as
      // well.
      probed.asStateStream().waitUntil([before](int n) { return n > before; });
      return chain->state().waitUntil([](const runner::SecureChainState& s) { return !s.checking; });
    });
  }
  runner::SecureChainState checked() {
    return checkedBy([this] { chain->check(true); });
  }
  // The host takes requests and answers none (its process stopped).
  void stopAnswering() {
    // Requests still arrive and are recorded, but the reply is held, so callers run into their
    // time limit instead of a refused connection. The three paths cover exchanges, the host
    // document and streams.
    host.script("/commands", localservices::Answer{200, "application/octet-stream", "late", "", true});
    host.script("/host", localservices::Answer{200, "application/json", localservices::kHostDocument, "", true});
    host.script("/progress-stream", localservices::Answer{200, "application/vnd.vorla.runner-stream", "", "", true});
  }
  // The host answers again, its held requests let go.
  void answerAgain() {
    // Undoes stopAnswering. The held replies are released before the scripts are cleared, and with
    // the scripts gone the host gives its ordinary answers again.
    host.release();
    host.rearm();
    for (const char* path : {"/commands", "/host", "/progress-stream"}) host.clearScript(path);
  }
  // Reads the state as it stands, without starting or awaiting a check; that is how tests see what
  // a failed exchange alone has done.
  runner::SecureChainStatus status() const { return chain->state().value().status(); }

  // These are declared ahead of the chain that uses them. Members are destroyed in reverse order,
  // so the chain's pointer is dropped while they still exist.
  platform::Scope scope = platform::Scope::create();
  platform::MutableStateStream<bool> keys{true};
  // The chain's clock (epoch milliseconds).
  std::atomic<std::int64_t> nowMs{1'800'000'000'000};
  // Probes that have ended.
  platform::MutableStateStream<int> probed{0};
  // The transport and connection with the short limits; the tests send through this transport so
  // that the chain hears of the result.
  std::shared_ptr<runner::VerifiedRunnerTransport> paused;
  std::unique_ptr<VerifiedFamilyRunnerConnection> pausedConnection;
  std::shared_ptr<runner::SecureChainRepo> chain;
};

// Follows the chain from secure to unreachable in two steps: first by a failed exchange alone,
// then by a check that must not fall back on what it had read earlier.
TEST_F(PausedHostChainThreads, AStatusCheckWithTheHostNotAnsweringEndsUnreachableNotSecure) {
  // The first check attests the host; the next one reads its document, which is kept.
  EXPECT_EQ(checked().status(), runner::SecureChainStatus::SECURE);
  EXPECT_EQ(checked().status(), runner::SecureChainStatus::SECURE);

  stopAnswering();
  // Which exception it is does not matter here. The point is that the failure reaches the chain
  // through the transport's observer.
  EXPECT_ANY_THROW(paused->exchange(host.origin(), localservices::makeBox()));
  // No check has run since the host went silent, so this state comes from the failed exchange.
  EXPECT_EQ(status(), runner::SecureChainStatus::UNREACHABLE);
  // The next check asks the host again, which does not answer: unreachable, not secure from what
  // the host said before.
  const auto after = checked();
  EXPECT_EQ(after.status(), runner::SecureChainStatus::UNREACHABLE);
  // The reason matters too: it shows that the check waited for the host and was not turned away
  // for some other cause.
  EXPECT_EQ(after.failure, std::optional<std::string>("timeout"));
}

// The host stops answering while nothing is under way (the home composer's check, the sheet's
// "Check again"): once it has been quiet a while, a check asks it, rather than reading its
// document kept from before.
TEST_F(PausedHostChainThreads, ACheckOfAHostQuietForAWhileAsksIt) {
  // The first check attests the host; the next one reads its document, which is kept.
  ASSERT_EQ(checked().status(), runner::SecureChainStatus::SECURE);
  ASSERT_EQ(checked().status(), runner::SecureChainStatus::SECURE);
  stopAnswering();
  // Lets the quiet time pass without sleeping. The chain's own clock, nowMs, is left alone, so by
  // that clock the verification has not aged.
  clockAhead += 11;
  const auto after = checked();
  EXPECT_EQ(after.status(), runner::SecureChainStatus::UNREACHABLE);
  EXPECT_EQ(after.failure, std::optional<std::string>("timeout"));
}

// The host stops answering right after it last answered, so that the runner library still keeps
// its document for the calls that seal requests for it: a check asks the host itself, whatever
// asks for it, and ends unreachable rather than "Secure" from the document kept.
TEST_F(PausedHostChainThreads, ACheckAsksTheHostWhileTheLibraryKeepsItsDocument) {
  // Pairs a way to start a check with the name shown in failures, so that one loop puts each of
  // them through the same steps.
  struct Way {
    const char* name;
    std::function<void()> ask;
  };
  const std::vector<Way> ways = {
      {"a call to the services left unanswered", [this] { chain->callUnanswered(); }},
      {"the person's Check again", [this] { chain->check(true); }},
      {"a check once the verification is old",
       [this] {
         // Moves the clock by exactly the freshness limit. The check below is not forced, so it
         // depends on the verification counting as old at that age.
         nowMs += runner::SecureChainRepo::FRESH_FOR_MS;
         chain->check(false);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Each round leaves the host silent, so the next has to wake it first. In the first round
    // nothing is held yet and this changes nothing that matters.
    answerAgain();
    ASSERT_EQ(checked().status(), runner::SecureChainStatus::SECURE);
    // A request sealed for the host reads the document kept once read: nothing more is asked of
    // the host.
    paused->host(host.origin());
    // Counted after the first read, which may itself have asked the host; the second read must
    // then add nothing.
    const auto asked = host.requests("/host").size();
    paused->host(host.origin());
    // Establishes the situation under test: the library does hold a document, so a check that
    // reused it would wrongly end secure.
    EXPECT_EQ(host.requests("/host").size(), asked);
    stopAnswering();
    const auto after = checkedBy(way.ask);
    EXPECT_EQ(after.status(), runner::SecureChainStatus::UNREACHABLE);
    EXPECT_EQ(after.failure, std::optional<std::string>("timeout"));
    // Exactly one further request: the check went to the host instead of the kept document, and
    // did not try a second time.
    EXPECT_EQ(host.requests("/host").size(), asked + 1);
  }
}

// A reply followed over a stream while the host answers nothing: the library answers the
// stream's opening, its polls and its close itself, which say nothing of the host.
TEST_F(PausedHostChainThreads, AReplyStreamOverAHostNotAnsweringNeverReadsAsSecure) {
  // Reads the stream to its end, since the failure may come at any point of reading. Used twice
  // below, once from a secure chain and once from an unreachable one.
  const auto follow = [&] {
    // Opened, polled while the host is silent, ended by the stream's limit, and closed.
    EXPECT_THROW(platform::toList(paused->stream(host.origin(), localservices::makeBox())),
                 runner::RunnerClientException);
  };
  // A function, not a value, because the time is read again after each stream.
  const auto verifiedAt = [&] { return chain->state().value().verifiedAtEpochMilliseconds; };
  ASSERT_EQ(checked().status(), runner::SecureChainStatus::SECURE);

  // The stream first, a minute after the check: the verification keeps its time, so it says
  // how old it is, and the next check asks the host.
  const auto verified = verifiedAt();
  // One minute on, from 1,800,000,000,000 to 1,800,000,060,000. Without this step a wrongly
  // renewed verification would carry the same time as the old one, and the comparison below could
  // not tell them apart.
  nowMs += 60'000;
  stopAnswering();
  follow();
  // If the library's own stream replies counted as word from the host, the time would have moved
  // forward by that minute.
  EXPECT_EQ(verifiedAt(), verified);
  EXPECT_EQ(checked().status(), runner::SecureChainStatus::UNREACHABLE);

  // After a failed exchange: the chain stays unreachable, and so does an unforced check.
  follow();
  // The second stream must not lift the chain back to secure either.
  EXPECT_EQ(status(), runner::SecureChainStatus::UNREACHABLE);
  EXPECT_EQ(chain->state().value().failure, std::optional<std::string>("timeout"));
  // Failures leave the time of the last success untouched, so it still dates from the first check.
  EXPECT_EQ(verifiedAt(), verified);
  // Waits in the same two steps as checkedBy, with the count again read before the check starts.
  const int before = probed.value();
  chain->check(false);
  const auto after = platform::withTimeout(std::chrono::seconds(10), [&] {
    probed.asStateStream().waitUntil([before](int n) { return n > before; });
    return chain->state().waitUntil([](const runner::SecureChainState& s) { return !s.checking; });
  });
  EXPECT_EQ(after.status(), runner::SecureChainStatus::UNREACHABLE);
}

// Goes from no runner, through a good reply and the length limit, to replies with wrong keys and,
// last, valid replies about something else.
TEST_F(VerifiedConnectionTest, IdentityIsReadStrictlyAndMustNameWhatWasAsked) {
  // A 404 means that there is no such runner and gives none; it is not an error.
  answerIdentity("", 404);
  EXPECT_EQ(connection.identity(kFamily, 3), std::nullopt);

  answerIdentity(identityText());
  EXPECT_EQ(connection.identity(kFamily, 3), sampleIdentity());
  // The sent body is compared as parsed JSON, so the order of its keys and its spacing do not
  // matter.
  const auto sent = host.requests("/identity").back();
  EXPECT_EQ(nlohmann::json::parse(sent.body), (nlohmann::json{{"family_id", kFamily}, {"generation", 3}}));

  // Padding with blanks keeps the text valid JSON, so only the length decides.
  std::string exact = identityText();
  // Fills up with blanks to 2,048 characters in all, the longest reply that is accepted; one blank
  // more is refused below.
  exact += std::string(2'048 - exact.size(), ' ');
  answerIdentity(exact);
  EXPECT_EQ(connection.identity(kFamily, 3), sampleIdentity());
  answerIdentity(exact + " ");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { connection.identity(kFamily, 3); }), "Failed requirement.");

  // One key too many is refused even though the six known ones are right.
  answerIdentity(identityText(kFamily, 3, R"(,"seventh":1)"));
  EXPECT_THROW(connection.identity(kFamily, 3), platform::JsonError);
  // Valid JSON with a single one of the six keys, so it gets as far as the check for missing
  // fields.
  answerIdentity(R"({"installation_id":")" + kInstallation + R"("})");
  EXPECT_THROW(connection.identity(kFamily, 3), model::codec::MissingFieldError);

  // A well-formed identity of generation 4 where 3 was asked. It passes its own rules, so the
  // failure comes from comparing it with the request.
  answerIdentity(identityText(kFamily, 4));
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { connection.identity(kFamily, 3); }), "Check failed.");
  // Differs from the requested family in the last digit alone, so a partial comparison would let
  // it through.
  answerIdentity(identityText("bbbbbbbb-cccc-4ddd-8eee-fffffffffff0"));
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { connection.identity(kFamily, 3); }), "Check failed.");
}

// Sorts the failures by kind. A well-formed object that says something else is a failed check,
// while a reply of the wrong shape or an unreadable value fails earlier, with other types.
TEST_F(VerifiedConnectionTest, ActivationNeedsExactlyActivatedTrue) {
  struct Case {
    std::string reply;
    std::string failure;  // empty: passes
  };
  // The string "true" is accepted like the boolean. An additional key spoils an otherwise good
  // reply, so the object has to hold this one entry and no more.
  const std::vector<Case> cases = {
      {R"({"activated":true})", ""},
      {R"({"activated":"true"})", ""},
      {R"({"activated":true,"at":1})", "state"},
      {R"({"activated":false})", "state"},
      {R"({})", "state"},
      {R"([true])", "argument"},
      {R"({"activated":{}})", "argument"},
      {R"({"activated":"yes"})", "json"},
  };
  for (const auto& c : cases) {
    host.script("/activate", localservices::Answer{200, "application/json", c.reply});
    // Stays empty when nothing is thrown, which is what the two passing cases expect.
    std::string seen;
    try {
      // The quotation mark in the challenge is there for the last check, which shows that it is
      // escaped in the body that is sent.
      connection.activate("ch\"al");
    } catch (const platform::IllegalStateError& e) {
      seen = "state";
      EXPECT_STREQ(e.what(), "Check failed.") << c.reply;
    } catch (const platform::IllegalArgumentError&) {
      seen = "argument";
    } catch (const platform::JsonError&) {
      seen = "json";
    }
    EXPECT_EQ(seen, c.failure) << c.reply;
  }
  EXPECT_EQ(host.requests("/activate").back().body, R"({"challenge":"ch\"al"})");
}

// The three calls that take a session must compare its endpoint with the connection's before they
// send, so a session made for one address is not used at another.
TEST(VerifiedConnectionProofs, ASessionOfAnotherEndpointSendsNothing) {
  std::atomic<int> sent{0};
  // Counts whatever reaches the transport and would answer with an error, so a call that did go
  // out would be noticed at the end.
  auto transport = std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(),
                                                                     [&](const std::string&) {
                                                                       ++sent;
                                                                       return std::string(R"({"error":"unavailable"})");
                                                                     });
  // Without a third argument the connection uses the default endpoint, which the next two lines
  // confirm.
  VerifiedFamilyRunnerConnection connection(transport, std::make_shared<encryption::LibsodiumCryptoBox>());
  EXPECT_EQ(connection.endpoint(), VerifiedFamilyRunnerConnection::HOSTED);
  EXPECT_EQ(VerifiedFamilyRunnerConnection::HOSTED, VORLA_RUNNER_DEFAULT_ORIGIN);
  // Uses the retired address on purpose: the store reads it as the hosted one, but the connection
  // makes no such allowance for a session.
  runner::RunnerClientSession retired(VerifiedFamilyRunnerConnection::RETIRED_HOSTED, kAccount, kFamily, kEnrollment, 3,
                                      platform::Bytes(32, 1), kInstallation, platform::Bytes(32, 2), "token");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { connection.personalRecipientProof(retired, 1); }),
            "Check failed.");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { connection.runnerProof(retired, 1, std::string(64, 'c')); }),
            "Check failed.");
  // The list is not empty, so the refusal cannot be put down to having nothing to verify.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
              connection.trust(retired, {runner::RunnerListHead{}});
            }),
            "Check failed.");
  // The failures alone would not prove this; a request could have gone out before the check.
  EXPECT_EQ(sent.load(), 0);
}

// The store asks its connection for nothing but the endpoint, so the remaining methods return
// empty values just to satisfy the interface.
class FixedEndpoint final : public IFamilyRunnerConnection {
 public:
  const std::string& endpoint() const override { return VerifiedFamilyRunnerConnection::HOSTED; }
  void activate(const std::string&) override {}
  std::string hostId() override { return {}; }
  std::optional<FamilyRunnerIdentity> identity(const std::string&, std::int64_t) override { return std::nullopt; }
  runner::RunnerPersonalRecipientProof personalRecipientProof(const runner::RunnerClientSession&, std::int64_t) override {
    return {};
  }
  runner::RunnerProof runnerProof(const runner::RunnerClientSession&, std::int64_t, const std::string&) override {
    return {};
  }
  runner::RunnerTrust trust(const runner::RunnerClientSession&, const std::vector<runner::RunnerListHead>&) override {
    return {};
  }
};

class ConnectionStoreTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, while the folder's path is still available.
  ~ConnectionStoreTest() override { std::filesystem::remove_all(folder); }

  // Process id and test name together give each test its own folder, so runs side by side do not
  // share records. It is static because it initializes a member.
  static std::filesystem::path freshFolder() {
    auto folder = std::filesystem::temp_directory_path() /
                  ("runner-connection-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left; an absent folder is
    // no error.
    std::filesystem::remove_all(folder);
    return folder;
  }

  std::filesystem::path folder = freshFolder();
  // Real secure storage over files instead of a stub, so the raw text is compared after a true
  // round trip.
  std::shared_ptr<lumar::ISecureStorage> storage = std::make_shared<lumar::KeychainSecureStorage>(
      "space-identity", lumar::SecureStoragePolicy::DEVICE_ONLY, false, std::make_shared<platform::FileKeychain>(folder));
  // Built from the storage above, so it must stay below it. Tests also use that storage directly
  // to plant broken records.
  RunnerConnectionStore store{storage, lumar::HttpClientFactory::defaultJson(), std::make_shared<FixedEndpoint>()};
  const std::string key = RunnerConnectionStore::keyOf(kAccount);
  const std::string hosted = VerifiedFamilyRunnerConnection::HOSTED;
};

// Walks one record through its life: absent, saved, saved at the retired address, and saved for a
// different endpoint.
TEST_F(ConnectionStoreTest, SavedConnectionReadsBackAndRetiredEndpointReadsAsHosted) {
  // With nothing saved, the lookups give none while requireSaved throws.
  EXPECT_EQ(store.endpoint(kAccount, sampleIdentity()), std::nullopt);
  EXPECT_EQ(store.generation(kAccount), std::nullopt);
  EXPECT_EQ(failureOf<platform::NullValueError>([&] { store.requireSaved(kAccount); }), "Required value was null.");

  store.store(kAccount, sampleIdentity(), hosted + "//");
  // Compares the whole text with an encoding of the bare endpoint, so both slashes must be gone
  // from what was saved.
  EXPECT_EQ(store.requireSaved(kAccount), store.encodeConnection(sampleIdentity(), hosted));
  EXPECT_EQ(store.endpoint(kAccount, sampleIdentity()), hosted);
  // Generation 4 against the saved 3: a single different field makes it another identity.
  EXPECT_EQ(store.endpoint(kAccount, sampleIdentity(4)), std::nullopt);
  EXPECT_EQ(store.generation(kAccount), 3);
  EXPECT_EQ(store.commandIdentity(kAccount, kFamily, "dev"),
            (runner::RunnerConnectionIdentity{kAccount, kFamily, kEnrollment, 3, "dev"}));
  EXPECT_EQ(store.commandIdentity(kAccount, std::nullopt, "dev"), std::nullopt);
  // The nil account id would be refused if it were looked at. With no family the answer comes
  // first, so nothing is thrown.
  EXPECT_EQ(store.commandIdentity("00000000-0000-0000-0000-000000000000", std::nullopt, "dev"), std::nullopt);
  // A valid id that is not the saved family, to show that the family is compared and not merely
  // required.
  EXPECT_EQ(store.commandIdentity(kAccount, kInstallation, "dev"), std::nullopt);
  // The codec keeps a trailing slash; the store does not.
  EXPECT_NE(store.encodeConnection(sampleIdentity(), hosted + "/").find(hosted + "/\""), std::string::npos);

  const std::string retired = store.encodeConnection(sampleIdentity(), VerifiedFamilyRunnerConnection::RETIRED_HOSTED);
  // Swaps in the retired address through the raw operation, with the current text as the expected
  // value.
  ASSERT_TRUE(store.replaceIf(key, store.requireSaved(kAccount), retired));
  EXPECT_EQ(store.read(key), retired);
  // The raw text still names the retired address, although the lookups below report the hosted
  // one: the translation happens on reading and is not written back.
  EXPECT_EQ(store.requireSaved(kAccount), retired);
  EXPECT_EQ(store.endpoint(kAccount, sampleIdentity()), hosted);
  EXPECT_EQ(store.decodeConnection(retired).endpoint, hosted);
  EXPECT_TRUE(store.commandIdentity(kAccount, kFamily, "dev").has_value());
  EXPECT_NO_THROW(store.checkUnchanged(kAccount, retired));
  // One trailing blank leaves the JSON equal in meaning but not as text, and it is the text that
  // counts.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { store.checkUnchanged(kAccount, retired + " "); }),
            "Runner connection changed");

  // Another endpoint than the configured one is no command identity.
  store.store(kAccount, sampleIdentity(), "https://elsewhere.example");
  EXPECT_EQ(store.commandIdentity(kAccount, kFamily, "dev"), std::nullopt);
  // This address obeys the endpoint rules, so the mismatch gives none. A rule-breaking one throws,
  // as a later test shows.
  EXPECT_EQ(store.endpoint(kAccount, sampleIdentity()), std::nullopt);
}

// Takes each conditional operation through a case where the text matches and one where it does
// not.
TEST_F(ConnectionStoreTest, ConditionalWritesCompareTheRawText) {
  const std::string first = store.encodeConnection(sampleIdentity(), hosted);
  const std::string second = store.encodeConnection(sampleIdentity(4), hosted);
  // Nothing is saved yet. That does not match any expected text, and the replacement must not
  // create a record.
  EXPECT_FALSE(store.replaceIf(key, first, second));
  EXPECT_EQ(store.read(key), std::nullopt);

  EXPECT_TRUE(store.storeIfEmpty(key, first));
  // Refused even with the very same text, since presence alone decides.
  EXPECT_FALSE(store.storeIfEmpty(key, first));
  EXPECT_EQ(store.read(key), first);

  // Same length as the saved text, with the closing brace turned into a blank, so a comparison of
  // lengths or beginnings would be fooled.
  std::string oneOff = first;
  oneOff.back() = ' ';
  // restoreIf and deleteIf report nothing, so the read after them is how the test learns that both
  // left the record alone.
  store.restoreIf(key, oneOff, second);
  store.deleteIf(key, oneOff);
  EXPECT_EQ(store.read(key), first);

  EXPECT_TRUE(store.replaceIf(key, first, second));
  // The expected text now matches, so the first record comes back, as a caller would do when a
  // later step of its replacement fails.
  store.restoreIf(key, second, first);
  EXPECT_EQ(store.read(key), first);
  store.deleteIf(key, first);
  EXPECT_EQ(store.read(key), std::nullopt);
}

TEST_F(ConnectionStoreTest, BadAccountIdsAndBrokenRecordsFail) {
  // The nil id and an upper-case spelling of a valid id: both have the form of an identifier, but
  // neither is accepted as a key.
  for (const std::string bad : {"00000000-0000-0000-0000-000000000000", "01234567-89AB-4CDE-8F01-23456789ABCD"}) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { store.generation(bad); }), "Failed requirement.") << bad;
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { store.store(bad, sampleIdentity(), hosted); }),
              "Failed requirement.");
  }
  // Planted straight into storage, because the store itself does not write a record without an
  // identity.
  storage->storeString(key, R"({"endpoint":"https://x"})");
  try {
    store.generation(kAccount);
    // Without this line the test would pass if the broken record were accepted.
    ADD_FAILURE() << "decoded a connection without identity";
  } catch (const model::codec::MissingFieldError& e) {
    // The failure has to name the record, not just the missing key.
    EXPECT_EQ(e.serialName(), "repo.family.RunnerConnectionStore.Connection");
  }
  // A saved endpoint that breaks the rules fails the endpoint read and stays.
  store.store(kAccount, sampleIdentity(), hosted + "/x");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { store.endpoint(kAccount, sampleIdentity()); }),
            "Failed requirement.");
  // The failed read did not delete the record; that is left to the caller.
  EXPECT_TRUE(store.read(key).has_value());
}

TEST(RunnerEndpointRules, RefuseEverythingButAPlainHttpsOrigin) {
  // Only the length is wrong with the longer one.
  const std::string longest = "https://" + std::string(2'048 - 8, 'a');
  const std::string longUrl = longest + "a";
  // A port and a lone trailing slash are allowed, and so is the longest permitted text.
  for (const std::string ok : {std::string("https://runner.example"), std::string("https://runner.example/"),
                               std::string("https://runner.example:8443"), longest}) {
    EXPECT_NO_THROW(requireRunnerEndpoint(ok)) << ok;
  }
  // Apart from the overlong one, each adds one forbidden part to a good address: another scheme, a
  // user name, a password, a path, a query or a fragment.
  for (const std::string bad : {longUrl, std::string("http://runner.example"), std::string("https://user@runner.example"),
                                std::string("https://u:p@runner.example"), std::string("https://runner.example/x"),
                                std::string("https://runner.example?a=1"), std::string("https://runner.example/#f")}) {
    EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { requireRunnerEndpoint(bad); }), "Failed requirement.")
        << bad;
  }
  // The blank makes the parser itself fail, with a message of its own, so the type is checked here
  // and not the text.
  EXPECT_THROW(requireRunnerEndpoint("https://exa mple"), platform::IllegalArgumentError);
}

}  // namespace
}  // namespace vorla::family::runner_connection_test
