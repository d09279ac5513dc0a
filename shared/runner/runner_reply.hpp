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
#include <variant>
#include <vector>

#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/runner/list_heads.hpp"
#include "shared/runner/pending_commands.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/runner/router_records.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

namespace reply {

struct MovePlan {
  std::string conversationId;
  std::int64_t revision = 0;
  std::vector<RunnerMoveReply> replies{};
  bool operator==(const MovePlan&) const = default;
};
BOOST_DESCRIBE_STRUCT(MovePlan, (), (conversationId, revision, replies))

struct Moved {
  std::string conversationId;
  std::int64_t revision = 0;
  bool operator==(const Moved&) const = default;
};
BOOST_DESCRIBE_STRUCT(Moved, (), (conversationId, revision))

struct TurnTrace {
  RawJson trace;  // a JSON object
  bool operator==(const TurnTrace&) const = default;
};
BOOST_DESCRIBE_STRUCT(TurnTrace, (), (trace))

struct Title {
  std::string conversationId;
  std::string title;
  bool operator==(const Title&) const = default;
};
BOOST_DESCRIBE_STRUCT(Title, (), (conversationId, title))

struct PersonalRecipient {
  RunnerPersonalRecipient recipient;
  bool operator==(const PersonalRecipient&) const = default;
};
BOOST_DESCRIBE_STRUCT(PersonalRecipient, (), (recipient))

struct Trust {
  std::string status;
  std::vector<RunnerListHead> heads{};
  bool operator==(const Trust&) const = default;
};
BOOST_DESCRIBE_STRUCT(Trust, (), (status, heads))

struct AgentListHead {
  std::string status;
  bool operator==(const AgentListHead&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentListHead, (), (status))

struct AgentContext {
  std::string timeZone;
  bool operator==(const AgentContext&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentContext, (), (timeZone))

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

struct AgentLinkDeclined {
  bool operator==(const AgentLinkDeclined&) const = default;
};
BOOST_DESCRIBE_STRUCT(AgentLinkDeclined, (), ())

struct ActionProposal {
  std::string proposalId;
  std::int64_t revision = 0;
  std::string state;
  std::optional<std::string> failure{};
  bool operator==(const ActionProposal&) const = default;
};
BOOST_DESCRIBE_STRUCT(ActionProposal, (), (proposalId, revision, state, failure))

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

struct Conversations {
  RunnerConversationPage page;
  bool operator==(const Conversations&) const = default;
};
BOOST_DESCRIBE_STRUCT(Conversations, (), (page))

struct Created {
  std::string conversationId;
  std::int64_t revision = 0;
  bool operator==(const Created&) const = default;
};
BOOST_DESCRIBE_STRUCT(Created, (), (conversationId, revision))

struct Receipt {
  RunnerCommandReceipt receipt;
  std::optional<std::int64_t> rootRecordRevision{};
  bool operator==(const Receipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(Receipt, (), (receipt, rootRecordRevision))

struct Snapshot {
  RunnerSnapshot snapshot;
  bool operator==(const Snapshot&) const = default;
};
BOOST_DESCRIBE_STRUCT(Snapshot, (), (snapshot))

struct Turn {
  RunnerTurnView turn;
  bool operator==(const Turn&) const = default;
};
BOOST_DESCRIBE_STRUCT(Turn, (), (turn))

struct Progress {
  std::string conversationId;
  RunnerTurnView turn;
  std::optional<RunnerProgressPreview> preview{};
  std::optional<RunnerProgressCompletion> completion{};
  std::optional<RawJson> timing{};
  std::optional<std::string> failure{};
  std::optional<RawJson> context{};
  std::optional<RunnerDeviceRequest> deviceRequest{};
  bool operator==(const Progress&) const = default;
};
BOOST_DESCRIBE_STRUCT(Progress, (),
                      (conversationId, turn, preview, completion, timing, failure, context, deviceRequest))

struct Prepared {
  bool operator==(const Prepared&) const = default;
};
BOOST_DESCRIBE_STRUCT(Prepared, (), ())

struct DeviceAnswered {
  bool operator==(const DeviceAnswered&) const = default;
};
BOOST_DESCRIBE_STRUCT(DeviceAnswered, (), ())

struct InviteEmail {
  std::string status;  // a wire word of RunnerInviteEmailStatus
  bool operator==(const InviteEmail&) const = default;
};
BOOST_DESCRIBE_STRUCT(InviteEmail, (), (status))

struct Inference {
  std::optional<RunnerRouterReport> router{};
  bool operator==(const Inference&) const = default;
};
BOOST_DESCRIBE_STRUCT(Inference, (), (router))

struct Error {
  std::string code;  // the runner's failure word
  bool operator==(const Error&) const = default;
};
BOOST_DESCRIBE_STRUCT(Error, (), (code))

}  // namespace reply

// One decoded runner reply. Prints its member: "Created(conversationId=c1, revision=4)".
using RunnerReply =
    std::variant<reply::MovePlan, reply::Moved, reply::TurnTrace, reply::Title, reply::PersonalRecipient, reply::Trust,
                 reply::AgentListHead, reply::AgentContext, reply::AgentLinkRequest, reply::AgentLinkDeclined,
                 reply::ActionProposal, reply::Proof, reply::PersonalRecipientProof, reply::Conversations,
                 reply::Created, reply::Receipt, reply::Snapshot, reply::Turn, reply::Progress, reply::Prepared,
                 reply::DeviceAnswered, reply::InviteEmail, reply::Inference, reply::Error>;

// The "kind" word of a reply.
std::string_view kindOf(const RunnerReply& reply);
// Whether replies of this kind are read a second time with undefined keys refused.
bool isExactKind(std::string_view kind);

// The family codec: the member named by the configuration's discriminator, its fields by its
// table. Throws WireFormatError.
RunnerReply decodeRunnerReplyValue(const Json& value, const WireConfig& config);
// "kind" first, then the fields in declaration order; optional fields left out when none,
// nullable ones written as null.
Json encodeRunnerReply(const RunnerReply& reply, const WireConfig& config = lenientReplies());

// Turns the text of one decrypted runner reply into its member: read leniently, and for the
// eight exact kinds read again with undefined keys refused, that second result being the
// answer. Every failure is a WireFormatError; nothing is caught or mapped here.
RunnerReply decodeRunnerReply(std::string_view text);

enum class RunnerInviteEmailStatus { SENT, ALREADY_SENT, NOT_INVITER, CLOSED, RATE_LIMITED, MISMATCH, UNAVAILABLE };
BOOST_DESCRIBE_ENUM(RunnerInviteEmailStatus, SENT, ALREADY_SENT, NOT_INVITER, CLOSED, RATE_LIMITED, MISMATCH,
                    UNAVAILABLE)
std::string_view wire(RunnerInviteEmailStatus status);
std::optional<RunnerInviteEmailStatus> inviteEmailStatusOfWire(std::string_view text);

}  // namespace vorla::runner
