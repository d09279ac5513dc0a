// The runner stand-in's family side over a real gateway: the identity it presents, the
// activation of an offered installation by its enrollment challenge, the proofs signed with its
// own keys, the scripted trust answers, and its registry kept across a restart.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/bytes/hex.hpp"
#include "shared/encryption/libsodium_crypto_box.hpp"
#include "shared/encryption/protocol/proof_bindings.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/enrollment_label.hpp"
#include "shared/runner/failures.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::runner_family_registry_test {
namespace {

using encryption::ListBytes;
using runner::RunnerListHead;

// The runner is told to accept this token for kAccount, and each client session carries the pair,
// so the two constants have to stay matched.
const std::string kToken = "token-of-ada";
const std::string kAccount = "0b6f3c2e-1d4a-4b5c-8d7e-9f0a1b2c3d4e";
const std::string kFamily = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e5f";
const std::string kOffered = "3a3a3a3a-4b4b-4c4c-8d8d-9e9e9e9e9e9e";
const std::string kSpace = "2e3f4a5b-6c7d-4e8f-9a0b-1c2d3e4f5a6b";

// Admits every version, so no outcome in these tests depends on the app minimum.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// Owns one session and lends it by reference to the block. The reference is good only while this
// object lives, so a block must not keep it.
class Sessions : public runner::IRunnerClientSessionSource {
 public:
  explicit Sessions(std::unique_ptr<runner::RunnerClientSession> session) : session_(std::move(session)) {}
  void withSession(const std::function<void(const runner::RunnerClientSession&)>& block) override { block(*session_); }

 private:
  std::unique_ptr<runner::RunnerClientSession> session_;
};

// The signed bindings take UUIDs as raw bytes, while the rest of the fixture handles them as text.
ListBytes uuidBytes(const std::string& id) { return ListBytes(model::uuidToBytes(id)); }

// Members are built in declaration order, and some need earlier ones: the device is made from the
// enrollment, and the runner from the keys and from the host of the base fixture. Keep that order
// when adding a field.
class RunnerFamilyRegistryTest : public GatewayFixture {
 protected:
  // Runs after all members exist. It registers one enrolled installation at generation 1 with one
  // known device, and the callback records every activation, so a test can check both that one
  // happened and what it carried.
  RunnerFamilyRegistryTest() {
    crypto->initialize();
    runner.acceptToken(kToken, kAccount);
    runner.enroll(enrollment);
    runner.addDevice(device.registration());
    runner.onActivation([this](const RunnerEnrollment& enrolled) { activations.push_back(enrolled); });
  }

  // Each call builds a new client with its own session for the generation 1 enrollment, over the
  // one shared transport. The session is given the runner's encryption key, the same key that the
  // identity document shows.
  runner::RunnerClient client() {
    return runner::RunnerClient(
        std::make_shared<Sessions>(std::make_unique<runner::RunnerClientSession>(
            host.origin(), kAccount, kFamily, enrollment.id, enrollment.generation, runner.runnerPublicKey(),
            device.keyId(), device.seed(), kToken)),
        transport, crypto);
  }
  // The 13 lines a backend issues for the offered installation at generation 2.
  std::vector<std::string> challengeLines() const {
    // The order is the format, and the tests edit these lines by zero-based index: 1 is the
    // enrollment id, 6 is the "1" and 7 is the nonce. The "1" is not the generation of the offer,
    // and a case below shows that putting "2" there is refused.
    return {runner::RUNNER_ENROLLMENT_LABEL,
            kOffered,
            kFamily,
            runner.installationId(),
            platform::toHex(runner.signingPublicKey()),
            platform::toHex(runner.runnerPublicKey()),
            "1",
            "nonce",
            kAccount,
            device.keyId(),
            "host",
            "issued",
            "expires"};
  }
  // Sends a challenge that should be accepted. An exception from the transport passes through to
  // the caller, and the check for a repeated activation relies on that.
  void activate(const std::vector<std::string>& lines) {
    std::string text;
    // The separator goes before every line but the first, so 13 lines give 12 newlines and no
    // trailing one, which would otherwise read as an additional empty line.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    const std::string reply = transport->activate(host.origin(), nlohmann::json{{"challenge", text}}.dump());
    EXPECT_EQ(reply, R"({"activated":true})");
  }
  // Derives the last field from seq, so heads of different seq usually differ there too: 4 gives
  // 64 times 'e', 6 gives 'a' and 7 gives 'b'. The remainder by 6 keeps the letter within a to f,
  // so it is valid hex, but seq values 6 apart share the same string.
  static RunnerListHead head(std::int32_t kind, const std::string& listId, std::int64_t seq) {
    return RunnerListHead{kind, listId, 1, seq, std::string(64, static_cast<char>('a' + seq % 6))};
  }

