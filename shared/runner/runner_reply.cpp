#include "shared/runner/runner_reply.hpp"

#include <array>
#include <utility>

namespace vorla::runner {

namespace {

using namespace reply;

template <class T>
struct Kind;
#define VORLA_REPLY_KIND(Type, word)               \
  template <>                                      \
  struct Kind<Type> {                              \
    static constexpr std::string_view value = word; \
  };
VORLA_REPLY_KIND(MovePlan, "move_plan")
VORLA_REPLY_KIND(Moved, "moved")
VORLA_REPLY_KIND(TurnTrace, "turn_trace")
VORLA_REPLY_KIND(Title, "title")
VORLA_REPLY_KIND(PersonalRecipient, "personal_recipient")
VORLA_REPLY_KIND(Trust, "trust")
VORLA_REPLY_KIND(AgentListHead, "agent_list_head")
VORLA_REPLY_KIND(AgentContext, "agent_context")
VORLA_REPLY_KIND(AgentLinkRequest, "agent_link_request")
VORLA_REPLY_KIND(AgentLinkDeclined, "agent_link_declined")
VORLA_REPLY_KIND(ActionProposal, "action_proposal")
VORLA_REPLY_KIND(Proof, "runner_proof")
VORLA_REPLY_KIND(PersonalRecipientProof, "personal_recipient_proof")
VORLA_REPLY_KIND(Conversations, "conversations")
VORLA_REPLY_KIND(Created, "created")
VORLA_REPLY_KIND(Receipt, "receipt")
VORLA_REPLY_KIND(Snapshot, "snapshot")
VORLA_REPLY_KIND(Turn, "turn")
VORLA_REPLY_KIND(Progress, "progress")
VORLA_REPLY_KIND(Prepared, "prepared")
VORLA_REPLY_KIND(DeviceAnswered, "device_answered")
VORLA_REPLY_KIND(InviteEmail, "invite_email")
VORLA_REPLY_KIND(Inference, "inference")
VORLA_REPLY_KIND(Error, "error")
#undef VORLA_REPLY_KIND

// In the order in which the decoder tests for them.
constexpr std::array<std::string_view, 8> kExactKinds{
    "trust", "runner_proof", "personal_recipient_proof", "personal_recipient",
    "agent_list_head", "agent_link_request", "move_plan", "inference",
};

RawJson readObject(const Json& value, const WireConfig&) {
  if (!value.is_object()) failWire(platform::JsonErrorKind::WrongType, std::string("Expected a JSON object for 'trace'"));
  return RawJson{value};
}

RawJson readAny(const Json& value, const WireConfig&) { return RawJson{value}; }

Json orNull(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Field readers, one per member.
void read(ObjectReader& r, MovePlan& m) {
  m.conversationId = r.text("conversation_id");
  m.revision = r.int64("revision");
  m.replies = r.list("replies", decodeWire<RunnerMoveReply>);
}
void read(ObjectReader& r, Moved& m) {
  m.conversationId = r.text("conversation_id");
  m.revision = r.int64("revision");
}
void read(ObjectReader& r, TurnTrace& m) { m.trace = r.record("trace", readObject); }
void read(ObjectReader& r, Title& m) {
  m.conversationId = r.text("conversation_id");
  m.title = r.text("title");
}
void read(ObjectReader& r, PersonalRecipient& m) { m.recipient = r.record("recipient", decodeWire<RunnerPersonalRecipient>); }
void read(ObjectReader& r, Trust& m) {
  m.status = r.text("status");
  m.heads = r.list("heads", decodeWire<RunnerListHead>);
}
void read(ObjectReader& r, AgentListHead& m) { m.status = r.text("status"); }
void read(ObjectReader& r, AgentContext& m) { m.timeZone = r.text("time_zone"); }
void read(ObjectReader& r, AgentLinkRequest& m) {
  m.requestId = r.text("request_id");
  m.clientName = r.nullableText("client_name");
  m.redirectHost = r.optionalText("redirect_host");
  m.linkId = r.text("link_id");
  m.credentialCommitment = r.text("credential_commitment");
  m.expiresAtMs = r.int64("expires_at_ms");
}
void read(ObjectReader&, AgentLinkDeclined&) {}
void read(ObjectReader& r, ActionProposal& m) {
  m.proposalId = r.text("proposal_id");
  m.revision = r.int64("revision");
  m.state = r.text("state");
  m.failure = r.optionalText("failure");
}
void read(ObjectReader& r, Proof& m) {
  m.familyId = r.text("family_id");
  m.incarnation = r.int64("incarnation");
  m.genesisHash = r.text("genesis_hash");
  m.enrollmentId = r.text("enrollment_id");
  m.installationId = r.text("installation_id");
  m.x25519 = r.text("x25519");
  m.ed25519 = r.text("ed25519");
  m.generation = r.int64("generation");
  m.proof = r.text("proof");
}
void read(ObjectReader& r, PersonalRecipientProof& m) {
  m.accountId = r.text("account_id");
  m.incarnation = r.int64("incarnation");
  m.recipientKeyId = r.text("recipient_key_id");
  m.publicKey = r.text("public_key");
  m.enrollmentId = r.text("enrollment_id");
  m.personalSpaceId = r.text("personal_space_id");
  m.proof = r.text("proof");
}
void read(ObjectReader& r, Conversations& m) { m.page = r.record("page", decodeWire<RunnerConversationPage>); }
void read(ObjectReader& r, Created& m) {
  m.conversationId = r.text("conversation_id");
  m.revision = r.int64("revision");
}
void read(ObjectReader& r, Receipt& m) {
  m.receipt = r.record("receipt", decodeWire<RunnerCommandReceipt>);
  m.rootRecordRevision = r.optionalInt64("root_record_revision");
}
void read(ObjectReader& r, Snapshot& m) { m.snapshot = r.record("snapshot", decodeWire<RunnerSnapshot>); }
void read(ObjectReader& r, Turn& m) { m.turn = r.record("turn", decodeWire<RunnerTurnView>); }
void read(ObjectReader& r, Progress& m) {
  m.conversationId = r.text("conversation_id");
  m.turn = r.record("turn", decodeWire<RunnerTurnView>);
  m.preview = r.optionalRecord("preview", decodeWire<RunnerProgressPreview>);
  m.completion = r.optionalRecord("completion", decodeWire<RunnerProgressCompletion>);
  m.timing = r.optionalRecord("timing", readAny);
  m.failure = r.optionalText("failure");
  m.context = r.optionalRecord("context", readAny);
  m.deviceRequest = r.optionalRecord("device_request", decodeWire<RunnerDeviceRequest>);
}
void read(ObjectReader&, Prepared&) {}
void read(ObjectReader&, DeviceAnswered&) {}
void read(ObjectReader& r, InviteEmail& m) { m.status = r.text("status"); }
void read(ObjectReader& r, Inference& m) { m.router = r.nullableRecord("router", decodeWire<RunnerRouterReport>); }
void read(ObjectReader& r, Error& m) { m.code = r.text("code"); }

// Field writers, one per member.
void write(Json& o, const MovePlan& m, const WireConfig&) {
  o["conversation_id"] = m.conversationId;
  o["revision"] = m.revision;
  Json list = Json::array();
  for (const auto& entry : m.replies) list.push_back(encodeWire(entry));
  o["replies"] = std::move(list);
}
void write(Json& o, const Moved& m, const WireConfig&) {
  o["conversation_id"] = m.conversationId;
  o["revision"] = m.revision;
}
void write(Json& o, const TurnTrace& m, const WireConfig&) { o["trace"] = m.trace.value; }
void write(Json& o, const Title& m, const WireConfig&) {
  o["conversation_id"] = m.conversationId;
  o["title"] = m.title;
}
void write(Json& o, const PersonalRecipient& m, const WireConfig&) {
  o["recipient"] = encodeWire(m.recipient);
}
void write(Json& o, const Trust& m, const WireConfig&) {
  o["status"] = m.status;
  Json list = Json::array();
  for (const auto& head : m.heads) list.push_back(encodeWire(head));
  o["heads"] = std::move(list);
}
void write(Json& o, const AgentListHead& m, const WireConfig&) { o["status"] = m.status; }
void write(Json& o, const AgentContext& m, const WireConfig&) { o["time_zone"] = m.timeZone; }
void write(Json& o, const AgentLinkRequest& m, const WireConfig&) {
  o["request_id"] = m.requestId;
  o["client_name"] = orNull(m.clientName);
  if (m.redirectHost) o["redirect_host"] = *m.redirectHost;
  o["link_id"] = m.linkId;
  o["credential_commitment"] = m.credentialCommitment;
  o["expires_at_ms"] = m.expiresAtMs;
}
void write(Json&, const AgentLinkDeclined&, const WireConfig&) {}
void write(Json& o, const ActionProposal& m, const WireConfig&) {
  o["proposal_id"] = m.proposalId;
  o["revision"] = m.revision;
  o["state"] = m.state;
  if (m.failure) o["failure"] = *m.failure;
}
void write(Json& o, const Proof& m, const WireConfig&) {
  o["family_id"] = m.familyId;
  o["incarnation"] = m.incarnation;
  o["genesis_hash"] = m.genesisHash;
  o["enrollment_id"] = m.enrollmentId;
  o["installation_id"] = m.installationId;
  o["x25519"] = m.x25519;
  o["ed25519"] = m.ed25519;
  o["generation"] = m.generation;
  o["proof"] = m.proof;
}
void write(Json& o, const PersonalRecipientProof& m, const WireConfig&) {
  o["account_id"] = m.accountId;
  o["incarnation"] = m.incarnation;
  o["recipient_key_id"] = m.recipientKeyId;
  o["public_key"] = m.publicKey;
  o["enrollment_id"] = m.enrollmentId;
  o["personal_space_id"] = m.personalSpaceId;
  o["proof"] = m.proof;
}
void write(Json& o, const Conversations& m, const WireConfig& c) { o["page"] = encodeWire(m.page, c); }
void write(Json& o, const Created& m, const WireConfig&) {
  o["conversation_id"] = m.conversationId;
  o["revision"] = m.revision;
}
void write(Json& o, const Receipt& m, const WireConfig&) {
  o["receipt"] = encodeWire(m.receipt);
  if (m.rootRecordRevision) o["root_record_revision"] = *m.rootRecordRevision;
}
void write(Json& o, const Snapshot& m, const WireConfig& c) { o["snapshot"] = encodeWire(m.snapshot, c); }
void write(Json& o, const Turn& m, const WireConfig&) { o["turn"] = encodeWire(m.turn); }
void write(Json& o, const Progress& m, const WireConfig&) {
  o["conversation_id"] = m.conversationId;
  o["turn"] = encodeWire(m.turn);
  if (m.preview) o["preview"] = encodeWire(*m.preview);
  if (m.completion) o["completion"] = encodeWire(*m.completion);
  if (m.timing) o["timing"] = m.timing->value;
  if (m.failure) o["failure"] = *m.failure;
  if (m.context) o["context"] = m.context->value;
  if (m.deviceRequest) o["device_request"] = encodeWire(*m.deviceRequest);
}
void write(Json&, const Prepared&, const WireConfig&) {}
void write(Json&, const DeviceAnswered&, const WireConfig&) {}
void write(Json& o, const InviteEmail& m, const WireConfig&) { o["status"] = m.status; }
void write(Json& o, const Inference& m, const WireConfig&) {
  o["router"] = m.router ? encodeWire(*m.router) : Json(nullptr);
}
void write(Json& o, const Error& m, const WireConfig&) { o["code"] = m.code; }

template <class T>
RunnerReply readMember(const Json& value, const WireConfig& config) {
  ObjectReader r(value, config, "RunnerReply." + std::string(Kind<T>::value), /*tagged=*/true);
  T member;
  read(r, member);
  r.finish();
  return member;
}

template <std::size_t I = 0>
RunnerReply readByKind(std::string_view kind, const Json& value, const WireConfig& config) {
  if constexpr (I == std::variant_size_v<RunnerReply>) {
    failWire(platform::JsonErrorKind::WrongType, "Unknown kind '" + std::string(kind) + "' of RunnerReply");
  } else {
    using T = std::variant_alternative_t<I, RunnerReply>;
    if (Kind<T>::value == kind) return readMember<T>(value, config);
    return readByKind<I + 1>(kind, value, config);
  }
}

}  // namespace

std::string_view kindOf(const RunnerReply& reply) {
  return std::visit([](const auto& m) { return Kind<std::decay_t<decltype(m)>>::value; }, reply);
}

bool isExactKind(std::string_view kind) {
  for (auto k : kExactKinds) {
    if (k == kind) return true;
  }
  return false;
}

RunnerReply decodeRunnerReplyValue(const Json& value, const WireConfig& config) {
  std::string kind = readDiscriminator(value, config, "RunnerReply");
  return readByKind(kind, value, config);
}

Json encodeRunnerReply(const RunnerReply& reply, const WireConfig& config) {
  Json out = Json::object();
  out[config.discriminator] = std::string(kindOf(reply));
  std::visit([&](const auto& m) { write(out, m, config); }, reply);
  return out;
}

RunnerReply decodeRunnerReply(std::string_view text) {
  Json value = parseWireJson(text);
  RunnerReply first = decodeRunnerReplyValue(value, lenientReplies());
  if (!isExactKind(kindOf(first))) return first;
  return decodeRunnerReplyValue(value, exactReplies());
}

std::string_view wire(RunnerInviteEmailStatus status) {
  switch (status) {
    case RunnerInviteEmailStatus::SENT:
      return "sent";
    case RunnerInviteEmailStatus::ALREADY_SENT:
      return "already_sent";
    case RunnerInviteEmailStatus::NOT_INVITER:
      return "not_inviter";
    case RunnerInviteEmailStatus::CLOSED:
      return "closed";
    case RunnerInviteEmailStatus::RATE_LIMITED:
      return "rate_limited";
    case RunnerInviteEmailStatus::MISMATCH:
      return "mismatch";
    case RunnerInviteEmailStatus::UNAVAILABLE:
      return "unavailable";
  }
  return "unavailable";
}

std::optional<RunnerInviteEmailStatus> inviteEmailStatusOfWire(std::string_view text) {
  for (auto s : {RunnerInviteEmailStatus::SENT, RunnerInviteEmailStatus::ALREADY_SENT,
                 RunnerInviteEmailStatus::NOT_INVITER, RunnerInviteEmailStatus::CLOSED,
                 RunnerInviteEmailStatus::RATE_LIMITED, RunnerInviteEmailStatus::MISMATCH,
                 RunnerInviteEmailStatus::UNAVAILABLE}) {
    if (wire(s) == text) return s;
  }
  return std::nullopt;
}

}  // namespace vorla::runner
