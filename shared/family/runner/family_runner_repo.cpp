/*
 * Enrolls a runner for a family, reseals the space keys to it, saves the connection and lends
 * sessions over it. The main path is allowFamily: the server issues a challenge, the runner
 * activates it, the signed list and sealed keys are sent, and the endpoint is saved. Changes hold
 * writeLock_ for one step at a time, not for the whole path, so each step checks the identity and
 * the server's status again. The personal grant follows the same pattern: read, sign a list
 * version, check a permit, seal, send, and only then commit the local view.
 */
#include "shared/family/runner/family_runner_repo.hpp"

#include <algorithm>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/utf16.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/family/family_checks.hpp"
#include "shared/family/lists/list_exceptions.hpp"
#include "shared/family/lists/list_flows.hpp"
#include "shared/model/codec/record_codec.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/failures.hpp"

namespace vorla::family {

namespace {

using Json = platform::OrderedJson;

// Empty pieces are kept: "a\n" gives two lines and an empty text gives one. A 13-line challenge
// that ended in a newline would therefore count 14 and be refused.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Names the failures that waitingForHost retries until its deadline; other runner failures reach
// the caller at once.
bool hostStarting(runner::RunnerClientFailure failure) {
  return failure == runner::RunnerClientFailure::AUTHORIZATION || failure == runner::RunnerClientFailure::UNAVAILABLE ||
         failure == runner::RunnerClientFailure::HOST_BUSY;
}

// The strict reading of a kept History: an object with "publicKey" (a string) and optionally
// "envelopes" (strings), nothing else.
FamilyRunnerRepo::History readHistory(const lumar::JsonCodec& json, const std::string& text) {
  const Json value = json.decodeOrdered(text);
  if (!value.is_object()) throw platform::IllegalArgumentError("History is not a JSON object");
  FamilyRunnerRepo::History history;
  bool hasKey = false;
  for (const auto& [key, member] : value.items()) {
    if (key == "publicKey") {
      if (!member.is_string()) throw platform::IllegalArgumentError("History.publicKey is not a string");
      history.publicKey = member.get<std::string>();
      hasKey = true;
    } else if (key == "envelopes") {
      if (!member.is_array()) throw platform::IllegalArgumentError("History.envelopes is not an array");
      for (const auto& envelope : member) {
        if (!envelope.is_string()) throw platform::IllegalArgumentError("History.envelopes holds a non-string");
        history.envelopes.push_back(envelope.get<std::string>());
      }
    } else {
      throw platform::IllegalArgumentError("History has an unknown key: " + key);
    }
  }
  if (!hasKey) throw platform::IllegalArgumentError("History.publicKey is missing");
  return history;
}

std::string writeHistory(const lumar::JsonCodec& json, const FamilyRunnerRepo::History& history) {
  Json value{{"publicKey", history.publicKey}};
  // An empty list is left out, and readHistory takes the missing key as an empty list, so the text
  // still reads back to the same history.
  if (!history.envelopes.empty()) value["envelopes"] = history.envelopes;
  return json.encode(value);
}

// Gives the hex input form of a PostgreSQL bytea: the bytes 1 and 2 become \x0102.
std::string hexText(const ListBytes& bytes) { return "\\x" + platform::toHex(bytes.view()); }

// A whole JSON number in 0 .. 2^53 - 1; anything else (missing, a string, a fraction, out of
// range) is refused.
std::int64_t wholeNumberOf(const Json& object, const char* key) {
  constexpr std::int64_t kMaxExact = (std::int64_t{1} << 53) - 1;
  if (!object.is_object()) throw platform::IllegalArgumentError("Space status is not a JSON object");
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) {
    throw platform::IllegalArgumentError(std::string("Space status has no whole ") + key);
  }
  // The comparison follows the type the parser stored, so a huge unsigned number is refused before
  // it could turn negative in the signed conversion. 9007199254740991 passes; 9007199254740992 and
  // -1 do not.
  if (found->is_number_unsigned() ? found->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxExact)
                                  : (found->get<std::int64_t>() < 0 || found->get<std::int64_t>() > kMaxExact)) {
    failedRequirement();
  }
  return found->get<std::int64_t>();
}

}  // namespace

std::string FamilyRunnerRepo::History::toText() const {
  std::string text = "History(publicKey=" + publicKey + ", envelopes=[";
  for (std::size_t i = 0; i < envelopes.size(); ++i) text += (i ? ", " : "") + envelopes[i];
  return text + "])";
}

