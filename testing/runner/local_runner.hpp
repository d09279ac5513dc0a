#pragma once
// The runner behind the loopback host: it opens what the shared core seals (session box with
// the routing key, request frame with the runner's frame key, under the context its own
// registry and the request id give), keeps conversations and turns in memory, and answers in
// the runner's reply records, sealed as RESPONSE frames. Paths: "/host" (its host document),
// "/commands", "/warm" and "/progress-stream", and "/guard", "/recovery" and "/join", which
// answer with replies the test scripts. A turn that asks the device for a tool waits until
// "device_answer" answers that request. A turn that waits for review is accepted with its
// draft's digest and a signed acceptance; a personal conversation moves into the family with
// one signed acceptance per published reply (its "move_plan" lists them).
//
// For the family: "/identity" presents the enrolled identity for a family and generation, else
// an installation offered there; "/activate" checks an offer's 13-line enrollment challenge and
// enrolls it; "trust" anchors the heads sent; "runner_proof" signs the runner binding of the
// family list with the runner's Ed25519 key; "personal_recipient_proof" signs the personal
// binding of a per-account X25519 recipient whose seed the runner keeps, so that it opens the
// space keys sealed to it.
//
// Keys, accepted tokens, enrollments and devices are made or registered per fixture; nothing
// is checked in. One mutex guards the state and is never held while a stream frame is
// written, so a reader that stops taking frames holds back only its own stream.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes/bytes.hpp"
#include "shared/encryption/protocol/list_state.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/router_records.hpp"
#include "shared/runner/reply_events.hpp"
#include "shared/runner/wire_json.hpp"
#include "testing/runner/runner_test_host.hpp"
#include "testing/state/saved_state.hpp"

namespace vorla::localservices {

class SpaceRecordStandIn;

struct RunnerEnrollment {
  std::string id;
  std::int64_t generation = 1;
  std::string familyId;
};

struct RunnerDevice {
  std::string keyId;
  platform::Bytes publicKey;  // X25519, 32 bytes
};

// What the next turns' generation produces.
struct ScriptedReply {
  // Thinking, two text deltas and the result by default.
  std::vector<runner::ReplyEvent> events = standardEvents();
  // The turn ends FAILED with this code instead of publishing.
  std::optional<std::string> failure{};
  // The turn waits, still generating, for the device's "device_answer" to this tool request,
  // then goes on with its events.
  std::optional<runner::RunnerDeviceRequest> deviceRequest{};
  // Answers carrying a location are refused ("invalid_request") this many times; -1: always.
  int refuseLocationAnswers = 0;
  // The finished reply waits for review (AWAITING_REVIEW) instead of publishing; in a family
  // conversation kept as records it always does: a shared reply is published once its asker
  // accepted it.
  bool awaitReview = false;
  std::optional<runner::Json> timing{};
  std::optional<runner::Json> context{};
  // The conversation's title; none: as the service makes one, from the conversation's first
  // message, and on "retitle" a new one (see LocalRunner).
  std::optional<std::string> title{};
  // The reply ends by naming what it answers, "You asked: “<the question's opening words>”.", so
  // that the replies of one chat read apart.
  bool quotesQuestion = false;