  std::shared_ptr<encryption::ICryptoBox> crypto = std::make_shared<encryption::LibsodiumCryptoBox>();
  RunnerEnrollment enrollment{"4fa0d7e6-5b8e-4f90-8b12-3c4d5e6f7081", 1, kFamily};
  RunnerTestDevice device{enrollment};
  // Kept as a member rather than made inside the runner, so that the restart test can start a
  // second runner with the same keys.
  RunnerKeys keys = RunnerKeys::generate();
  LocalRunner runner{host, keys};
  std::vector<RunnerEnrollment> activations;
  std::shared_ptr<runner::VerifiedRunnerTransport> transport = std::make_shared<runner::VerifiedRunnerTransport>(
      std::make_shared<AdmitAll>(), nativeRunnerCall(std::make_shared<runnerclient::Gateway>(settings())));
};

TEST_F(RunnerFamilyRegistryTest, AnOfferedInstallationIsPresentedUntilItsChallengeEnrollsIt) {
  // The offer shares its family with the enrolled installation and differs in generation, so the
  // generation alone decides which of the two is presented.
  runner.offer({kOffered, 2, kFamily});
  const auto enrolled = transport->identity(host.origin(), kFamily, 1);
  ASSERT_TRUE(enrolled);
  EXPECT_EQ(nlohmann::json::parse(*enrolled)["enrollment_id"], enrollment.id);
  const auto offered = transport->identity(host.origin(), kFamily, 2);
  ASSERT_TRUE(offered);
  // Compares the whole document, so a missing or an additional field fails as well. The order of
  // the keys does not matter to this comparison.
  EXPECT_EQ(nlohmann::json::parse(*offered),
            (nlohmann::json{{"installation_id", runner.installationId()},
                            {"enrollment_id", kOffered},
                            {"family_id", kFamily},
                            {"generation", 2},
                            {"signing_public_key", platform::toHex(runner.signingPublicKey())},
                            {"encryption_public_key", platform::toHex(runner.runnerPublicKey())}}));
  // Family and generation must both match. Generation 3 is neither enrolled nor offered, and the
  // next check pairs the offered generation with a family id that differs only in its last digit.
  EXPECT_EQ(transport->identity(host.origin(), kFamily, 3), std::nullopt);
  EXPECT_EQ(transport->identity(host.origin(), "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e50", 2), std::nullopt);

  // Challenges that do not name the offer exactly enroll nothing; lines 7 and 10-12 are free.
  struct Case {
    std::string name;
    // Edits a fresh copy of an accepted challenge, so the one change it makes is the only possible
    // cause of the refusal.
    std::function<void(std::vector<std::string>&)> edit;
  };
  // The 12-line case drops the expiry, whose content is free, so it shows that the number of lines
  // is checked on its own account.
  const std::vector<Case> refused = {
      {"12 lines", [](auto& l) { l.pop_back(); }},
      {"14 lines", [](auto& l) { l.push_back("more"); }},
      {"another label", [](auto& l) { l[0] = "vorla-runner-enrollment-v2"; }},
      {"not offered", [](auto& l) { l[1] = "7c7c7c7c-4b4b-4c4c-8d8d-9e9e9e9e9e9e"; }},
      {"another family", [](auto& l) { l[2] = "1c7a4d3f-2e5b-4c6d-9e8f-0a1b2c3d4e50"; }},
      {"another installation", [](auto& l) { l[3] = "5b5b5b5b-4b4b-4c4c-8d8d-9e9e9e9e9e9e"; }},
      {"another signing key", [](auto& l) { l[4] = std::string(64, 'a'); }},
      {"another encryption key", [](auto& l) { l[5] = std::string(64, 'b'); }},
      {"the offered generation", [](auto& l) { l[6] = "2"; }},
      {"no account", [](auto& l) { l[8] = "ada"; }},
      {"no device key", [](auto& l) { l[9] = ""; }},
  };
  for (const auto& c : refused) {
    auto lines = challengeLines();
    c.edit(lines);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    // Any exception type counts, so a case pins only that the challenge is refused, not which
    // layer refused it.
    EXPECT_ANY_THROW(transport->activate(host.origin(), nlohmann::json{{"challenge", text}}.dump())) << c.name;
  }
  // None of the refusals ran the callback, and none used up the offer: generation 2 is still
  // presented, so the valid challenge below can still enroll it.
  EXPECT_TRUE(activations.empty());
  EXPECT_TRUE(transport->identity(host.origin(), kFamily, 2));

  auto lines = challengeLines();
  // Changes all the free lines in one go, so a check added on any of them would make this
  // activation fail.
  lines[7] = lines[10] = lines[11] = lines[12] = "anything";
  activate(lines);
  ASSERT_EQ(activations.size(), 1u);
  EXPECT_EQ(activations[0].id, kOffered);
  // No line of the challenge carries this 2, so the generation must come from the offer that the
  // enrollment id selected.
  EXPECT_EQ(activations[0].generation, 2);
  EXPECT_EQ(activations[0].familyId, kFamily);
  // Enrolled now: still presented, no longer offered.
  EXPECT_EQ(nlohmann::json::parse(*transport->identity(host.origin(), kFamily, 2))["enrollment_id"], kOffered);
  // The same challenge was good once. The offer is used up now, so a replay is refused and the
  // callback does not run a second time.
  EXPECT_ANY_THROW(activate(challengeLines()));
  EXPECT_EQ(activations.size(), 1u);
}

TEST_F(RunnerFamilyRegistryTest, ProofsAreSignedWithTheRunnersOwnKeys) {
  auto commands = client();
  // The 3 and the hash are chosen by the caller. The 3 goes into the signed binding, as the checks
  // below show, and the hash comes back unchanged.
  const runner::RunnerProof proof = commands.runnerProof(3, std::string(64, 'c'));
  EXPECT_EQ(proof.installationId, runner.installationId());
  EXPECT_EQ(proof.genesisHash, std::string(64, 'c'));
  // Rebuilt from values the test already holds, not from the proof, so the signature is checked
  // against independent data. The encryption key comes before the signing key.
  encryption::RunnerEntry entry{uuidBytes(enrollment.id), uuidBytes(runner.installationId()),
                                ListBytes(runner.runnerPublicKey()), ListBytes(runner.signingPublicKey()), 1};
  const Bytes signature = platform::fromHex(proof.proof);
  EXPECT_TRUE(crypto->signVerifyDetached(signature, encryption::runnerBinding(uuidBytes(kFamily), 3, entry),
                                         runner.signingPublicKey()));
  // Changes one signed value at a time: here 2 in place of 3, and then, with 3 restored,
  // generation 2 in place of 1. Each change alone must break the signature.
  EXPECT_FALSE(crypto->signVerifyDetached(signature, encryption::runnerBinding(uuidBytes(kFamily), 2, entry),
                                          runner.signingPublicKey()));
  entry.generation = 2;
  EXPECT_FALSE(crypto->signVerifyDetached(signature, encryption::runnerBinding(uuidBytes(kFamily), 3, entry),
                                          runner.signingPublicKey()));

  // No recipient before the account's personal space is known; then one kept per account.
  try {
    // The runner has no space for this account yet and no lookup is set, so it refuses with an
    // authorization failure rather than make up a recipient.
    commands.personalRecipientProof(1);
    ADD_FAILURE() << "a proof without a personal space";
  } catch (const runner::RunnerClientException& e) {
    EXPECT_EQ(e.failure(), runner::RunnerClientFailure::AUTHORIZATION);
  }
  // The first call creates the recipient key and the second returns the same one. A new key on
  // each call would leave data sealed to the earlier one unreadable.
  const RunnerPersonalKey recipient = runner.personalSpace(kAccount, kSpace);
  EXPECT_EQ(runner.personalSpace(kAccount, kSpace).recipientKeyId, recipient.recipientKeyId);
  const auto personal = commands.personalRecipientProof(4);
  // The proof field is compared with itself and so adds nothing here. This line checks the six
  // other fields, and the signature is verified separately below.
  EXPECT_EQ(personal, (runner::RunnerPersonalRecipientProof{kAccount, 4, recipient.recipientKeyId,
                                                            platform::toHex(recipient.publicKey), enrollment.id, kSpace,
                                                            personal.proof}));
  const encryption::RunnerPersonal personalEntry{uuidBytes(enrollment.id), uuidBytes(recipient.recipientKeyId),
                                                 ListBytes(recipient.publicKey)};
  // The proof is made with the signing key of the runner, not with the recipient key it vouches
  // for.
  EXPECT_TRUE(crypto->signVerifyDetached(
      platform::fromHex(personal.proof),
      encryption::runnerPersonalBinding(uuidBytes(kAccount), 4, uuidBytes(kSpace), personalEntry),
      runner.signingPublicKey()));

  // What is sealed to the recipient opens with the seed the runner keeps, for its context only.
  encryption::SpaceKeyEnvelopeCodec envelopes(crypto);
  const Bytes key(32, 0x5a);
  const Bytes sealed = envelopes.seal(encryption::SpaceKeyEnvelopeContext(kSpace, 2, recipient.recipientKeyId,
                                                                          encryption::SpaceKeyRecipientKind::RUNNER),
                                      key, recipient.publicKey);
  // Space, key number and recipient are part of the sealed context. The envelope was sealed for
  // number 2, so asking for 2 yields the key and asking for 3 with the same bytes throws.
  EXPECT_EQ(runner.openSpaceKey(kAccount, kSpace, 2, platform::toHex(sealed)), key);
  EXPECT_ANY_THROW(runner.openSpaceKey(kAccount, kSpace, 3, platform::toHex(sealed)));
}

TEST_F(RunnerFamilyRegistryTest, APersonalSpaceLearntFromTheBackendGetsARecipientOnTheFirstAsk) {
  auto commands = client();
  std::vector<std::string> asked;
  // Stands for the backend and notes every account it is asked about, so the test can count the
  // lookups as well as check their argument.
  runner.setPersonalSpaceLookup([&](const std::string& accountId) -> std::optional<std::string> {
    asked.push_back(accountId);
    return std::string(kSpace);
  });
  // No personalSpace call comes before this one, so the space id in the proof can only come from
  // the lookup.
  const auto first = commands.personalRecipientProof(1);
  EXPECT_EQ(first.personalSpaceId, kSpace);
  const auto recipient = runner.personalRecipient(kAccount);
  ASSERT_TRUE(recipient);
  EXPECT_EQ(first.recipientKeyId, recipient->recipientKeyId);
  // Kept from then on: the backend is not asked again.
  EXPECT_EQ(commands.personalRecipientProof(2).recipientKeyId, recipient->recipientKeyId);
  // One entry for two proofs: the second was answered from what the runner kept.
  EXPECT_EQ(asked, std::vector<std::string>{kAccount});
}

TEST_F(RunnerFamilyRegistryTest, TrustAnchorsTheSentHeadsUnlessScriptedOtherwise) {
  auto commands = client();
  const RunnerListHead own = head(1, kAccount, 4);
  const RunnerListHead family = head(2, kFamily, 7);
  // One step behind the sent family head, at 6 where that one is at 7, and with another last
  // field, so the two cannot be mistaken for each other.
  const RunnerListHead recent = head(2, kFamily, 6);
  const std::vector<RunnerListHead> sent{own, family};

  // Lagging two passes: the recent family head is reported and nothing anchored meanwhile.
  runner.scriptFamily(FamilyScript{.trustLagPasses = 2, .trustLagHead = recent});
  // Each pass uses up one of the two lagging answers. Only the family head is swapped for the
  // older one, while the account's own head is reported as sent.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(commands.trust(sent).heads, (std::vector<RunnerListHead>{own, recent}));
    EXPECT_TRUE(runner.anchored(kAccount).empty());
  }
  // The third call finds the lag used up, so the sent heads are anchored without any new script.
  const auto anchored = commands.trust(sent);
  EXPECT_EQ(anchored.status, runner::RunnerTrustStatus::ANCHORED);
  EXPECT_EQ(anchored.heads, sent);
  EXPECT_EQ(runner.anchored(kAccount), sent);