// Members are initialised in declaration order, not in the order written here. The ones that
// others are built from, such as backend_, statusCache_, spaceKeys_ and runnerLists_, must stay
// declared before their users.
FamilyRunnerRepo::FamilyRunnerRepo(Collaborators k)
    : backend_(std::move(k.backend)),
      devices_(std::move(k.devices)),
      storage_(std::move(k.storage)),
      crypto_(std::move(k.crypto)),
      json_(std::move(k.json)),
      connection_(std::move(k.connection)),
      lists_(std::move(k.lists)),
      hostStartWait_(k.hostStartWait),
      clock_(std::move(k.clock)),
      statusCache_(std::move(k.statusCache)),
      accessToken_(std::move(k.accessToken)),
      spaceKeys_(SpaceKeyReads::over(backend_)),
      checkedReads_(std::make_shared<CheckedRunnerReads>(RunnerStatusReads::over(backend_), spaceKeys_, statusCache_)),
      runnerLists_(std::make_shared<RunnerLists>(lists_, crypto_, connection_)),
      personalRecipients_(std::make_shared<RunnerPersonalRecipients>(connection_, runnerLists_)),
      connectionStore_(std::make_shared<RunnerConnectionStore>(storage_, json_, connection_)),
      envelopeCodec_(crypto_) {
  // The two callbacks capture this, so the operations must not outlive the repository; owning them
  // through a unique pointer ensures that. They run while adoptLocked holds writeLock_.
  adoptionOperations_ = std::make_unique<RunnerAdoptionOperations>(RunnerAdoptionOperations::Collaborators{
      .devices = devices_,
      .connection = connection_,
      .crypto = crypto_,
      .runnerLists = runnerLists_,
      .checkedReads = checkedReads_,
      .connectionStore = connectionStore_,
      .personalRecipients = personalRecipients_,
      .attested = [this](const FamilyRunnerStatus& status) { return attested(status); },
      .announce = [this](const std::string& accountId) { connectionChanges_.tryEmit(accountId); }});
}

// ---- Shared checks.

void FamilyRunnerRepo::requireTrustedIdentity(const FamilyRunnerIdentity& identity) {
  // The whole identity is compared, not just the family and generation it is looked up by. A
  // connection that has no identity for that generation is refused as well, because an empty
  // optional differs from any value.
  if (connection_->identity(identity.familyId, identity.generation) != identity) {
    throw RunnerIdentityChangedException();
  }
}

// A status without an enrolled identity also counts as replaced. The status is returned so that
// the caller goes on with the very reading that was checked.
FamilyRunnerStatus FamilyRunnerRepo::requireCurrent(const std::string& accountId,
                                                    const FamilyRunnerIdentity& identity) {
  FamilyRunnerStatus status = checkedReads_->readStatus(accountId, identity.familyId);
  if (status.identity != identity) throw RunnerReplacedException();
  return status;
}

// Runs a change under writeLock_. The guard's destructor works on return and on throw alike, and
// drops the cached status before it unlocks, so the next writer does not start from an entry older
// than this change. The guard refers to accountId, which must live until the call ends.
template <class Fn>
auto FamilyRunnerRepo::writing(const std::string& accountId, Fn&& block) -> decltype(block()) {
  writeLock_.lock();
  struct Release {
    FamilyRunnerRepo& repo;
    const std::string& accountId;
    ~Release() {
      try {
        repo.statusCache_->forget(accountId);
      } catch (...) {
        // Forgetting only drops an entry; the lock is released whatever happens.
      }
      repo.writeLock_.unlock();
    }
  } release{*this, accountId};
  return block();
}

// Runs the block until it succeeds, so the block must bear being repeated. The deadline is looked
// at only after a failure: the block runs at least once, and a last try may start up to one pause
// after the deadline. From a first pause d the pauses grow as d, 2d, 4d until the maximum caps
// them.
void FamilyRunnerRepo::waitingForHost(const platform::TimeMark& deadline, const std::function<void()>& block) {
  std::chrono::nanoseconds delay = HOST_RETRY_INITIAL_DELAY;
  for (;;) {
    try {
      block();
      return;
    } catch (const runner::RunnerClientException& e) {
      if (!hostStarting(e.failure()) || deadline.hasPassedNow()) throw;
    } catch (const FamilySpacePausedException&) {
      if (deadline.hasPassedNow()) throw;
    }
    platform::delay(delay);
    delay = std::min<std::chrono::nanoseconds>(delay * 2, HOST_RETRY_MAX_DELAY);
  }
}

