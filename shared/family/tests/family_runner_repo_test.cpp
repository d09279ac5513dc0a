// The family runner repository on real signed lists, a scripted runner, a scripted backend and
// a virtual clock: the enrollment challenge and the waits for a starting host, the write lock,
// connecting and checked sessions, the runner's key history, and the personal grant.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/runner/family_runner_repo.hpp"
#include "shared/family/runner/family_runner_session_source.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace vorla::family::family_runner_repo_test {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Json = platform::OrderedJson;
using runner::RunnerClientFailure;

// The repeated byte keeps the text a valid UUID, because model::uuidToBytes turns it into the
// 16-byte recipient id of the list entry, while the JSON answers, the proof and the storage key
// use the text as it stands.
constexpr const char* RECIPIENT = "7a7a7a7a-7a7a-7a7a-7a7a-7a7a7a7a7a7a";
constexpr const char* SECOND_ACCOUNT = "90000000-0000-4000-8000-000000000009";

// Turns a throw into text, so that one EXPECT_EQ checks both the exception type and its message. A
// call that returns normally gives "<no failure>", which matches no expected message. An exception
// that is not an E passes through and fails the test under its own type.
template <class E, class F>
std::string failureOf(F&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.what();
  }
  return "<no failure>";
}

// Shared state of all the suites here. The fakes are shared pointers held by both the fixture and
// the repository, so a test changes a status, an identity list or a handler between calls and the
// repository sees it at its next call. Most tests first set connection->identities and the status,
// since many calls compare the two.
class FamilyRunnerRepoTest : public RepoFixture {
 protected:
  // The initialisers run in the order in which the members are declared, not as written here.
  // cache needs clock and scope, and collaborators() copies backend, devices, connection and
  // cache, so runnerRepo has to be declared after all of them.
  FamilyRunnerRepoTest()
      : connection(std::make_shared<ScriptedRunnerConnection>()),
        backend(std::make_shared<FakeRunnerBackend>()),
        cache(std::make_shared<RunnerStatusCache>(5min, clock, nullptr, scope)),
        devices(std::make_shared<FakeDeviceAccess>(device(1))),
        runnerRepo(std::make_shared<FamilyRunnerRepo>(collaborators())) {}
  // The repository's collaborators: the fixture's fakes, a fixed access token.
  FamilyRunnerRepo::Collaborators collaborators() const {
    FamilyRunnerRepo::Collaborators k;
    k.backend = backend;
    k.devices = devices;
    k.storage = storage;
    k.crypto = crypto;
    k.json = lumar::HttpClientFactory::defaultJson();
    k.connection = connection;
    k.lists = repo;
    k.clock = clock;
    k.statusCache = cache;
    // The account is ignored, so every account, SECOND_ACCOUNT included, has a token. The
    // provisioning test without a session replaces this one function in its own copy of the
    // struct.
    k.accessToken = [](const std::string&) { return std::optional<std::string>("token"); };
    return k;
  }
  // scope is declared before connection, backend and runnerRepo and is therefore destroyed after
  // them. Cancelling and joining here ends the collectors launched on it while the objects they
  // use are still alive.
  ~FamilyRunnerRepoTest() override {
    scope.cancel();
    scope.join();
  }

