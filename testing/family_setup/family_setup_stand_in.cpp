#include "testing/family_setup/family_setup_stand_in.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "platform/bytes/hex.hpp"
#include "platform/bytes/random.hpp"
#include "platform/time/clock.hpp"
#include "platform/time/iso8601.hpp"
#include "shared/encryption/protocol/recipient_list_codec.hpp"
#include "shared/encryption/protocol/space_key_envelope.hpp"
#include "shared/encryption/protocol/recipient_list_verifier.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/enrollment_label.hpp"
#include "testing/lists/list_stand_in.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {

namespace {

// A refusal the handler turns into an error reply.
struct Refusal {
  // Status of the error reply; message becomes the "message" member of its JSON body. Handlers
  // throw this type by value and answer() catches it.
  int status;
  std::string message;
};

// Throws instead of returning a default, so handlers can read parameters without checks of their
// own. An absent key, a null and a number are refused alike as "missing"; an empty string passes.
std::string requireText(const nlohmann::ordered_json& parameters, const char* key) {
  auto found = parameters.find(key);
  if (found == parameters.end() || !found->is_string()) throw Refusal{400, std::string("missing ") + key};
  return found->get<std::string>();
}

// A byte parameter: backslash, x, lower-case hex.
std::string wireHex(const nlohmann::ordered_json& parameters, const char* key) {
  // An absent key is refused as "missing", a text without the prefix as "bad". Only the prefix is
  // tested: "\x0aff" returns "0aff", and whether the rest is hex shows when a caller decodes it.
  const std::string text = requireText(parameters, key);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  if (text.rfind("\\x", 0) != 0) throw Refusal{400, std::string("bad ") + key};
  return text.substr(2);
}

// Revisions, epochs and generations must arrive as JSON integers: 3 passes, while 3.0 and "3" are
// refused.
std::int64_t requireInteger(const nlohmann::ordered_json& parameters, const char* key) {
  auto found = parameters.find(key);
  if (found == parameters.end() || !found->is_number_integer()) throw Refusal{400, std::string("missing ") + key};
  return found->get<std::int64_t>();
}

// Counts raw bytes, so the text is twice as long: randomHex(16) gives 32 hex digits.
std::string randomHex(std::size_t bytes) { return platform::toHex(platform::randomBytes(bytes)); }

// The genesis of {"p_body", "p_signature"} decoded and verified as the first version of an
// account list's incarnation (400 "list_unverified").
std::pair<encryption::SignedVersion, encryption::Body> verifiedGenesis(
    const std::shared_ptr<encryption::ICryptoBox>& crypto, const nlohmann::ordered_json& p) {
  using encryption::ListBytes;
  encryption::RecipientListCodec codec(crypto);
  try {
    encryption::SignedVersion genesis{ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                      ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
    encryption::Body body = codec.decode(genesis.body.view());
    // The returned chain is dropped: what matters is that the verifier throws for a genesis it
    // does not accept.
    encryption::RecipientListVerifier(codec).genesisChain(genesis, std::nullopt);
    return {std::move(genesis), std::move(body)};
  } catch (const Refusal&) {
    // Refusal does not derive from std::exception. A bad parameter therefore keeps its own reason,
    // such as "missing p_body", and is not folded into "list_unverified".
    throw;
  } catch (const std::exception&) {
    // A standard exception from the hex decoding, the list codec or the verifier ends in this one
    // reason, so the reply does not tell which step failed.
    throw Refusal{400, "list_unverified"};
  }
}

}  // namespace

// Waits for a handler that still holds the lock to finish its writes before the maps are
// destroyed. The registered procedures capture this, so the backend must not route calls here once
// the object is gone.
FamilySetupStandIn::~FamilySetupStandIn() { std::lock_guard lock(mutex_); }

FamilySetupStandIn::FamilySetupStandIn(LocalBackend& backend) : backend_(backend) {
  backend.procedure("runner_status", [this](const BackendCall& call) {
    return answer("runner_status", call, [this](const std::string&, const Json& p) { return runnerStatus(p); });
  });
  backend.procedure("runner_enrollment_begin", [this](const BackendCall& call) {
    Reply reply = answer("runner_enrollment_begin", call,
                         [this](const std::string& accountId, const Json& p) { return enrollmentBegin(accountId, p); });
    // Runs after answer() has released the lock, because changed() takes it again and the listener
    // may call saveState, which locks too. The test is on the status alone, so a scripted 200 also
    // announces a change.
    if (reply.status == 200) changed();
    return reply;
  });
  backend.procedure("runner_personal_status", [this](const BackendCall& call) {
    return answer("runner_personal_status", call,
                  [this](const std::string& accountId, const Json& p) { return personalStatus(accountId, p); });
  });
  backend.procedure("family_restart_status", [this](const BackendCall& call) {
    return answer("family_restart_status", call, [this](const std::string& accountId, const Json&) {
      // An account for which no restart was set reads as not restarted, not as an error.
      auto found = restarts_.find(accountId);
      return found == restarts_.end() ? Json{{"restarted", false}} : found->second;
    });
  });
  backend.procedure("account_status", [this](const BackendCall& call) {
    // call is captured by reference, which holds because answer() runs the handler before it
    // returns.
    return answer("account_status", call, [this, &call](const std::string& accountId, const Json&) {
      auto found = accountStatuses_.find(accountId);
      // An account without a record is an ordinary answer here, whereas pinStatus and
      // deviceRequest refuse it with 404.
      if (found == accountStatuses_.end()) return Json{{"account_id", accountId}, {"initialized", false}};
      // The backend names the session that asked, unless the test set another.
      Json status = statusSeen(accountId);
      if (status.is_object() && !status.contains("session_id") && call.sessionId) status["session_id"] = *call.sessionId;
      return status;
    });
  });
}

void FamilySetupStandIn::serveBootstrap(ListStandIn& lists, SpaceRecordStandIn& spaces,
                                        std::shared_ptr<encryption::ICryptoBox> crypto) {
  {
    // The pointers are set before the first of the procedures below is registered. That order lets
    // handlers such as grantSet, bootstrap and familyCreate use them without a null check.
    std::lock_guard lock(mutex_);
    lists_ = &lists;
    spaces_ = &spaces;
    crypto_ = std::move(crypto);
  }
  backend_.procedure("list_account_bootstrap", [this](const BackendCall& call) {
    Reply reply = answer("list_account_bootstrap", call, [this, &call](const std::string& accountId, const Json& p) {
      return bootstrap(accountId, call.sessionId, p);
    });
    if (reply.status == 200) changed();
    return reply;
  });
  serveSetup();
  backend_.procedure("list_runner_personal_grant_set", [this](const BackendCall& call) {
    Reply reply = answer("list_runner_personal_grant_set", call,
                         [this](const std::string& accountId, const Json& p) { return grantSet(accountId, p); });
    if (reply.status == 200) changed();
    return reply;
  });
  // One handler serves both procedures. "list_runner_set" enters the runner of a family whose
  // space is still at epoch 0; "list_runner_family_provision" enters one whose space has epochs
  // already, so the keys of those epochs must come along.
  for (const bool withHistory : {false, true}) {
    const std::string procedure = withHistory ? "list_runner_family_provision" : "list_runner_set";
    // procedure and withHistory are captured by value: they end with this pass of the loop, while
    // the backend keeps the lambda.
    backend_.procedure(procedure, [this, procedure, withHistory](const BackendCall& call) {
      Reply reply = answer(procedure, call, [this, withHistory](const std::string& accountId, const Json& p) {
        return runnerProvision(accountId, p, withHistory);
      });
      if (reply.status == 200) changed();
      return reply;
    });
  }
  backend_.procedure("family_recovery_material", [this](const BackendCall& call) {
    // Reading a page alters no record, so no change is announced.
    return answer("family_recovery_material", call,
                  [this](const std::string& accountId, const Json& p) { return recoveryPage(accountId, p); });
  });
  backend_.procedure("family_device_deliver", [this](const BackendCall& call) {
    return answer("family_device_deliver", call,
                  [this](const std::string& accountId, const Json& p) { return deliver(accountId, p); });
  });
}

void FamilySetupStandIn::setRecoveryMaterial(const std::string& familyId, RecoveryMaterial material) {
  std::lock_guard lock(mutex_);
  recoveries_[familyId] = std::move(material);
  recoveryEdits_.erase(familyId);
}

// edit runs inside recoveryPage with the lock held, so it must not call back into this object. It
// may change the finished page in place and is told the epoch the caller asked to continue after.
// Only pages built from set material pass through it.
void FamilySetupStandIn::editRecoveryPages(const std::string& familyId,
                                           std::function<void(Json& page, std::int64_t after)> edit) {
  std::lock_guard lock(mutex_);
  recoveryEdits_[familyId] = std::move(edit);
}

// A predictable key per epoch: 32 bytes that each hold the epoch's low byte, so a test can work
// out what an opened envelope must contain. Epoch 3 gives 32 bytes of 0x03; epoch 256 gives the
// same key as epoch 0.
std::vector<std::uint8_t> FamilySetupStandIn::epochKey(std::int64_t epoch) {
  return std::vector<std::uint8_t>(32, static_cast<std::uint8_t>(epoch & 0xff));
}

void FamilySetupStandIn::requireOwnFamily(const std::string& accountId, const std::string& familyId) const {
  const auto family = lists_ ? lists_->familyOf(accountId) : std::nullopt;
  if (!family || family->familyId != familyId) throw Refusal{404, "family_not_found"};
}

std::optional<std::string> FamilySetupStandIn::familyOf(const std::string& accountId) const {
  if (lists_ != nullptr) {
    if (const auto family = lists_->familyOf(accountId)) return family->familyId;
    return std::nullopt;
  }
  auto created = createdFamilies_.find(accountId);
  if (created == createdFamilies_.end()) return std::nullopt;
  return created->second;
}

// The account's status as the calling session should see it. One status is stored per account and
// names the device that wrote it last. If session 2 belongs to device B while the status names
// device A, the returned copy shows B's key and state, taken from B's request. The stored status
// comes back unchanged when there is no session, no device tied to it or no request for that
// device; an unknown account gives null. Relies on callSession_, which answer() sets.
FamilySetupStandIn::Json FamilySetupStandIn::statusSeen(const std::string& accountId) const {
  auto status = accountStatuses_.find(accountId);
  if (status == accountStatuses_.end()) return Json(nullptr);
  Json seen = status->second;
  if (!callSession_ || !seen.is_object()) return seen;
  auto device = sessionDevices_.find({accountId, *callSession_});
  if (device == sessionDevices_.end() || seen.value("device_key_id", "") == device->second) return seen;
  auto requests = deviceRequests_.find(accountId);
  if (requests == deviceRequests_.end()) return seen;
  auto request = requests->second.find(device->second);
  if (request == requests->second.end()) return seen;
  seen["device_key_id"] = device->second;
  seen["device_public_key"] = request->second.value("public_key", "");
  seen["device_state"] = request->second.value("state", "");
  // An expiry belongs to a pending request only. The erase below keeps the other device's expiry,
  // copied along with the stored status, from appearing beside this device's state.
  if (request->second.value("state", "") == "pending" && request->second.contains("expires_at")) {
    seen["device_expires_at"] = request->second.at("expires_at");
  } else {
    seen.erase("device_expires_at");
  }
  return seen;
}

FamilySetupStandIn::Json FamilySetupStandIn::recoveryPage(const std::string& accountId, const Json& p) const {
  const std::string familyId = requireText(p, "p_family_id");
  const std::int64_t after = requireInteger(p, "p_after_epoch");
  auto found = recoveries_.find(familyId);
  if (found == recoveries_.end() && spaces_ != nullptr) {
    // As the service keeps them: every epoch key of the family space sealed to the caller's
    // recovery key, as the registration's history and each new epoch's envelopes left them.
    requireOwnFamily(accountId, familyId);
    const auto status = accountStatuses_.find(accountId);
    const std::string recoveryKeyId = status == accountStatuses_.end() ? "" : status->second.value("recovery_key_id", "");
    const std::optional<SpaceRecordStandIn::SpaceStatus> space = spaces_->statusOf(familyId);
    if (!space) throw Refusal{404, "space_not_found"};
    Json envelopes = Json::array();
    for (const auto& envelope : spaces_->envelopesFor(familyId, recoveryKeyId)) {
      // Epochs the caller has and epochs beyond the space's current one are left out: with after 2
      // and the space at 4, epochs 3 and 4 pass and 5 does not.
      if (envelope.epoch <= after || envelope.epoch > space->epoch) continue;
      // A page size of 0 means no limit. The test follows the filter, so envelopes passed over do
      // not use up the page.
      if (recoveryPageSize_ != 0 && envelopes.size() == recoveryPageSize_) break;
      envelopes.push_back(Json{{"epoch", envelope.epoch}, {"ciphertext", envelope.ciphertext}});
    }
    return Json{{"space_id", familyId},
                {"recovery_key_id", recoveryKeyId},
                {"epoch", space->epoch},
                {"authority_revision", space->authorityRevision},
                {"envelopes", std::move(envelopes)}};
  }
  if (found == recoveries_.end() || crypto_ == nullptr) throw Refusal{404, "family_not_found"};
  const RecoveryMaterial& material = found->second;
  encryption::SpaceKeyEnvelopeCodec codec(crypto_);
  Json envelopes = Json::array();
  // A negative after starts at epoch 1. With after 2, epoch 5 and pageSize 2 this seals epochs 3
  // and 4, and the next call with after 4 gets 5 alone. Unlike recoveryPageSize_, a pageSize of 0
  // gives an empty page.
  for (std::int64_t epoch = std::max<std::int64_t>(after, 0) + 1;
       epoch <= material.epoch && envelopes.size() < material.pageSize; ++epoch) {
    const encryption::SpaceKeyEnvelopeContext context(familyId, epoch, material.recoveryKeyId,
                                                      encryption::SpaceKeyRecipientKind::RECOVERY);
    envelopes.push_back(Json{{"epoch", epoch},
                             {"ciphertext", platform::toHex(codec.seal(context, epochKey(epoch),
                                                                       material.recoveryPublicKey))}});
  }
  Json page{{"space_id", familyId},
            {"recovery_key_id", material.recoveryKeyId},
            {"epoch", material.epoch},
            {"authority_revision", material.authorityRevision},
            {"envelopes", std::move(envelopes)}};
  // Runs last, so the edit sees the page just as it would be sent and can alter its envelopes as
  // well as its header fields.
  if (auto edit = recoveryEdits_.find(familyId); edit != recoveryEdits_.end()) edit->second(page, after);
  return page;
}

// Stores sealed epoch keys as family space envelopes of the calling device and returns how many
// were new. The entries are parsed in full before the first is stored, so one malformed entry
// refuses the call with nothing written.
FamilySetupStandIn::Json FamilySetupStandIn::deliver(const std::string& accountId, const Json& p) {
  const std::string familyId = requireText(p, "p_family_id");
  const std::string keyId = requireText(p, "p_recipient_key_id");
  auto found = recoveries_.find(familyId);
  std::int64_t revision = 0;
  if (found != recoveries_.end()) {
    revision = found->second.authorityRevision;
  } else {
    requireOwnFamily(accountId, familyId);
    const std::optional<SpaceRecordStandIn::SpaceStatus> space = spaces_ ? spaces_->statusOf(familyId) : std::nullopt;
    if (!space) throw Refusal{404, "family_not_found"};
    revision = space->authorityRevision;
  }
  // The caller must have prepared its envelopes against the current authority revision: with the
  // space at 4, a call that expects 3 is refused.
  if (requireInteger(p, "p_expected_revision") != revision) throw Refusal{409, "authority_changed"};
  // Only to the calling device, once it is active: never to another device's key.
  const Json seen = statusSeen(accountId);
  if (!seen.is_object() || seen.value("device_key_id", "") != keyId || seen.value("device_state", "") != "active") {
    throw Refusal{409, "device_not_active"};
  }
  auto history = p.find("p_history_envelopes");
  if (history == p.end() || !history->is_array()) throw Refusal{400, "missing p_history_envelopes"};
  std::vector<space::DeviceSpaceEnvelope> envelopes;
  for (const auto& entry : *history) {
    if (!entry.is_object()) throw Refusal{400, "bad p_history_envelopes"};
    envelopes.push_back({familyId, requireInteger(entry, "epoch"), keyId, requireText(entry, "ciphertext")});
  }
  // An envelope the device holds already stays as it is.
  std::set<std::int64_t> held;
  if (spaces_ != nullptr) {
    for (const auto& envelope : spaces_->envelopesFor(familyId, keyId)) held.insert(envelope.epoch);
  }
  std::size_t delivered = 0;
  for (const auto& envelope : envelopes) {
    if (spaces_ == nullptr || !held.insert(envelope.epoch).second) continue;
    spaces_->putEnvelope(envelope);
    ++delivered;
  }
  return Json{{"delivered", delivered}};
}

// First half of a runner's enrollment: checks the expected generation, writes the challenge and
// keeps the identity as pending. The family's current runner stays in place until activated() is
// called with the enrollment id.
FamilySetupStandIn::Json FamilySetupStandIn::enrollmentBegin(const std::string& accountId, const Json& p) {
  const std::string familyId = requireText(p, "p_family_id");
  const RunnerIdentity identity{requireText(p, "p_installation_id"), requireText(p, "p_enrollment_id"),
                                requireText(p, "p_signing_public_key"), requireText(p, "p_encryption_public_key")};
  const std::int64_t expected = requireInteger(p, "p_expected_generation");
  const std::string hostId = requireText(p, "p_host_id");
  auto runner = runners_.find(familyId);
  if (runner == runners_.end()) throw Refusal{404, "family_not_found"};
  // The generation works as a compare-and-set. Of two enrollments begun at generation 3, the first
  // one activated moves it to 4, activated() then turns the other down, and a new begin that still
  // expects 3 is refused here.
  if (runner->second.generation != expected) throw Refusal{409, "generation_changed"};
  // The challenge names the device of the calling session, as the account's status shows it to
  // that session: another device of the account signed in since does not take its place.
  std::optional<std::string> deviceKey;
  if (const Json status = statusSeen(accountId); status.is_object()) {
    auto key = status.find("device_key_id");
    if (key != status.end() && key->is_string()) deviceKey = key->get<std::string>();
  }
  if (!deviceKey) throw Refusal{409, "device_not_active"};
  // Thirteen values in a fixed order, joined by newlines with none at the end, so whoever reads
  // the text finds them by position. The three random ones make two challenges differ even when
  // the parameters are the same.
  const std::vector<std::string> lines{runner::RUNNER_ENROLLMENT_LABEL,
                                       identity.enrollmentId,
                                       familyId,
                                       identity.installationId,
                                       identity.signingPublicKey,
                                       identity.encryptionPublicKey,
                                       std::to_string(expected),
                                       randomHex(16),
                                       accountId,
                                       *deviceKey,
                                       hostId,
                                       randomHex(16),
                                       randomHex(16)};
  std::string challenge;
  for (std::size_t i = 0; i < lines.size(); ++i) challenge += (i ? "\n" : "") + lines[i];
  // A second begin under the same enrollment id replaces the earlier pending record. The
  // generation is kept with it because activated() compares it again.
  enrollments_[identity.enrollmentId] = PendingEnrollment{familyId, expected, identity};
  return Json{{"enrollment_id", identity.enrollmentId}, {"challenge", challenge}};
}

// Second half of the enrollment: the pending identity becomes the family's runner and the
// generation rises by one. Returns false for an unknown id or when the generation has moved on
// since the begin, and tells no listener then. Takes the lock itself, so it must not be called
// from a handler.
bool FamilySetupStandIn::activated(const std::string& enrollmentId) {
  {
    std::lock_guard lock(mutex_);
    auto found = enrollments_.find(enrollmentId);
    if (found == enrollments_.end()) return false;
    // Copied before the erase, which destroys the entry found points to. The record is used up
    // even if the generation check below fails, so the same id needs a new enrollmentBegin before
    // another try.
    const PendingEnrollment pending = found->second;
    enrollments_.erase(found);
    auto runner = runners_.find(pending.familyId);
    if (runner == runners_.end() || runner->second.generation != pending.expectedGeneration) return false;
    runner->second.generation = pending.expectedGeneration + 1;
    runner->second.identity = pending.identity;
  }
  changed();
  return true;
}

// Stores a pending grant at revision 1 without scopes, in place of a grant the account had for
// this enrollment. grantSet later compares its parameters with the revision, keys and authority
// revision written here, and epoch tells it how many keys an approval must bring. Takes the lock
// through setGrant.
FamilySetupStandIn::Json FamilySetupStandIn::proposeGrant(const GrantProposal& proposal) {
  Json grant{{"space_id", proposal.personalSpaceId},
             {"output_account_id", proposal.accountId},
             {"enrollment_id", proposal.enrollmentId},
             {"recipient_key_id", proposal.recipientKeyId},
             {"public_key", proposal.publicKey},
             {"scopes", Json::array()},
             {"state", "pending"},
             {"revision", 1},
             {"authority_revision", proposal.authorityRevision},
             {"epoch", proposal.epoch}};
  setGrant(proposal.accountId, proposal.enrollmentId, grant);
  return grant;
}

std::optional<FamilySetupStandIn::Json> FamilySetupStandIn::hostProposes(const std::string& accountId,
                                                                        const std::string& enrollmentId,
                                                                        const std::string& personalSpaceId,
                                                                        const std::string& recipientKeyId,
                                                                        const std::string& publicKeyHex) {
  GrantProposal proposal{accountId, enrollmentId, personalSpaceId, recipientKeyId, publicKeyHex, 1, 1};
  {
    std::lock_guard lock(mutex_);
    auto found = grants_.find({accountId, enrollmentId});
    // A grant that was set to JSON null counts as none, so the proposal goes ahead and overwrites
    // it.
    if (found != grants_.end() && found->second.is_object()) return std::nullopt;
    if (spaces_ != nullptr) {
      if (const auto space = spaces_->statusOf(personalSpaceId)) {
        proposal.epoch = space->epoch;
        proposal.authorityRevision = space->authorityRevision;
      }
    }
  }
  // Stands outside the block above because proposeGrant takes the lock again through setGrant and
  // calls the listener afterwards.
  return proposeGrant(proposal);
}

// The sealed keys sent with the latest successful grantSet, or null before the first. After a
// revocation this is an empty array, because grantSet accepts no entries with one and stores what
// was sent.
FamilySetupStandIn::Json FamilySetupStandIn::grantHistory(const std::string& accountId,
                                                          const std::string& enrollmentId) const {
  std::lock_guard lock(mutex_);
  auto found = histories_.find({accountId, enrollmentId});
  return found == histories_.end() ? Json(nullptr) : found->second;
}

// Revision and key history together, read under one lock so that they belong to each other. A
// pending or revoked grant gives nullopt, as does an approved one put in through setGrant for
// which no history is recorded.
std::optional<FamilySetupStandIn::ApprovedGrant> FamilySetupStandIn::approvedGrant(
    const std::string& accountId, const std::string& enrollmentId) const {
  std::lock_guard lock(mutex_);
  auto grant = grants_.find({accountId, enrollmentId});
  auto history = histories_.find({accountId, enrollmentId});
  if (grant == grants_.end() || !grant->second.is_object() || grant->second.value("state", "") != "approved" ||
      history == histories_.end() || !grant->second.value("revision", Json()).is_number_integer()) {
    return std::nullopt;
  }
  return ApprovedGrant{grant->second.at("revision").get<std::int64_t>(), history->second};
}

// Sorted and without duplicates, thanks to the set. createdFamilies_ holds one family per account,
// so for an account that has founded a second one only the later id appears.
std::vector<std::string> FamilySetupStandIn::createdFamilyIds() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> ids;
  for (const auto& [accountId, familyId] : createdFamilies_) ids.insert(familyId);
  return {ids.begin(), ids.end()};
}