// ---- Enrollment.

std::optional<FamilyRunnerIdentity> FamilyRunnerRepo::attested(const FamilyRunnerStatus& status) {
  // Prefers the runner that is already enrolled and otherwise asks for the next generation. With
  // an enrolled identity of generation 3, the answer for 3 counts only if it equals that identity;
  // failing that, the connection is asked for 4. An account with generation 0 and no identity goes
  // straight to 1. An empty result means that neither was found.
  if (status.identity) {
    auto answer = connection_->identity(status.familyId, status.identity->generation);
    if (answer == status.identity) return answer;
  }
  return connection_->identity(status.familyId, status.generation + 1);
}

// The result may be the identity already enrolled or one still to be enrolled; allowFamily tells
// them apart by comparing it with the status.
FamilyRunnerIdentity FamilyRunnerRepo::prepareConnection(const std::string& accountId, const std::string& familyId) {
  auto identity = attested(checkedReads_->readStatus(accountId, familyId));
  if (!identity) throw FamilyRunnerPairingException(FamilyRunnerPairingFailure::DIFFERENT_FAMILY);
  return *identity;
}

// Asks the server to enroll the identity and hands on its challenge only after checking that it
// speaks of this enrollment, account and device. Nothing is sent to the runner here; activating is
// the caller's step.
std::string FamilyRunnerRepo::approveInstallation(const std::string& accountId, const FamilyRunnerIdentity& identity) {
  return writing(accountId, [&] {
    requireTrustedIdentity(identity);
    return devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
      const FamilyRunnerStatus status = checkedReads_->readStatus(accountId, identity.familyId);
      // An enrollment takes exactly the next generation: with status generation 2 the identity
      // must carry 3. The 2 is what goes out as the expected generation and must come back in the
      // challenge.
      if (identity.generation != status.generation + 1) checkFailed();
      const std::string hostId = connection_->hostId();
      Json parameters;
      parameters["p_family_id"] = identity.familyId;
      parameters["p_enrollment_id"] = identity.enrollmentId;
      parameters["p_installation_id"] = identity.installationId;
      parameters["p_signing_public_key"] = identity.signingPublicKey;
      parameters["p_encryption_public_key"] = identity.encryptionPublicKey;
      parameters["p_expected_generation"] = status.generation;
      parameters["p_host_id"] = hostId;
      const Json reply = backend_->call(accountId, FamilyRunnerOperation::ENROLL, parameters);
      if (!reply.is_object()) throw platform::IllegalArgumentError("Enrollment reply is not a JSON object");
      if (runner_reply::textOf(reply, "enrollment_id") != identity.enrollmentId) checkFailed();
      const auto challenge = runner_reply::textOf(reply, "challenge");
      if (!challenge) throw platform::NullValueError();
      // The length is limited before the text is split, which bounds the work a reply can cause.
      if (platform::utf16Length(*challenge) > kMaxChallenge) failedRequirement();
      const auto lines = splitLines(*challenge);
      if (lines.size() != 13) checkFailed();
      // Line numbers count from zero, and the check for 13 lines keeps these indexes in range.
      // Each text is one this device knows by itself, so a challenge made for another enrollment,
      // account or device key stops here and never reaches activate.
      const std::vector<std::pair<std::size_t, std::string>> expected{
          {0, ENROLLMENT_LABEL},
          {1, identity.enrollmentId},
          {2, identity.familyId},
          {3, identity.installationId},
          {4, identity.signingPublicKey},
          {5, identity.encryptionPublicKey},
          {6, std::to_string(status.generation)},
          {8, accountId},
          {9, device.keyId},
      };
      for (const auto& [line, text] : expected) {
        if (lines[line] != text) checkFailed();
      }
      return *challenge;
    });
  });
}

// Takes a family from a known identity to a saved connection. If the status already names the
// identity, enrollment is skipped, so a call repeated after an interruption resumes at
// provisioning. Both waits share one deadline, set before the first status read: time spent on
// approval and activation is missing from provisioning.
void FamilyRunnerRepo::allowFamily(const std::string& accountId, const FamilyRunnerIdentity& identity) {
  requireTrustedIdentity(identity);
  const platform::TimeMark deadline = platform::TimeMark::markNow(clock_) + hostStartWait_;
  const FamilyRunnerStatus status = checkedReads_->readStatus(accountId, identity.familyId);
  if (status.identity != identity) {
    const std::string challenge = approveInstallation(accountId, identity);
    bool activating = false;
    waitingForHost(deadline, [&] {
      // An earlier activate may have succeeded although its call failed. From the second try on,
      // the status is read first, and activation is not repeated once the server names this
      // identity.
      if (activating && checkedReads_->readStatus(accountId, identity.familyId).identity == identity) return;
      activating = true;
      connection_->activate(challenge);
    });
  }
  // Each try takes the lock and reads everything anew. A runner that is listed while the family is
  // not yet ready raises FamilySpacePausedException, which the wait retries, so this also polls
  // for readiness.
  waitingForHost(deadline, [&] { provisionFamily(accountId, identity); });
  connect(accountId, identity, connection_->endpoint());
}