  // The seed is the one part that varies. The key id stays that of key 1, so device(1).keyId can
  // be compared with the challenge and with the served envelopes.
  FamilyDeviceIdentity device(std::uint8_t seed) const {
    return FamilyDeviceIdentity{accountId, uuid(AuthoredAccount::personalSpaceId()),
                                model::uuidFromBytes(AuthoredAccount::keyId(1).view()), Bytes(32, seed)};
  }
  std::string uuid(const ListBytes& bytes) const { return model::uuidFromBytes(bytes.view()); }
  std::string personalSpace() const { return uuid(AuthoredAccount::personalSpaceId()); }
  // Everything follows from n: runner 2 has ids made of the bytes 0x62 and 0x52 and takes both key
  // pairs from 32 bytes of 0x42. Equal arguments give equal identities, and runner(2, 3) differs
  // from runner(2, 2) in the generation alone.
  FamilyRunnerIdentity runner(std::uint8_t n, std::int64_t generation) {
    const Bytes seed(32, static_cast<std::uint8_t>(0x40 + n));
    return FamilyRunnerIdentity(uuid(ListBytes(Bytes(16, static_cast<std::uint8_t>(0x60 + n)))),
                                uuid(ListBytes(Bytes(16, static_cast<std::uint8_t>(0x50 + n)))), FAMILY_ID, generation,
                                platform::toHex(crypto->signSeedKeypair(seed).publicKey),
                                platform::toHex(crypto->seedKeypair(seed).publicKey));
  }
  // Without an identity the four runner fields are left out instead of being sent as null, which
  // stands for a family at this generation with no runner enrolled. ready sets just
  // space_writable, the field that decides between a usable and a paused family space.
  void setStatus(std::int64_t generation, const std::optional<FamilyRunnerIdentity>& identity, bool ready = true) {
    backend->status = Json{{"family_id", FAMILY_ID}, {"generation", generation}};
    if (identity) {
      backend->status["enrollment_id"] = identity->enrollmentId;
      backend->status["installation_id"] = identity->installationId;
      backend->status["signing_public_key"] = identity->signingPublicKey;
      backend->status["encryption_public_key"] = identity->encryptionPublicKey;
    }
    backend->status["space_writable"] = ready;
  }
  // Seed 0x77 is also used in personalEntry and for opening envelopes in the history test. The
  // three have to stay equal, or the proof, the list entry and the sealed keys would no longer
  // concern one recipient.
  std::string recipientKey() { return platform::toHex(crypto->seedKeypair(Bytes(32, 0x77)).publicKey); }
  // Epoch 2 decides how long the sealed history becomes: the approval test expects two entries in
  // p_history, for epochs 1 and 2. An unscoped grant carries an empty array, not a missing field.
  Json grantJson(const FamilyRunnerIdentity& identity, const std::string& state, std::int64_t revision = 3,
                 bool scoped = true) {
    return Json{{"space_id", personalSpace()},
                {"output_account_id", accountId},
                {"enrollment_id", identity.enrollmentId},
                {"recipient_key_id", RECIPIENT},
                {"public_key", recipientKey()},
                {"scopes", scoped ? Json::array({"linked_integrations", "personal_context"}) : Json::array()},
                {"state", state},
                {"revision", revision},
                {"authority_revision", 2},
                {"epoch", 2}};
  }
  // Sends the JSON through the checked reads, so a test gets the access value in the form the
  // repository itself compares. The grant stays on the backend afterwards, and later calls of the
  // repository read it. The result is dereferenced at once, so the grant must be readable for this
  // identity.
  FamilyRunnerPersonalAccess accessOf(const Json& grant, const FamilyRunnerIdentity& identity) {
    backend->grant = grant;
    return *checkedReads().readPersonal(device(1), identity);
  }
  // Built over the same backend and status cache as the repository, so a read made here can also
  // leave its status in that cache.
  CheckedRunnerReads checkedReads() {
    return CheckedRunnerReads(RunnerStatusReads::over(backend), SpaceKeyReads::over(backend), cache);
  }
  // The runner's proof of its personal recipient, signed as runner 1 of the family list.
  void setPersonalProof(const FamilyRunnerIdentity& identity) {
    // Needs listRunner() to have run, because the signature covers runnerEntry as the family list
    // holds it. The identity passed in should be runner 1, or its enrollment id and the signed
    // entry disagree.
    connection->personalProof = runner::RunnerPersonalRecipientProof{
        accountId, 0, RECIPIENT, recipientKey(), identity.enrollmentId, personalSpace(),
        platform::toHex(personalProofBytes(personalEntry(runnerEntry)).view())};
  }
  // The parameter hides the member of the same name, so the result depends on the entry passed in.
  // The key is the raw form of what recipientKey() gives as hex.
  encryption::RunnerPersonal personalEntry(const RunnerEntry& runnerEntry) {
    return {runnerEntry.enrollmentId, ListBytes(model::uuidToBytes(RECIPIENT)),
            ListBytes(crypto->seedKeypair(Bytes(32, 0x77)).publicKey)};
  }
  // Seed 0x41 is 0x40 + 1, the signing seed runner(1, ...) uses. The binding ties the recipient to
  // this account and its personal space, so a proof for one space does not hold for another.
  ListBytes personalProofBytes(const encryption::RunnerPersonal& personal) {
    const auto runnerKey = crypto->signSeedKeypair(Bytes(32, 0x41));
    return ListBytes(crypto->signDetached(
        encryption::runnerPersonalBinding(me.id, 1, AuthoredAccount::personalSpaceId(), personal), runnerKey.secretKey));
  }
  // The family list naming runner 1 at generation 1; with `personal`, the own list names its
  // personal recipient. Both on the server and verified here.
  void listRunner(bool personal) {
    // The order matters. The runner is put on the authored family first, because runnerEntry is
    // taken from that state and the own list is then checked against it. The family list goes to
    // the server last, after the own list has its final versions.
    AuthoredFamily family = founded();
    family.runnerSet(me, 1);
    runnerEntry = *family.current->state.runner;
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    if (personal) {
      const OwnAccountView ownNow = repo->refreshAccount(accountId, runnerEntry);
      // The view is put together by hand from the authored family, since this helper has not yet
      // placed the family list on the server and the repository could not supply it.
      FamilyView view;
      view.familyId = family.id;
      view.sync = ListSync::CURRENT;
      view.family = family.current;
      view.accounts = family.accounts;
      ListFlows flows(repo, crypto);
      const auto entry = personalEntry(runnerEntry);
      // The version is made by the same ListFlows call the repository's lists use and then
      // accepted into the authored account, so me.versions grows by it and the second replace puts
      // the longer list on the server.
      me.accept(flows.runnerPersonalSet(accountId, ownNow, view, device(1), {entry, personalProofBytes(entry)}),
                runnerEntry);
      standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
      keepOwn();
    }
    standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
    keepFamily(family.versions);
  }
  // The grant procedure as the backend runs it: the version is appended to the own list and
  // the grant takes the state `after`.
  void answerGrantSet(const FamilyRunnerIdentity& identity, const std::string& after) {
    // identity and after are captured by value, so the handler stays valid after the calling
    // test's temporaries are gone. Tests may also copy it out and wrap it.
    backend->handlers[FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT] = [this, identity, after](const Json& p) {
      // Byte parameters arrive as hex text with a leading "\x", the PostgreSQL form. substr(2)
      // drops those two characters before decoding.
      const auto bytes = [](const Json& text) { return ListBytes(platform::fromHex(text.get<std::string>().substr(2))); };
      const SignedVersion version{bytes(p["p_body"]), bytes(p["p_signature"])};
      // The append comes before the grant changes, so a version the list backend refuses with an
      // exception leaves the old grant in place. With after set to "pending" the list does move on
      // while the grant stays unapproved, which is the half-done state the approval test needs.
      const ListReceipt receipt = listBackend->append(accountId, version);
      backend->grant = grantJson(identity, after, 4, after != "revoked");
      return Json{{"list",
                   {{"incarnation", receipt.incarnation}, {"seq", receipt.seq}, {"hash", platform::toHex(receipt.hash.view())}}}};
    };
  }
  std::size_t grantSets() { return backend->count(FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT); }
  // A 13-line challenge for the identity at the status generation.
  std::vector<std::string> challengeLines(const FamilyRunnerIdentity& identity, std::int64_t generation,
                                          const std::string& account) {
    return {FamilyRunnerRepo::ENROLLMENT_LABEL, identity.enrollmentId, identity.familyId, identity.installationId,
            identity.signingPublicKey, identity.encryptionPublicKey, std::to_string(generation), "nonce", account,
            device(1).keyId, "a", "b", "c"};
  }
  // The newline goes between lines and not after the last, so 13 lines give 12 newlines. A
  // trailing one would count as a fourteenth, empty line, which one of the cases below expects to
  // be refused.
  static std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
  }
  // A discarded Json leaves the challenge key out of the reply, while a null one is sent as null.
  // The "no challenge" case uses the second form.
  void answerEnrollment(const std::string& enrollmentId, const Json& challenge) {
    backend->handlers[FamilyRunnerOperation::ENROLL] = [enrollmentId, challenge](const Json&) {
      Json reply{{"enrollment_id", enrollmentId}};
      if (!challenge.is_discarded()) reply["challenge"] = challenge;
      return reply;
    };
  }
  // Looks at the repository's own cache object. It answers for accountId alone, not for
  // SECOND_ACCOUNT.
  bool remembered() { return cache->entries().value().contains(accountId); }
  // Runs fn on the virtual clock, advancing to each timer as it is set; the moments at which
  // the connection was activated are recorded by the test's hook.
  template <class F>
  void onClock(F fn) {
    // fn runs on another thread of control while this one moves the virtual time. The reference
    // captures of the callers are fine because onClock does not return before fn has finished.
    auto jobScope = platform::Scope::create(platform::Job::Kind::Supervisor, nullptr, clock);
    auto deferred = jobScope.async([fn]() mutable {
      fn();
      return 0;
    });
    while (!deferred.isCompleted()) {
      // The 20 ms are real time and merely bound how long the loop sleeps before it looks at
      // completion again. Virtual time moves by 1 s, and just while a timer is pending, so a wait
      // of 2 s takes two steps and moments measured in whole seconds come out exact.
      if (clock->awaitPendingTimers(1, 20ms)) clock->advanceBy(1s);
    }
    // An exception thrown by fn comes out here, which is what lets callers wrap onClock in
    // EXPECT_THROW or a try block.
    deferred.await();
  }

  // Declaration order is construction order: clock and scope come first because cache is built
  // from them, and runnerRepo comes after all its collaborators.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<ScriptedRunnerConnection> connection;
  std::shared_ptr<FakeRunnerBackend> backend;
  std::shared_ptr<RunnerStatusCache> cache;
  std::shared_ptr<FakeDeviceAccess> devices;
  std::shared_ptr<FamilyRunnerRepo> runnerRepo;
  // Default-constructed until listRunner() fills it from the family state. personalEntry and the
  // proof helpers are meaningful after that call.
  RunnerEntry runnerEntry;
};

