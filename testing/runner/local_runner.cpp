/*
 * Binds a scripted runner to a test host: the constructor registers the HTTP routes, and their
 * handlers work on a Core object shared with this class. Tests steer that state through the
 * setters, which take Core's mutex because the handlers use the same state. Ended turns and
 * shutdown are announced on Core's condition variable, so that waiting streams look again. The
 * handlers own a share of Core, but the host and the record store are held by reference or raw
 * pointer and must outlive their use.
 */
#include "testing/runner/local_runner.hpp"

#include "platform/bytes/random.hpp"
#include "testing/runner/runner_core.hpp"
#include "testing/space/space_record_stand_in.hpp"

namespace vorla::localservices {

using namespace runner_stand_in;

std::vector<runner::ReplyEvent> ScriptedReply::standardEvents() {
  namespace e = runner::reply_event;
  // The text pieces are joined without a separator, so the second one brings its own leading
  // space: replyText() gives "Hello from the local runner."
  return {e::ThinkingStart{},    e::ThinkingDelta{"Looking at the question."}, e::ThinkingStop{12},
          e::TextDelta{"Hello"}, e::TextDelta{" from the local runner."},      e::Result{}};
}

std::string ScriptedReply::replyText() const {
  std::string text;
  // Thinking deltas are passed over, so only the visible answer is collected, in event order. A
  // script without text deltas gives an empty string.
  for (const auto& event : events)
    if (const auto* delta = std::get_if<runner::reply_event::TextDelta>(&event)) text += delta->text;
  return text;
}

// The values fill RunnerKeys by position, so reordering its fields would silently swap keys of the
// same type. Passing one result to two runners gives both the same keys.
RunnerKeys RunnerKeys::generate() {
  return {platform::randomUuidV4(), platform::randomBytes(32), platform::randomBytes(32), platform::randomBytes(32)};
}

LocalRunner::LocalRunner(RunnerTestHost& host) : LocalRunner(host, RunnerKeys::generate()) {}

LocalRunner::LocalRunner(RunnerTestHost& host, const RunnerKeys& keys)
    : host_(host), core_(std::make_shared<Core>(keys)) {
  // Set before the first route is registered, because a handler may run as soon as its route
  // exists.
  core_->server = &host.server();
  // The handlers capture this copy and not `this`, so a request still running after the
  // LocalRunner is destroyed finds its state alive.
  auto core = core_;
  host.route("/host", [core](const LoggedRequest&) { return Reply{200, core->hostDocument(), "application/json"}; });
  host.route("/commands", [core](const LoggedRequest& request) { return core->commands(request); });
  host.route("/warm", [core](const LoggedRequest& request) { return core->warm(request); });
  host.route("/identity", [core](const LoggedRequest& request) { return core->identity(request); });
  host.route("/activate", [core](const LoggedRequest& request) { return core->activate(request); });
  // One handler serves three paths, and each lambda keeps its own copy of `path` to tell Core
  // which one was called.
  for (std::string path : {"/guard", "/recovery", "/join"}) {
    host.route(path, [core, path](const LoggedRequest& request) { return core->scripted(path, request); });
  }
  // The shared pointer is also passed as an argument, so the stream can hold its own share of
  // Core.
  host.route("/progress-stream", [core](const LoggedRequest& request) { return core->progressStream(core, request); });
}

LocalRunner::~LocalRunner() {
  // A stream waiting for a turn to change ends now; the handlers keep the state alive.
  {
    // The flag is set under the mutex that waiting streams use, so a stream cannot check it, miss
    // the change and then sleep through the notification.
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
  }
  core_->changes.notify_all();
}

const std::string& LocalRunner::hostId() const { return core_->hostId; }

// Locked and returned as a copy because rotateKeys() replaces this pair. The frame and signing
// public keys are not replaced there, and their getters read them without the lock.
Bytes LocalRunner::routingPublicKey() const {
  std::lock_guard lock(core_->mutex);
  return core_->routing.publicKey;
}

Bytes LocalRunner::runnerPublicKey() const { return core_->framePublicKey; }

std::string LocalRunner::hostDocument() const { return core_->hostDocument(); }

// Accepting the same token again moves it to the new account.
void LocalRunner::acceptToken(const std::string& token, const std::string& accountId) {
  std::lock_guard lock(core_->mutex);
  core_->tokens[token] = accountId;
}

void LocalRunner::setTokenCheck(std::function<std::optional<std::string>(const std::string&)> check) {
  std::lock_guard lock(core_->mutex);
  core_->tokenCheck = std::move(check);
}

void LocalRunner::setPendingDevices(DeviceKeys registered) {
  std::lock_guard lock(core_->mutex);
  core_->pendingDevices = std::move(registered);
}

void LocalRunner::setListedDevices(std::function<std::optional<ListedDevice>(const std::string&)> devices) {
  std::lock_guard lock(core_->mutex);
  core_->listedDevices = std::move(devices);
}

void LocalRunner::setListedFamilies(std::function<std::optional<ListedFamily>(const std::string&)> families) {
  std::lock_guard lock(core_->mutex);
  core_->listedFamilies = std::move(families);
}

bool LocalRunner::finishAbandonedTurns(std::int64_t afterMs) {
  bool ended = false;
  {
    std::lock_guard lock(core_->mutex);
    ended = core_->finishAbandoned(afterMs);
  }
  // Streams are woken only if a turn ended, and after the lock is released, so they do not wake
  // just to block on the mutex.
  if (ended) core_->changes.notify_all();
  return ended;
}

void LocalRunner::enroll(RunnerEnrollment enrollment) {
  std::lock_guard lock(core_->mutex);
  // std::move is only a cast here, so the id is still intact when it is used as the key. Enrolling
  // an id again replaces the earlier entry, for example with a new generation.
  core_->enrollments[enrollment.id] = std::move(enrollment);
}

void LocalRunner::offer(RunnerEnrollment enrollment) {
  std::lock_guard lock(core_->mutex);
  // Offers have their own map, so offering an enrollment does not by itself enroll it.
  core_->offers[enrollment.id] = std::move(enrollment);
}

void LocalRunner::onActivation(std::function<void(const RunnerEnrollment&)> activated) {
  std::lock_guard lock(core_->mutex);
  core_->activated = std::move(activated);
}

std::optional<std::string> LocalRunner::identityDocument(const std::string& familyId, std::int64_t generation) const {
  std::lock_guard lock(core_->mutex);
  // Called with the mutex already held, as the other Core helpers in these methods are.
  return core_->identityLocked(familyId, generation);
}

std::string LocalRunner::installationId() const {
  std::lock_guard lock(core_->mutex);
  return core_->installationId;
}

Bytes LocalRunner::signingPublicKey() const { return core_->signingPublicKey; }

RunnerPersonalKey LocalRunner::personalSpace(const std::string& accountId, const std::string& spaceId) {
  std::lock_guard lock(core_->mutex);
  const auto& personal = core_->personalOf(accountId, spaceId);
  // The fields are copied out under the lock, so the caller keeps no reference into Core.
  return RunnerPersonalKey{personal.spaceId, personal.recipientKeyId, personal.publicKey};
}

void LocalRunner::onPersonalRecipient(std::function<void(const PersonalRecipientRequest&)> proposing) {
  std::lock_guard lock(core_->mutex);
  core_->proposing = std::move(proposing);
}

void LocalRunner::setProposesPersonal(bool proposes) {
  std::lock_guard lock(core_->mutex);
  core_->proposesPersonal = proposes;
}

int LocalRunner::personalRecipientRequests(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->personalRequests.find(accountId);
  // An account that has made no request counts as 0 and gets no map entry from being asked about.
  return found == core_->personalRequests.end() ? 0 : found->second;
}

std::optional<RunnerPersonalKey> LocalRunner::personalRecipient(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->personals.find(accountId);
  if (found == core_->personals.end()) return std::nullopt;
  return RunnerPersonalKey{found->second.spaceId, found->second.recipientKeyId, found->second.publicKey};
}

Bytes LocalRunner::openSpaceKey(const std::string& accountId, const std::string& spaceId, std::int64_t epoch,
                                const std::string& envelopeHex) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->personals.find(accountId);
  if (found == core_->personals.end()) throw std::runtime_error("no personal recipient for the account");
  return core_->openEnvelope(found->second, spaceId, epoch, envelopeHex);
}

