#pragma once
// The runner stand-in's one state and the steps over it, behind `LocalRunner`. One mutex guards
// the state; it is never held while a stream frame is written or while a lookup of the backend's
// lists runs. The steps are defined by concern:
// - runner_requests.cpp: opening a request (session box, frame, token, the listed device and
//   enrollment), sealing replies, the "/commands" and "/warm" paths;
// - runner_commands.cpp: the conversation commands and what they change (turns, reviews, moves);
// - runner_reader.hpp: what each reader is shown of a conversation and a turn;
// - runner_records.cpp: conversations kept as space records in a personal or a family space;
// - runner_notes.cpp: the notes, home and action proposals the runner writes;
// - runner_family.cpp: the family, trust and agent commands, "/identity" and "/activate";
// - runner_guard.cpp: the PIN guard ("/guard", "/recovery") and "/join";
// - runner_stream.cpp: the progress stream.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "shared/encryption/crypto_box.hpp"
#include "shared/encryption/protocol/space_record_signature.hpp"
#include "shared/runner/runner_reply.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/space_records.hpp"
#include "testing/runner/local_runner.hpp"
#include "testing/runner/runner_conversation.hpp"
#include "testing/runner/runner_reader.hpp"
#include "testing/runner/runner_wire.hpp"

namespace vorla::localservices {

using runner_stand_in::Bytes;
using runner_stand_in::CommandError;
using runner_stand_in::Conversation;
using runner_stand_in::Json;
using runner_stand_in::Kept;
using runner_stand_in::Reader;
using runner_stand_in::Refusal;
using runner_stand_in::Turn;

struct LocalRunner::Core {
  struct Receipted {
    std::string body;
    runner::RunnerReply reply;
  };
  // A request whose box and frame opened.
  struct Opened {
    std::string requestId;
    std::string deviceKeyId;
    Bytes devicePublicKey;
    RunnerEnrollment enrollment;
    std::string accountId;
    Json command;  // null for warm
    // The Ed25519 key the account's verified list gives the device (empty for a device the
    // registry knows or one in PIN recovery): its acceptances are checked against it.
    Bytes deviceSigningKey{};
    // The family whose conversations the request sees: the enrollment's, when the account is
    // one of its members; empty otherwise.
    std::string familyId{};
    // The authors of busy turns of the conversation the command names who are no longer
    // members of its family, as the backend's lists told before the command ran.
    std::set<std::string> departed{};

    Reader reader() const { return Reader{accountId, familyId}; }
  };
  struct Fault {
    RunnerFault fault;
    int used = 0;
  };
  struct Personal {
    std::string spaceId;
    std::string recipientKeyId;
    Bytes seed;
    Bytes publicKey;
  };
  struct Answer {
    std::string text;
    bool raw = false;
  };
  // The PIN guard of each account: the registration's check and share, and the failures
  // counted against it.
  struct Guard {
    std::string registrationId;
    Bytes check;
    Bytes share;
    std::int32_t failures = 0;
    std::int64_t waitUntilMs = 0;
  };
  // What the runner writes a space's records with: the space key of the space's current epoch,
  // and its signer as the family's runner under the family list head the account last anchored.
  struct Authority {
    std::int64_t epoch = 1;
    Bytes key;
    encryption::RecordSigner signer;
  };
  enum class Naming { None, FamilyRunner, PersonalRunner };
  struct Stream;

  std::shared_ptr<encryption::ICryptoBox> crypto;
  LoopbackServer* server = nullptr;

  mutable std::mutex mutex;
  // Told of each change of a conversation (with `mutex` released or held); streams that report
  // a turn to a reader who does not follow its generation wait on it.
  std::condition_variable changes;
  bool stopping = false;
  std::string hostId;
  encryption::CryptoKeyPair routing;
  Bytes frameSeed;
  Bytes framePublicKey;
  Bytes signingPublicKey;
  Bytes signingSecretKey;
  // Installations offered and not yet activated, by enrollment id.
  std::map<std::string, RunnerEnrollment> offers;
  std::function<void(const RunnerEnrollment&)> activated;
  std::map<std::string, Personal> personals;  // by account id
  std::function<void(const PersonalRecipientRequest&)> proposing;
  bool proposesPersonal = true;
  std::map<std::string, int> personalRequests;                          // by account id
  std::map<std::string, std::vector<runner::RunnerListHead>> anchored;  // by account id
  std::map<std::string, std::string> tokens;                            // token -> account id
  std::map<std::string, RunnerEnrollment> enrollments;
  std::map<std::string, Bytes> devices;
  std::function<std::int64_t()> nowMs;
  ScriptedReply script;
  FamilyScript family;
  std::map<std::string, Bytes> acceptKeys;  // device key id -> Ed25519 public key
  std::string installationId;
  std::map<std::string, Fault> faults;
  std::optional<Fault> streamFault;
  std::map<std::string, Conversation> conversations;  // ascending ids
  std::map<std::string, Receipted> receipts;          // by command id
  std::vector<RunnerLogEntry> log;
  std::map<std::string, std::deque<Answer>> answers;  // by path
  std::map<std::string, Guard> guards;                // by account id
  std::map<std::string, int> guardErrors;             // error word -> how many commands it answers

