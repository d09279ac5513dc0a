// Adoption of a replacement runner and connection to the family list's runner, on real signed
// lists, a scripted runner and backend, and the real connection store: which outcome each
// situation gives, what stays saved, and what is announced.
#include <gtest/gtest.h>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/bytes/hex.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/family/runner/runner_adoption_operations.hpp"
#include "shared/family/tests/repo_fixture.hpp"
#include "shared/family/tests/runner_fakes.hpp"
#include "shared/lumar/service/network/http_client_factory.hpp"

namespace vorla::family::runner_adoption_test {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using Json = platform::OrderedJson;

// The id of the personal recipient. The grant, the runner's proof and the own list all use it, and
// they must agree for an adoption to succeed.
constexpr const char* RECIPIENT = "7a7a7a7a-7a7a-7a7a-7a7a-7a7a7a7a7a7a";

// Joins real lists, crypto and connection store with a scripted runner and backend. By default the
// helpers produce a status, grant and proofs that agree with each other; a test then disturbs one
// of them and checks the outcome, the saved text and the announcements.
class RunnerAdoptionTest : public RepoFixture {
 protected:
  RunnerAdoptionTest()
      : connection(std::make_shared<ScriptedRunnerConnection>()),
        lists(std::make_shared<RunnerLists>(repo, crypto, connection)),
        recipients(std::make_shared<RunnerPersonalRecipients>(connection, lists)),
        backend(std::make_shared<FakeRunnerBackend>()),
        cache(std::make_shared<RunnerStatusCache>(5min, clock, nullptr, scope)),
        checked(std::make_shared<CheckedRunnerReads>(RunnerStatusReads::over(backend), SpaceKeyReads::over(backend),
                                                     cache)),
        connectionStore(
            std::make_shared<RunnerConnectionStore>(storage, lumar::HttpClientFactory::defaultJson(), connection)),
        devices(std::make_shared<FakeDeviceAccess>(device(1))),
        operations({.devices = devices,
                    .connection = connection,
                    .crypto = crypto,
                    .runnerLists = lists,
                    .checkedReads = checked,
                    .connectionStore = connectionStore,
                    .personalRecipients = recipients,
                    .attested = [this](const FamilyRunnerStatus& status) { return attested(status); },
                    .announce = [this](const std::string& account) { announced.push_back(account); }}),
        key(RunnerConnectionStore::keyOf(accountId)) {}
  ~RunnerAdoptionTest() override {
    // Tasks of the scope may still use the members, which are destroyed once this body ends. They
    // are therefore stopped and waited for first.
    scope.cancel();
    scope.join();
  }