  static std::vector<runner::ReplyEvent> standardEvents();
  // The concatenated text deltas.
  std::string replyText() const;
};

// The values the family, trust and agent commands answer with; what is not set is made from
// the request and the registry (the heads sent, the enrollment's family, a fresh link, ...).
struct FamilyScript {
  std::string trustStatus = "anchored";
  std::optional<std::vector<runner::RunnerListHead>> trustHeads{};
  std::string agentListStatus = "current";
  std::optional<runner::RunnerAgentLinkRequest> agentLink{};
  std::string proposalState = "approved";
  std::optional<std::string> proposalFailure{};
  std::string inviteStatus = "sent";
  std::optional<runner::RunnerRouterReport> router{};
  // A runner that lags: this many trust commands report `trustLagHead` in place of the sent
  // head of the same list (and anchor nothing). An unavailable runner is a "trust" fault with
  // an error code such as "storage_unavailable" and a number of times.
  int trustLagPasses = 0;
  std::optional<runner::RunnerListHead> trustLagHead{};
  // Heads every trust reply reports besides the sent ones.
  std::vector<runner::RunnerListHead> trustExtraHeads{};
};

// The runner's recipient for one account's personal space.
struct RunnerPersonalKey {
  std::string personalSpaceId;
  std::string recipientKeyId;
  platform::Bytes publicKey;  // X25519, 32 bytes
};

// A personal-recipient request ("personal_recipient_proof") the runner answered: the account,
// the enrollment it came through, and the runner's recipient it proved.
struct PersonalRecipientRequest {
  std::string accountId;
  std::string enrollmentId;
  RunnerPersonalKey recipient;
};

// How a progress stream's frames are sealed wrongly.
enum class FrameFault { None, SkippedSequence, RepeatedSequence, OtherRequest };

// A fault of one operation, beside the host's own scripts.
struct RunnerFault {
  // Answer with this HTTP status (401, 404, 429, ...) and nothing sealed.
  int httpStatus = 0;
  // Answer with a sealed "error" reply of this code (the stream: one error frame).
  std::optional<std::string> errorCode{};
  // How many requests it hits before the operation answers normally again; -1: every one.
  int times = -1;
  // Progress stream: stall before frame `at` until the host is released.
  bool stall = false;
  // Progress stream: seal frame `at` for another sequence or another request.
  FrameFault frame = FrameFault::None;
  int at = 1;
};

struct RunnerLogEntry {
  std::string path;
  std::string operation;
  std::string requestId;
  std::string deviceKeyId;
  // The opened request with its access token written as "REDACTED"; empty when nothing opened.
  std::string command;
  // "200 receipt", "200 error state_conflict", "204", "400 <reason>", "401 unknown token", ...
  std::string outcome;
};

// What the runner's identity is made from: kept by a program that must come back as the same
// host. Seeds are 32 bytes.
struct RunnerKeys {
  std::string hostId;
  platform::Bytes routingSeed;
  platform::Bytes frameSeed;
  platform::Bytes signingSeed;

  static RunnerKeys generate();
};

// The registry (devices, enrollments, acceptance keys), the conversations with their turns and
// the receipts of commands are its saved state.
class LocalRunner : public SavedState {
 public:
  // Serves on `host` from now on (its "/host", "/commands", "/warm" and "/progress-stream"
  // handlers). The handlers keep the runner's state alive, so either may be destroyed first.
  explicit LocalRunner(RunnerTestHost& host);
  LocalRunner(RunnerTestHost& host, const RunnerKeys& keys);
  ~LocalRunner();
  LocalRunner(const LocalRunner&) = delete;
  LocalRunner& operator=(const LocalRunner&) = delete;

  const std::string& hostId() const;
  platform::Bytes routingPublicKey() const;
  // The public half of the runner's frame key: the sessions' `runnerPublicKey`.
  platform::Bytes runnerPublicKey() const;
  // {"host_id", "signing_public_key", "routing_public_key"}.
  std::string hostDocument() const;

  void acceptToken(const std::string& token, const std::string& accountId);
  // Asked for a token acceptToken did not name: the account of a live token, or none (401).
  // Called without the runner's lock held.
  void setTokenCheck(std::function<std::optional<std::string>(const std::string& token)> check);
  // The public key the account's device in PIN recovery registered with the backend under that
  // key id, while its request is pending; none for any other. A "/recovery" request from a
  // device the registry does not know is refused ("unknown device") unless its box names that
  // key ("device key differs from the registered one" otherwise). Unset: every such request is
  // refused. Called without the runner's lock held.
  using DeviceKeys =
      std::function<std::optional<platform::Bytes>(const std::string& accountId, const std::string& deviceKeyId)>;
  void setPendingDevices(DeviceKeys registered);
  // As a host reads the accounts' signed lists from the backend: a device the registry does not
  // know is looked up by its key id, and speaks with the X25519 key that list gives it, for the
  // account it names (otherwise 400 "unknown device", or "device key differs from the
  // registered one" for another key). Nothing is registered: each request is looked up again,
  // so a device removed from its list is refused from then on. Unset: only registered devices.
  // Called without the runner's lock held.
  struct ListedDevice {
    std::string accountId;
    platform::Bytes publicKey;  // X25519, 32 bytes
    // Ed25519, 32 bytes: the device's acceptances of replies are checked against it.
    platform::Bytes signingPublicKey{};
  };
  void setListedDevices(std::function<std::optional<ListedDevice>(const std::string& deviceKeyId)> devices);
  // What an account's signed lists record of its family: the family whose verified list names
  // the account (empty: none), that list's runner entry, and the personal runner entry of the
  // account's own list.
  struct ListedFamily {
    std::string familyId;
    std::optional<encryption::RunnerEntry> familyRunner;
    std::optional<encryption::RunnerPersonal> personalRunner;
  };
  // Asked, without the runner's lock held, for the account of each request. A device's request
  // sees its enrollment's family conversations only when the account is a member of that
  // family; an enrollment the registry does not know is taken when the family's runner entry
  // names it at the frame's generation with this runner's installation and keys (and then
  // registered), or the account's personal runner entry names it with the recipient this
  // runner made for the account; otherwise 400 "unknown enrollment". Unset (a fixture with no
  // lists): only registered enrollments, and their family's conversations are their devices'.
  void setListedFamilies(std::function<std::optional<ListedFamily>(const std::string& accountId)> families);