void FamilyRunnerRepo::provisionFamily(const std::string& accountId, const FamilyRunnerIdentity& identity) {
  writing(accountId, [&] {
    // The lock was free since the challenge was approved, so the identity is checked again here,
    // and the server's status once the device is at hand.
    requireTrustedIdentity(identity);
    devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
      const FamilyRunnerStatus status = requireCurrent(accountId, identity);
      provisionListed(accountId, identity, device, status);
    });
  });
}

// Puts the runner on the family list and, if the space has keys, sends them resealed in the same
// call. The order matters: the runner learns the current lists before it is asked for its proof,
// the proof goes into the signed version, and the permit is checked against that version before
// any key is sealed.
void FamilyRunnerRepo::provisionListed(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                       const FamilyDeviceIdentity& device, const FamilyRunnerStatus& status) {
  const auto [own, family] = runnerLists_->views(accountId, identity.familyId);
  const std::string endpoint = connection_->endpoint();
  const auto token = accessToken_(accountId);
  if (!token) throw platform::IllegalArgumentError("no session");
  const runner::RunnerClientSession session(endpoint, accountId, identity.familyId, identity.enrollmentId,
                                            identity.generation, platform::fromHex(identity.encryptionPublicKey),
                                            device.keyId, device.seed, *token);
  runnerLists_->trust(session, own, family);
  runnerLists_->settle(accountId, family);

  if (!family.family) throw platform::NullValueError();
  const ListBytes enrollment(model::uuidToBytes(identity.enrollmentId));
  const auto& listed = family.family->state.runner;
  if (listed && listed->enrollmentId == enrollment) {
    // Listed already: a repeat after success, or a host that has not committed the epoch yet.
    if (status.familyReady) return;
    throw FamilySpacePausedException();
  }

  const runner::RunnerProof proof = runnerLists_->proof(accountId, session, identity, family);
  const SignedVersion version = runnerLists_->runnerSet(accountId, device.keyId, device.seed, family, proof);
  // The key sealed to is the one in the runner's proof; the encryption key of the identity serves
  // the session.
  const encryption::Recipient recipient{enrollment, encryption::Recipient::RUNNER,
                                        ListBytes(platform::fromHex(proof.x25519))};
  const SealPermit permit = SealPermit::check(seal_target::FamilyRunner{recipient, version}, own, family, *lists_);

  const Json space = checkedReads_->spaceStatus(accountId, identity.familyId);
  const std::int64_t epoch = wholeNumberOf(space, "epoch");
  Json reply;
  // At epoch 0 there is no space key to pass on, so only the list version goes out, guarded by the
  // expected generation. At epoch 3 the keys of epochs 1 to 3 go along, guarded by the authority
  // revision.
  if (epoch == 0) {
    Json parameters;
    parameters["p_enrollment_id"] = identity.enrollmentId;
    parameters["p_expected_generation"] = identity.generation;
    parameters["p_body"] = hexText(version.body);
    parameters["p_signature"] = hexText(version.signature);
    reply = backend_->call(accountId, FamilyRunnerOperation::LIST_RUNNER_SET, parameters);
  } else {
    const std::int64_t revision = wholeNumberOf(space, "authority_revision");
    Json sealed = history(device, identity.familyId, epoch, identity.enrollmentId, permit);
    Json parameters;
    parameters["p_enrollment_id"] = identity.enrollmentId;
    parameters["p_expected_revision"] = revision;
    parameters["p_history"] = std::move(sealed);
    parameters["p_body"] = hexText(version.body);
    parameters["p_signature"] = hexText(version.signature);
    reply = backend_->call(accountId, FamilyRunnerOperation::LIST_RUNNER_FAMILY_PROVISION, parameters);
  }
  // The local view moves only with the server's receipt, so a refused call leaves it where it was.
  const FamilyView committed = runnerLists_->commit(accountId, family, version, ListFlows::listReceiptOf(reply));

  // Telling the runner about the new head is a courtesy: it asks again on its next command.
  try {
    runnerLists_->trust(session, own, committed);
  } catch (const platform::CancellationError&) {
    // Cancellation is passed on before the catch-all below could swallow it; otherwise the task
    // would carry on after being told to stop.
    throw;
  } catch (...) {
  }
}

