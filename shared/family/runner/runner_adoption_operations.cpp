/*
 * Works out whether an account's runner connection may be replaced or first created, as a chain of
 * checks in which the first failing one decides the result. When a text is stored under the
 * account's key, adopt compares it with the attested runner and goes through adoptWithDevice;
 * otherwise connectFromList goes through connectListed and storeListed. Both paths finish their
 * checks before writing, write conditionally, then read identity and status again and undo the
 * write if they no longer agree. The device work runs inside withFreshDevice, and the account is
 * announced after that returns with a success outcome.
 */
#include "shared/family/runner/runner_adoption_operations.hpp"

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::family {

namespace {

// Turns whatever standard exception the UUID check throws into one IllegalArgumentError, so
// callers see the same type and message as for a blank token.
void requireAccountId(const std::string& accountId) {
  try {
    requireCanonicalUuid(accountId);
  } catch (const std::exception&) {
    throw platform::IllegalArgumentError("Failed requirement.");
  }
}

// Builds a result that carries nothing but its outcome. The success results in adoptWithDevice and
// storeListed are built by hand because they also name identities and the device key.
RunnerAdoptionResult outcome(RunnerAdoption adoption) { return RunnerAdoptionResult{adoption, {}, {}, {}}; }

ListBytes uuidBytes(const std::string& text) { return ListBytes(model::uuidToBytes(text)); }

}  // namespace

RunnerAdoptionOperations::RunnerAdoptionOperations(Collaborators k)
    : devices_(std::move(k.devices)),
      connection_(std::move(k.connection)),
      crypto_(std::move(k.crypto)),
      runnerLists_(std::move(k.runnerLists)),
      checkedReads_(std::move(k.checkedReads)),
      connectionStore_(std::move(k.connectionStore)),
      personalRecipients_(std::move(k.personalRecipients)),
      attested_(std::move(k.attested)),
      announce_(std::move(k.announce)) {}

// The local comparisons run from endpoint to identity to family to generation, so each later one
// may assume the earlier ones held. No device is requested until all of them have passed.
RunnerAdoptionResult RunnerAdoptionOperations::adopt(const std::string& accountId, const std::string& accessToken) {
  if (platform::isBlank(accessToken)) throw platform::IllegalArgumentError("Failed requirement.");
  requireAccountId(accountId);
  const std::string key = RunnerConnectionStore::keyOf(accountId);
  // The raw text is kept next to its decoded form because the later swap compares stored text, not
  // decoded fields.
  const auto text = connectionStore_->read(key);
  if (!text) return connectFromList(accountId, accessToken);
  const auto saved = connectionStore_->decodeConnection(*text);
  // Compared before anything is attested: a connection saved for another endpoint is refused
  // without a status read.
  if (saved.endpoint != connection_->endpoint()) return outcome(RunnerAdoption::ENDPOINT_CHANGED);
  const auto attested = attestedSince(accountId, saved.identity);
  if (!attested) return outcome(RunnerAdoption::NOT_ACTIVE_ENROLLMENT);
  // Also taken when attestedSince returned the saved identity itself, which is the path that needs
  // no status read.
  if (*attested == saved.identity) return outcome(RunnerAdoption::ALREADY_CURRENT);
  if (attested->familyId != saved.identity.familyId) return outcome(RunnerAdoption::OTHER_FAMILY);
  // The generation must rise strictly. With generation 3 saved, an attested runner of generation 3
  // that differs in another field is refused, as is generation 2, while generation 4 goes on.
  if (attested->generation <= saved.identity.generation) return outcome(RunnerAdoption::GENERATION_NOT_HIGHER);
  const SavedRunner runner{key, *text, saved.identity};
  RunnerAdoptionResult result = devices_->withFreshDevice(
      accountId, [&](const FamilyDeviceIdentity& device) { return adoptWithDevice(runner, device, *attested, accessToken); });
  // Runs after withFreshDevice has returned, and not for a refusal or an exception, so an
  // announcement implies that the swap was made and checked again.
  if (result.outcome == RunnerAdoption::ADOPTED) announce_(accountId);
  return result;
}

// Asks the connection first for the identity at the saved family and generation. If it equals the
// saved one, that is the answer; otherwise a status is read and passed to the attested check,
// whose empty answer becomes NOT_ACTIVE_ENROLLMENT in adopt.
std::optional<FamilyRunnerIdentity> RunnerAdoptionOperations::attestedSince(const std::string& accountId,
                                                                            const FamilyRunnerIdentity& saved) {
  if (connection_->identity(saved.familyId, saved.generation) == saved) return saved;
  return attested_(checkedReads_->readStatus(accountId, saved.familyId));
}

RunnerAdoptionResult RunnerAdoptionOperations::adoptWithDevice(const SavedRunner& saved,
                                                               const FamilyDeviceIdentity& device,
                                                               const FamilyRunnerIdentity& attested,
                                                               const std::string& accessToken) {
  // The full check, including the runner's own recipient answer, happens while the old connection
  // is still stored, so a refusal here needs no undo.
  if (auto refusal = adoptionRefusal(device, attested, accessToken, true)) return outcome(*refusal);
  const std::string text = connectionStore_->encodeConnection(attested, connection_->endpoint());
  // Fails when the stored text is no longer the one adopt read. The other writer's connection then
  // stays and this call has nothing to restore.
  if (!connectionStore_->replaceIf(saved.key, saved.text, text)) return outcome(RunnerAdoption::CHANGED_DURING_ADOPTION);
  // From here an exception leaves the new connection saved; only a negative verdict undoes it.
  if (connection_->identity(attested.familyId, attested.generation) == attested &&
      !adoptionRefusal(device, attested, accessToken, false)) {
    return RunnerAdoptionResult{RunnerAdoption::ADOPTED, saved.identity, attested, device.keyId};
  }
  connectionStore_->restoreIf(saved.key, text, saved.text);
  return outcome(RunnerAdoption::CHANGED_DURING_ADOPTION);
}

// An empty return means no objection. Standing comes first, then the personal grant, then, if
// confirmRecipient is set, the recipient the runner reports; adoptWithDevice passes false after
// the swap, which repeats the first two reads and leaves out the runner's answer.
std::optional<RunnerAdoption> RunnerAdoptionOperations::adoptionRefusal(const FamilyDeviceIdentity& device,
                                                                        const FamilyRunnerIdentity& identity,
                                                                        const std::string& accessToken,
                                                                        bool confirmRecipient) {
  if (auto refusal = standingRefusal(device.accountId, identity)) return refusal;
  const auto grant = checkedReads_->readPersonal(device, identity);
  if (!grant || !grant->approved()) return RunnerAdoption::PERSONAL_NOT_APPROVED;
  if (!confirmRecipient) return std::nullopt;
  const auto session = personalRecipients_->session(device.accountId, identity, device, accessToken);
  const auto recipient = personalRecipients_->personalRecipient(session);
  // An approved grant is not enough: the runner must report the same key id and public key that
  // the grant holds, for this device's account.
  if (recipient.accountId == device.accountId && recipient.recipientKeyId == grant->recipientKeyId &&
      recipient.publicKey == grant->publicKey) {
    return std::nullopt;
  }
  return RunnerAdoption::PERSONAL_UNCONFIRMED;
}

// Reads the status anew on each call, so calling it before and after a write reveals a change made
// in between.
std::optional<RunnerAdoption> RunnerAdoptionOperations::standingRefusal(const std::string& accountId,
                                                                        const FamilyRunnerIdentity& identity) {
  const auto status = checkedReads_->readStatus(accountId, identity.familyId);
  // Identities are compared whole, and a status without an identity is unequal too. Readiness
  // counts only once the identity matches, so another runner gives NOT_ACTIVE_ENROLLMENT even if
  // its family is ready.
  if (status.identity == identity) {
    if (status.familyReady) return std::nullopt;
    return RunnerAdoption::FAMILY_NOT_PROVISIONED;
  }
  return RunnerAdoption::NOT_ACTIVE_ENROLLMENT;
}

// Differs from the replacement path in its starting point: with no saved identity to compare
// against, the family comes from the account's list view.
RunnerAdoptionResult RunnerAdoptionOperations::connectFromList(const std::string& accountId,
                                                               const std::string& accessToken) {
  requireAccountId(accountId);
  const std::string key = RunnerConnectionStore::keyOf(accountId);
  const auto identity = listedAttested(accountId);
  if (!identity) return outcome(RunnerAdoption::NOT_ACTIVE_ENROLLMENT);
  RunnerAdoptionResult result = devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    return connectListed(ListedConnect{accountId, key, device, *identity}, accessToken);
  });
  if (result.outcome == RunnerAdoption::CONNECTED_FROM_LIST) announce_(accountId);
  return result;
}