// The status is at generation 1 and the runner at 2, so the enrollment itself is in order and each
// failure comes from the backend's answer. Every case starts from the valid challenge and changes
// one thing.
TEST_F(FamilyRunnerRepoTest, TheEnrollmentChallengeIsCheckedLineByLine) {
  const FamilyRunnerIdentity next = runner(2, 2);
  connection->identities = {next};
  setStatus(1, std::nullopt);
  const auto valid = challengeLines(next, 1, accountId);
  // Works on a copy, so an edit in one case does not leak into the next.
  auto changed = [&](std::function<void(std::vector<std::string>&)> edit) {
    auto lines = valid;
    edit(lines);
    return Json(join(lines));
  };
  struct Case {
    const char* name;
    std::string enrollmentId;
    Json challenge;
    std::string failure;  // empty: accepted
  };
  const std::vector<Case> cases{
      {"valid", next.enrollmentId, Json(join(valid)), ""},
      {"lines 7, 10, 11 and 12 free", next.enrollmentId, changed([](auto& l) {
         // The free lines are the nonce and the three after the device key. Replacing all four at
         // once shows that the repository does not compare them with anything.
         for (std::size_t i : {7u, 10u, 11u, 12u}) l[i] = "anything";
       }), ""},
      {"12 lines", next.enrollmentId, changed([](auto& l) { l.pop_back(); }), "Check failed."},
      {"14 lines", next.enrollmentId, changed([](auto& l) { l.push_back(""); }), "Check failed."},
      {"the account on line 7", next.enrollmentId, changed([](auto& l) { std::swap(l[7], l[8]); }), "Check failed."},
      {"another label", next.enrollmentId, changed([](auto& l) { l[0] = "other"; }), "Check failed."},
      {"another device", next.enrollmentId, changed([](auto& l) { l[9] = "x"; }), "Check failed."},
      {"another generation", next.enrollmentId, changed([](auto& l) { l[6] = "2"; }), "Check failed."},
      {"another enrollment answered", runner(3, 2).enrollmentId, Json(join(valid)), "Check failed."},
      {"no challenge", next.enrollmentId, Json(nullptr), "Required value was null."},
      {"2,049 characters", next.enrollmentId, changed([](auto& l) { l[12] = std::string(2049, 'x'); }),
       "Failed requirement."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answerEnrollment(c.enrollmentId, c.challenge);
    if (c.failure.empty()) {
      // An accepted challenge comes back character for character, since the same text is later
      // handed to the runner for activation.
      EXPECT_EQ(runnerRepo->approveInstallation(accountId, next), c.challenge.get<std::string>());
    } else {
      EXPECT_EQ(failureOf<std::exception>([&] { runnerRepo->approveInstallation(accountId, next); }), c.failure);
    }
    // Forgotten on every way out of the writing step.
    EXPECT_FALSE(remembered());
  }
  // dump() on ordered JSON compares the order of the keys along with the values. The expected
  // generation is 1, the one in the status, although the identity being enrolled is of generation
  // 2.
  const auto sent = backend->parametersOf(FamilyRunnerOperation::ENROLL).front();
  EXPECT_EQ(sent.dump(), (Json{{"p_family_id", FAMILY_ID},
                               {"p_enrollment_id", next.enrollmentId},
                               {"p_installation_id", next.installationId},
                               {"p_signing_public_key", next.signingPublicKey},
                               {"p_encryption_public_key", next.encryptionPublicKey},
                               {"p_expected_generation", 1},
                               {"p_host_id", "host-1"}})
                            .dump());

  // An installation that is not the family's next generation is refused before the backend.
  connection->identities = {runner(2, 3)};
  // Clearing the earlier calls makes the zero count below speak for this attempt alone. The runner
  // does present this identity, so the generation is what fails: the status says 1, the next is 2,
  // and 3 skips one.
  backend->calls.clear();
  EXPECT_EQ(failureOf<std::exception>([&] { runnerRepo->approveInstallation(accountId, runner(2, 3)); }),
            "Check failed.");
  EXPECT_EQ(backend->count(FamilyRunnerOperation::ENROLL), 0u);
  // An identity the runner does not present.
  EXPECT_THROW(runnerRepo->approveInstallation(accountId, runner(4, 2)), RunnerIdentityChangedException);
}

// allowFamily enrolls, activates with retries and then provisions. The status stays at generation
// 1 without a runner in the first part, so provisioning cannot succeed, and the exception type
// shows how far the call came.
TEST_F(FamilyRunnerRepoTest, ActivationWaitsForAStartingHostAndReadsTheStatusBeforeEachRepeat) {
  const FamilyRunnerIdentity next = runner(2, 2);
  connection->identities = {next};
  setStatus(1, std::nullopt);
  answerEnrollment(next.enrollmentId, Json(join(challengeLines(next, 1, accountId))));
  std::vector<std::chrono::nanoseconds> moments;
  connection->onActivate = [&](const std::string&) { moments.push_back(clock->now()); };

  struct Case {
    const char* name;
    std::deque<RunnerClientFailure> failures;
    // The waits double: the first attempt is at 0 s, the second after 2 s, the third 4 s later at
    // 6 s.
    std::vector<std::chrono::nanoseconds> attempts;  // activation moments, failed ones included
    // Two reads come before the first activation, as the protocol case shows. Two failures add one
    // read before each repeat and provisioning adds one more: 2 + 2 + 1 = 5.
    std::size_t statusReads;  // provisioning's check of the current runner included
    bool reachesProvisioning;
  };
  const std::vector<Case> cases{
      {"unavailable twice", {RunnerClientFailure::UNAVAILABLE, RunnerClientFailure::UNAVAILABLE}, {0s, 2s, 6s}, 5, true},
      // A host that starts up answers AUTHORIZATION meanwhile: retried as well.
      {"authorization, then busy", {RunnerClientFailure::AUTHORIZATION, RunnerClientFailure::HOST_BUSY}, {0s, 2s, 6s}, 5, true},
      {"protocol", {RunnerClientFailure::PROTOCOL}, {0s}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    moments.clear();
    connection->activations.clear();
    // Each queued failure is used up by one activation; once the queue is empty the activation
    // succeeds. Two entries therefore mean three attempts.
    connection->activateFailures = c.failures;
    backend->calls.clear();
    // The virtual clock runs on from case to case and is not reset, so moments are measured from
    // the start of the case.
    const auto started = clock->now();
    std::vector<std::chrono::nanoseconds> attempts;
    connection->onActivate = [&](const std::string&) { attempts.push_back(clock->now() - started); };
    try {
      onClock([&] { runnerRepo->allowFamily(accountId, next); });
      // With this status every case has to end in an exception, so a normal return is reported as
      // a failure.
      ADD_FAILURE() << "allowFamily returned";
    } catch (const RunnerReplacedException&) {
      // Provisioning reached: the status here never names the installation.
      EXPECT_TRUE(c.reachesProvisioning);
    } catch (const runner::RunnerClientException& e) {
      EXPECT_FALSE(c.reachesProvisioning);
      EXPECT_EQ(e.failure(), RunnerClientFailure::PROTOCOL);
    }
    // activations counts failed attempts too, unlike the moments recorded by the hook, so it gives
    // the total: three for two failures, one for a protocol error.
    EXPECT_EQ(connection->activations.size(), c.attempts.size());
    EXPECT_EQ(connection->activations.front(), join(challengeLines(next, 1, accountId)));
    // The failing attempts are recorded only through their count; the successful one is the
    // last, after waits of 2 s and 4 s.
    if (c.reachesProvisioning) {
      ASSERT_EQ(attempts.size(), 1u);
      EXPECT_EQ(attempts[0], c.attempts.back());
    }
    EXPECT_EQ(backend->count(FamilyRunnerOperation::STATUS), c.statusReads);
  }

  // A status that already names the installation stops the repeats: activated once only.
  connection->activations.clear();
  // One queued failure would normally lead to a second attempt. The changed status below is what
  // prevents it.
  connection->activateFailures = {RunnerClientFailure::UNAVAILABLE};
  backend->handlers[FamilyRunnerOperation::STATUS] = nullptr;
  backend->handlers.erase(FamilyRunnerOperation::STATUS);
  int reads = 0;
  backend->handlers[FamilyRunnerOperation::STATUS] = [&](const Json&) {
    ++reads;
    // Reads 1 and 2 come before the first activation and still show generation 1 without a runner.
    // Read 3 is the one made before repeating, and from there on the status names the installation
    // at generation 2. This is an activation that took effect although its answer was lost.
    Json status{{"family_id", FAMILY_ID}, {"generation", reads >= 3 ? 2 : 1}};
    if (reads >= 3) {
      status["enrollment_id"] = next.enrollmentId;
      status["installation_id"] = next.installationId;
      status["signing_public_key"] = next.signingPublicKey;
      status["encryption_public_key"] = next.encryptionPublicKey;
    }
    status["space_writable"] = true;
    return status;
  };
  // Provisioning reached: no family list is kept here.
  EXPECT_THROW(onClock([&] { runnerRepo->allowFamily(accountId, next); }), ListUnverifiedException);
  EXPECT_EQ(connection->activations.size(), 1u);

  // An installation the family already names goes straight on to provisioning.
  connection->activations.clear();
  // Any value of 3 or more makes the very first read name the installation, so neither an
  // enrollment nor an activation is needed.
  reads = 10;
  backend->calls.clear();
  EXPECT_THROW(onClock([&] { runnerRepo->allowFamily(accountId, next); }), ListUnverifiedException);
  EXPECT_TRUE(connection->activations.empty());
  EXPECT_EQ(backend->count(FamilyRunnerOperation::ENROLL), 0u);
}

// With a runner in the status, that very identity is looked for among those presented. Without
// one, the search is for generation + 1.
TEST_F(FamilyRunnerRepoTest, AttestedFindsTheEnrolledRunnerOrTheNextGenerationsInstallation) {
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  const FamilyRunnerIdentity next = runner(2, 2);
  connection->identities = {enrolled, next};
  EXPECT_EQ(runnerRepo->attested(FamilyRunnerStatus{FAMILY_ID, 1, enrolled, true}), enrolled);
  // One lookup asks the runner for its identities once.
  EXPECT_EQ(connection->identityCalls, 1);
  // Both identities are presented, but at status generation 1 without a runner the one of
  // generation 2 is chosen, and the enrolled one of generation 1 is passed over.
  EXPECT_EQ(runnerRepo->attested(FamilyRunnerStatus{FAMILY_ID, 1, std::nullopt, false}), next);
  setStatus(1, std::nullopt);
  // The same choice, with the status now read from the backend instead of being passed in.
  EXPECT_EQ(runnerRepo->prepareConnection(accountId, FAMILY_ID), next);

  // Identities given as text are read strictly.
  const std::string text = lumar::HttpClientFactory::defaultJson()->encode(
      model::codec::ValueCodec<FamilyRunnerIdentity>::encode(enrolled, model::codec::JsonConfig{}));
  EXPECT_EQ(runnerRepo->decodeIdentity(text), enrolled);
  // Cutting the closing brace and adding one more member gives valid JSON with an unknown key, so
  // the refusal is about the key and not about the syntax.
  EXPECT_THROW(runnerRepo->decodeIdentity(text.substr(0, text.size() - 1) + R"(,"extra":1})"), std::exception);
  // The text is all blanks and could not be parsed either. The requirement message shows that the
  // length is checked before parsing.
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>([&] { runnerRepo->decodeIdentity(std::string(2049, ' ')); }),
            "Failed requirement.");

  // A runner that presents nothing suitable is reported as a pairing failure with a reason, not as
  // a changed identity, because no runner was saved or enrolled before.
  connection->identities = {};
  try {
    runnerRepo->prepareConnection(accountId, FAMILY_ID);
    ADD_FAILURE() << "no failure";
  } catch (const FamilyRunnerPairingException& e) {
    EXPECT_EQ(e.reason(), FamilyRunnerPairingFailure::DIFFERENT_FAMILY);
  }
}

// The steps build on each other: nothing saved, then a saved connection, one removed by the block,
// one saved again, and finally a runner that stopped presenting the identity.
TEST_F(FamilyRunnerRepoTest, ConnectAndCheckedSessions) {
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  connection->identities = {enrolled};
  setStatus(1, enrolled);
  const std::string hosted = VerifiedFamilyRunnerConnection::HOSTED;

  // Blank tokens fail before the store is read (nothing is saved yet, which would fail otherwise).
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { runnerRepo->withClientSession(accountId, "  ", [](const runner::RunnerClientSession&) {}); }),
            "Failed requirement.");
  // This token passes the blank check, so the missing saved connection is what fails here.
  EXPECT_EQ(failureOf<platform::NullValueError>(
                [&] { runnerRepo->withClientSession(accountId, "token", [](const runner::RunnerClientSession&) {}); }),
            "Required value was null.");

  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { runnerRepo->connect(accountId, enrolled, "https://elsewhere.example"); }),
            "Failed requirement.");
  // connect offers the account id to the listeners of connections() and returns whether the offer
  // was taken. The collector ignores what it receives.
  auto subscriber = scope.launch([&] { runnerRepo->connections().collect([](const std::string&) {}); });
  // Trailing slashes are removed before the endpoint is compared and stored, so "//" at the end
  // still counts as the hosted one and savedEndpoint returns it without them.
  EXPECT_TRUE(runnerRepo->connect(accountId, enrolled, hosted + "//"));
  EXPECT_EQ(runnerRepo->savedEndpoint(accountId, enrolled), hosted);
  EXPECT_EQ(runnerRepo->savedGeneration(accountId), 1);
  subscriber->cancel();

  std::string seenAccount;
  runnerRepo->withClientSession(accountId, "token", [&](const runner::RunnerClientSession& session) {
    // Copied out of the block and compared afterwards, which also proves that the block ran at
    // all.
    seenAccount = session.accountId;
    EXPECT_EQ(session.enrollmentId, enrolled.enrollmentId);
    EXPECT_EQ(session.deviceKeyId, device(1).keyId);
    EXPECT_EQ(session.accessToken, "token");
    EXPECT_EQ(session.endpoint, hosted);
  });
  EXPECT_EQ(seenAccount, accountId);

  // Replaced while the block ran: the block's success is thrown away.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] {
              // The saved connection is checked again after the block. forget() removes it in
              // between, so the call fails although the block itself returned normally.
              runnerRepo->withClientSession(accountId, "token", [&](const runner::RunnerClientSession&) {
                runnerRepo->forget(accountId);
              });
            }),
            "Runner connection changed");

  // A failing block forgets the cached status.
  runnerRepo->connect(accountId, enrolled, hosted);
  EXPECT_THROW(runnerRepo->withClientSession(accountId, "token",
                                             [&](const runner::RunnerClientSession&) {
                                               // The status is in the cache while the block runs,
                                               // since opening the session has just checked it.
                                               // Without this line, the empty cache afterwards
                                               // could also mean that nothing was ever stored.
                                               EXPECT_TRUE(remembered());
                                               throw std::runtime_error("block");
                                             }),
               std::runtime_error);
  EXPECT_FALSE(remembered());

  // A runner that no longer presents the saved identity.
  connection->identities = {};
  EXPECT_THROW(runnerRepo->withClientSession(accountId, "token", [](const runner::RunnerClientSession&) {}),
               RunnerIdentityChangedException);
}