  // Each script replaces the one before it. The additional head is reported after the sent ones,
  // so the order matters in this comparison.
  runner.scriptFamily(FamilyScript{.trustExtraHeads = {recent}});
  EXPECT_EQ(commands.trust(sent).heads, (std::vector<RunnerListHead>{own, family, recent}));
  runner.scriptFamily(FamilyScript{.trustStatus = "conflict"});
  EXPECT_EQ(commands.trust(sent).status, runner::RunnerTrustStatus::CONFLICT);
  runner.scriptFamily(FamilyScript{.trustStatus = "unanchored"});
  EXPECT_EQ(commands.trust(sent).status, runner::RunnerTrustStatus::UNANCHORED);

  // Unavailable twice, then anchoring again.
  runner.scriptFamily(FamilyScript{});
  // The empty script just above clears "unanchored" first. Otherwise the last call would still
  // report that status once the fault has run out.
  runner.fault("trust", RunnerFault{.errorCode = "storage_unavailable", .times = 2});
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      commands.trust(sent);
      ADD_FAILURE() << "attempt " << attempt;
    } catch (const runner::RunnerClientException& e) {
      EXPECT_EQ(e.failure(), runner::RunnerClientFailure::UNAVAILABLE);
    }
  }
  EXPECT_EQ(commands.trust(sent).status, runner::RunnerTrustStatus::ANCHORED);
}