// Takes the lock directly instead of through writing, which would drop the cached status even when
// nothing changed.
RunnerAdoptionResult FamilyRunnerRepo::adoptLocked(const std::string& accountId, const std::string& accessToken) {
  return writeLock_.withLock([&] { return adoptionOperations_->adopt(accountId, accessToken); });
}

// Drops the cached status unless the runner was already current. A failure drops it too, since the
// exception does not tell how far the adoption got.
RunnerAdoptionResult FamilyRunnerRepo::adoptApprovedReplacement(const std::string& accountId,
                                                                const std::string& accessToken) {
  RunnerAdoptionResult result;
  try {
    result = adoptLocked(accountId, accessToken);
  } catch (...) {
    statusCache_->forget(accountId);
    throw;
  }
  if (result.outcome != RunnerAdoption::ALREADY_CURRENT) statusCache_->forget(accountId);
  return result;
}

// ---- Connection and sessions.

bool FamilyRunnerRepo::connect(const std::string& accountId, const FamilyRunnerIdentity& identity,
                               const std::string& endpoint) {
  // Storing comes after the endpoint, identity and status checks, so a refused connection leaves
  // the saved one in place. The change is announced while the lock is still held, and the result
  // says whether the announcement was accepted.
  return writing(accountId, [&] {
    // Trailing slashes are dropped before the endpoint rules, whose path may only be "/".
    std::string trimmed = endpoint;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    requireRunnerEndpoint(trimmed);
    if (trimmed != connection_->endpoint()) failedRequirement();
    requireTrustedIdentity(identity);
    devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity&) {
      requireCurrent(accountId, identity);
      connectionStore_->store(accountId, identity, endpoint);
    });
    return connectionChanges_.tryEmit(accountId);
  });
}

// Lends the block a session built from the saved connection and the device's key. It does not take
// writeLock_, so the connection can change while the block runs; that is why the saved text is
// kept from the start and handed to checkUnchanged at the end.
void FamilyRunnerRepo::withClientSession(const std::string& accountId, const std::string& accessToken,
                                         const SessionBlock& block) {
  if (platform::isBlank(accessToken)) failedRequirement();
  const std::string savedText = connectionStore_->requireSaved(accountId);
  const RunnerConnectionStore::Connection saved = connectionStore_->decodeConnection(savedText);
  requireRunnerEndpoint(saved.endpoint);
  if (saved.endpoint != connection_->endpoint()) checkFailed();
  devices_->withDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    requireTrustedIdentity(saved.identity);
    // The reader is passed as a callback, which leaves it to the cache whether the server has to
    // be asked for this session.
    statusCache_->requireCurrent(accountId, saved.identity, [&] {
      return checkedReads_->readStatus(accountId, saved.identity.familyId);
    });
    try {
      const runner::RunnerClientSession session(saved.endpoint, accountId, saved.identity.familyId,
                                                saved.identity.enrollmentId, saved.identity.generation,
                                                platform::fromHex(saved.identity.encryptionPublicKey), device.keyId,
                                                device.seed, accessToken);
      block(session);
    } catch (const platform::CancellationError&) {
      // A cancelled block says nothing about the runner, so the cached status stays. Any other
      // failure, including one of the block's own, drops it, and the next session starts without
      // that entry.
      throw;
    } catch (...) {
      statusCache_->forget(accountId);
      throw;
    }
    connectionStore_->checkUnchanged(accountId, savedText);
  });
}

FamilyRunnerStatus FamilyRunnerRepo::status(const std::string& accountId, const std::string& familyId) {
  return checkedReads_->readStatus(accountId, familyId);
}

void FamilyRunnerRepo::forget(const std::string& accountId) {
  statusCache_->forget(accountId);
  connectionStore_->remove(accountId);
}

std::optional<std::string> FamilyRunnerRepo::savedEndpoint(const std::string& accountId,
                                                           const FamilyRunnerIdentity& identity) {
  return connectionStore_->endpoint(accountId, identity);
}