// The source reads the sign-in before the block and again after it. A change in between turns the
// finished block into an AUTHORIZATION failure, even for the same account.
TEST_F(FamilyRunnerRepoTest, TheSessionSourceRequiresTheSameSignInThroughout) {
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  connection->identities = {enrolled};
  setStatus(1, enrolled);
  runnerRepo->connect(accountId, enrolled, VerifiedFamilyRunnerConnection::HOSTED);
  // Each call makes a new session object for the same user, so two results differ in the token and
  // in identity, not in the account.
  auto signedIn = [&](const std::string& token) {
    auto session = std::make_shared<platform::BackendSession>();
    session->accessToken = token;
    session->user = platform::BackendUser{accountId, "authenticated", std::nullopt};
    return std::shared_ptr<const platform::BackendSession>(session);
  };
  std::shared_ptr<const platform::BackendSession> current = signedIn("token");
  // current is captured by reference, so a block can change the sign-in while the source is still
  // at work.
  FamilyRunnerSessionSource source([&] { return current; }, runnerRepo);
  // True just for a client exception with AUTHORIZATION. A normal return or another client failure
  // gives false, and exceptions of other types leave the helper.
  const auto authorizationOf = [&](const std::function<void(const runner::RunnerClientSession&)>& block) {
    try {
      source.withSession(block);
    } catch (const runner::RunnerClientException& e) {
      return e.failure() == RunnerClientFailure::AUTHORIZATION;
    }
    return false;
  };
  int runs = 0;
  source.withSession([&](const runner::RunnerClientSession& session) {
    ++runs;
    EXPECT_EQ(session.accountId, accountId);
  });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(authorizationOf([&](const runner::RunnerClientSession&) { current = signedIn("refreshed"); }));
  EXPECT_TRUE(authorizationOf([&](const runner::RunnerClientSession&) { current = nullptr; }));
  // An empty token is refused before anything happens: runs stays at 1 and the backend sees no
  // call. Clearing the calls first is what makes the second statement checkable.
  current = signedIn("");
  backend->calls.clear();
  EXPECT_TRUE(authorizationOf([&](const runner::RunnerClientSession&) { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(backend->calls.empty());
}

// The history is the list of space keys from epoch 1 up to the one asked for, each opened with the
// device's key and sealed again for the runner's recipient. The sealed form is kept in storage and
// extended when a later epoch is asked for.
TEST_F(FamilyRunnerRepoTest, TheHistoryReusesKeptEpochsAndChecksEveryServedEnvelope) {
  listRunner(false);
  const auto [own, family] = runnerRepo->runnerLists()->views(accountId, FAMILY_ID);
  const encryption::Recipient recipient{ListBytes(model::uuidToBytes(RECIPIENT)), encryption::Recipient::RUNNER,
                                        ListBytes(crypto->seedKeypair(Bytes(32, 0x77)).publicKey)};
  const auto entry = personalEntry(runnerEntry);
  // The version that would name the recipient is made and signed here but not appended. The permit
  // is checked against this pending version together with the current lists, so sealing can be
  // allowed before the list change is published.
  const SignedVersion pending =
      ListFlows(repo, crypto).runnerPersonalSet(accountId, own, family, device(1), {entry, personalProofBytes(entry)});
  const SealPermit permit = SealPermit::check(seal_target::PersonalRunner{recipient, pending}, own, family, *repo);
  const std::string space = personalSpace();
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  // The key pair of seed 1, the seed device(1) holds. Envelopes sealed to another key could not be
  // opened by that device.
  const Bytes devicePublic = crypto->seedKeypair(Bytes(32, 1)).publicKey;
  // The handler captures this by reference, so changing it later makes the backend answer with an
  // envelope for another key.
  std::string keyId = device(1).keyId;
  backend->handlers[FamilyRunnerOperation::ENVELOPE] = [&](const Json& p) {
    const std::int64_t epoch = p["p_epoch"].get<std::int64_t>();
    // The space key of epoch n is 32 bytes of value n, so an opened entry shows at once whether it
    // holds the key of the right epoch.
    const Bytes sealed = envelopes.seal(
        encryption::SpaceKeyEnvelopeContext(space, epoch, device(1).keyId, encryption::SpaceKeyRecipientKind::DEVICE),
        Bytes(32, static_cast<std::uint8_t>(epoch)), devicePublic);
    return Json{{"space_id", space}, {"epoch", epoch}, {"key_id", keyId}, {"ciphertext", platform::toHex(sealed)}};
  };
  const std::string storageKey = "runner-history." + accountId + "." + space + "." + RECIPIENT;

  // Epoch 2 means the keys of epochs 1 and 2, so two envelopes are fetched and two entries
  // returned, in ascending order.
  const Json two = runnerRepo->history(device(1), space, 2, RECIPIENT, permit);
  ASSERT_EQ(two.size(), 2u);
  for (std::int64_t epoch : {1, 2}) {
    const Json& entry = two[static_cast<std::size_t>(epoch - 1)];
    EXPECT_EQ(entry["epoch"], epoch);
    // Opening with the recipient's own seed, under the context naming that recipient and epoch,
    // proves that the entry was sealed to the runner and not just passed on from the device.
    EXPECT_EQ(envelopes.open(platform::fromHex(entry["ciphertext"].get<std::string>()),
                             encryption::SpaceKeyEnvelopeContext(space, epoch, RECIPIENT,
                                                                 encryption::SpaceKeyRecipientKind::RUNNER),
                             Bytes(32, 0x77)),
              Bytes(32, static_cast<std::uint8_t>(epoch)));
  }
  const auto kept = storage->retrieveString(storageKey);
  ASSERT_TRUE(kept);
  EXPECT_EQ(backend->count(FamilyRunnerOperation::ENVELOPE), 2u);

  // Equal ciphertexts and an unchanged envelope count show that the kept entries are returned as
  // they are, with no new fetch and no new sealing.
  EXPECT_EQ(runnerRepo->history(device(1), space, 2, RECIPIENT, permit), two);
  EXPECT_EQ(backend->count(FamilyRunnerOperation::ENVELOPE), 2u);
  EXPECT_EQ(storage->retrieveString(storageKey), kept);
  // The kept record already reaches epoch 2, and a request for epoch 1 would go backwards, so it
  // is refused instead of being cut short.
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { runnerRepo->history(device(1), space, 1, RECIPIENT, permit); }),
            "Check failed.");
  EXPECT_EQ(failureOf<platform::IllegalArgumentError>(
                [&] { runnerRepo->history(device(1), space, 4097, RECIPIENT, permit); }),
            "Failed requirement.");
  // Epochs 1 and 2 come from the kept record, so epoch 3 is the one envelope fetched. It names a
  // key that is not the device's and is refused, and the stored record stays as it was.
  keyId = "55555555-5555-4555-8555-555555555555";
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { runnerRepo->history(device(1), space, 3, RECIPIENT, permit); }),
            "Check failed.");
  EXPECT_EQ(storage->retrieveString(storageKey), kept);
  // A kept record with a key it does not know is refused.
  storage->storeString(storageKey, R"({"publicKey":"00","envelopes":[],"extra":1})");
  EXPECT_THROW(runnerRepo->history(device(1), space, 2, RECIPIENT, permit), std::exception);
}

