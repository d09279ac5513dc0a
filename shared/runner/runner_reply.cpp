/*
 * Decodes and encodes runner replies by matching the kind word against the variant's members. The
 * words are taken from the members' schema names, so a new variant member with a table is found
 * without a second list. decodeRunnerReply() parses once and may decode twice from that same
 * value, with kExactKinds deciding whether the strict pass follows.
 */
#include "shared/runner/runner_reply.hpp"

#include <array>
#include <utility>

namespace vorla::runner {

namespace {

constexpr std::string_view kFamily = "RunnerReply.";

// Cuts the 12 characters of "RunnerReply." without checking them, so each table name must begin
// with that prefix: "RunnerReply.moved" gives "moved".
template <class T>
constexpr std::string_view kKind = jsonSchema(std::type_identity<T>{}).serialName.substr(kFamily.size());

// In the order in which the decoder tests for them.
constexpr std::array<std::string_view, 8> kExactKinds{
    "trust", "runner_proof", "personal_recipient_proof", "personal_recipient",
    "agent_list_head", "agent_link_request", "move_plan", "inference",
};

// Tries the variant's members in order at compile-time index I; running past the last one means
// that the kind is unknown.
template <std::size_t I = 0>
RunnerReply readByKind(std::string_view kind, const Json& value, const WireConfig& config) {
  if constexpr (I == std::variant_size_v<RunnerReply>) {
    failWire(platform::JsonErrorKind::WrongType, "Unknown kind '" + std::string(kind) + "' of RunnerReply");
  } else {
    using T = std::variant_alternative_t<I, RunnerReply>;
    // Decoded as tagged because the discriminator key sits in the same object as the record's
    // fields.
    if (kKind<T> == kind) return WireRecordCodec<T>::decode(value, config, /*tagged=*/true);
    return readByKind<I + 1>(kind, value, config);
  }
}

}  // namespace

Json reply::TraceCodec::encode(const RawJson& trace, const WireConfig&) { return trace.value; }

RawJson reply::TraceCodec::decode(const Json& json, const WireConfig&, std::string_view, std::string_view) {
  // Arrays, strings, numbers and null all fail here; an empty object passes.
  if (!json.is_object())
    failWire(platform::JsonErrorKind::WrongType, std::string("Expected a JSON object for 'trace'"));
  return RawJson{json};
}

std::string_view kindOf(const RunnerReply& reply) {
  return std::visit([](const auto& m) { return kKind<std::decay_t<decltype(m)>>; }, reply);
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
  // The members' tables do not list the kind, so it is written here, under the same configured key
  // that decoding reads.
  out[config.discriminator] = std::string(kindOf(reply));
  std::visit([&](const auto& m) { WireRecordCodec<std::decay_t<decltype(m)>>::encodeInto(out, m, config); }, reply);
  return out;
}

RunnerReply decodeRunnerReply(std::string_view text) {
  Json value = parseWireJson(text);
  RunnerReply first = decodeRunnerReplyValue(value, lenientReplies());
  // The lenient pass comes first because the kind must be known before strictness can be chosen.
  // Its result is dropped for exact kinds.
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
  // Reached only by a value outside the enumerators.
  return "unavailable";
}

std::optional<RunnerInviteEmailStatus> inviteEmailStatusOfWire(std::string_view text) {
  // A status missing from this list would still be written by wire() but never read back.
  for (auto s : {RunnerInviteEmailStatus::SENT, RunnerInviteEmailStatus::ALREADY_SENT,
                 RunnerInviteEmailStatus::NOT_INVITER, RunnerInviteEmailStatus::CLOSED,
                 RunnerInviteEmailStatus::RATE_LIMITED, RunnerInviteEmailStatus::MISMATCH,
                 RunnerInviteEmailStatus::UNAVAILABLE}) {
    if (wire(s) == text) return s;
  }
  return std::nullopt;
}

}  // namespace vorla::runner