  // The seed changes only the key, never the ids. device(9) thus has the key id of device(1) with
  // a different key behind it.
  FamilyDeviceIdentity device(std::uint8_t seed) const {
    return FamilyDeviceIdentity{accountId, uuid(AuthoredAccount::personalSpaceId()),
                                model::uuidFromBytes(AuthoredAccount::keyId(1).view()), Bytes(32, seed)};
  }
  // The inherited uuid is not const and could not be called from device(), which is.
  std::string uuid(const ListBytes& bytes) const { return model::uuidFromBytes(bytes.view()); }
  // The repository's attested check.
  std::optional<FamilyRunnerIdentity> attested(const FamilyRunnerStatus& status) {
    // A status is only a claim by the backend. Its identity counts when the connection attests
    // exactly the same one, in every field, for that generation.
    if (status.identity && connection->identity(status.familyId, status.identity->generation) == status.identity) {
      return status.identity;
    }
    // Otherwise the next generation is tried: for a status at generation 1 the connection is asked
    // for generation 2. The result is empty if it attests none.
    return connection->identity(status.familyId, status.generation + 1);
  }
  // Runner n of the family list fixture (seed 0x40 + n) at a generation.
  FamilyRunnerIdentity runner(std::uint8_t n, std::int64_t generation) {
    // The generation is separate from n, so runner(1, 2) has the keys and ids of runner(1, 1) one
    // generation later. The filler bytes match those of AuthoredFamily::runnerSet, which makes
    // runner(1, 1) the runner that the family list names.
    const Bytes seed(32, static_cast<std::uint8_t>(0x40 + n));
    return FamilyRunnerIdentity(uuid(ListBytes(Bytes(16, static_cast<std::uint8_t>(0x60 + n)))),
                                uuid(ListBytes(Bytes(16, static_cast<std::uint8_t>(0x50 + n)))), FAMILY_ID, generation,
                                platform::toHex(crypto->signSeedKeypair(seed).publicKey),
                                platform::toHex(crypto->seedKeypair(seed).publicKey));
  }
  // `ready` goes into space_writable; false describes a family whose space is not provisioned for
  // the runner yet.
  void setStatus(const FamilyRunnerIdentity& identity, bool ready = true) {
    backend->status = Json{{"family_id", FAMILY_ID},
                           {"generation", identity.generation},
                           {"enrollment_id", identity.enrollmentId},
                           {"installation_id", identity.installationId},
                           {"signing_public_key", identity.signingPublicKey},
                           {"encryption_public_key", identity.encryptionPublicKey},
                           {"space_writable", ready}};
  }
  // The seed 0x77 is used again in listRunner, so the grant and the own list carry the same
  // recipient key.
  std::string recipientKey() { return platform::toHex(crypto->seedKeypair(Bytes(32, 0x77)).publicKey); }
  // Sets the backend's grant and the runner's matching proof in one step. A case that has altered
  // the proof is therefore undone by the next call.
  void setGrant(const FamilyRunnerIdentity& identity, const std::string& state = "approved") {
    backend->grant = Json{{"space_id", uuid(AuthoredAccount::personalSpaceId())},
                          {"output_account_id", accountId},
                          {"enrollment_id", identity.enrollmentId},
                          {"recipient_key_id", RECIPIENT},
                          {"public_key", recipientKey()},
                          {"scopes", Json::array({"linked_integrations", "personal_context"})},
                          {"state", state},
                          {"revision", 3},
                          {"authority_revision", 2},
                          {"epoch", 1}};
    connection->personalProof = runner::RunnerPersonalRecipientProof{
        accountId, 0, RECIPIENT, recipientKey(), identity.enrollmentId, uuid(AuthoredAccount::personalSpaceId()), "00"};
  }
  // Copied from the identity, so the proof fits it until a test changes a field.
  runner::RunnerProof proofOf(const FamilyRunnerIdentity& identity) {
    return runner::RunnerProof{FAMILY_ID, 1, "", identity.enrollmentId, identity.installationId,
                               identity.encryptionPublicKey, identity.signingPublicKey, identity.generation, "00"};
  }
  // The family list naming runner 1 at generation 1 and the own list naming its personal
  // recipient, both on the server and verified here.
  void listRunner() {
    AuthoredFamily family = founded();
    family.runnerSet(me, 1);
    // Copied out of the family, since both the recipient proof and the own list's new version are
    // checked against this runner.
    const RunnerEntry entry = *family.current->state.runner;
    const encryption::RunnerPersonal personal{entry.enrollmentId, ListBytes(model::uuidToBytes(RECIPIENT)),
                                              ListBytes(crypto->seedKeypair(Bytes(32, 0x77)).publicKey)};
    // 0x41 is the seed of runner 1, 0x40 + 1. The recipient proof must come from the runner that
    // the family list names, not from this account.
    const auto runnerKey = crypto->signSeedKeypair(Bytes(32, 0x41));
    // Binds the recipient to this account, incarnation 1 and its personal space, so that it proves
    // nothing about another space.
    const ListBytes proof(crypto->signDetached(
        encryption::runnerPersonalBinding(me.id, 1, AuthoredAccount::personalSpaceId(), personal), runnerKey.secretKey));
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    // The runner entry is passed along so that the own list can be verified with the family's
    // runner known.
    const OwnAccountView ownNow = repo->refreshAccount(accountId, entry);
    // The view is filled in by hand from the authored family, because the version naming the
    // runner goes to the server only at the end of this method.
    FamilyView view;
    view.familyId = family.id;
    view.sync = ListSync::CURRENT;
    view.family = family.current;
    view.accounts = family.accounts;
    ListFlows flows(repo, crypto);
    // The flow writes the own list's new version, and `me` takes it over so that its chain stays
    // equal to the server's.
    me.accept(flows.runnerPersonalSet(accountId, ownNow, view, device(1), {personal, proof}), entry);
    // The own list now has one version more, so both the server's copy and the kept one are
    // replaced. If only one were, the repository would find the two apart.
    standIn.replace(ListKind::ACCOUNT, own, 1, me.versions);
    keepOwn();
    standIn.replace(ListKind::FAMILY, familyId, 1, family.versions);
    keepFamily(family.versions);
  }
  std::optional<std::string> savedText() { return connectionStore->read(key); }
  // Encodes with the store's own method, so tests can compare saved text exactly instead of
  // picking fields out of it.
  std::string textOf(const FamilyRunnerIdentity& identity, const std::string& endpoint = VerifiedFamilyRunnerConnection::HOSTED) {
    return connectionStore->encodeConnection(identity, endpoint);
  }