// The runner is on the family list, but the own list does not yet name its personal recipient.
// Approval therefore has to add that entry, seal the history and set the grant in one procedure
// call.
TEST_F(FamilyRunnerRepoTest, ApprovingThePersonalGrantListsTheRunnersRecipientAndSealsTheHistory) {
  listRunner(false);
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  connection->identities = {enrolled};
  setStatus(1, enrolled);
  setPersonalProof(enrolled);
  const Bytes devicePublic = crypto->seedKeypair(Bytes(32, 1)).publicKey;
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  // Serves an envelope for whatever epoch is asked. The key is the same for all of them, because
  // this test counts the history entries and does not open them.
  backend->handlers[FamilyRunnerOperation::ENVELOPE] = [&](const Json& p) {
    const std::int64_t epoch = p["p_epoch"].get<std::int64_t>();
    const Bytes sealed = envelopes.seal(encryption::SpaceKeyEnvelopeContext(personalSpace(), epoch, device(1).keyId,
                                                                            encryption::SpaceKeyRecipientKind::DEVICE),
                                        Bytes(32, 9), devicePublic);
    return Json{{"space_id", personalSpace()}, {"epoch", epoch}, {"key_id", device(1).keyId},
                {"ciphertext", platform::toHex(sealed)}};
  };
  // Pending, at revision 3 and without scopes: what a user sees before approving. The backend
  // keeps this grant for the calls below.
  const FamilyRunnerPersonalAccess preview = accessOf(grantJson(enrolled, "pending", 3, false), enrolled);

  // A stale preview is refused before any list is read or any trust command sent.
  FamilyRunnerPersonalAccess stale = preview;
  // The backend holds revision 3, so a preview of revision 2 describes a grant that has since
  // changed.
  stale.revision = 2;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { runnerRepo->approvePersonal(accountId, stale, "token"); }),
            "Runner permission changed; review it again");
  EXPECT_EQ(connection->trustCalls(), 0u);

  // A runner proving another personal space.
  connection->personalProof->personalSpaceId = OTHER_ID;
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { runnerRepo->approvePersonal(accountId, preview, "token"); }),
            "Runner personal recipient changed; review it again");
  EXPECT_EQ(grantSets(), 0u);
  setPersonalProof(enrolled);

  // The backend does not approve: the read-back fails.
  answerGrantSet(enrolled, "pending");
  EXPECT_EQ(failureOf<platform::IllegalStateError>([&] { runnerRepo->approvePersonal(accountId, preview, "token"); }),
            "Check failed.");
  ASSERT_EQ(grantSets(), 1u);
  const Json sent = backend->parametersOf(FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT).front();
  // The preview had no scopes; approval asks for both.
  EXPECT_EQ(sent["p_scopes"], Json::array({"linked_integrations", "personal_context"}));
  EXPECT_EQ(sent["p_expected_public_key"], "\\x" + recipientKey());
  EXPECT_EQ(sent["p_expected_grant_revision"], 3);
  // One sealed key for each epoch up to the grant's epoch 2.
  EXPECT_EQ(sent["p_history"].size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent.items()) keys.push_back(key);
  // The comparison covers the order of the parameters as well as their names, since the JSON keeps
  // insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"p_enrollment_id", "p_expected_grant_revision", "p_recipient_key_id",
                                            "p_expected_public_key", "p_scopes", "p_expected_authority_revision",
                                            "p_history", "p_body", "p_signature"}));
  const auto views = repo->views(accountId);
  // The call above threw, yet the version was appended before the read-back, so the own list
  // already names the recipient.
  EXPECT_TRUE(views.first.latest()->state.runnerPersonal);
  // The family list follows the own list to the head that names the runner, so that what this
  // device signs there stays verifiable after the account has left the family.
  ASSERT_TRUE(views.second && views.second->family);
  EXPECT_EQ(views.second->family->state.member(own)->refHead, views.first.latest()->head);
}