std::optional<std::int64_t> FamilyRunnerRepo::savedGeneration(const std::string& accountId) {
  return connectionStore_->generation(accountId);
}

std::optional<runner::RunnerConnectionIdentity> FamilyRunnerRepo::savedCommandIdentity(
    const std::string& accountId, const std::optional<std::string>& familyId, const std::string& deviceKeyId) {
  return connectionStore_->commandIdentity(accountId, familyId, deviceKeyId);
}

FamilyRunnerIdentity FamilyRunnerRepo::decodeIdentity(const std::string& value) const {
  // The limit is checked before parsing, so an oversized text never reaches the decoder.
  if (platform::utf16Length(value) > kMaxIdentityText) failedRequirement();
  const model::codec::JsonConfig strict{};
  return model::codec::ValueCodec<FamilyRunnerIdentity>::decode(json_->decodeOrdered(value), strict);
}

// Gives the space keys of epochs 1 to `epoch`, each sealed to the recipient, continuing from the
// envelopes kept in storage. With two kept and epoch 4, only 3 and 4 are fetched, opened with the
// device seed and sealed again. An envelope's position stands for its epoch: index 0 is epoch 1.
// With nothing kept, epoch 0 gives an empty array.
Json FamilyRunnerRepo::history(const FamilyDeviceIdentity& device, const std::string& spaceId, std::int64_t epoch,
                               const std::string& recipientKeyId, const SealPermit& permit) {
  // Bounds the number of envelope requests in the loop and the size of the array that is sent.
  if (epoch > kMaxHistoryEpoch) failedRequirement();
  const ListBytes recipient(model::uuidToBytes(recipientKeyId));
  // The key comes from the permit rather than from a parameter, so a caller cannot seal to a key
  // without presenting a checked permit.
  const platform::Bytes runnerKey = permit.publicKey(recipient, encryption::Recipient::RUNNER).toByteArray();
  const std::string keyHex = platform::toHex(runnerKey);
  crypto_->initialize();
  const std::string storageKey = "runner-history." + device.accountId + "." + spaceId + "." + recipientKeyId;
  const auto text = storage_->retrieveString(storageKey);
  History history = text ? readHistory(*json_, *text) : History{keyHex, {}};
  // Kept envelopes are of use only for the same public key. More of them than epochs, say five at
  // epoch 4, cannot belong to this state of the space and are refused rather than cut.
  if (history.publicKey != keyHex || static_cast<std::int64_t>(history.envelopes.size()) > epoch) checkFailed();
  while (static_cast<std::int64_t>(history.envelopes.size()) < epoch) {
    const std::int64_t e = static_cast<std::int64_t>(history.envelopes.size()) + 1;
    const Json envelope = spaceKeys_.envelope(device.accountId, spaceId, e);
    if (!envelope.is_object()) throw platform::IllegalArgumentError("Envelope is not a JSON object");
    // Space, epoch and key id form the context the envelope is opened with, so a reply for another
    // one is refused before any decryption.
    if (runner_reply::textOf(envelope, "space_id") != spaceId || runner_reply::integerOf(envelope, "epoch") != e ||
        runner_reply::textOf(envelope, "key_id") != device.keyId) {
      checkFailed();
    }
    const auto ciphertext = runner_reply::textOf(envelope, "ciphertext");
    if (!ciphertext) throw platform::NullValueError();
    if (ciphertext->size() != kEnvelopeHex) failedRequirement();
    const platform::Bytes sealedToDevice = platform::fromHex(*ciphertext);
    platform::Bytes spaceKey = envelopeCodec_.open(
        sealedToDevice,
        encryption::SpaceKeyEnvelopeContext(spaceId, e, device.keyId, encryption::SpaceKeyRecipientKind::DEVICE),
        device.seed);
    // The opened space key is plain from here on and is wiped on both ways out, after a failed
    // seal as well as after a good one.
    try {
      const platform::Bytes sealed = envelopeCodec_.seal(
          encryption::SpaceKeyEnvelopeContext(spaceId, e, recipientKeyId, encryption::SpaceKeyRecipientKind::RUNNER),
          spaceKey, runnerKey);
      history.envelopes.push_back(platform::toHex(sealed));
    } catch (...) {
      crypto_->wipe(spaceKey);
      throw;
    }
    crypto_->wipe(spaceKey);
  }
  // Written once, after the loop: a failure midway keeps none of the new envelopes, and the next
  // call starts from the earlier text. It is also written before the server call, so a repeat
  // after a failed call sends the same envelopes without sealing again.
  storage_->storeString(storageKey, writeHistory(*json_, history));
  Json out = Json::array();
  for (std::size_t i = 0; i < history.envelopes.size(); ++i) {
    // Envelopes read from storage were checked only for being strings, so their length is checked
    // here, together with the new ones.
    if (history.envelopes[i].size() != kEnvelopeHex) failedRequirement();
    out.push_back(Json{{"epoch", static_cast<std::int64_t>(i + 1)}, {"ciphertext", history.envelopes[i]}});
  }
  return out;
}