  nlohmann::ordered_json saveState() const override;
  void loadState(const nlohmann::ordered_json& state) override;
  void enroll(RunnerEnrollment enrollment);
  void addDevice(RunnerDevice device);
  // An installation offered for the family at the enrollment's generation: "/identity" presents
  // it until "/activate" enrolls it.
  void offer(RunnerEnrollment enrollment);
  // Told, without the runner's lock held, of each enrollment "/activate" made.
  void onActivation(std::function<void(const RunnerEnrollment&)> activated);
  // The identity document "/identity" answers for the family and generation, if any.
  std::optional<std::string> identityDocument(const std::string& familyId, std::int64_t generation) const;
  std::string installationId() const;
  platform::Bytes signingPublicKey() const;

  // The account's personal space: from now on the runner has a recipient of its own for it
  // (made once per account and kept in the registry).
  RunnerPersonalKey personalSpace(const std::string& accountId, const std::string& spaceId);
  std::optional<RunnerPersonalKey> personalRecipient(const std::string& accountId) const;
  // Asked, with the runner's lock held, for the personal space of an account it has no
  // recipient for when one of its devices asks for the recipient, as a host learns it from the
  // backend: a recipient is then made for that space. Unset or none: the request is refused.
  void setPersonalSpaceLookup(std::function<std::optional<std::string>(const std::string& accountId)> lookup);
  // As a host does, the runner answers "invite_email" with what `answer` gives for the device's
  // account, the invitation id, the secret's hex and the address (a wire word), asked with the
  // runner's lock held: it must not call back. Unset: the family script's inviteStatus.
  void setInviteEmail(std::function<std::string(const std::string& accountId, const std::string& invitationId,
                                                const std::string& secretHex, const std::string& recipientEmail)>
                          answer);
  // As a host does, the runner proposes its personal grant when a device asks for its personal
  // recipient: told, without the runner's lock held and before the reply goes out, of every
  // answered personal-recipient request while proposing is on (the default). `LocalServices`
  // files the proposal with the family setup stand-in for an account without a grant.
  void onPersonalRecipient(std::function<void(const PersonalRecipientRequest&)> proposing);
  // Off: the runner never proposes (a host that keeps the account waiting).
  void setProposesPersonal(bool proposes);
  // The personal-recipient requests the account's devices made, answered or not.
  int personalRecipientRequests(const std::string& accountId) const;
  // Opens a space key envelope sealed to the account's recipient (hex, as "p_history" carries
  // it); throws when it does not open.
  platform::Bytes openSpaceKey(const std::string& accountId, const std::string& spaceId, std::int64_t epoch,
                               const std::string& envelopeHex) const;
  // The account's personal space key of `epoch`, as the runner holds it: opened from the first
  // approved personal grant of its enrollments (in id order) that has it; none otherwise. The
  // caller wipes it.
  std::optional<platform::Bytes> personalSpaceKey(const std::string& accountId, const std::string& spaceId,
                                                  std::int64_t epoch) const;
  // The account's personal conversation with the latest activity, if any.
  std::optional<std::string> latestPersonalConversation(const std::string& accountId) const;
  // The heads the account's last anchoring trust command sent.
  std::vector<runner::RunnerListHead> anchored(const std::string& accountId) const;