  std::function<std::optional<std::string>(const std::string&)> tokenCheck;
  LocalRunner::DeviceKeys pendingDevices;
  std::function<std::optional<LocalRunner::ListedDevice>(const std::string&)> listedDevices;
  std::function<std::optional<LocalRunner::ListedFamily>(const std::string&)> listedFamilies;
  SpaceRecordStandIn* recordStore = nullptr;
  LocalRunner::PersonalGrants personalGrants;
  std::function<std::optional<std::string>(const std::string&)> personalSpaceLookup;
  std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)>
      inviteEmail;

  explicit Core(const RunnerKeys& keys);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  std::string hostDocument() const;
  void record(RunnerLogEntry entry);
  std::int64_t now() const;
  // The account's recipient for its personal space, made once per account.
  Personal& personalOf(const std::string& accountId, const std::string& spaceId);

  // ---- requests (runner_requests.cpp) ----
  std::optional<RunnerFault> takeFault(std::optional<Fault>& slot);
  std::optional<RunnerFault> takeFault(const std::string& operation);
  std::variant<Opened, Refusal> open(const std::string& body, bool warm, RunnerLogEntry& entry, bool pending = false);
  Naming namesEnrollment(const LocalRunner::ListedFamily& family, const std::string& accountId,
                         const RunnerEnrollment& enrollment);
  // Asked without the lock: the authors of busy turns of the conversation who are no longer
  // members of its family.
  std::set<std::string> departedAuthors(const Opened& opened, const std::string& conversationId);
  Bytes seal(const Opened& opened, std::int64_t sequence, const std::string& requestId, const std::string& body);
  static std::string replyText(const runner::RunnerReply& reply);
  Reply commands(const LoggedRequest& request);
  Reply warm(const LoggedRequest& request);

  // ---- conversation commands (runner_commands.cpp; all under `mutex`) ----
  runner::RunnerReply dispatch(const Opened& opened, const std::string& operation, const Json& command);
  runner::RunnerAudience audienceOf(const Opened& opened, const std::string& scope);
  // The conversation the request names, when its reader sees it ("not_authorized" otherwise); the
  // busy turns of departed members end first.
  Conversation& conversationFor(const Opened& opened, const std::string& id);
  // Cancels the busy turns of the request's departed authors in the conversation it names, when
  // the reader sees it; a failure to write them leaves the conversation as it was.
  void endDepartedTurns(const Opened& opened, const std::string& conversationId);
  void touch(Conversation& conversation);
  runner::RunnerReply list(const Opened& opened, const Json& command);
  runner::RunnerReply create(const Opened& opened, const Json& command);
  runner::RunnerReply retitle(const Opened& opened, const Json& command);
  runner::RunnerReply snapshot(const Opened& opened, const Json& command);
  runner::RunnerReply turnTrace(const Opened& opened, const Json& command);
  runner::RunnerReply progress(const Opened& opened, const Json& command);
  runner::RunnerReply deviceAnswer(const Opened& opened, const Json& command);
  runner::RunnerReply submit(const Opened& opened, const Json& command);
  runner::RunnerReply retry(const Opened& opened, const Json& command);
  runner::RunnerReply transition(const Opened& opened, const Json& command);
  runner::RunnerReply move(const Opened& opened, const Json& command);
  Conversation& movable(const Opened& opened, const Json& command);
  // Ends the turn's generation as its script says (publishing, failing, waiting for its
  // author's review, or asking the device).
  void finish(Conversation& conversation, Turn& turn);
  void appendReply(Conversation& conversation, Turn& turn, std::optional<runner::RunnerAcceptProof> accept);
  void publish(Conversation& conversation, Turn& turn, std::optional<runner::RunnerAcceptProof> accept);
  runner::RunnerAcceptProof checkedAcceptance(const Opened& opened, const std::string& conversationId, const Turn& turn,
                                              const Json& proofJson, std::int64_t revision);
  bool finishAbandoned(std::int64_t afterMs);
  std::optional<runner::RunnerReply> replayed(const std::string& commandId, const Json& command);
  runner::RunnerReply receipt(const std::string& commandId, const Json& command, const Conversation& conversation,
                              const Turn& turn);
  void stamp(Turn& turn, const Opened& opened, const Conversation& conversation);
  // A new attempt of the turn asking `question`, as the runner's script says.
  Turn newTurn(const std::string& id, const std::string& authorId, const std::string& question);