// Here both lists and the grant agree from the start, so approval has nothing to write. It still
// sends the heads and asks for the proof once each.
TEST_F(FamilyRunnerRepoTest, AnApprovedListedGrantIsReturnedAsItIsAndRevocationEmptiesIt) {
  listRunner(true);
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  connection->identities = {enrolled};
  setStatus(1, enrolled);
  setPersonalProof(enrolled);
  const FamilyRunnerPersonalAccess approved = accessOf(grantJson(enrolled, "approved", 5), enrolled);
  FamilyRunnerPersonalAccess preview = approved;
  // An outdated revision was refused while the grant was pending. For an approved and listed grant
  // it is accepted, and the result is the backend's current value, not the preview.
  preview.revision = 1;  // other fields may differ once approved
  EXPECT_EQ(runnerRepo->approvePersonal(accountId, preview, "token"), approved);
  EXPECT_EQ(connection->trustCalls(), 1u);
  EXPECT_EQ(connection->personalProofCalls, 1);
  EXPECT_EQ(grantSets(), 0u);
  EXPECT_EQ(runnerRepo->personalAccess(accountId, enrolled), approved);
  EXPECT_FALSE(runnerRepo->personalAccessRevoked(accountId, FAMILY_ID));

  answerGrantSet(enrolled, "revoked");
  const auto revoked = runnerRepo->revokePersonal(accountId, enrolled);
  ASSERT_TRUE(revoked);
  EXPECT_EQ(revoked->state, "revoked");
  const Json sent = backend->parametersOf(FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT).front();
  // A revocation uses the same procedure as an approval, with no scopes and no sealed keys. The
  // expected revision is 5, that of the grant just read, so a change in between can be noticed.
  EXPECT_EQ(sent["p_scopes"], Json::array());
  EXPECT_EQ(sent["p_history"], Json::array());
  EXPECT_EQ(sent["p_expected_public_key"], "\\x" + recipientKey());
  EXPECT_EQ(sent["p_expected_grant_revision"], 5);
  EXPECT_FALSE(repo->views(accountId).first.latest()->state.runnerPersonal);
  EXPECT_TRUE(runnerRepo->personalAccessRevoked(accountId, FAMILY_ID));

  // Nothing left to remove: no procedure.
  EXPECT_EQ(runnerRepo->revokePersonal(accountId, enrolled), revoked);
  EXPECT_EQ(grantSets(), 1u);

  // Without a runner in the status nothing personal is read.
  setStatus(1, std::nullopt);
  backend->calls.clear();
  EXPECT_FALSE(runnerRepo->personalAccessRevoked(accountId, FAMILY_ID));
  EXPECT_EQ(backend->count(FamilyRunnerOperation::PERSONAL_STATUS), 0u);
}

// The grant's removal is committed when the family reference is to follow it: a failure there
// (the lists unreadable for a moment) leaves the revocation reported, and the next follow moves
// the reference.
TEST_F(FamilyRunnerRepoTest, ARevocationStandsWhenTheReferenceCannotFollowYet) {
  listRunner(true);
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  connection->identities = {enrolled};
  setStatus(1, enrolled);
  setPersonalProof(enrolled);
  accessOf(grantJson(enrolled, "approved", 5), enrolled);
  answerGrantSet(enrolled, "revoked");
  // A copy of the working handler, taken before the entry is overwritten. Calling through the map
  // from inside the new handler would call itself.
  const auto setOnServer = backend->handlers[FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT];
  bool refuseNextRead = false;
  backend->handlers[FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT] = [&](const Json& p) {
    Json reply = setOnServer(p);
    // Set after the append and the grant change have gone through, so the failure falls on the
    // step after the commit and not on the commit itself.
    refuseNextRead = true;
    return reply;
  };
  standIn.script("list_heads", [&](const localservices::BackendCall&) -> std::optional<localservices::Reply> {
    if (!std::exchange(refuseNextRead, false)) return std::nullopt;
    return localservices::Reply{500, R"({"message":"unavailable"})"};
  });
  // Taken before the revocation, to show later that the reference stayed where it was although the
  // own list has moved on.
  const Head referred = repo->views(accountId).second->family->state.member(own)->refHead;

  std::optional<FamilyRunnerPersonalAccess> revoked;
  ASSERT_NO_THROW(revoked = runnerRepo->revokePersonal(accountId, enrolled));
  ASSERT_TRUE(revoked);
  EXPECT_EQ(revoked->state, "revoked");
  const auto views = repo->views(accountId);
  EXPECT_FALSE(views.first.latest()->state.runnerPersonal);
  EXPECT_EQ(views.second->family->state.member(own)->refHead, referred);

  // The catch-up step on its own. It signs with the device's key and brings the member's reference
  // to the latest own head, so the earlier failure leaves nothing behind.
  ListFlows(repo, crypto).followOwnHead(accountId, device(1).keyId, device(1).seed);
  EXPECT_EQ(repo->views(accountId).second->family->state.member(own)->refHead, repo->views(accountId).first.latest()->head);
}

using FamilyRunnerRepoThreads = FamilyRunnerRepoTest;