  // Members are built in this order: the cache needs the clock and the scope, and the operations
  // need everything above them.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<ScriptedRunnerConnection> connection;
  std::shared_ptr<RunnerLists> lists;
  std::shared_ptr<RunnerPersonalRecipients> recipients;
  std::shared_ptr<FakeRunnerBackend> backend;
  std::shared_ptr<RunnerStatusCache> cache;
  std::shared_ptr<CheckedRunnerReads> checked;
  std::shared_ptr<RunnerConnectionStore> connectionStore;
  std::shared_ptr<FakeDeviceAccess> devices;
  std::vector<std::string> announced;
  RunnerAdoptionOperations operations;
  std::string key;
};

TEST_F(RunnerAdoptionTest, BadArgumentsFailBeforeAnyRead) {
  // With a connection saved, the failures below cannot come from its absence.
  connectionStore->store(accountId, runner(1, 1), VerifiedFamilyRunnerConnection::HOSTED);
  // A token of only blanks, the all-zero id and text that is no id at all are each refused, the
  // last two with a token that would pass.
  for (const auto& [account, token] : std::vector<std::pair<std::string, std::string>>{
           {accountId, " \t"}, {"00000000-0000-0000-0000-000000000000", "token"}, {"nope", "token"}}) {
    try {
      operations.adopt(account, token);
      ADD_FAILURE() << account;
    } catch (const platform::IllegalArgumentError& e) {
      EXPECT_STREQ(e.what(), "Failed requirement.");
    }
  }
  EXPECT_TRUE(backend->calls.empty());
  EXPECT_EQ(connection->identityCalls, 0);
}

// The cases follow the checks from the first to the last, each letting adoption get a step further
// before it fails. The one with another endpoint arranges no attested runner and still gives
// ENDPOINT_CHANGED, so the endpoint is judged before the runner.
TEST_F(RunnerAdoptionTest, TheSavedConnectionMovesOnlyToAHigherAttestedGenerationOfTheSameFamily) {
  listRunner();
  const FamilyRunnerIdentity saved = runner(1, 1);
  const FamilyRunnerIdentity replacement = runner(2, 2);
  // Equal to the saved runner except for the installation, so only that field tells them apart.
  FamilyRunnerIdentity sibling = runner(1, 1);
  sibling.installationId = uuid(ListBytes(Bytes(16, 0x6f)));
  struct Case {
    const char* name;
    std::string savedText;
    std::function<void()> arrange;
    RunnerAdoption outcome;
    std::optional<std::string> after;  // the saved text afterwards
  };
  const std::vector<Case> cases{
      {"already current", textOf(saved), [&] { connection->identities = {saved}; }, RunnerAdoption::ALREADY_CURRENT,
       textOf(saved)},
      {"another installation at the same generation", textOf(saved),
       [&] {
         // The attested generation is 1 and so is the saved one. A different installation alone is
         // no reason to switch.
         connection->identities = {sibling};
         setStatus(sibling);
       },
       RunnerAdoption::GENERATION_NOT_HIGHER, textOf(saved)},
      {"a lower generation", textOf(runner(1, 3)),
       [&] {
         // Generation 2 is attested while 3 is saved, so adopting it would be a step back.
         connection->identities = {replacement};
         setStatus(replacement);
       },
       RunnerAdoption::GENERATION_NOT_HIGHER, textOf(runner(1, 3))},
      {"another endpoint", textOf(saved, "https://elsewhere.example"), [] {}, RunnerAdoption::ENDPOINT_CHANGED,
       textOf(saved, "https://elsewhere.example")},
      {"no attested runner", textOf(saved),
       [&] {
         // The backend names the replacement, but the connection attests nobody, and the backend's
         // word alone does not suffice.
         connection->identities = {};
         setStatus(replacement);
       },
       RunnerAdoption::NOT_ACTIVE_ENROLLMENT, textOf(saved)},
      {"an unapproved grant", textOf(saved),
       [&] {
         connection->identities = {replacement};
         setStatus(replacement);
         setGrant(replacement, "pending");
       },
       RunnerAdoption::PERSONAL_NOT_APPROVED, textOf(saved)},
      {"a family not provisioned", textOf(saved),
       [&] {
         // The grant is approved here, so the missing writable space is the one thing that stops
         // the adoption.
         connection->identities = {replacement};
         setStatus(replacement, false);
         setGrant(replacement);
       },
       RunnerAdoption::FAMILY_NOT_PROVISIONED, textOf(saved)},
      {"a runner proving another recipient", textOf(saved),
       [&] {
         connection->identities = {replacement};
         setStatus(replacement);
         setGrant(replacement);
         // 64 hex digits have the form of a 32-byte key, so the value fails for not matching the
         // grant, not for its shape.
         connection->personalProof->publicKey = std::string(64, 'c');
       },
       RunnerAdoption::PERSONAL_UNCONFIRMED, textOf(saved)},
      {"the text changed before the swap", textOf(saved),
       [&] {
         connection->identities = {replacement};
         setStatus(replacement);
         setGrant(replacement);
         // Another writer saves a connection while the grant is being fetched, after the old text
         // was read. The swap must notice this and leave the newer text alone.
         backend->onPersonal = [&] { storage->storeString(key, textOf(sibling)); };
       },
       RunnerAdoption::CHANGED_DURING_ADOPTION, textOf(sibling)},
      {"no identity after the swap", textOf(saved),
       [&] {
         connection->identities = {replacement};
         setStatus(replacement);
         setGrant(replacement);
         // The runner is attested at first and gone once its personal proof has been asked for.
         // The saved text must end as it began, with the old connection.
         connection->onPersonalProof = [&] { connection->identities.clear(); };
       },
       RunnerAdoption::CHANGED_DURING_ADOPTION, textOf(saved)},
      {"a retired endpoint, adopted", textOf(saved, VerifiedFamilyRunnerConnection::RETIRED_HOSTED),
       [&] {
         // A connection saved under the retired endpoint is still accepted as the hosted one. The
         // expected text has the current endpoint, so adopting also moves the saved address.
         connection->identities = {replacement};
         setStatus(replacement);
         setGrant(replacement);
       },
       RunnerAdoption::ADOPTED, textOf(replacement)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    storage->storeString(key, c.savedText);
    // All cases share one fixture, so identities, hooks, grant and counters are cleared first; a
    // hook left over would fire in the next case. The backend's status is not cleared, so a case
    // that depends on it sets its own.
    connection->identities.clear();
    connection->onPersonalProof = nullptr;
    connection->personalProofCalls = 0;
    backend->onPersonal = nullptr;
    backend->grant = Json();
    backend->calls.clear();
    announced.clear();
    c.arrange();
    const RunnerAdoptionResult result = operations.adopt(accountId, "token");
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(savedText(), c.after);
    if (c.outcome == RunnerAdoption::ADOPTED) {
      // The result names both ends of the move, which shows that the retired endpoint did not
      // change who the previous runner was.
      EXPECT_EQ(result.previous, saved);
      EXPECT_EQ(result.current, replacement);
      EXPECT_EQ(result.deviceKeyId, device(1).keyId);
      EXPECT_EQ(announced, std::vector<std::string>{accountId});
    } else {
      // Any other outcome carries no identities and no key id, so callers cannot mistake a refused
      // runner for the current one.
      EXPECT_EQ(result, (RunnerAdoptionResult{c.outcome, {}, {}, {}}));
      EXPECT_TRUE(announced.empty());
    }
    if (c.outcome == RunnerAdoption::PERSONAL_NOT_APPROVED) {
      // Without an approved grant the runner is not even asked for its proof.
      EXPECT_EQ(connection->personalProofCalls, 0);
    }
  }
}

TEST_F(RunnerAdoptionTest, ADeviceWithoutConnectionConnectsToTheRunnerTheFamilyListNames) {
  listRunner();
  const FamilyRunnerIdentity listed = runner(1, 1);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    RunnerAdoption outcome;
  };
  // The successful case has to come last. It saves a connection, after which adopt would compare
  // against that instead of the family list.
  const std::vector<Case> cases{
      {"this device's key id with another X25519 key", [&] { devices->set(device(9)); }, RunnerAdoption::DEVICE_NOT_LISTED},
      {"the runner at another generation than the list's",
       [&] {
         // The keys and ids are those of the listed runner, and backend and connection agree with
         // each other. Only the generation, 2 against the list's 1, differs.
         connection->identities = {runner(1, 2)};
         setStatus(runner(1, 2));
         setGrant(runner(1, 2));
       },
       RunnerAdoption::RUNNER_NOT_LISTED},
      {"a runner proving another encryption key",
       [&] { connection->proof->x25519 = runner(2, 1).encryptionPublicKey; }, RunnerAdoption::RUNNER_NOT_LISTED},
      {"a recipient proof for another personal space",
       [&] { connection->personalProof->personalSpaceId = OTHER_ID; }, RunnerAdoption::PERSONAL_UNCONFIRMED},
      {"a listed, proven runner", [] {}, RunnerAdoption::CONNECTED_FROM_LIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round begins with a setup that would succeed, and arrange then breaks one part of it.
    // The expected outcome can so be traced to that part.
    connection->identities = {listed};
    connection->proof = proofOf(listed);
    setStatus(listed);
    setGrant(listed);
    devices->set(device(1));
    connection->sentHeads.clear();
    announced.clear();
    c.arrange();
    const RunnerAdoptionResult result = operations.adopt(accountId, "token");
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == RunnerAdoption::CONNECTED_FROM_LIST) {
      // There is no previous runner to report, since nothing was saved before.
      EXPECT_EQ(result, (RunnerAdoptionResult{c.outcome, std::nullopt, listed, device(1).keyId}));
      EXPECT_EQ(savedText(), textOf(listed));
      EXPECT_EQ(announced, std::vector<std::string>{accountId});
      // The lists are handed to the runner for trust once, and only when all checks have passed;
      // the refused cases below expect none.
      EXPECT_EQ(connection->trustCalls(), 1u);
    } else {
      EXPECT_EQ(savedText(), std::nullopt);
      EXPECT_TRUE(announced.empty());
      EXPECT_EQ(connection->trustCalls(), 0u);
    }
  }
  // Saved now: the next call judges the saved connection.
  EXPECT_EQ(operations.adopt(accountId, "token").outcome, RunnerAdoption::ALREADY_CURRENT);
}

TEST_F(RunnerAdoptionTest, AConcurrentConnectionWinsOverTheListedOne) {
  listRunner();
  const FamilyRunnerIdentity listed = runner(1, 1);
  connection->identities = {listed};
  connection->proof = proofOf(listed);
  setStatus(listed);
  setGrant(listed);
  // Runner 2 at generation 2 differs from the listed runner in both keys and generation, so the
  // saved text shows clearly who won.
  const std::string other = textOf(runner(2, 2));
  // The other connection appears while the runner is being asked for its proof, after adopt has
  // found nothing saved. Saving must therefore require that there is still nothing there.
  connection->onPersonalProof = [&] { storage->storeString(key, other); };
  EXPECT_EQ(operations.adopt(accountId, "token").outcome, RunnerAdoption::CHANGED_DURING_ADOPTION);
  EXPECT_EQ(savedText(), other);
  // The connection that won was not made by this call, so this call announces nothing.
  EXPECT_TRUE(announced.empty());
}

}  // namespace
}  // namespace vorla::family::runner_adoption_test