// Combines three sources: the family id from the list view, the generation from the status, and
// the identity from the connection for that pair. The status identity lends just its generation
// here; standingRefusal later compares it in full.
std::optional<FamilyRunnerIdentity> RunnerAdoptionOperations::listedAttested(const std::string& accountId) {
  const auto family = runnerLists_->lists()->views(accountId).second;
  if (!family) return std::nullopt;
  const std::string familyId = model::uuidFromBytes(family->familyId.view());
  const auto status = checkedReads_->readStatus(accountId, familyId);
  if (!status.identity) return std::nullopt;
  return connection_->identity(familyId, status.identity->generation);
}

RunnerAdoptionResult RunnerAdoptionOperations::connectListed(const ListedConnect& listed,
                                                             const std::string& accessToken) {
  if (auto refusal = standingRefusal(listed.accountId, listed.identity)) return outcome(*refusal);
  // Lists that are missing, out of date or for another family throw here instead of becoming a
  // refusal.
  const auto [own, family] = runnerLists_->views(listed.accountId, listed.identity.familyId);

  // This device must be on the verified own list with the X25519 key its seed derives.
  const encryption::AccountState& state = own.chain->latest().state;
  platform::Bytes derived;
  {
    // Only the public half is needed. Copying it may throw, so the secret half is wiped on both
    // the failing and the normal path.
    encryption::CryptoKeyPair pair = crypto_->seedKeypair(listed.device.seed);
    try {
      derived = pair.publicKey;
    } catch (...) {
      crypto_->wipe(pair.secretKey);
      throw;
    }
    crypto_->wipe(pair.secretKey);
  }
  // Both the key id and the key must match, so an entry with this device's id but a different
  // X25519 key counts as not listed.
  const auto entry = state.device(uuidBytes(listed.device.keyId));
  if (!entry || entry->x25519.toByteArray() != derived) return outcome(RunnerAdoption::DEVICE_NOT_LISTED);

  if (!family.family || !family.family->state.runner) return outcome(RunnerAdoption::NO_LISTED_RUNNER);
  const RunnerEntry& runner = *family.family->state.runner;
  // The list holds bytes and the identity holds text, so each field is converted before comparing.
  // The entry's X25519 key is left for runnerRefusal, which compares it with the runner's proof.
  if (runner.enrollmentId != uuidBytes(listed.identity.enrollmentId) ||
      runner.installationId != uuidBytes(listed.identity.installationId) ||
      runner.ed25519.toByteArray() != platform::fromHex(listed.identity.signingPublicKey) ||
      runner.generation != static_cast<std::uint64_t>(listed.identity.generation)) {
    return outcome(RunnerAdoption::RUNNER_NOT_LISTED);
  }
  const auto session = personalRecipients_->session(listed.accountId, listed.identity, listed.device, accessToken);
  if (auto refusal = runnerRefusal(listed, session, own, family, runner)) return outcome(*refusal);
  // Comes after the runner's proofs and before the store: trust reports failure by throwing, so a
  // runner that does not anchor these heads leaves no connection saved.
  runnerLists_->trust(session, own, family);
  return storeListed(listed);
}