// The alias names the same fixture class, so these tests have the same helpers but run under a
// suite name of their own and can be filtered by it.
TEST_F(FamilyRunnerRepoThreads, ConnectionsHoldEightUntakenIdsAndReplayNothing) {
  const FamilyRunnerIdentity enrolled = runner(1, 1);
  connection->identities = {enrolled};
  setStatus(1, enrolled);
  const std::string hosted = VerifiedFamilyRunnerConnection::HOSTED;
  // This id is offered with no subscriber and is lost. If it were replayed, the total below would
  // be 10 and not 9.
  runnerRepo->connect(accountId, enrolled, hosted);  // nobody listens yet

  // A subscriber stuck on its first id: eight more wait for it, the next offer is refused at
  // once rather than waiting.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int taken = 0;
  auto stuck = scope.launch([&] {
    runnerRepo->connections().collect([&](const std::string&) {
      std::unique_lock lock(mutex);
      ++taken;
      changed.notify_all();
      // Waiting on the condition variable holds the collector inside its first id while the mutex
      // is free, so the test can read taken and later set release.
      changed.wait(lock, [&] { return release; });
    });
  });
  while (runnerRepo->connectionSubscribers() != 1) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(runnerRepo->connect(accountId, enrolled, hosted));
  {
    std::unique_lock lock(mutex);
    // The first id must have been taken before the eight offers start. Otherwise it would still
    // occupy a place and the last of the eight would be refused.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return taken == 1; }));
  }
  for (int offer = 0; offer < 8; ++offer) EXPECT_TRUE(runnerRepo->connect(accountId, enrolled, hosted)) << offer;
  // The ninth offer behind the stuck id finds no room. It returns false at once; if it waited
  // instead, the test would hang, since release is set further down.
  EXPECT_FALSE(runnerRepo->connect(accountId, enrolled, hosted));
  {
    std::unique_lock lock(mutex);
    release = true;
    changed.notify_all();
    // One id in hand and eight waiting make 9. The refused offer and the one made before anyone
    // listened are not among them.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return taken == 9; }));
  }
  // Joined and not just cancelled, because the collector uses local variables of this test and the
  // next part expects the subscriber count to fall to zero.
  stuck->cancelAndJoin();
  while (runnerRepo->connectionSubscribers() != 0) std::this_thread::sleep_for(1ms);

  // A later subscriber sees only what is offered after it came.
  std::vector<std::string> seen;
  auto later = scope.launch([&] {
    runnerRepo->connections().collect([&](const std::string& account) {
      std::lock_guard lock(mutex);
      seen.push_back(account);
      changed.notify_all();
    });
  });
  while (runnerRepo->connectionSubscribers() != 1) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(runnerRepo->connect(accountId, enrolled, hosted));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !seen.empty(); }));
    // Exactly one entry: none of the earlier ids reaches the new subscriber. taken is still 9, so
    // the ended collector received nothing more either.
    EXPECT_EQ(seen, std::vector<std::string>{accountId});
    EXPECT_EQ(taken, 9);
  }
  later->cancelAndJoin();
}

// The writing steps share one lock for the whole repository, not one for each account. Two
// accounts take turns here, so a lock per account would let two steps overlap and raise most to 2.
TEST_F(FamilyRunnerRepoThreads, TwoAccountsWritingStepsNeverOverlap) {
  const FamilyRunnerIdentity next = runner(2, 2);
  connection->identities = {next};
  setStatus(1, std::nullopt);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  backend->handlers[FamilyRunnerOperation::ENROLL] = [&](const Json&) -> Json {
    const int now = ++inside;
    most = std::max(most.load(), now);
    // Keeps each call inside long enough in real time for the others to arrive, so that an overlap
    // would show.
    std::this_thread::sleep_for(20ms);
    --inside;
    // Failing here ends the call before any activation. It also means the lock has to be given
    // back on an exception, or the remaining calls would wait forever.
    throw std::runtime_error("refused");
  };
  auto jobs = platform::Scope::create();
  std::vector<platform::Deferred<int>> calls;
  for (int i = 0; i < 4; ++i) {
    // Calls 0 and 2 are for accountId, 1 and 3 for SECOND_ACCOUNT.
    const std::string account = i % 2 ? SECOND_ACCOUNT : accountId;
    calls.push_back(jobs.async([this, account, next] {
      try {
        runnerRepo->approveInstallation(account, next);
      } catch (const std::runtime_error&) {
      }
      return 0;
    }));
  }
  for (auto& call : calls) call.await();
  EXPECT_EQ(most.load(), 1);
  // All four calls reached the backend, so the maximum of 1 comes from waiting in turn and not
  // from calls that were dropped.
  EXPECT_EQ(backend->count(FamilyRunnerOperation::ENROLL), 4u);
}

// ---- Provisioning.

class FamilyRunnerProvisioningTest : public FamilyRunnerRepoTest {
 protected:
  // Reported by the space status and expected back as p_expected_revision. It differs from the
  // generation and the epochs used here, so a mix-up between them would be seen.
  static constexpr std::int64_t REVISION = 7;

  // Runner 2 at generation 2, current for the family; the family list founded by this account,
  // with runner 2 already on it when `listed`.
  FamilyRunnerIdentity prepare(bool listed, bool ready = true) {
    // Call this before spaceAt(). It sets the status, the family list and the runner's proof so
    // that all three speak of the same runner 2; a test then changes the one part it is about.
    const FamilyRunnerIdentity identity = runner(2, 2);
    connection->identities = {identity};
    setStatus(2, identity, ready);
    family.emplace(founded());
    if (listed) family->runnerSet(me, 2);
    standIn.replace(ListKind::FAMILY, familyId, 1, family->versions);
    keepFamily(family->versions);
    const auto pair = crypto->signSeedKeypair(Bytes(32, 0x42));
    // The same ids and keys as runner(2, 2), written as raw bytes: 0x52 and 0x62 for the ids and
    // seed 0x42 for both key pairs. If runner() changes its scheme, this entry must change with
    // it.
    const RunnerEntry entry{ListBytes(Bytes(16, 0x52)), ListBytes(Bytes(16, 0x62)),
                            ListBytes(crypto->seedKeypair(Bytes(32, 0x42)).publicKey), ListBytes(pair.publicKey), 2};
    // Signed with the runner's own signing key over the family id and the entry, so a proof with
    // any other id or key in it would not verify.
    const ListBytes proof(crypto->signDetached(encryption::runnerBinding(familyId, 1, entry), pair.secretKey));
    connection->proof = runner::RunnerProof{FAMILY_ID,
                                            1,
                                            "",
                                            identity.enrollmentId,
                                            identity.installationId,
                                            platform::toHex(entry.x25519.view()),
                                            identity.signingPublicKey,
                                            2,
                                            platform::toHex(proof.view())};
    return identity;
  }
  void spaceAt(std::int64_t epoch) {
    // The epoch is captured by value, and calling spaceAt again replaces the handlers. Epoch 0
    // stands for a family space that has no keys yet.
    backend->handlers[FamilyRunnerOperation::SPACE_STATUS] = [epoch](const Json&) {
      return Json{{"space_id", FAMILY_ID}, {"epoch", epoch}, {"authority_revision", REVISION}};
    };
    backend->handlers[FamilyRunnerOperation::ENVELOPE] = [this](const Json& p) {
      const std::int64_t e = p["p_epoch"].get<std::int64_t>();
      encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
      const Bytes sealed = envelopes.seal(
          encryption::SpaceKeyEnvelopeContext(FAMILY_ID, e, device(1).keyId, encryption::SpaceKeyRecipientKind::DEVICE),
          Bytes(32, static_cast<std::uint8_t>(e)), crypto->seedKeypair(device(1).seed).publicKey);
      return Json{{"space_id", FAMILY_ID}, {"epoch", e}, {"key_id", device(1).keyId}, {"ciphertext", platform::toHex(sealed)}};
    };
    // Both list procedures append the family version as the backend does.
    const auto appendVersion = [this](const Json& p) {
      const auto bytes = [](const Json& text) { return ListBytes(platform::fromHex(text.get<std::string>().substr(2))); };
      const ListReceipt receipt = listBackend->append(accountId, SignedVersion{bytes(p["p_body"]), bytes(p["p_signature"])});
      return Json{{"list",
                   {{"incarnation", receipt.incarnation}, {"seq", receipt.seq}, {"hash", platform::toHex(receipt.hash.view())}}}};
    };
    backend->handlers[FamilyRunnerOperation::LIST_RUNNER_SET] = appendVersion;
    backend->handlers[FamilyRunnerOperation::LIST_RUNNER_FAMILY_PROVISION] = appendVersion;
  }
  // nullopt means either that no family list is kept or that the list names no runner.
  std::optional<RunnerEntry> listedRunner() {
    const auto views = repo->views(accountId);
    if (!views.second || !views.second->family) return std::nullopt;
    return views.second->family->state.runner;
  }
  // Counts both procedures, so a zero rules out a list write by either route.
  std::size_t listCalls() {
    return backend->count(FamilyRunnerOperation::LIST_RUNNER_SET) +
           backend->count(FamilyRunnerOperation::LIST_RUNNER_FAMILY_PROVISION);
  }