  // The account's approved personal grant for an enrollment: its revision and the space key
  // of each epoch sealed to the runner's personal recipient ("p_history").
  struct PersonalGrant {
    std::int64_t revision = 0;
    nlohmann::ordered_json history;
  };
  using PersonalGrants =
      std::function<std::optional<PersonalGrant>(const std::string& accountId, const std::string& enrollmentId)>;
  // From now on a personal conversation whose root a device created in the account's personal
  // space is kept there as records, as a host keeps them, and so is a family conversation whose
  // root a member's device created in the family's space: the first command that names it takes
  // the root over; each submit, turn end, review, retry and retitle writes the new message
  // records and then the root, at the revisions the store has, so that its realtime feed
  // announces them. They are signed with the runner's Ed25519 key as the family's runner (under
  // the family list head the commanding account last anchored) and sealed under the space key
  // of the space's current epoch: the personal one opened from the grant's "p_history", the
  // family's from the envelope the space keeps for the runner's enrollment. A reply in a family
  // conversation waits for its asker's review; the draft of a reply waiting for review is the
  // asker's private record of the conversation in the asker's personal space. A kept personal
  // conversation that "move" moves to the family is written into the family's space and taken
  // out of the personal one. Without a key or head the command answers "authority_unavailable"
  // and changes nothing. The conversations "create" made and the accounts' private drafts of
  // those are not records: they are kept in the runner's saved state. The store must outlive
  // the runner; `grants` is called with the runner's lock held.
  void keepPersonalRecords(SpaceRecordStandIn& store, PersonalGrants grants);
  // While it keeps personal records, "action_proposal" decides as a host does: an id that is no
  // proposal record of the account's personal space is refused ("invalid_request"), an expected
  // revision other than the stored one too ("state_conflict"); otherwise the record is written
  // at the next revision with "state" "approved" or "dismissed" and "decided_at" now (signed
  // and sealed as above, announced by the store) and that revision is answered. Otherwise it
  // answers expected + 1 with the scripted state and changes nothing.
  //
  // Files an action proposal as the runner does: `body` (the record's JSON) becomes revision 1
  // of a record of kind ACTION_PROPOSAL in the account's personal space, signed and sealed as
  // above with the grant of that enrollment. Its revision; throws when the runner keeps no
  // records for the account, has no key or head, or the id is taken.
  std::int64_t fileProposal(const std::string& accountId, const std::string& enrollmentId,
                            const std::string& proposalId, const nlohmann::ordered_json& body);

  // As a host generates whether or not a device follows: every turn that has generated for
  // `afterMs` or longer (one its device stopped reading, or one read from a saved state) ends as
  // its script says, unless it waits for the device's answer. True when one ended.
  bool finishAbandonedTurns(std::int64_t afterMs);

  // Milliseconds since the epoch (the system clock by default).
  void setClock(std::function<std::int64_t()> nowMs);
  void scriptReply(ScriptedReply reply);
  void scriptFamily(FamilyScript script);
  // The Ed25519 key that signs the device's acceptances (its list signing key): "accept" and
  // "move" check every signed acceptance against it.
  void acceptKey(const std::string& deviceKeyId, platform::Bytes signingPublicKey);
  // Faults by operation word ("submit", "list", ...; "warm" for the warm path).
  void fault(const std::string& operation, RunnerFault fault);
  // Faults of the progress stream.
  void streamFault(RunnerFault fault);
  void clearFaults();

  // "/guard" and "/recovery" are answered by a PIN guard per account, kept with the saved
  // state: "pin_install" keeps (registration, check, share) ("installed", "unchanged",
  // "replaced"; other values for the same registration "pin_commitment_mismatch"),
  // "pin_status" answers missing, ready, waiting or locked, "pin_attempt" compares the check
  // in constant time and releases the share, counting failures (5 free, then 60 s doubling,
  // locked at 25; the clock of setClock), and "pin_attempt_status" reads the counters. A
  // device in PIN recovery may use "/recovery" before it is on the device list.
  // The next `times` guard commands are refused with the error word (e.g. "pin_busy").
  void guardError(const std::string& code, int times);
  // Unscripted, "/join" answers that the invitee waits ("unavailable"): this host completes no
  // invitation itself.
  // An answer scripted for "/guard", "/recovery" or "/join" replaces the guard from now on:
  // each request is opened like a command and answered with it. A sealed reply is the JSON text sealed as the RESPONSE frame
  // of that request; a raw reply goes out as given.
  void answer(const std::string& path, std::string replyJson);
  void answerRaw(const std::string& path, platform::Bytes body);

  // A new TLS certificate and a new routing key pair (the host document shows it).
  void rotateKeys();

  std::vector<RunnerLogEntry> log() const;
  // The conversation's revision, none when it does not exist.
  std::optional<std::int64_t> revisionOf(const std::string& conversationId) const;

  struct Core;

 private:
  RunnerTestHost& host_;
  std::shared_ptr<Core> core_;
};

}  // namespace vorla::localservices