// ---- The personal grant.

std::optional<FamilyRunnerPersonalAccess> FamilyRunnerRepo::personalAccess(const std::string& accountId,
                                                                           const FamilyRunnerIdentity& identity) {
  // Only reads, so it does without writeLock_. The identity must still be the current one before
  // its grant is read.
  return devices_->withDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    statusCache_->requireCurrent(accountId, identity,
                                 [&] { return checkedReads_->readStatus(accountId, identity.familyId); });
    return checkedReads_->readPersonal(device, identity);
  });
}

// False also covers a family without a runner and an account without a grant; only a grant in the
// state "revoked" gives true.
bool FamilyRunnerRepo::personalAccessRevoked(const std::string& accountId, const std::string& familyId) {
  return devices_->withDevice(accountId, [&](const FamilyDeviceIdentity& device) {
    const FamilyRunnerStatus status = checkedReads_->readStatus(accountId, familyId);
    if (!status.identity) return false;
    const auto grant = checkedReads_->readPersonal(device, *status.identity);
    return grant && grant->state == "revoked";
  });
}

// The preview is the state the approval was given for, so the current grant must equal it in full.
// The exception is a grant already approved for the same recipient key: a repeat after success
// passes although, for instance, its revision has moved on.
FamilyRunnerPersonalAccess FamilyRunnerRepo::approvePersonal(const std::string& accountId,
                                                             const FamilyRunnerPersonalAccess& preview,
                                                             const std::string& accessToken) {
  return writing(accountId, [&] {
    requireTrustedIdentity(preview.identity);
    return devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
      requireCurrent(accountId, preview.identity);
      const auto current = checkedReads_->readPersonal(device, preview.identity);
      if (!current) throw platform::NullValueError();
      const bool alreadyApproved = current->approved() && current->recipientKeyId == preview.recipientKeyId &&
                                   current->publicKey == preview.publicKey;
      if (!alreadyApproved && *current != preview) {
        throw platform::IllegalStateError("Runner permission changed; review it again");
      }
      return approvePersonalListed(accountId, device, *current, accessToken, alreadyApproved);
    });
  });
}

// Approves one grant whose state the caller has just read under the lock. The runner proves its
// recipient key, the own list gets an entry for it, and the personal keys are sealed to it only
// after the permit check. The server receives the keys and the list version in one call.
FamilyRunnerPersonalAccess FamilyRunnerRepo::approvePersonalListed(const std::string& accountId,
                                                                   const FamilyDeviceIdentity& device,
                                                                   const FamilyRunnerPersonalAccess& current,
                                                                   const std::string& accessToken,
                                                                   bool alreadyApproved) {
  const FamilyRunnerIdentity& identity = current.identity;
  ListFlows flows(lists_, crypto_);
  const auto [own, family] = runnerLists_->views(accountId, identity.familyId);
  const runner::RunnerClientSession session = personalRecipients_->session(accountId, identity, device, accessToken);
  runnerLists_->trust(session, own, family);
  const auto proof = personalRecipients_->recipientProof(session, own.incarnation);
  // The grant comes from the server and the proof from the runner. Both must name the same
  // account, enrollment, space and key before that key enters a signed list.
  if (proof.accountId != accountId || proof.recipientKeyId != current.recipientKeyId ||
      proof.publicKey != current.publicKey || proof.enrollmentId != identity.enrollmentId ||
      proof.personalSpaceId != current.personalSpaceId) {
    throw platform::IllegalStateError("Runner personal recipient changed; review it again");
  }
  const encryption::RunnerPersonal entry{ListBytes(model::uuidToBytes(identity.enrollmentId)),
                                         ListBytes(model::uuidToBytes(proof.recipientKeyId)),
                                         ListBytes(platform::fromHex(proof.publicKey))};
  // An approved grant alone is not enough to stop here: the latest own list must carry the same
  // entry. If it is absent or differs, the path goes on and signs a new version.
  if (alreadyApproved && ListFlows::requireLatest(own).state.runnerPersonal == entry) return current;
  const RunnerPersonalGrant grant{entry, ListBytes(platform::fromHex(proof.proof))};
  const SignedVersion version = flows.runnerPersonalSet(accountId, own, family, device, grant);

  const encryption::Recipient recipient{ListBytes(model::uuidToBytes(current.recipientKeyId)),
                                        encryption::Recipient::RUNNER,
                                        ListBytes(platform::fromHex(current.publicKey))};
  const SealPermit permit =
      SealPermit::check(seal_target::PersonalRunner{recipient, version}, own, family, *lists_);
  // This has to follow the permit check, because it opens the personal space keys and seals them
  // to the runner.
  const Json sealed = history(device, current.personalSpaceId, current.epoch, current.recipientKeyId, permit);
  const Json reply = grantSet(accountId, identity, current, true, sealed, version);
  const auto familyRunner = family.family ? family.family->state.runner : std::nullopt;
  // Committed only with the server's receipt; the step after it needs the own list to have moved
  // already.
  lists_->commitAccount(accountId, own, version, ListFlows::listReceiptOf(reply), familyRunner);
  flows.followOwnHeadAfterChange(accountId, device.keyId, device.seed);
  // The grant is read again so that the caller gets the new revision and state from the server
  // instead of a local guess.
  const auto result = checkedReads_->readPersonal(device, identity);
  if (!result) throw platform::NullValueError();
  if (!result->approved()) checkFailed();
  return *result;
}