  // Filled by prepare() and kept, because tests compare the length of its versions with the heads
  // sent to the runner.
  std::optional<AuthoredFamily> family;
};

// Without any space key there is nothing to seal, so the plain procedure is used, no envelope is
// fetched and no history is stored.
TEST_F(FamilyRunnerProvisioningTest, AtEpochZeroTheRunnerIsSetOnTheFamilyListWithoutHistory) {
  const FamilyRunnerIdentity identity = prepare(false);
  spaceAt(0);
  onClock([&] { runnerRepo->provisionFamily(accountId, identity); });

  const auto sent = backend->parametersOf(FamilyRunnerOperation::LIST_RUNNER_SET);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 4u);
  EXPECT_EQ(sent[0].begin().key(), "p_enrollment_id");
  EXPECT_EQ(sent[0]["p_enrollment_id"], identity.enrollmentId);
  EXPECT_EQ(sent[0]["p_expected_generation"], 2);
  EXPECT_EQ(sent[0]["p_body"].get<std::string>().substr(0, 2), "\\x");
  EXPECT_EQ(sent[0]["p_signature"].get<std::string>().substr(0, 2), "\\x");
  EXPECT_EQ(std::next(sent[0].begin(), 3).key(), "p_signature");
  EXPECT_EQ(backend->count(FamilyRunnerOperation::LIST_RUNNER_FAMILY_PROVISION), 0u);
  EXPECT_EQ(backend->count(FamilyRunnerOperation::ENVELOPE), 0u);
  EXPECT_FALSE(storage->retrieveString("runner-history." + accountId + "." + FAMILY_ID + "." + identity.enrollmentId));
  // Committed here: the family list names the runner; the runner was told both heads.
  const auto listed = listedRunner();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->enrollmentId, ListBytes(model::uuidToBytes(identity.enrollmentId)));
  // The heads are sent twice: once before the runner is asked for its proof and once after the
  // append, so that the runner learns of the version naming it.
  EXPECT_EQ(connection->trustCalls(), 2u);
  // family->versions is the list as authored, without the appended version, so the last head has
  // to be one further on.
  EXPECT_EQ(connection->sentHeads.back().back().seq, family->versions.size() + 1);
  EXPECT_FALSE(remembered());

  // A repeat finds the runner listed and writes nothing.
  onClock([&] { runnerRepo->provisionFamily(accountId, identity); });
  EXPECT_EQ(listCalls(), 1u);
}

// With keys in use the other procedure is taken. It carries the list version and the sealed keys
// in one call, so a runner is not listed without being able to read the space.
TEST_F(FamilyRunnerProvisioningTest, AtEpochThreeTheKeysOfEveryEpochAreSealedToTheRunner) {
  const FamilyRunnerIdentity identity = prepare(false);
  spaceAt(3);
  onClock([&] { runnerRepo->provisionFamily(accountId, identity); });

  EXPECT_EQ(backend->count(FamilyRunnerOperation::LIST_RUNNER_SET), 0u);
  const auto sent = backend->parametersOf(FamilyRunnerOperation::LIST_RUNNER_FAMILY_PROVISION);
  ASSERT_EQ(sent.size(), 1u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"p_enrollment_id", "p_expected_revision", "p_history", "p_body",
                                            "p_signature"}));
  // The revision comes from the space status read earlier, which lets the backend notice a change
  // made in the meantime.
  EXPECT_EQ(sent[0]["p_expected_revision"], REVISION);
  const Json& history = sent[0]["p_history"];
  ASSERT_EQ(history.size(), 3u);
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  for (std::int64_t epoch = 1; epoch <= 3; ++epoch) {
    // Epochs count from 1 and the array from 0, so the entry for epoch 3 is at index 2.
    const Json& entry = history[static_cast<std::size_t>(epoch - 1)];
    EXPECT_EQ(entry["epoch"], epoch);
    // The runner (seed 0x42) opens the key of the epoch.
    const Bytes key = envelopes.open(
        platform::fromHex(entry["ciphertext"].get<std::string>()),
        encryption::SpaceKeyEnvelopeContext(FAMILY_ID, epoch, identity.enrollmentId,
                                            encryption::SpaceKeyRecipientKind::RUNNER),
        Bytes(32, 0x42));
    EXPECT_EQ(key, Bytes(32, static_cast<std::uint8_t>(epoch)));
  }
  EXPECT_TRUE(listedRunner());
}

// The same listed runner meets both answers. Being ready depends on space_writable in the status,
// and in neither case is the list written.
TEST_F(FamilyRunnerProvisioningTest, AListedRunnerReturnsWhenTheFamilyIsReadyAndIsPausedOtherwise) {
  const FamilyRunnerIdentity identity = prepare(true, true);
  spaceAt(0);
  onClock([&] { runnerRepo->provisionFamily(accountId, identity); });
  EXPECT_EQ(listCalls(), 0u);
  // The runner is not asked for a proof either, since the list already holds its entry.
  EXPECT_EQ(connection->proofCalls, 0);

  setStatus(2, identity, false);
  EXPECT_THROW(onClock([&] { runnerRepo->provisionFamily(accountId, identity); }), FamilySpacePausedException);
  EXPECT_EQ(listCalls(), 0u);
  // The cached status is dropped on the failing way out too, so the next attempt reads a fresh
  // one.
  EXPECT_FALSE(remembered());
}

// Once the list version is appended the runner is provisioned. Telling it the newest heads comes
// after that, and a failure there must not be reported as a failed provisioning.
TEST_F(FamilyRunnerProvisioningTest, AFailingFinalTrustLeavesTheProvisioningDone) {
  const FamilyRunnerIdentity identity = prepare(false);
  spaceAt(0);
  // The first trust anchors as sent; the refresh after the append meets a runner error.
  const auto sentBefore = connection->trustCalls();
  const auto append = backend->handlers[FamilyRunnerOperation::LIST_RUNNER_SET];
  backend->handlers[FamilyRunnerOperation::LIST_RUNNER_SET] = [this, inner = append](const Json& p) {
    // The failure is queued from inside the append. By then the first sending of the heads is
    // over, so the failure can hit just the second.
    connection->trustSteps.push_back(RunnerClientFailure::PROTOCOL);
    return inner(p);
  };
  onClock([&] { runnerRepo->provisionFamily(accountId, identity); });
  // The failed sending is counted as well, which shows that it was tried and its error swallowed.
  EXPECT_EQ(connection->trustCalls(), sentBefore + 2);
  EXPECT_EQ(backend->count(FamilyRunnerOperation::LIST_RUNNER_SET), 1u);
  EXPECT_TRUE(listedRunner());
}

// The token is needed before anything is sent to the runner, so the failure comes with no heads
// sent, no proof asked for and no list written.
TEST_F(FamilyRunnerProvisioningTest, WithoutASessionNothingReachesTheRunner) {
  const FamilyRunnerIdentity identity = prepare(false);
  spaceAt(0);
  // A second repository over the same fakes, differing in the token function alone, so the
  // counters of connection and backend show what it does.
  FamilyRunnerRepo::Collaborators withoutSession = collaborators();
  withoutSession.accessToken = [](const std::string&) { return std::optional<std::string>(); };
  FamilyRunnerRepo signedOut(std::move(withoutSession));
  EXPECT_EQ(failureOf<std::invalid_argument>([&] { signedOut.provisionFamily(accountId, identity); }), "no session");
  EXPECT_EQ(connection->trustCalls(), 0u);
  EXPECT_EQ(connection->proofCalls, 0);
  EXPECT_EQ(listCalls(), 0u);
}

}  // namespace
}  // namespace vorla::family::family_runner_repo_test