std::optional<RunnerAdoption> RunnerAdoptionOperations::runnerRefusal(const ListedConnect& listed,
                                                                      const runner::RunnerClientSession& session,
                                                                      const OwnAccountView& own,
                                                                      const FamilyView& family,
                                                                      const RunnerEntry& entry) {
  const auto proof = runnerLists_->proof(listed.accountId, session, listed.identity, family);
  // The proof call has already thrown if the installation, enrollment, family, generation or
  // signing key differ, which leaves the X25519 key to check against the signed entry.
  if (platform::fromHex(proof.x25519) != entry.x25519.toByteArray()) return RunnerAdoption::RUNNER_NOT_LISTED;
  const auto grant = checkedReads_->readPersonal(listed.device, listed.identity);
  if (!grant || !grant->approved()) return RunnerAdoption::PERSONAL_NOT_APPROVED;
  const auto recipient = personalRecipients_->recipientProof(session, own.incarnation);
  const auto latest = own.latest();
  if (!latest) throw platform::IllegalStateError("Required value was null.");
  // Ties four sources to one recipient key: the runner's proof, this device's account and personal
  // space, the approved grant, and the latest signed own list. The list must name the same
  // enrollment, key id and key, so one differing value gives PERSONAL_UNCONFIRMED.
  const bool confirmed =
      recipient.accountId == listed.accountId && recipient.enrollmentId == listed.identity.enrollmentId &&
      recipient.personalSpaceId == listed.device.personalSpaceId && recipient.recipientKeyId == grant->recipientKeyId &&
      recipient.publicKey == grant->publicKey &&
      latest->state.runnerPersonal ==
          encryption::RunnerPersonal{uuidBytes(listed.identity.enrollmentId), uuidBytes(recipient.recipientKeyId),
                                     ListBytes(platform::fromHex(recipient.publicKey))};
  if (!confirmed) return RunnerAdoption::PERSONAL_UNCONFIRMED;
  return std::nullopt;
}

RunnerAdoptionResult RunnerAdoptionOperations::storeListed(const ListedConnect& listed) {
  const std::string text = connectionStore_->encodeConnection(listed.identity, connection_->endpoint());
  // Writes only while nothing is stored, so a connection saved since adopt's read wins and is left
  // alone.
  if (!connectionStore_->storeIfEmpty(listed.key, text)) return outcome(RunnerAdoption::CHANGED_DURING_ADOPTION);
  // From here an exception leaves the new connection saved; only a negative verdict undoes it.
  if (connection_->identity(listed.identity.familyId, listed.identity.generation) == listed.identity) {
    const auto status = checkedReads_->readStatus(listed.accountId, listed.identity.familyId);
    if (status.identity == listed.identity) {
      // The previous identity is empty because this path replaced nothing.
      return RunnerAdoptionResult{RunnerAdoption::CONNECTED_FROM_LIST, std::nullopt, listed.identity,
                                  listed.device.keyId};
    }
  }
  // The state before the write was an empty slot, so undoing means deleting, where adoptWithDevice
  // restores the older text.
  connectionStore_->deleteIf(listed.key, text);
  return outcome(RunnerAdoption::CHANGED_DURING_ADOPTION);
}

}  // namespace vorla::family