// Takes the runner off the own list and withdraws the grant in one call. No runner session is
// opened, so no access token is needed. An account without a grant record is an error, while a
// list without a runner entry returns the current grant and sends nothing.
std::optional<FamilyRunnerPersonalAccess> FamilyRunnerRepo::revokePersonal(const std::string& accountId,
                                                                           const FamilyRunnerIdentity& identity) {
  return writing(accountId, [&] {
    return devices_->withFreshDevice(accountId, [&](const FamilyDeviceIdentity& device) {
      requireCurrent(accountId, identity);
      const auto current = checkedReads_->readPersonal(device, identity);
      if (!current) throw platform::NullValueError();
      ListFlows flows(lists_, crypto_);
      const auto [own, family] = runnerLists_->views(accountId, identity.familyId);
      if (!ListFlows::requireLatest(own).state.runnerPersonal) return current;
      const SignedVersion version = flows.runnerPersonalRemove(accountId, own, family, device.keyId, device.seed);
      // A withdrawal hands over no keys, so the history is empty and no permit is needed.
      const Json reply = grantSet(accountId, identity, *current, false, Json::array(), version);
      const auto familyRunner = family.family ? family.family->state.runner : std::nullopt;
      lists_->commitAccount(accountId, own, version, ListFlows::listReceiptOf(reply), familyRunner);
      flows.followOwnHeadAfterChange(accountId, device.keyId, device.seed);
      return checkedReads_->readPersonal(device, identity);
    });
  });
}

// Approval and withdrawal use the same procedure and differ in what they carry: a withdrawal has
// no scopes and an empty history. The expected revisions come from the grant the caller read, so
// they describe the state the decision was based on.
Json FamilyRunnerRepo::grantSet(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                const FamilyRunnerPersonalAccess& current, bool approve, const Json& history,
                                const SignedVersion& version) {
  Json scopes = Json::array();
  if (approve) {
    for (const auto& scope : PERSONAL_SCOPES()) scopes.push_back(scope);  // a std::set: sorted
  }
  Json parameters;
  parameters["p_enrollment_id"] = identity.enrollmentId;
  parameters["p_expected_grant_revision"] = current.revision;
  parameters["p_recipient_key_id"] = current.recipientKeyId;
  // This key is kept as hex text already and only needs the prefix; hexText is for the raw bytes
  // of the body and signature.
  parameters["p_expected_public_key"] = "\\x" + current.publicKey;
  parameters["p_scopes"] = scopes;
  parameters["p_expected_authority_revision"] = current.authorityRevision;
  parameters["p_history"] = history;
  parameters["p_body"] = hexText(version.body);
  parameters["p_signature"] = hexText(version.signature);
  return backend_->call(accountId, FamilyRunnerOperation::LIST_RUNNER_PERSONAL_GRANT, parameters);
}

runner::RunnerPersonalRecipient FamilyRunnerRepo::personalRecipient(const runner::RunnerClientSession& session) {
  return personalRecipients_->personalRecipient(session);
}

}  // namespace vorla::family
