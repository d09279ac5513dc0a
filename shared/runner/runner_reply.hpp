/*
 * Pairs each reply record with a constexpr table that maps its fields to wire keys; the table is
 * found by overload on the record's type. The part of the table's name after "RunnerReply." is the
 * kind word, so renaming a table changes the wire format while renaming a struct does not. A new
 * reply needs the struct, its description, its table and a place in the RunnerReply variant. It
 * also needs an entry in the list behind isExactKind() if undefined keys must be refused.
 */
#pragma once
// The closed family of runner replies and the one entry point that decodes a decrypted reply.
//
// On the wire a reply is one JSON object whose "kind" names the member; the member's fields are
// keys of the same object. Most kinds are read leniently; eight kinds are read a second time
// with undefined keys refused at every depth.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/pending_commands.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/runner/router_records.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

namespace reply {

// The first member of the RunnerReply variant, so a default-constructed RunnerReply holds an empty
// MovePlan. It is an exact kind, so undefined keys are refused inside each of the replies as well.
struct MovePlan {
  std::string conversationId;
  std::int64_t revision = 0;
  std::vector<RunnerMoveReply> replies{};
  bool operator==(const MovePlan&) const = default;
};
// Code that walks the described members sees only the fields listed here, so a new field has to be
// added to this list as well as to the table.
BOOST_DESCRIBE_STRUCT(MovePlan, (), (conversationId, revision, replies))

inline constexpr auto jsonSchema(std::type_identity<MovePlan>) {
  using namespace model::codec;
  using R = MovePlan;
  // The list is required even when it is empty: a plan without replies is sent with "replies":[],
  // not without the key.
  return recordSchema<R>("RunnerReply.move_plan", requiredField("conversation_id", &R::conversationId),
                         requiredField("revision", &R::revision), requiredField("replies", &R::replies));
}

// Has the same fields as Created but must stay a separate type, because kindOf() derives the kind
// word from the type alone.
struct Moved {
  std::string conversationId;
  std::int64_t revision = 0;
  bool operator==(const Moved&) const = default;
};
BOOST_DESCRIBE_STRUCT(Moved, (), (conversationId, revision))

inline constexpr auto jsonSchema(std::type_identity<Moved>) {
  using namespace model::codec;
  using R = Moved;
  return recordSchema<R>("RunnerReply.moved", requiredField("conversation_id", &R::conversationId),
                         requiredField("revision", &R::revision));
}

// A trace: a JSON object kept as read; any other value fails with "Expected a JSON object for
// 'trace'".
struct TraceCodec {
  // Gives back the stored JSON unchanged, so a decoded trace is written out with the same content.
  static Json encode(const RawJson& trace, const WireConfig& config);
  static RawJson decode(const Json& json, const WireConfig& config, std::string_view key, std::string_view serialName);
};

// The trace is not broken into fields, so keys unknown to this code survive decoding and encoding.
struct TurnTrace {
  RawJson trace;  // a JSON object
  bool operator==(const TurnTrace&) const = default;
};
BOOST_DESCRIBE_STRUCT(TurnTrace, (), (trace))

inline constexpr auto jsonSchema(std::type_identity<TurnTrace>) {
  using namespace model::codec;
  using R = TurnTrace;
  // Names TraceCodec explicitly to replace the field type's default codec; this is what enforces
  // the object rule.
  return recordSchema<R>("RunnerReply.turn_trace", requiredField<TraceCodec>("trace", &R::trace));
}

// Both keys are required. An empty title is still a string and passes the table, which sets no
// length rule.
struct Title {
  std::string conversationId;
  std::string title;
  bool operator==(const Title&) const = default;
};
BOOST_DESCRIBE_STRUCT(Title, (), (conversationId, title))

inline constexpr auto jsonSchema(std::type_identity<Title>) {
  using namespace model::codec;
  using R = Title;
  return recordSchema<R>("RunnerReply.title", requiredField("conversation_id", &R::conversationId),
                         requiredField("title", &R::title));
}

// Wraps a record with its own table under the key "recipient" instead of merging its keys with the
// kind. Being an exact kind, it refuses undefined keys in that inner record too.
struct PersonalRecipient {
  RunnerPersonalRecipient recipient;
  bool operator==(const PersonalRecipient&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalRecipient, (), (recipient))

inline constexpr auto jsonSchema(std::type_identity<PersonalRecipient>) {
  using namespace model::codec;
  using R = PersonalRecipient;
  return recordSchema<R>("RunnerReply.personal_recipient", requiredField("recipient", &R::recipient));
}

// An exact kind: an undefined key in the reply or in any of the heads fails the second pass.
struct Trust {
  // Plain text, so a status word unknown to this code does not fail the decoding; whoever reads it
  // has to handle that case.
  std::string status;
  std::vector<RunnerListHead> heads{};
  bool operator==(const Trust&) const = default;
};
BOOST_DESCRIBE_STRUCT(Trust, (), (status, heads))

inline constexpr auto jsonSchema(std::type_identity<Trust>) {
  using namespace model::codec;
  using R = Trust;
  return recordSchema<R>("RunnerReply.trust", requiredField("status", &R::status), requiredField("heads", &R::heads));
}

// Carries a status and no head. Since the kind is exact, a reply that adds further keys is
// refused, not trimmed.
struct AgentListHead {
  std::string status;
  bool operator==(const AgentListHead&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentListHead, (), (status))

inline constexpr auto jsonSchema(std::type_identity<AgentListHead>) {
  using namespace model::codec;
  using R = AgentListHead;
  return recordSchema<R>("RunnerReply.agent_list_head", requiredField("status", &R::status));
}

// Read leniently. The zone stays as received, and the table does not test that it names a real
// time zone.
struct AgentContext {
  std::string timeZone;
  bool operator==(const AgentContext&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentContext, (), (timeZone))

inline constexpr auto jsonSchema(std::type_identity<AgentContext>) {
  using namespace model::codec;
  using R = AgentContext;
  return recordSchema<R>("RunnerReply.agent_context", requiredField("time_zone", &R::timeZone));
}

// An exact kind with two sorts of absence. clientName may be null but its key must be there;
// redirectHost may be missing altogether. With neither set, the encoder writes "client_name":null
// and leaves redirect_host out.
struct AgentLinkRequest {
  std::string requestId;
  std::optional<std::string> clientName{};
  std::optional<std::string> redirectHost{};
  std::string linkId;
  std::string credentialCommitment;
  std::int64_t expiresAtMs = 0;
  bool operator==(const AgentLinkRequest&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkRequest, (),
                      (requestId, clientName, redirectHost, linkId, credentialCommitment, expiresAtMs))

inline constexpr auto jsonSchema(std::type_identity<AgentLinkRequest>) {
  using namespace model::codec;
  using R = AgentLinkRequest;
  // Changing client_name to an optional field would alter the output, since an empty value would
  // then be left out instead of written as null.
  return recordSchema<R>("RunnerReply.agent_link_request", requiredField("request_id", &R::requestId),
                         requiredField("client_name", &R::clientName), optionalField("redirect_host", &R::redirectHost),
                         requiredField("link_id", &R::linkId),
                         requiredField("credential_commitment", &R::credentialCommitment),
                         requiredField("expires_at_ms", &R::expiresAtMs));
}

// Has no fields because the kind word is the whole message: {"kind":"agent_link_declined"}. Two
// such values always compare equal.
struct AgentLinkDeclined {
  bool operator==(const AgentLinkDeclined&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkDeclined, (), ())

inline constexpr auto jsonSchema(std::type_identity<AgentLinkDeclined>) {
  using namespace model::codec;
  using R = AgentLinkDeclined;
  return recordSchema<R>("RunnerReply.agent_link_declined");
}

// Read leniently. The state is plain text, so a new word from the runner decodes without an error.
struct ActionProposal {
  std::string proposalId;
  std::int64_t revision = 0;
  std::string state;
  // None when the key is absent, and then also left out on encoding. An empty string is a
  // different value and is written.
  std::optional<std::string> failure{};
  bool operator==(const ActionProposal&) const = default;
};
BOOST_DESCRIBE_STRUCT(ActionProposal, (), (proposalId, revision, state, failure))

inline constexpr auto jsonSchema(std::type_identity<ActionProposal>) {
  using namespace model::codec;
  using R = ActionProposal;
  return recordSchema<R>("RunnerReply.action_proposal", requiredField("proposal_id", &R::proposalId),
                         requiredField("revision", &R::revision), requiredField("state", &R::state),
                         optionalField("failure", &R::failure));
}

// Its kind word is "runner_proof", not the struct's name. The table checks that the keys are there
// and fit their fields; it does not verify the proof, and the hash and keys remain text as
// received.
struct Proof {
  std::string familyId;
  std::int64_t incarnation = 0;
  std::string genesisHash;
  std::string enrollmentId;
  std::string installationId;
  std::string x25519;
  std::string ed25519;
  std::int64_t generation = 0;
  std::string proof;
  bool operator==(const Proof&) const = default;
};
BOOST_DESCRIBE_STRUCT(Proof, (),
                      (familyId, incarnation, genesisHash, enrollmentId, installationId, x25519, ed25519, generation,
                       proof))

inline constexpr auto jsonSchema(std::type_identity<Proof>) {
  using namespace model::codec;
  using R = Proof;
  // An exact kind with all nine keys required, so a reply with one missing or one extra is refused
  // as a whole.
  return recordSchema<R>("RunnerReply.runner_proof", requiredField("family_id", &R::familyId),
                         requiredField("incarnation", &R::incarnation), requiredField("genesis_hash", &R::genesisHash),
                         requiredField("enrollment_id", &R::enrollmentId),
                         requiredField("installation_id", &R::installationId), requiredField("x25519", &R::x25519),
                         requiredField("ed25519", &R::ed25519), requiredField("generation", &R::generation),
                         requiredField("proof", &R::proof));
}

// Kind words are compared whole, so "personal_recipient_proof" is never taken for the shorter
// "personal_recipient". Both are exact kinds. As with Proof, decoding does not verify the proof
// text.
struct PersonalRecipientProof {
  std::string accountId;
  std::int64_t incarnation = 0;
  std::string recipientKeyId;
  std::string publicKey;
  std::string enrollmentId;
  std::string personalSpaceId;
  std::string proof;
  bool operator==(const PersonalRecipientProof&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalRecipientProof, (),
                      (accountId, incarnation, recipientKeyId, publicKey, enrollmentId, personalSpaceId, proof))

inline constexpr auto jsonSchema(std::type_identity<PersonalRecipientProof>) {
  using namespace model::codec;
  using R = PersonalRecipientProof;
  return recordSchema<R>("RunnerReply.personal_recipient_proof", requiredField("account_id", &R::accountId),
                         requiredField("incarnation", &R::incarnation),
                         requiredField("recipient_key_id", &R::recipientKeyId),
                         requiredField("public_key", &R::publicKey), requiredField("enrollment_id", &R::enrollmentId),
                         requiredField("personal_space_id", &R::personalSpaceId), requiredField("proof", &R::proof));
}

// The page sits under its own key, so its fields cannot collide with the kind word in the outer
// object.
struct Conversations {
  RunnerConversationPage page;
  bool operator==(const Conversations&) const = default;
};
BOOST_DESCRIBE_STRUCT(Conversations, (), (page))

inline constexpr auto jsonSchema(std::type_identity<Conversations>) {
  using namespace model::codec;
  using R = Conversations;
  return recordSchema<R>("RunnerReply.conversations", requiredField("page", &R::page));
}

struct Created {
  std::string conversationId;
  std::int64_t revision = 0;
  bool operator==(const Created&) const = default;
};
BOOST_DESCRIBE_STRUCT(Created, (), (conversationId, revision))

inline constexpr auto jsonSchema(std::type_identity<Created>) {
  using namespace model::codec;
  using R = Created;
  return recordSchema<R>("RunnerReply.created", requiredField("conversation_id", &R::conversationId),
                         requiredField("revision", &R::revision));
}

// Read leniently, so extra keys do not fail the reply.
struct Receipt {
  RunnerCommandReceipt receipt;
  // None means that the reply had no such key, which differs from a revision of 0. Test for
  // presence before using the number.
  std::optional<std::int64_t> rootRecordRevision{};
  bool operator==(const Receipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(Receipt, (), (receipt, rootRecordRevision))

inline constexpr auto jsonSchema(std::type_identity<Receipt>) {
  using namespace model::codec;
  using R = Receipt;
  return recordSchema<R>("RunnerReply.receipt", requiredField("receipt", &R::receipt),
                         optionalField("root_record_revision", &R::rootRecordRevision));
}

// The member and its wire key are both "snapshot", so the reply nests:
// {"kind":"snapshot","snapshot":{...}}.
struct Snapshot {
  RunnerSnapshot snapshot;
  bool operator==(const Snapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(Snapshot, (), (snapshot))

inline constexpr auto jsonSchema(std::type_identity<Snapshot>) {
  using namespace model::codec;
  using R = Snapshot;
  return recordSchema<R>("RunnerReply.snapshot", requiredField("snapshot", &R::snapshot));
}

// Holds the same RunnerTurnView that Progress carries, but alone and without a conversation id.
struct Turn {
  RunnerTurnView turn;
  bool operator==(const Turn&) const = default;
};
BOOST_DESCRIBE_STRUCT(Turn, (), (turn))

inline constexpr auto jsonSchema(std::type_identity<Turn>) {
  using namespace model::codec;
  using R = Turn;
  return recordSchema<R>("RunnerReply.turn", requiredField("turn", &R::turn));
}

// Only the conversation id and the turn are required; the other six fields are optional and
// independent of each other as far as the table goes. A reply with just the two required keys is
// valid, so readers must test each of the others.
struct Progress {
  std::string conversationId;
  RunnerTurnView turn;
  std::optional<RunnerProgressPreview> preview{};
  std::optional<RunnerProgressCompletion> completion{};
  // Kept as raw JSON. Neither this field nor context names TraceCodec in the table, so the object
  // check made for a trace is not applied by it.
  std::optional<RawJson> timing{};
  std::optional<std::string> failure{};
  std::optional<RawJson> context{};
  std::optional<RunnerDeviceRequest> deviceRequest{};
  bool operator==(const Progress&) const = default;
};
BOOST_DESCRIBE_STRUCT(Progress, (),
                      (conversationId, turn, preview, completion, timing, failure, context, deviceRequest))

inline constexpr auto jsonSchema(std::type_identity<Progress>) {
  using namespace model::codec;
  using R = Progress;
  return recordSchema<R>("RunnerReply.progress", requiredField("conversation_id", &R::conversationId),
                         requiredField("turn", &R::turn), optionalField("preview", &R::preview),
                         optionalField("completion", &R::completion), optionalField("timing", &R::timing),
                         optionalField("failure", &R::failure), optionalField("context", &R::context),
                         optionalField("device_request", &R::deviceRequest));
}

// A bare acknowledgement: the table has no fields, and the kind word "prepared" says everything.
struct Prepared {
  bool operator==(const Prepared&) const = default;
};
BOOST_DESCRIBE_STRUCT(Prepared, (), ())

inline constexpr auto jsonSchema(std::type_identity<Prepared>) {
  using namespace model::codec;
  using R = Prepared;
  return recordSchema<R>("RunnerReply.prepared");
}

// Field-free like Prepared, yet a separate type so that std::visit and kindOf() can tell the two
// apart.
struct DeviceAnswered {
  bool operator==(const DeviceAnswered&) const = default;
};
BOOST_DESCRIBE_STRUCT(DeviceAnswered, (), ())

inline constexpr auto jsonSchema(std::type_identity<DeviceAnswered>) {
  using namespace model::codec;
  using R = DeviceAnswered;
  return recordSchema<R>("RunnerReply.device_answered");
}

// The status is kept as text so that a word unknown to this code does not fail the whole reply.
// inviteEmailStatusOfWire() converts it and gives none for such a word.
struct InviteEmail {
  std::string status;  // a wire word of RunnerInviteEmailStatus
  bool operator==(const InviteEmail&) const = default;
};
BOOST_DESCRIBE_STRUCT(InviteEmail, (), (status))

inline constexpr auto jsonSchema(std::type_identity<InviteEmail>) {
  using namespace model::codec;
  using R = InviteEmail;
  return recordSchema<R>("RunnerReply.invite_email", requiredField("status", &R::status));
}

// An exact kind, so undefined keys are refused inside the router report as well.
struct Inference {
  std::optional<RunnerRouterReport> router{};
  bool operator==(const Inference&) const = default;
};
BOOST_DESCRIBE_STRUCT(Inference, (), (router))

inline constexpr auto jsonSchema(std::type_identity<Inference>) {
  using namespace model::codec;
  using R = Inference;
  // Required but nullable: "router":null means no report, while a reply without the key is
  // refused.
  return recordSchema<R>("RunnerReply.inference", requiredField("router", &R::router));
}

// Decodes like any other member: decodeRunnerReply() returns it and does not throw, so callers
// must look for it before treating a reply as success. The code is free text, and the kind is read
// leniently.
struct Error {
  std::string code;  // the runner's failure word
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (code))

inline constexpr auto jsonSchema(std::type_identity<Error>) {
  using namespace model::codec;
  using R = Error;
  return recordSchema<R>("RunnerReply.error", requiredField("code", &R::code));
}

}  // namespace reply

// One decoded runner reply. Prints its member: "Created(conversationId=c1, revision=4)".
using RunnerReply =
    std::variant<reply::MovePlan, reply::Moved, reply::TurnTrace, reply::Title, reply::PersonalRecipient, reply::Trust,
                 reply::AgentListHead, reply::AgentContext, reply::AgentLinkRequest, reply::AgentLinkDeclined,
                 reply::ActionProposal, reply::Proof, reply::PersonalRecipientProof, reply::Conversations,
                 reply::Created, reply::Receipt, reply::Snapshot, reply::Turn, reply::Progress, reply::Prepared,
                 reply::DeviceAnswered, reply::InviteEmail, reply::Inference, reply::Error>;

// The "kind" word of a reply: its table's name after "RunnerReply.".
std::string_view kindOf(const RunnerReply& reply);
// Whether replies of this kind are read a second time with undefined keys refused.
bool isExactKind(std::string_view kind);

// The family codec: the member named by the configuration's discriminator, read by its table.
// Throws WireFormatError.
RunnerReply decodeRunnerReplyValue(const Json& value, const WireConfig& config);
// "kind" first, then the table's keys; optional fields left out when none, nullable ones
// written as null.
Json encodeRunnerReply(const RunnerReply& reply, const WireConfig& config = lenientReplies());

// Turns the text of one decrypted runner reply into its member: read leniently, and for the
// eight exact kinds read again with undefined keys refused, that second result being the
// answer. Every failure is a WireFormatError; nothing is caught or mapped here.
RunnerReply decodeRunnerReply(std::string_view text);

// A new status must be added in three more places: the description below, the switch in wire() and
// the list in inviteEmailStatusOfWire().
enum class RunnerInviteEmailStatus { SENT, ALREADY_SENT, NOT_INVITER, CLOSED, RATE_LIMITED, MISMATCH, UNAVAILABLE };
BOOST_DESCRIBE_ENUM(RunnerInviteEmailStatus, SENT, ALREADY_SENT, NOT_INVITER, CLOSED, RATE_LIMITED, MISMATCH,
                    UNAVAILABLE)
std::string_view wire(RunnerInviteEmailStatus status);
// Matches the whole word and its case, so "sent" is found and "Sent" gives none.
std::optional<RunnerInviteEmailStatus> inviteEmailStatusOfWire(std::string_view text);

}  // namespace vorla::runner