std::optional<Bytes> LocalRunner::personalSpaceKey(const std::string& accountId, const std::string& spaceId,
                                                   std::int64_t epoch) const {
  std::lock_guard lock(core_->mutex);
  if (!core_->personalGrants) return std::nullopt;
  for (const auto& [enrollmentId, enrollment] : core_->enrollments) {
    // The grants callback runs with Core's mutex held, so it must not wait for another thread that
    // needs this runner. An enrollment without a grant, or whose grant yields no key for this
    // epoch, does not end the search; the first key found is returned.
    const auto grant = core_->personalGrants(accountId, enrollmentId);
    if (!grant) continue;
    if (auto key = core_->epochKey(accountId, spaceId, *grant, epoch)) return key;
  }
  return std::nullopt;
}

std::optional<std::string> LocalRunner::latestPersonalConversation(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  const Conversation* latest = nullptr;
  for (const auto& [id, conversation] : core_->conversations) {
    const auto* personal = std::get_if<runner::RunnerAudiencePersonal>(&conversation.audience.value);
    if (personal == nullptr || personal->accountId != accountId) continue;
    // The strict comparison keeps the first one met on a tie: with activity at 100, 300 and 300,
    // the second conversation stays. The pointer leads into the map and is good only under the
    // lock, so the id is copied out on return.
    if (latest == nullptr || conversation.lastActivityAtMs > latest->lastActivityAtMs) latest = &conversation;
  }
  if (latest == nullptr) return std::nullopt;
  return latest->id;
}

std::vector<runner::RunnerListHead> LocalRunner::anchored(const std::string& accountId) const {
  std::lock_guard lock(core_->mutex);
  auto found = core_->anchored.find(accountId);
  // An unknown account and one with no heads both give an empty vector.
  return found == core_->anchored.end() ? std::vector<runner::RunnerListHead>{} : found->second;
}