TEST_F(RunnerFamilyRegistryTest, TheRegistryComesBackWithTheSavedState) {
  // The offer is left unactivated, so that what must survive the restart is an open offer and not
  // an enrollment.
  runner.offer({kOffered, 2, kFamily});
  const RunnerPersonalKey recipient = runner.personalSpace(kAccount, kSpace);
  // Anchors one head, so that there is something in the list to save and compare.
  client().trust({head(1, kAccount, 1)});

  RunnerTestHost other{authority.secretKey, false};
  // Takes the same keys as the first runner, since the identity documents compared below contain
  // the public keys. Nothing is enrolled or offered on it directly, so what it presents comes from
  // the loaded state.
  LocalRunner restored{other, keys};
  restored.loadState(runner.saveState());
  EXPECT_EQ(restored.installationId(), runner.installationId());
  EXPECT_EQ(restored.identityDocument(kFamily, 2), runner.identityDocument(kFamily, 2));
  // Generation 1 is the enrollment made by the fixture and generation 2 the open offer, so both
  // kinds of entry are covered.
  EXPECT_EQ(restored.identityDocument(kFamily, 1), runner.identityDocument(kFamily, 1));
  const auto kept = restored.personalRecipient(kAccount);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->recipientKeyId, recipient.recipientKeyId);
  EXPECT_EQ(kept->publicKey, recipient.publicKey);
  EXPECT_EQ(kept->personalSpaceId, kSpace);
  EXPECT_EQ(restored.anchored(kAccount), runner.anchored(kAccount));
  // Two empty lists would also be equal, so this makes the comparison above mean something.
  EXPECT_FALSE(restored.anchored(kAccount).empty());

  // A state saved before the family registry was kept still loads, with none of it.
  auto older = runner.saveState();
  // Removes the family entries from a current state and leaves the rest, so loading has to treat
  // each of them as optional.
  for (const char* key : {"installation_id", "offers", "personals", "anchored"}) older.erase(key);
  LocalRunner fresh{other, keys};
  fresh.loadState(older);
  EXPECT_EQ(fresh.identityDocument(kFamily, 2), std::nullopt);
  EXPECT_EQ(fresh.personalRecipient(kAccount), std::nullopt);
}

}  // namespace
}  // namespace vorla::localservices::runner_family_registry_test