// The raw public key of a device still waiting for approval. A request that is active, cancelled
// or revoked gives nullopt, the same as an unknown account or key.
std::optional<platform::Bytes> FamilySetupStandIn::pendingDeviceKey(const std::string& accountId,
                                                                   const std::string& deviceKeyId) const {
  std::lock_guard lock(mutex_);
  auto requests = deviceRequests_.find(accountId);
  if (requests == deviceRequests_.end()) return std::nullopt;
  auto found = requests->second.find(deviceKeyId);
  if (found == requests->second.end() || found->second.value("state", "") != "pending") return std::nullopt;
  // The stored key text may come from a loaded state and was not decoded before, so a failure to
  // decode it is treated as no pending key.
  try {
    return platform::fromHex(found->second.value("public_key", ""));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Approves or revokes a grant: scopes with entries approve, an empty array revokes. The grant is
// compared, the history checked and the list version appended before history and grant are
// written, so a refusal leaves both as they were.
FamilySetupStandIn::Json FamilySetupStandIn::grantSet(const std::string& accountId, const Json& p) {
  using encryption::ListBytes;
  const std::string enrollmentId = requireText(p, "p_enrollment_id");
  const std::int64_t revision = requireInteger(p, "p_expected_grant_revision");
  const std::string recipientKeyId = requireText(p, "p_recipient_key_id");
  const std::string publicKey = wireHex(p, "p_expected_public_key");
  const std::int64_t authorityRevision = requireInteger(p, "p_expected_authority_revision");
  const auto scopes = p.find("p_scopes");
  const auto history = p.find("p_history");
  // An absent or null p_scopes is refused and does not count as a revocation; revoking takes an
  // explicit empty array.
  if (scopes == p.end() || !scopes->is_array()) throw Refusal{400, "missing p_scopes"};
  if (history == p.end() || !history->is_array()) throw Refusal{400, "missing p_history"};
  auto found = grants_.find({accountId, enrollmentId});
  if (found == grants_.end() || !found->second.is_object()) throw Refusal{404, "grant_not_found"};
  Json& grant = found->second;
  // The caller repeats the grant it decided on, and a difference in one field means it has changed
  // since. A field the grant lacks reads as null, which equals none of the typed values, so an
  // incomplete grant is refused instead of raising a JSON error.
  if (grant.value("revision", Json()) != revision || grant.value("recipient_key_id", Json()) != recipientKeyId ||
      grant.value("public_key", Json()) != publicKey ||
      grant.value("authority_revision", Json()) != authorityRevision) {
    throw Refusal{409, "grant_changed"};
  }
  const bool approve = !scopes->empty();
  // An approval carries the space's keys of every epoch up to the grant's, each sealed once.
  if (approve) {
    const Json epoch = grant.value("epoch", Json());
    // Complete means one entry per epoch, in order from 1. A grant at epoch 3 needs entries 1, 2,
    // 3, each with a string ciphertext; 1, 3, 2 is refused, and so is a fourth entry. The loop
    // ends at the first entry that does not fit.
    bool complete = epoch.is_number_integer() && history->size() == epoch.get<std::size_t>();
    for (std::size_t i = 0; complete && i < history->size(); ++i) {
      const Json& entry = (*history)[i];
      complete = entry.is_object() && entry.value("epoch", Json()) == static_cast<std::int64_t>(i + 1) &&
                 entry.value("ciphertext", Json()).is_string();
    }
    if (!complete) throw Refusal{400, "history_incomplete"};
  } else if (!history->empty()) {
    // A revocation hands out no keys, so entries sent with one are refused rather than ignored.
    throw Refusal{400, "history_unexpected"};
  }
  encryption::SignedVersion version;
  encryption::Body body;
  encryption::RecipientListCodec codec(crypto_);
  try {
    version = encryption::SignedVersion{ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                        ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
    body = codec.decode(version.body.view());
  } catch (const Refusal&) {
    throw;
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  // The version is appended under the caller's account id, so it has to be an account list and
  // carry that same id.
  if (body.kind != encryption::ListKind::ACCOUNT || body.listId != ListBytes(model::uuidToBytes(accountId))) {
    throw Refusal{400, "list_unverified"};
  }
  // append returns a status and a reason when the list does not take the version, and both go to
  // the caller as they are. It stands before the writes below so that a refused version changes no
  // grant.
  if (auto refused = lists_->append(accountId, version)) throw Refusal{refused->first, refused->second};
  histories_[{accountId, enrollmentId}] = *history;
  grant["scopes"] = *scopes;
  grant["state"] = approve ? "approved" : "revoked";
  // Raising the revision makes a repeat of the same call fail: once revision 1 is approved the
  // grant stands at 2, and a second call that expects 1 gets "grant_changed".
  grant["revision"] = revision + 1;
  return Json{{"list", {{"incarnation", body.incarnation}, {"seq", body.seq}, {"hash", codec.hash(version).toText()}}}};
}

// Null until "list_runner_family_provision" has succeeded for this pair; "list_runner_set" carries
// no history and stores none here.
FamilySetupStandIn::Json FamilySetupStandIn::familyHistory(const std::string& familyId,
                                                           const std::string& enrollmentId) const {
  std::lock_guard lock(mutex_);
  auto found = familyHistories_.find({familyId, enrollmentId});
  return found == familyHistories_.end() ? Json(nullptr) : found->second;
}

// Enters the activated runner in the family's list. Without history the space must be at epoch 0
// and the caller names the runner's generation. With history it names the space's authority
// revision and brings the key of each epoch so far, sealed for the runner.
FamilySetupStandIn::Json FamilySetupStandIn::runnerProvision(const std::string& accountId, const Json& p,
                                                             bool withHistory) {
  using encryption::ListBytes;
  const std::string enrollmentId = requireText(p, "p_enrollment_id");
  encryption::SignedVersion version;
  encryption::Body body;
  encryption::RecipientListCodec codec(crypto_);
  try {
    version = encryption::SignedVersion{ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                        ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
    body = codec.decode(version.body.view());
  } catch (const Refusal&) {
    throw;
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  const auto* state = std::get_if<encryption::FamilyState>(&body.state);
  // get_if gives null when the body holds another kind of state, so that is tested before the
  // runner is read. The list has to name the very enrollment the parameters name.
  if (body.kind != encryption::ListKind::FAMILY || state == nullptr || !state->runner ||
      state->runner->enrollmentId != ListBytes(model::uuidToBytes(enrollmentId))) {
    throw Refusal{400, "list_unverified"};
  }
  // The family is taken from the list version itself, not from a parameter, so the two cannot
  // disagree.
  const std::string familyId = model::uuidFromBytes(body.listId.view());
  auto runner = runners_.find(familyId);
  if (runner == runners_.end()) throw Refusal{404, "family_not_found"};
  // The runner must be the one activated() made current. An enrollment still pending, or one
  // replaced by a later enrollment, is refused.
  if (!runner->second.identity || runner->second.identity->enrollmentId != enrollmentId) {
    throw Refusal{409, "enrollment_not_active"};
  }
  const std::optional<SpaceRecordStandIn::SpaceStatus> space = spaces_->statusOf(familyId);
  // A family whose space is unknown counts as epoch 0, which the branch without history accepts;
  // the branch with history refuses it through its own test on space.
  const std::int64_t epoch = space ? space->epoch : 0;
  if (!withHistory) {
    if (requireInteger(p, "p_expected_generation") != runner->second.generation) {
      throw Refusal{409, "generation_changed"};
    }
    if (epoch != 0) throw Refusal{409, "authority_changed"};
  } else {
    if (!space || requireInteger(p, "p_expected_revision") != space->authorityRevision) {
      throw Refusal{409, "authority_changed"};
    }
    const auto history = p.find("p_history");
    if (history == p.end() || !history->is_array()) throw Refusal{400, "missing p_history"};
    // The lower bound matters at epoch 0, where an empty history would have the matching size and
    // pass as complete. Such a family goes through "list_runner_set" instead.
    bool complete = epoch >= 1 && history->size() == static_cast<std::size_t>(epoch);
    for (std::size_t i = 0; complete && i < history->size(); ++i) {
      const Json& entry = (*history)[i];
      complete = entry.is_object() && entry.value("epoch", Json()) == static_cast<std::int64_t>(i + 1) &&
                 entry.value("ciphertext", Json()).is_string();
    }
    if (!complete) throw Refusal{400, "history_incomplete"};
  }
  // Placed before the histories, envelopes, recipients and runner are touched, so a version the
  // list refuses leaves them unchanged.
  if (auto refused = lists_->append(accountId, version)) throw Refusal{refused->first, refused->second};
  if (withHistory) {
    familyHistories_[{familyId, enrollmentId}] = p.at("p_history");
    // The history is the runner's envelopes of the family space, read as every recipient's are.
    for (const Json& entry : p.at("p_history")) {
      spaces_->putEnvelope(space::DeviceSpaceEnvelope{familyId, entry.at("epoch").get<std::int64_t>(), enrollmentId,
                                                      entry.at("ciphertext").get<std::string>()});
    }
  }
  if (!withHistory && space) {
    // The family space of a new family takes its recipients now: the founder's devices and
    // recovery key, as its personal space names them, and the runner in place of the placeholder.
    Json recipients = Json::array();
    if (auto shown = accountStatuses_.find(accountId); shown != accountStatuses_.end()) {
      if (const auto personal = spaces_->statusOf(shown->second.value("personal_space_id", ""))) {
        for (const Json& recipient : personal->recipients) {
          // Kind 2 marks a runner, as the entry pushed below shows. Skipping it keeps a runner of
          // the founder's personal space from being carried into the family space beside the new
          // one.
          if (recipient.value("kind", 0) != 2) recipients.push_back(recipient);
        }
      }
    }
    recipients.push_back(Json{{"key_id", enrollmentId},
                              {"kind", 2},
                              {"public_key", runner->second.identity->encryptionPublicKey}});
    // Writable, epoch and authority revision go back as they were read; only the recipients are
    // replaced.
    spaces_->spaceStatus(familyId, {space->writable, space->epoch, space->authorityRevision, recipients});
  }
  // These two feed runnerStatus, which reports the space writable again once its epoch has passed
  // provisionedEpoch. For a runner provisioned at epoch 2, a space still at 2 reads as not
  // writable and one at 3 as writable.
  runner->second.spaceWritable = false;
  runner->second.provisionedEpoch = epoch;
  return Json{{"list", {{"incarnation", body.incarnation}, {"seq", body.seq}, {"hash", codec.hash(version).toText()}}}};
}

void FamilySetupStandIn::serveSetup() {
  const auto serve = [this](const std::string& procedure, auto handle) {
    // handle and procedure are copied into the lambda, because the helper's parameters end when it
    // returns and the backend goes on calling.
    backend_.procedure(procedure, [this, procedure, handle](const BackendCall& call) {
      Reply reply = answer(procedure, call, handle);
      if (reply.status == 200) changed();
      return reply;
    });
  };
  serve("device_request", [this](const std::string& a, const Json& p) { return deviceRequest(a, p, false); });
  serve("device_request_renew", [this](const std::string& a, const Json& p) { return deviceRequest(a, p, true); });
  serve("device_request_cancel", [this](const std::string& a, const Json& p) { return deviceRequestCancel(a, p); });
  serve("pin_material", [this](const std::string& a, const Json&) { return pinMaterial(a); });
  serve("personal_reset_preview", [this](const std::string& a, const Json&) {
    // Without a preview set by a test, a reset is reported as allowed for an account outside a
    // family.
    auto found = resetPreviews_.find(a);
    if (found != resetPreviews_.end()) return found->second;
    return Json{{"family_mode", "none"}, {"reason", nullptr}, {"allowed", true}, {"other_device_signed_in", false}};
  });
  serve("recovery_material", [this](const std::string& a, const Json& p) { return recoveryMaterial(a, p); });
  serve("list_pin_recovery_complete",
        [this](const std::string& a, const Json& p) { return pinRecoveryComplete(a, p); });
  serve("list_personal_reset", [this](const std::string& a, const Json& p) { return personalReset(a, p); });
  serve("list_family_create", [this](const std::string& a, const Json& p) { return familyCreate(a, p); });
  serve("pin_status", [this](const std::string& a, const Json&) { return pinStatus(a); });
  serve("list_pin_register", [this](const std::string& a, const Json& p) { return pinRegister(a, p); });
}

// Puts the PIN status together from the registration, the device requests and the spaces.
// Attempts, waiting time and lock are fixed values, as this class counts no wrong tries.
FamilySetupStandIn::Json FamilySetupStandIn::pinStatus(const std::string& accountId) const {
  auto status = accountStatuses_.find(accountId);
  if (status == accountStatuses_.end()) throw Refusal{404, "account_not_found"};
  const std::string spaceId = status->second.value("personal_space_id", "");
  const auto space = spaces_->statusOf(spaceId);
  if (!space) throw Refusal{404, "space_not_found"};
  Json reply{{"registered", false}};
  auto registration = registrations_.find(accountId);
  if (registration != registrations_.end()) {
    reply["registered"] = true;
    reply["registration_id"] = registration->second.at("registration_id");
  }
  std::int64_t trusted = 0;
  if (auto requests = deviceRequests_.find(accountId); requests != deviceRequests_.end()) {
    // Adds the comparison itself, 1 for an active request and 0 otherwise: one active, one pending
    // and one revoked request give 1.
    for (const auto& [keyId, request] : requests->second) trusted += request.value("state", "") == "active";
  }
  reply["attempts"] = 0;
  reply["retry_after_ms"] = 0;
  reply["locked"] = false;
  // At least 1 is reported, because an account whose status was set directly may have no device
  // requests at all.
  reply["trusted_device_count"] = std::max<std::int64_t>(trusted, 1);
  reply["password_backup_present"] = false;
  reply["personal_space_id"] = spaceId;
  reply["personal_epoch"] = space->epoch;
  reply["personal_authority_revision"] = space->authorityRevision;
  if (const std::optional<std::string> family = familyOf(accountId)) {
    reply["family_id"] = *family;
    if (const auto familySpace = spaces_->statusOf(*family)) {
      reply["family_epoch"] = familySpace->epoch;
      reply["family_authority_revision"] = familySpace->authorityRevision;
    }
  }
  return reply;
}

// Sets an account's PIN registration or replaces the one it has. The caller names the registration
// it expects to replace and the revisions it has seen, and brings the epoch keys of its spaces
// sealed to the new recovery key. These are checked before the list version is appended, so a
// stale or incomplete call does not move the list.
FamilySetupStandIn::Json FamilySetupStandIn::pinRegister(const std::string& accountId, const Json& p) {
  using encryption::ListBytes;
  auto status = accountStatuses_.find(accountId);
  if (status == accountStatuses_.end()) throw Refusal{404, "account_not_found"};
  Json& shown = status->second;
  // Only its presence as text is required; the value is not kept.
  requireText(p, "p_operation_id");
  const std::string registrationId = requireText(p, "p_registration_id");
  const std::string recoveryKeyId = requireText(p, "p_recovery_key_id");
  const std::string recoveryPublicKey = wireHex(p, "p_recovery_public_key");
  auto held = registrations_.find(accountId);
  // An absent parameter and an explicit null both read as null, which is what an account without a
  // registration must send. Once a registration r1 is held, the next call has to name r1.
  const Json expected = p.value("p_expected_registration_id", Json());
  const Json current = held == registrations_.end() ? Json(nullptr) : held->second.at("registration_id");
  if (expected != current) throw Refusal{409, "pin_registration_changed"};
  const std::string spaceId = shown.value("personal_space_id", "");
  auto space = spaces_->statusOf(spaceId);
  if (!space) throw Refusal{404, "space_not_found"};
  if (requireInteger(p, "p_expected_personal_revision") != space->authorityRevision) {
    throw Refusal{409, "authority_changed"};
  }
  // One entry per epoch in order from 1, each with a ciphertext: for epoch 2 that is 1, 2. At
  // epoch 0 an empty array passes, while null does not, because it is no array.
  const auto complete = [](const Json& history, std::int64_t epoch) {
    if (!history.is_array() || history.size() != static_cast<std::size_t>(epoch)) return false;
    for (std::size_t i = 0; i < history.size(); ++i) {
      if (!history[i].is_object() || history[i].value("epoch", Json()) != static_cast<std::int64_t>(i + 1) ||
          !history[i].value("ciphertext", Json()).is_string()) {
        return false;
      }
    }
    return true;
  };
  const Json personalHistory = p.value("p_personal_recovery_history", Json());
  if (!complete(personalHistory, space->epoch)) throw Refusal{400, "history_incomplete"};
  const Json familyHistory = p.value("p_family_recovery_history", Json());
  const std::optional<std::string> family = familyOf(accountId);
  // Outside a family both family parameters must be null or absent. If the caller still names one,
  // it prepared the call before it left, and the registration would seal keys for a space it is no
  // longer in.
  if (!family) {
    if (!p.value("p_family_id", Json()).is_null() || !familyHistory.is_null()) throw Refusal{409, "family_changed"};
  } else {
    if (p.value("p_family_id", Json()) != *family) throw Refusal{409, "family_changed"};
    const auto familySpace = spaces_->statusOf(*family);
    const std::int64_t familyEpoch = familySpace ? familySpace->epoch : 0;
    // The revision is compared only when the family's space is known. Otherwise the family counts
    // as epoch 0 and its history has to be an empty array.
    if (familySpace && p.value("p_expected_family_revision", Json()) != familySpace->authorityRevision) {
      throw Refusal{409, "authority_changed"};
    }
    if (!complete(familyHistory, familyEpoch)) throw Refusal{400, "history_incomplete"};
  }
  encryption::SignedVersion version;
  encryption::Body body;
  encryption::RecipientListCodec codec(crypto_);
  try {
    version = encryption::SignedVersion{ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                        ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
    body = codec.decode(version.body.view());
  } catch (const Refusal&) {
    throw;
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  const auto* state = std::get_if<encryption::AccountState>(&body.state);
  // Appending goes by the caller's account id, so a family list or another account's list is
  // turned down before it gets there.
  if (body.kind != encryption::ListKind::ACCOUNT || body.listId != ListBytes(model::uuidToBytes(accountId)) ||
      state == nullptr) {
    throw Refusal{400, "list_unverified"};
  }
  if (auto refused = lists_->append(accountId, version)) throw Refusal{refused->first, refused->second};
  // The record is replaced as a whole, so nothing of an earlier registration remains. pinMaterial
  // reads back the blob and the proof envelope, and pinRecoveryComplete compares a proof token
  // with the hash.
  registrations_[accountId] = Json{{"registration_id", registrationId},
                                   {"blob", wireHex(p, "p_blob")},
                                   {"recovery_key_id", recoveryKeyId},
                                   {"recovery_public_key", recoveryPublicKey},
                                   {"proof_envelope", wireHex(p, "p_recovery_proof_envelope")},
                                   {"proof_hash", wireHex(p, "p_recovery_proof_hash")},
                                   {"commitment", wireHex(p, "p_commitment")},
                                   {"personal_history", personalHistory},
                                   {"family_history", familyHistory}};
  // recoveryMaterial and recoveryPage look up envelopes under this id, so it has to change
  // together with the envelopes stored below.
  shown["recovery_key_id"] = recoveryKeyId;
  // The personal history becomes the new recovery key's envelopes; the key joins the space.
  for (const Json& entry : personalHistory) {
    spaces_->putEnvelope(space::DeviceSpaceEnvelope{spaceId, entry.at("epoch").get<std::int64_t>(), recoveryKeyId,
                                                    entry.at("ciphertext").get<std::string>()});
  }
  // So does the family's: its recovery copies, which a device recovering with the PIN reads.
  if (family && familyHistory.is_array()) {
    for (const Json& entry : familyHistory) {
      spaces_->putEnvelope(space::DeviceSpaceEnvelope{*family, entry.at("epoch").get<std::int64_t>(),
                                                      recoveryKeyId, entry.at("ciphertext").get<std::string>()});
    }
  }
  Json recipients = Json::array();
  // Kind 3 is the recovery key, as the entry pushed below shows. The old one is left out so that
  // the space ends up with a single recovery recipient.
  for (const Json& recipient : space->recipients) {
    if (recipient.value("kind", 0) != 3) recipients.push_back(recipient);
  }
  recipients.push_back(Json{{"key_id", recoveryKeyId}, {"kind", 3}, {"public_key", recoveryPublicKey}});
  space->recipients = std::move(recipients);
  // space is a local copy, so the new recipients take effect only by handing it back. Epoch and
  // revision return as they were read.
  spaces_->spaceStatus(spaceId, *space);
  return Json{{"registration_id", registrationId},
              {"recovery_key_id", recoveryKeyId},
              {"list", {{"incarnation", body.incarnation}, {"seq", body.seq}, {"hash", codec.hash(version).toText()}}}};
}

// Records a device key as waiting for approval; with renew the key it replaces is marked revoked
// first. The account's status then names the new device and the calling session is tied to it,
// which is how statusSeen later tells the account's devices apart.
FamilySetupStandIn::Json FamilySetupStandIn::deviceRequest(const std::string& accountId, const Json& p, bool renew) {
  auto status = accountStatuses_.find(accountId);
  if (status == accountStatuses_.end()) throw Refusal{404, "account_not_found"};
  std::map<std::string, Json>& requests = deviceRequests_[accountId];
  if (renew) {
    const std::string previous = requireText(p, "p_previous_key_id");
    auto found = requests.find(previous);
    if (found == requests.end()) throw Refusal{409, "device_request_unknown"};
    found->second["state"] = "revoked";
  }
  const std::string keyId = requireText(p, "p_key_id");
  const std::string publicKey = wireHex(p, "p_public_key");
  auto existing = requests.find(keyId);
  // A key id keeps the public key it was first requested with. The same pair may be sent again: it
  // goes back to pending and gets a new expiry.
  if (existing != requests.end() && existing->second.value("public_key", "") != publicKey) {
    throw Refusal{409, "device_key_taken"};
  }
  // Made once as text, 24 hours ahead by the system clock, so the request, the status and the
  // reply carry the same value.
  const std::string expiresAt =
      platform::formatInstant(platform::systemWallClock().now() + std::chrono::hours(24));
  requests[keyId] = Json{{"state", "pending"}, {"public_key", publicKey}, {"expires_at", expiresAt}};
  Json& shown = status->second;
  shown["device_key_id"] = keyId;
  shown["device_public_key"] = publicKey;
  shown["device_state"] = "pending";
  shown["device_expires_at"] = expiresAt;
  // Without a session there is nothing to tie the device to, and statusSeen then falls back on the
  // stored status.
  if (callSession_) sessionDevices_[{accountId, *callSession_}] = keyId;
  return Json{{"key_id", keyId}, {"state", "pending"}, {"expires_at", expiresAt}};
}

// Only a pending request can be cancelled: an active, revoked or already cancelled one gets 409,
// and an account with no request records gets 404.
FamilySetupStandIn::Json FamilySetupStandIn::deviceRequestCancel(const std::string& accountId, const Json& p) {
  const std::string keyId = requireText(p, "p_key_id");
  auto requests = deviceRequests_.find(accountId);
  if (requests == deviceRequests_.end()) throw Refusal{404, "device_request_unknown"};
  auto found = requests->second.find(keyId);
  if (found == requests->second.end() || found->second.value("state", "") != "pending") {
    throw Refusal{409, "device_request_not_pending"};
  }
  found->second["state"] = "cancelled";
  auto status = accountStatuses_.find(accountId);
  // The stored status may name another device that asked later, and its state must not change.
  // statusSeen still shows the cancelled state to the session of the cancelled device, from its
  // request.
  if (status != accountStatuses_.end() && status->second.value("device_key_id", "") == keyId) {
    status->second["device_state"] = "cancelled";
  }
  return Json{{"key_id", keyId}, {"state", "cancelled"}};
}

// What a device needs to recover with the PIN: the registration as last stored, together with the
// device the calling session belongs to. Both a status and a registration must exist. The proof
// envelope differs after each completed recovery, because pinRecoveryComplete replaces it.
FamilySetupStandIn::Json FamilySetupStandIn::pinMaterial(const std::string& accountId) const {
  auto status = accountStatuses_.find(accountId);
  auto registration = registrations_.find(accountId);
  if (status == accountStatuses_.end() || registration == registrations_.end()) {
    throw Refusal{404, "pin_not_registered"};
  }
  const Json shown = statusSeen(accountId);
  const Json& held = registration->second;
  Json material{{"account_id", accountId},
                {"device_key_id", shown.value("device_key_id", "")},
                {"device_public_key", shown.value("device_public_key", "")},
                {"registration_id", held.at("registration_id")},
                {"blob", held.at("blob")},
                {"recovery_key_id", held.at("recovery_key_id")},
                {"recovery_public_key", held.at("recovery_public_key")},
                {"proof_envelope", held.at("proof_envelope")},
                {"attempts", 0},
                {"retry_after_ms", 0},
                {"locked", false},
                {"has_trusted_devices", false},
                {"password_recovery_available", false},
                {"family_id", nullptr}};
  // The family the account is in, founded or joined, and its runner.
  if (const std::optional<std::string> family = familyOf(accountId)) {
    material["family_id"] = *family;
    auto runner = runners_.find(*family);
    // "runner" is left out altogether while the family has no activated runner, whereas
    // "family_id" is null outside a family.
    if (runner != runners_.end() && runner->second.identity) {
      const RunnerIdentity& identity = *runner->second.identity;
      material["runner"] = Json{{"enrollment_id", identity.enrollmentId},
                                {"installation_id", identity.installationId},
                                {"generation", runner->second.generation},
                                {"signing_public_key", identity.signingPublicKey},
                                {"encryption_public_key", identity.encryptionPublicKey}};
    }
  }
  return material;
}

// The personal space's counterpart to recoveryPage: epoch keys sealed to the recovery key, after
// the epoch the caller names. Epoch and authority revision come with each page, so a caller can
// notice that the space changed between two pages.
FamilySetupStandIn::Json FamilySetupStandIn::recoveryMaterial(const std::string& accountId, const Json& p) const {
  auto status = accountStatuses_.find(accountId);
  if (status == accountStatuses_.end()) throw Refusal{404, "account_not_found"};
  const Json shown = statusSeen(accountId);
  const auto after = p.find("p_after_epoch");
  if (after == p.end() || !after->is_number_integer()) throw Refusal{400, "missing p_after_epoch"};
  const std::string spaceId = shown.value("personal_space_id", "");
  const std::string recoveryKeyId = shown.value("recovery_key_id", "");
  const std::optional<SpaceRecordStandIn::SpaceStatus> space = spaces_->statusOf(spaceId);
  if (!space) throw Refusal{404, "space_not_found"};
  Json envelopes = Json::array();
  for (const auto& envelope : spaces_->envelopesFor(spaceId, recoveryKeyId)) {
    // With envelopes for epochs 1 to 4 in order, a space at 4 and a page size of 2, after 1 gives
    // 2 and 3, and the next call with after 3 gives 4.
    if (envelope.epoch <= after->get<std::int64_t>() || envelope.epoch > space->epoch) continue;
    if (recoveryPageSize_ != 0 && envelopes.size() == recoveryPageSize_) break;
    envelopes.push_back(Json{{"epoch", envelope.epoch}, {"ciphertext", envelope.ciphertext}});
  }
  return Json{{"space_id", spaceId},
              {"recovery_key_id", recoveryKeyId},
              {"device_key_id", shown.value("device_key_id", "")},
              {"device_public_key", shown.value("device_public_key", "")},
              {"authority_revision", space->authorityRevision},
              {"epoch", space->epoch},
              {"envelopes", std::move(envelopes)}};
}

// Completes a PIN recovery for the calling device. The proof token is checked, the list version
// appended, the device's envelopes stored, the proof exchanged for the next one and the device
// marked active, in that order; a wrong proof therefore never reaches the list.
FamilySetupStandIn::Json FamilySetupStandIn::pinRecoveryComplete(const std::string& accountId, const Json& p) {
  auto status = accountStatuses_.find(accountId);
  auto registration = registrations_.find(accountId);
  if (status == accountStatuses_.end() || registration == registrations_.end()) {
    throw Refusal{404, "pin_not_registered"};
  }
  // shown and held refer to the stored records, so writing to them changes the state at once.
  // seen, further down, is a copy made for this session.
  Json& shown = status->second;
  Json& held = registration->second;
  if (requireText(p, "p_registration_id") != held.value("registration_id", "")) {
    throw Refusal{409, "registration_changed"};
  }
  // The device is the one statusSeen reports for the calling session, so a call that names one
  // itself is refused instead of having the name ignored.
  if (p.contains("device_key_id")) throw Refusal{400, "unexpected device_key_id"};
  const std::string token = wireHex(p, "p_proof_token");
  // The token's bytes are hashed, not its hex text. The two hashes are then compared as text, so
  // the stored one must use the same letter case that toHex writes.
  if (platform::toHex(crypto_->sha256(platform::fromHex(token))) != held.value("proof_hash", "")) {
    throw Refusal{403, "proof_invalid"};
  }
  // The calling device, which must be waiting for its approval.
  const Json seen = statusSeen(accountId);
  const std::string deviceKeyId = seen.value("device_key_id", "");
  // Recovery takes a device from pending to active, so one that is active already, or whose
  // request was cancelled, has to make a new request first.
  if (seen.value("device_state", "") != "pending") throw Refusal{409, "pin_device_not_pending"};
  encryption::SignedVersion added;
  try {
    added = encryption::SignedVersion{encryption::ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                      encryption::ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
  } catch (const Refusal&) {
    throw;
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  if (auto refused = lists_->append(accountId, added)) throw Refusal{refused->first, refused->second};
  const std::string spaceId = shown.value("personal_space_id", "");
  const auto listed = p.find("p_history_envelopes");
  if (listed != p.end() && listed->is_array()) {
    for (const Json& envelope : *listed) {
      spaces_->putEnvelope(space::DeviceSpaceEnvelope{spaceId, envelope.at("epoch").get<std::int64_t>(), deviceKeyId,
                                                      envelope.at("ciphertext").get<std::string>()});
    }
  }
  // The proof just used is replaced along with its hash, so the next recovery is checked against
  // the new pair the caller brought.
  held["proof_envelope"] = wireHex(p, "p_next_proof_envelope");
  held["proof_hash"] = wireHex(p, "p_next_proof_hash");
  // The stored status may name a device of another session. In that case only the request below
  // becomes active, and statusSeen reports that to this device's own session.
  if (shown.value("device_key_id", "") == deviceKeyId) {
    shown["device_state"] = "active";
    shown.erase("device_expires_at");
  }
  // operator[] creates a request record when the pending status was set directly through
  // setAccountStatus, so pinStatus counts the recovered device in that case too.
  deviceRequests_[accountId][deviceKeyId]["state"] = "active";
  deviceRequests_[accountId][deviceKeyId].erase("expires_at");
  // The recovered device reads the account's spaces with its own envelopes; every other device
  // of the account goes on reading with its own.
  const SpaceRecordStandIn::Reader recovered{deviceKeyId, spaceId, familyOf(accountId)};
  if (callSession_) {
    spaces_->sessionReader(accountId, *callSession_, recovered);
    // The account-wide reader is filled only when there is none. Replacing it would make a device
    // that reads through it lose its own key.
    if (!spaces_->readerOf(accountId)) spaces_->reader(accountId, recovered);
  } else {
    spaces_->reader(accountId, recovered);
  }
  return Json{{"registration_id", held.at("registration_id")}, {"device_key_id", deviceKeyId}};
}

// Starts an account over with a new incarnation of its list, a new PIN registration and a personal
// space back at epoch 0. The calling device must be pending, and the loss must be acknowledged
// with a JSON true; the text "true" or the number 1 is refused.
FamilySetupStandIn::Json FamilySetupStandIn::personalReset(const std::string& accountId, const Json& p) {
  using encryption::ListBytes;
  auto status = accountStatuses_.find(accountId);
  if (status == accountStatuses_.end()) throw Refusal{404, "account_not_found"};
  Json& shown = status->second;
  if (statusSeen(accountId).value("device_state", "") != "pending") throw Refusal{409, "pin_device_not_pending"};
  if (!p.contains("p_acknowledge_loss") || p.at("p_acknowledge_loss") != true) throw Refusal{400, "loss_not_acknowledged"};
  // The calling device starts the account over: the status names it from now on.
  shown = statusSeen(accountId);
  for (const char* key : {"p_operation_id", "p_request_id"}) requireText(p, key);
  const std::string deviceKeyId = shown.value("device_key_id", "");
  const std::string registrationId = requireText(p, "p_registration_id");
  const std::string recoveryKeyId = requireText(p, "p_recovery_key_id");
  const std::string recoveryPublicKey = wireHex(p, "p_recovery_public_key");
  auto [genesis, body] = verifiedGenesis(crypto_, p);
  const auto* state = std::get_if<encryption::AccountState>(&body.state);
  // The genesis has to be this account's list and name the calling device. Its incarnation must be
  // above 1, since a reset follows an earlier list: 2 passes, 1 does not. A standard exception
  // while the ids are converted counts as a mismatch, so the caller gets a 400.
  const auto named = [&] {
    try {
      return body.kind == encryption::ListKind::ACCOUNT && body.listId == ListBytes(model::uuidToBytes(accountId)) &&
             body.incarnation > 1 && state != nullptr &&
             state->device(ListBytes(model::uuidToBytes(deviceKeyId))).has_value();
    } catch (const std::exception&) {
      return false;
    }
  };
  if (!named()) throw Refusal{400, "genesis_mismatch"};
  if (auto refused = lists_->append(accountId, genesis)) throw Refusal{refused->first, refused->second};
  registrations_[accountId] = Json{{"registration_id", registrationId},
                                   {"blob", wireHex(p, "p_blob")},
                                   {"recovery_key_id", recoveryKeyId},
                                   {"recovery_public_key", recoveryPublicKey},
                                   {"proof_envelope", wireHex(p, "p_recovery_proof_envelope")},
                                   {"proof_hash", wireHex(p, "p_recovery_proof_hash")}};
  wireHex(p, "p_commitment");
  shown["device_state"] = "active";
  shown["recovery_key_id"] = recoveryKeyId;
  shown.erase("device_expires_at");
  deviceRequests_[accountId][deviceKeyId]["state"] = "active";
  deviceRequests_[accountId][deviceKeyId].erase("expires_at");
  // The personal history is lost: the space starts again with this device and the new recovery key.
  const std::string spaceId = shown.value("personal_space_id", "");
  // Only the calling device and the new recovery key are recipients now; other devices and a
  // runner that were among them before are not carried over.
  const Json recipients = Json::array(
      {Json{{"key_id", deviceKeyId}, {"kind", 1}, {"public_key", shown.value("device_public_key", "")}},
       Json{{"key_id", recoveryKeyId}, {"kind", 3}, {"public_key", recoveryPublicKey}}});
  // The last field is the family, left empty, so this device reads the personal space only. The
  // account-wide reader is replaced even if there was one, unlike after a PIN recovery, because
  // the old devices' keys no longer count.
  spaces_->reader(accountId, {deviceKeyId, spaceId, std::nullopt});
  if (callSession_) spaces_->sessionReader(accountId, *callSession_, {deviceKeyId, spaceId, std::nullopt});
  // Writable, epoch 0, authority revision 1. With no epoch yet, a later pinRegister has to send an
  // empty personal history.
  spaces_->spaceStatus(spaceId, {true, 0, 1, recipients});
  return Json{{"device_key_id", deviceKeyId}, {"registration_id", registrationId}};
}

FamilySetupStandIn::Json FamilySetupStandIn::familyCreate(const std::string& accountId, const Json& p) {
  using encryption::ListBytes;
  const std::string familyId = requireText(p, "p_family_id");
  // Family ids are compared as text in the maps but as bytes against the list. Allowing a single
  // spelling keeps both in agreement.
  if (!model::isInCanonicalForm(familyId)) throw Refusal{400, "bad p_family_id"};
  // An account founds a family only while it is in none; one whose family ended founds a new
  // one. A family id, once a family's, stays taken: its list is held, so the genesis append
  // below refuses it ("list_position_taken"), also after that family ended.
  if (familyOf(accountId)) throw Refusal{409, "family_exists"};
  encryption::SignedVersion genesis;
  encryption::Body body;
  try {
    genesis = encryption::SignedVersion{ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                        ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
    body = encryption::RecipientListCodec(crypto_).decode(genesis.body.view());
  } catch (const Refusal&) {
    throw;
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  const auto* state = std::get_if<encryption::FamilyState>(&body.state);
  const ListBytes account(model::uuidToBytes(accountId));
  const bool names = state != nullptr && std::any_of(state->members.begin(), state->members.end(),
                                                      [&](const encryption::Member& m) { return m.accountId == account; });
  if (body.kind != encryption::ListKind::FAMILY || body.listId != ListBytes(model::uuidToBytes(familyId)) ||
      body.seq != 1 || !names) {
    throw Refusal{400, "genesis_mismatch"};
  }
  // Verified as a member's device will verify it: signed by the founder's device under the
  // founder's account list.
  std::vector<ListBytes> members;
  // state cannot be null here: without it names is false, and the check above has refused the
  // call.
  for (const encryption::Member& member : state->members) members.push_back(member.accountId);
  try {
    encryption::RecipientListVerifier(encryption::RecipientListCodec(crypto_))
        .verifyFamily(std::nullopt, genesis, lists_->accountChains(members));
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  if (auto refused = lists_->append(accountId, genesis)) throw Refusal{refused->first, refused->second};
  createdFamilies_[accountId] = familyId;
  lists_->family(accountId, {familyId, platform::formatInstant(platform::systemWallClock().now()), {accountId}, {}});
  // The family space waits for its host: epoch 0, the runner's place held by the family's own id.
  const Json runner{{"key_id", familyId}, {"kind", 2}, {"public_key", std::string(64, '0')}};
  spaces_->spaceStatus(familyId, {true, 0, 1, Json::array({runner})});
  // The founder's device reads the family's space.
  spaces_->joinFamily(accountId, familyId);
  // As the backend does, "runner_status" answers for the new family: no runner yet.
  runners_.try_emplace(familyId, FamilyRunner{0, std::nullopt, false, std::nullopt});
  return Json{{"family_id", familyId}};
}

// Creates an account's first records from a verified genesis: PIN registration, status, one active
// device and a personal space. Parameters are read and the genesis matched before the append, so a
// call with a missing or malformed parameter writes nothing.
FamilySetupStandIn::Json FamilySetupStandIn::bootstrap(const std::string& accountId,
                                                       const std::optional<std::string>& sessionId,
                                                       const Json& p) {
  using encryption::ListBytes;
  const std::string spaceId = requireText(p, "p_space_id");
  const std::string deviceKeyId = requireText(p, "p_device_key_id");
  const std::string devicePublicKey = wireHex(p, "p_device_public_key");
  const std::string recoveryKeyId = requireText(p, "p_recovery_key_id");
  const std::string recoveryPublicKey = wireHex(p, "p_recovery_public_key");
  // Read here only for their checks. The values that are kept are read again after the append,
  // where a refusal would come too late.
  for (const char* key : {"p_recovery_proof_envelope", "p_recovery_proof_hash", "p_blob", "p_commitment"}) wireHex(p, key);
  requireText(p, "p_registration_id");
  encryption::SignedVersion genesis;
  encryption::Body body;
  encryption::RecipientListCodec codec(crypto_);
  try {
    genesis = encryption::SignedVersion{ListBytes(platform::fromHex(wireHex(p, "p_body"))),
                                        ListBytes(platform::fromHex(wireHex(p, "p_signature")))};
    body = codec.decode(genesis.body.view());
    encryption::RecipientListVerifier(codec).genesisChain(genesis, std::nullopt);
  } catch (const Refusal&) {
    throw;
  } catch (const std::exception&) {
    throw Refusal{400, "list_unverified"};
  }
  // The genesis must name the calling account, and the parameters' space and device.
  const auto matches = [&] {
    const auto* state = std::get_if<encryption::AccountState>(&body.state);
    try {
      return body.kind == encryption::ListKind::ACCOUNT && body.listId == ListBytes(model::uuidToBytes(accountId)) &&
             state != nullptr && state->personalSpaceId == ListBytes(model::uuidToBytes(spaceId)) &&
             state->device(ListBytes(model::uuidToBytes(deviceKeyId))).has_value();
    } catch (const std::exception&) {
      return false;
    }
  };
  if (!matches()) throw Refusal{400, "genesis_mismatch"};
  if (auto refused = lists_->append(accountId, genesis)) throw Refusal{refused->first, refused->second};
  registrations_[accountId] = Json{{"registration_id", requireText(p, "p_registration_id")},
                                   {"blob", wireHex(p, "p_blob")},
                                   {"recovery_key_id", recoveryKeyId},
                                   {"recovery_public_key", recoveryPublicKey},
                                   {"proof_envelope", wireHex(p, "p_recovery_proof_envelope")},
                                   {"proof_hash", wireHex(p, "p_recovery_proof_hash")}};

  Json status{{"account_id", accountId},         {"initialized", true},
              {"device_state", "active"},         {"device_key_id", deviceKeyId},
              {"device_public_key", devicePublicKey}, {"personal_space_id", spaceId},
              {"recovery_key_id", recoveryKeyId}};
  if (sessionId) status["session_id"] = *sessionId;
  accountStatuses_[accountId] = std::move(status);
  // The bootstrapped device is the account's first, active without a request.
  deviceRequests_[accountId][deviceKeyId] = Json{{"state", "active"}, {"public_key", devicePublicKey}};
  // Ties the session to its device, so statusSeen goes on showing this device to it after a
  // deviceRequest from another session has rewritten the stored status.
  if (sessionId) sessionDevices_[{accountId, *sessionId}] = deviceKeyId;
  const Json recipients = Json::array(
      {Json{{"key_id", deviceKeyId}, {"kind", 1}, {"public_key", devicePublicKey}},
       Json{{"key_id", recoveryKeyId}, {"kind", 3}, {"public_key", recoveryPublicKey}}});
  // No family in the reader: it covers the personal space until familyCreate joins the family's
  // space to it.
  spaces_->reader(accountId, {deviceKeyId, spaceId, std::nullopt});
  spaces_->spaceStatus(spaceId, {true, 0, 1, recipients});
  return Json{{"account_id", accountId}, {"initialized", true}};
}

// Replaces the whole status, so device fields written by deviceRequest are gone unless the new
// value repeats them. The device requests and session ties stay, and statusSeen may still overlay
// them.
void FamilySetupStandIn::setAccountStatus(const std::string& accountId, Json status) {
  {
    std::lock_guard lock(mutex_);
    accountStatuses_[accountId] = std::move(status);
  }
  changed();
}

void FamilySetupStandIn::recoveryPageSize(std::size_t size) {
  std::lock_guard lock(mutex_);
  recoveryPageSize_ = size;
}

// Given back as it is by "personal_reset_preview". personalReset does not consult it, so a preview
// that says a reset is not allowed does not prevent one.
void FamilySetupStandIn::setResetPreview(const std::string& accountId, Json reply) {
  {
    std::lock_guard lock(mutex_);
    resetPreviews_[accountId] = std::move(reply);
  }
  changed();
}

// Affects only the answer of "family_restart_status"; no other handler looks at it.
void FamilySetupStandIn::setRestart(const std::string& accountId, Json reply) {
  {
    std::lock_guard lock(mutex_);
    restarts_[accountId] = std::move(reply);
  }
  changed();
}

// Makes a family known to the runner procedures, which answer 404 without a record. Setting a
// different generation also lets enrollments begun against the old one fail in activated().
void FamilySetupStandIn::setRunner(const std::string& familyId, FamilyRunner runner) {
  {
    std::lock_guard lock(mutex_);
    runners_[familyId] = std::move(runner);
  }
  changed();
}

// Replaces the grant but leaves a key history from an earlier grantSet in place, so approvedGrant
// would pair that history with a grant set here as approved.
void FamilySetupStandIn::setGrant(const std::string& accountId, const std::string& enrollmentId, Json grant) {
  {
    std::lock_guard lock(mutex_);
    grants_[{accountId, enrollmentId}] = std::move(grant);
  }
  changed();
}

// Holds one listener; a later call replaces it and an empty function removes it. It runs on the
// thread that made the change.
void FamilySetupStandIn::onChange(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

// Copies the listener under the lock and calls the copy after releasing it, so the listener may
// call saveState or even onChange. Must not be called with the lock held.
void FamilySetupStandIn::changed() {
  std::function<void()> changed;
  {
    std::lock_guard lock(mutex_);
    changed = changed_;
  }
  if (changed) changed();
}

// answer() asks for the script before it takes the lock, so a script may use this object's setters
// and getters.
void FamilySetupStandIn::script(const std::string& procedure,
                                std::function<std::optional<Reply>(const BackendCall&)> script) {
  procedures_.script(procedure, std::move(script));
}

// Installs a script that gives the same error on each call until allow() clears it. The body is
// built once and captured by value, since it has to outlive this call.
void FamilySetupStandIn::refuse(const std::string& procedure, int status, const std::string& reason) {
  const std::string body = Json{{"message", reason}}.dump();
  procedures_.script(procedure, [status, body](const BackendCall&) { return std::optional<Reply>(Reply{status, body}); });
}

// Clears the script by passing an empty one, after which the procedure's own handler answers
// again.
void FamilySetupStandIn::allow(const std::string& procedure) { procedures_.script(procedure, nullptr); }

// A call without a user id gets its 401 before procedures_ sees it, so it does not show up here.
// Calls answered by a script or a refusal do reach procedures_.
std::vector<FamilySetupStandIn::Json> FamilySetupStandIn::calls(const std::string& procedure) const {
  return procedures_.calls(procedure);
}

void FamilySetupStandIn::clearCalls() { procedures_.clearCalls(); }

// The path from a backend call to its handler. A handler returns the JSON for a 200 or throws
// Refusal for an error reply, and it runs with the lock held, so it must use the helpers that do
// not lock, such as statusSeen and familyOf.
Reply FamilySetupStandIn::answer(const std::string& procedure, const BackendCall& call,
                                 const std::function<Json(const std::string&, const Json&)>& handle) {
  if (!call.userId) return Reply{401, R"({"message":"not signed in"})"};
  if (std::optional<Reply> scripted = procedures_.scripted(procedure, call)) return *scripted;
  std::lock_guard lock(mutex_);
  // Gives statusSeen and the device handlers the session without passing it through their
  // parameters. It belongs to this call alone, so the ways out below reset it while the lock is
  // still held.
  callSession_ = call.sessionId;
  try {
    Reply reply{200, handle(*call.userId, call.body).dump()};
    callSession_.reset();
    return reply;
  } catch (const Refusal& refusal) {
    callSession_.reset();
    return Reply{refusal.status, Json{{"message", refusal.message}}.dump()};
  } catch (...) {
    // Something other than a refusal, such as a JSON type error, is not turned into a reply here;
    // it passes on to the caller once the session is reset.
    callSession_.reset();
    throw;
  }
}

// Returns a copy, so the caller can read it after the lock is released and does not see later
// changes.
std::optional<FamilySetupStandIn::FamilyRunner> FamilySetupStandIn::runnerOf(const std::string& familyId) const {
  std::lock_guard lock(mutex_);
  auto found = runners_.find(familyId);
  if (found == runners_.end()) return std::nullopt;
  return found->second;
}

// nullopt both for an unknown family and for one whose runner has not been activated. The lock is
// taken in runnerOf, which makes this one for callers outside the handlers.
std::optional<FamilySetupStandIn::Json> FamilySetupStandIn::enrolledRunner(const std::string& familyId) const {
  const auto runner = runnerOf(familyId);
  if (!runner || !runner->identity) return std::nullopt;
  return Json{{"installation_id", runner->identity->installationId},
              {"enrollment_id", runner->identity->enrollmentId},
              {"family_id", familyId},
              {"generation", runner->generation},
              {"signing_public_key", runner->identity->signingPublicKey},
              {"encryption_public_key", runner->identity->encryptionPublicKey}};
}

// A known family without a runner answers with its generation and a null "enrollment_id", and
// leaves the other identity fields out. The generation is there either way, because
// enrollmentBegin needs it as its expected value.
FamilySetupStandIn::Json FamilySetupStandIn::runnerStatus(const Json& parameters) const {
  const std::string familyId = requireText(parameters, "p_family_id");
  auto found = runners_.find(familyId);
  if (found == runners_.end()) throw Refusal{404, "family_not_found"};
  const FamilyRunner& runner = found->second;
  Json reply{{"family_id", familyId}, {"generation", runner.generation}};
  if (runner.identity) {
    reply["enrollment_id"] = runner.identity->enrollmentId;
    reply["installation_id"] = runner.identity->installationId;
    reply["signing_public_key"] = runner.identity->signingPublicKey;
    reply["encryption_public_key"] = runner.identity->encryptionPublicKey;
  } else {
    reply["enrollment_id"] = nullptr;
  }
  // A provisioned runner waits for the host to commit the family space's next epoch.
  bool writable = runner.spaceWritable;
  if (!writable && runner.provisionedEpoch && spaces_ != nullptr) {
    const auto space = spaces_->statusOf(familyId);
    writable = space && space->epoch > *runner.provisionedEpoch;
  }
  reply["space_writable"] = writable;
  return reply;
}

// Null instead of a refusal while no grant is recorded, so a caller that polls can tell "not
// proposed yet" from an error.
FamilySetupStandIn::Json FamilySetupStandIn::personalStatus(const std::string& accountId,
                                                            const Json& parameters) const {
  const std::string enrollmentId = requireText(parameters, "p_enrollment_id");
  auto found = grants_.find({accountId, enrollmentId});
  return found == grants_.end() ? Json(nullptr) : found->second;
}

// Copies the maps under one lock, so they fit together. A map keyed by one id becomes an object;
// one keyed by a pair becomes an array whose entries name both parts, since a JSON key is a single
// text. Set recovery material, page edits, the page size, scripts and the listener are not
// included.
FamilySetupStandIn::Json FamilySetupStandIn::saveState() const {
  std::lock_guard lock(mutex_);
  Json runners = Json::object();
  for (const auto& [familyId, runner] : runners_) {
    Json entry{{"generation", runner.generation}, {"space_writable", runner.spaceWritable}};
    // Written only when present, and loadState tests for the key. That keeps a runner never
    // provisioned apart from one provisioned at epoch 0.
    if (runner.provisionedEpoch) entry["provisioned_epoch"] = *runner.provisionedEpoch;
    if (runner.identity) {
      entry["identity"] = Json{{"installation_id", runner.identity->installationId},
                               {"enrollment_id", runner.identity->enrollmentId},
                               {"signing_public_key", runner.identity->signingPublicKey},
                               {"encryption_public_key", runner.identity->encryptionPublicKey}};
    }
    runners[familyId] = std::move(entry);
  }
  Json grants = Json::array();
  for (const auto& [key, grant] : grants_) {
    grants.push_back(Json{{"account_id", key.first}, {"enrollment_id", key.second}, {"grant", grant}});
  }
  Json restarts = Json::object();
  for (const auto& [accountId, reply] : restarts_) restarts[accountId] = reply;
  Json statuses = Json::object();
  for (const auto& [accountId, status] : accountStatuses_) statuses[accountId] = status;
  Json enrollments = Json::object();
  for (const auto& [enrollmentId, pending] : enrollments_) {
    // The enrollment id is not repeated inside the entry: it is the key, and loadState takes it
    // from there.
    enrollments[enrollmentId] = Json{{"family_id", pending.familyId},
                                     {"expected_generation", pending.expectedGeneration},
                                     {"installation_id", pending.identity.installationId},
                                     {"signing_public_key", pending.identity.signingPublicKey},
                                     {"encryption_public_key", pending.identity.encryptionPublicKey}};
  }
  Json histories = Json::array();
  for (const auto& [key, history] : histories_) {
    histories.push_back(Json{{"account_id", key.first}, {"enrollment_id", key.second}, {"history", history}});
  }
  Json familyHistories = Json::array();
  for (const auto& [key, history] : familyHistories_) {
    familyHistories.push_back(Json{{"family_id", key.first}, {"enrollment_id", key.second}, {"history", history}});
  }
  Json registrations = Json::object();
  for (const auto& [accountId, held] : registrations_) registrations[accountId] = held;
  Json requests = Json::object();
  for (const auto& [accountId, byKey] : deviceRequests_) {
    // The account's object comes into being with its first request, so an account whose request
    // map is empty leaves no entry.
    for (const auto& [keyId, request] : byKey) requests[accountId][keyId] = request;
  }
  Json sessions = Json::array();
  for (const auto& [key, deviceKeyId] : sessionDevices_) {
    sessions.push_back(Json{{"account_id", key.first}, {"session_id", key.second}, {"device_key_id", deviceKeyId}});
  }
  Json previews = Json::object();
  for (const auto& [accountId, reply] : resetPreviews_) previews[accountId] = reply;
  Json families = Json::object();
  for (const auto& [accountId, familyId] : createdFamilies_) families[accountId] = familyId;
  return Json{{"runners", std::move(runners)},
              {"grants", std::move(grants)},
              {"restarts", std::move(restarts)},
              {"account_statuses", std::move(statuses)},
              {"enrollments", std::move(enrollments)},
              {"histories", std::move(histories)},
              {"family_histories", std::move(familyHistories)},
              {"registrations", std::move(registrations)},
              {"device_requests", std::move(requests)},
              {"session_devices", std::move(sessions)},
              {"reset_previews", std::move(previews)},
              {"created_families", std::move(families)}};
}

// Replaces the records as a whole. The state is read into local maps first and moved in under the
// lock at the end, so a malformed state throws and leaves the current records untouched. "runners"
// and "grants" must be present; another key that is absent empties its map. The listener is not
// told.
void FamilySetupStandIn::loadState(const Json& state) {
  std::map<std::string, FamilyRunner> runners;
  std::map<std::pair<std::string, std::string>, Json> grants;
  std::map<std::string, Json> restarts;
  std::map<std::string, Json> statuses;
  std::map<std::string, PendingEnrollment> enrollments;
  std::map<std::pair<std::string, std::string>, Json> histories;
  std::map<std::pair<std::string, std::string>, Json> familyHistories;
  std::map<std::string, Json> registrations;
  std::map<std::string, std::map<std::string, Json>> requests;
  std::map<std::pair<std::string, std::string>, std::string> sessions;
  std::map<std::string, Json> previews;
  std::map<std::string, std::string> families;
  try {
    // Nor do states saved before enrollments and grant histories were kept.
    if (state.contains("enrollments")) {
      for (const auto& [enrollmentId, entry] : state.at("enrollments").items()) {
        enrollments[enrollmentId] = PendingEnrollment{
            entry.at("family_id").get<std::string>(), entry.at("expected_generation").get<std::int64_t>(),
            RunnerIdentity{entry.at("installation_id").get<std::string>(), enrollmentId,
                           entry.at("signing_public_key").get<std::string>(),
                           entry.at("encryption_public_key").get<std::string>()}};
      }
    }
    if (state.contains("histories")) {
      for (const Json& entry : state.at("histories")) {
        histories[{entry.at("account_id").get<std::string>(), entry.at("enrollment_id").get<std::string>()}] =
            entry.at("history");
      }
    }
    if (state.contains("family_histories")) {
      for (const Json& entry : state.at("family_histories")) {
        familyHistories[{entry.at("family_id").get<std::string>(), entry.at("enrollment_id").get<std::string>()}] =
            entry.at("history");
      }
    }
    // Older states have none of the setup records.
    const auto each = [&](const char* key, const auto& take) {
      // An absent key leaves the local map empty, and that empty map still replaces the current
      // one at the end.
      if (!state.contains(key)) return;
      for (const auto& [accountId, value] : state.at(key).items()) take(accountId, value);
    };
    each("registrations", [&](const std::string& a, const Json& v) { registrations[a] = v; });
    each("device_requests", [&](const std::string& a, const Json& v) {
      for (const auto& [keyId, request] : v.items()) requests[a][keyId] = request;
    });
    each("reset_previews", [&](const std::string& a, const Json& v) { previews[a] = v; });
    // States saved before devices were told apart by session have none.
    if (state.contains("session_devices")) {
      for (const Json& entry : state.at("session_devices")) {
        sessions[{entry.at("account_id").get<std::string>(), entry.at("session_id").get<std::string>()}] =
            entry.at("device_key_id").get<std::string>();
      }
    }
    each("created_families", [&](const std::string& a, const Json& v) { families[a] = v.get<std::string>(); });
    // States saved before restarts or account statuses were kept have neither.
    if (state.contains("restarts")) {
      for (const auto& [accountId, reply] : state.at("restarts").items()) restarts[accountId] = reply;
    }
    if (state.contains("account_statuses")) {
      for (const auto& [accountId, status] : state.at("account_statuses").items()) statuses[accountId] = status;
    }
    for (const auto& [familyId, entry] : state.at("runners").items()) {
      // The provisioned epoch is not given here and so starts out empty; the next line fills it
      // when the state has one.
      FamilyRunner runner{entry.at("generation").get<std::int64_t>(), std::nullopt,
                          entry.at("space_writable").get<bool>()};
      if (entry.contains("provisioned_epoch")) runner.provisionedEpoch = entry.at("provisioned_epoch").get<std::int64_t>();
      if (entry.contains("identity")) {
        const Json& identity = entry.at("identity");
        runner.identity = RunnerIdentity{identity.at("installation_id").get<std::string>(),
                                         identity.at("enrollment_id").get<std::string>(),
                                         identity.at("signing_public_key").get<std::string>(),
                                         identity.at("encryption_public_key").get<std::string>()};
      }
      runners[familyId] = std::move(runner);
    }
    for (const Json& entry : state.at("grants")) {
      grants[{entry.at("account_id").get<std::string>(), entry.at("enrollment_id").get<std::string>()}] =
          entry.at("grant");
    }
  } catch (const nlohmann::json::exception& e) {
    // Missing keys and wrong types both arrive as JSON exceptions and leave as one standard error,
    // so the caller need not know the JSON library.
    throw std::runtime_error(std::string("not a family setup state: ") + e.what());
  }
  std::lock_guard lock(mutex_);
  runners_ = std::move(runners);
  grants_ = std::move(grants);
  restarts_ = std::move(restarts);
  accountStatuses_ = std::move(statuses);
  enrollments_ = std::move(enrollments);
  histories_ = std::move(histories);
  familyHistories_ = std::move(familyHistories);
  registrations_ = std::move(registrations);
  deviceRequests_ = std::move(requests);
  sessionDevices_ = std::move(sessions);
  resetPreviews_ = std::move(previews);
  createdFamilies_ = std::move(families);
}

}  // namespace vorla::localservices