void LocalRunner::setPersonalSpaceLookup(std::function<std::optional<std::string>(const std::string&)> lookup) {
  std::lock_guard lock(core_->mutex);
  core_->personalSpaceLookup = std::move(lookup);
}

void LocalRunner::setInviteEmail(
    std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)> answer) {
  std::lock_guard lock(core_->mutex);
  core_->inviteEmail = std::move(answer);
}

void LocalRunner::keepPersonalRecords(SpaceRecordStandIn& store, PersonalGrants grants) {
  std::lock_guard lock(core_->mutex);
  // Only the address is kept, so the store must outlive the runner's use of it. Without grants,
  // personalSpaceKey() finds nothing.
  core_->recordStore = &store;
  core_->personalGrants = std::move(grants);
}

std::int64_t LocalRunner::fileProposal(const std::string& accountId, const std::string& enrollmentId,
                                       const std::string& proposalId, const nlohmann::ordered_json& body) {
  std::lock_guard lock(core_->mutex);
  const auto spaceId = core_->keptPersonalSpace(accountId);
  // A logic_error marks a setup mistake in the test, while a refused proposal below is a
  // runtime_error.
  if (!spaceId) throw std::logic_error("the runner keeps no records for the account");
  try {
    return core_->storeProposal(accountId, enrollmentId, *spaceId, proposalId, body, 0, accountId);
  } catch (const CommandError& error) {
    // Core's own error type is turned into a standard exception that still carries the code; other
    // exceptions pass through unchanged.
    throw std::runtime_error("the proposal was not filed: " + error.code);
  }
}

void LocalRunner::addDevice(RunnerDevice device) {
  std::lock_guard lock(core_->mutex);
  core_->devices[device.keyId] = std::move(device.publicKey);
}

void LocalRunner::guardError(const std::string& code, int times) {
  std::lock_guard lock(core_->mutex);
  // Sets the count and does not add to it: 2 followed by 3 for one code leaves 3.
  core_->guardErrors[code] = times;
}

void LocalRunner::setClock(std::function<std::int64_t()> nowMs) {
  std::lock_guard lock(core_->mutex);
  core_->nowMs = std::move(nowMs);
}

void LocalRunner::scriptReply(ScriptedReply reply) {
  std::lock_guard lock(core_->mutex);
  core_->script = std::move(reply);
}

void LocalRunner::scriptFamily(FamilyScript script) {
  std::lock_guard lock(core_->mutex);
  core_->family = std::move(script);
}

void LocalRunner::acceptKey(const std::string& deviceKeyId, Bytes signingPublicKey) {
  std::lock_guard lock(core_->mutex);
  core_->acceptKeys[deviceKeyId] = std::move(signingPublicKey);
}

void LocalRunner::answer(const std::string& path, std::string replyJson) {
  std::lock_guard lock(core_->mutex);
  // Replaces what was set for the path instead of queueing behind it. The flag separates JSON text
  // from the raw bytes of answerRaw(), and the later call of the two wins.
  core_->answers[path] = {Core::Answer{std::move(replyJson), false}};
}

void LocalRunner::answerRaw(const std::string& path, Bytes body) {
  std::lock_guard lock(core_->mutex);
  core_->answers[path] = {Core::Answer{std::string(body.begin(), body.end()), true}};
}

void LocalRunner::fault(const std::string& operation, RunnerFault fault) {
  std::lock_guard lock(core_->mutex);
  core_->faults[operation] = Core::Fault{std::move(fault)};
}

void LocalRunner::streamFault(RunnerFault fault) {
  std::lock_guard lock(core_->mutex);
  core_->streamFault = Core::Fault{std::move(fault)};
}

void LocalRunner::clearFaults() {
  std::lock_guard lock(core_->mutex);
  // Removes the faults per operation and the single stream fault; scripted answers and guard
  // errors stay set.
  core_->faults.clear();
  core_->streamFault.reset();
}

void LocalRunner::rotateKeys() {
  // The host rotates its own key before Core's mutex is taken, so requests that need Core are not
  // held up by that work.
  host_.rotateKey();
  std::lock_guard lock(core_->mutex);
  // The old secret is wiped before the assignment, since afterwards its bytes could no longer be
  // reached. Copies taken earlier from routingPublicKey() are out of date from here on.
  core_->crypto->wipe(core_->routing.secretKey);
  core_->routing = core_->crypto->seedKeypair(core_->crypto->randomBytes(32));
}

std::vector<RunnerLogEntry> LocalRunner::log() const {
  std::lock_guard lock(core_->mutex);
  // Returns a snapshot: entries logged later do not appear in it.
  return core_->log;
}

std::optional<std::int64_t> LocalRunner::revisionOf(const std::string& conversationId) const {
  std::lock_guard lock(core_->mutex);
  auto it = core_->conversations.find(conversationId);
  if (it == core_->conversations.end()) return std::nullopt;
  return it->second.revision;
}

}  // namespace vorla::localservices