  // ---- records (runner_records.cpp; under `mutex`) ----
  std::optional<Bytes> epochKey(const std::string& accountId, const std::string& spaceId,
                                const LocalRunner::PersonalGrant& grant, std::int64_t epoch) const;
  Bytes openEnvelope(const Personal& personal, const std::string& spaceId, std::int64_t epoch,
                     const std::string& envelopeHex) const;
  std::optional<LocalRunner::PersonalGrant> grantOf(const std::string& accountId, const std::string& enrollmentId);
  std::optional<Bytes> familyKey(const std::string& familyId, const std::string& enrollmentId,
                                 std::int64_t epoch) const;
  std::optional<Bytes> spaceKey(const std::string& accountId, const std::string& enrollmentId,
                                const std::string& spaceId, std::int64_t epoch);
  std::map<std::string, Conversation>::iterator adopt(const Opened& opened, const std::string& id);
  std::optional<space::PublicHistory> openRoot(const space::EncryptedSpaceRecord& stored, const std::string& accountId,
                                               const std::string& enrollmentId);
  // Takes over the kept conversation's root when a device wrote it since the runner's own last
  // write; false when the space no longer holds the root.
  bool follow(Conversation& conversation);
  std::optional<encryption::Head> familyHead(const std::string& accountId, const std::string& familyId) const;
  std::optional<Authority> authorityOver(const std::string& accountId, const std::string& enrollmentId,
                                         const std::string& spaceId);
  // Whether the runner could hold the draft of a reply for the author's review: a key of her
  // personal space and a family head to sign under.
  bool canHoldDraftFor(const std::string& authorId, const std::string& enrollmentId);
  space::EncryptedSpaceRecord sealAsRunner(const space::SpaceRecordMetadata& metadata, const Json& plaintext,
                                           const Authority& authority);
  space::EncryptedSpaceRecord sealAsRunner(const space::SpaceRecordMetadata& metadata, const Bytes& body,
                                           const Authority& authority);
  std::optional<Bytes> openAsRunner(const space::EncryptedSpaceRecord& stored, const Kept& kept);
  // The signed payload of `stored` opened with `key` (wiped after); none when it does not open.
  std::optional<Bytes> openSigned(const space::EncryptedSpaceRecord& stored, Bytes key);
  // Writes what changed of a kept conversation: each message record not stored as it stands,
  // then the root, as the family's runner under the head `writer` anchored (a personal
  // conversation: its own account). A write that finds another revision, or no key or head to
  // write with, fails the command and undoes it. `movedFrom`: the revision of the root's record
  // in the space the conversation moved from; a root not in this space yet goes on from it.
  void keep(Conversation& conversation, const std::string& writer, std::int64_t movedFrom = 0);
  void keepDrafts(const Conversation& conversation);
  void rehome(Conversation& conversation, const Opened& opened);
  std::optional<std::string> keptPersonalSpace(const std::string& accountId) const;

  // ---- notes and proposals (runner_notes.cpp; under `mutex`) ----
  void noteTurn(Conversation& conversation, const Turn& turn);
  void placeOnHome(const Kept& kept, const std::string& noteId, std::int64_t noteRevision, const Authority& authority);
  std::int64_t storeProposal(const std::string& accountId, const std::string& enrollmentId, const std::string& spaceId,
                             const std::string& proposalId, const Json& body, std::int64_t expected,
                             const std::string& createdBy);
  runner::RunnerReply decideProposal(const Opened& opened, const std::string& spaceId, const std::string& proposalId,
                                     std::int64_t expected, const std::string& state);

  // ---- family, identity and activation (runner_family.cpp) ----
  runner::RunnerReply familyCommand(const Opened& opened, const std::string& operation, const Json& command);
  std::optional<std::string> identityLocked(const std::string& familyId, std::int64_t generation) const;
  Reply identity(const LoggedRequest& request);
  std::string challengeRefusal(const std::vector<std::string>& lines, std::optional<RunnerEnrollment>& offered) const;
  Reply activate(const LoggedRequest& request);

  // ---- the PIN guard and the join (runner_guard.cpp) ----
  std::string guardCommand(const std::string& path, const Opened& opened);
  Reply scripted(const std::string& path, const LoggedRequest& request);

  // ---- the progress stream (runner_stream.cpp) ----
  void sending(const Stream& stream);
  std::optional<std::string> nextFrame(Stream& stream);
  Reply progressStream(const std::shared_ptr<Core>& self, const LoggedRequest& request);
};

}  // namespace vorla::localservices
