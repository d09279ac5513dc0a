#pragma once
// The runner's mutating commands as the command journal keeps them until the runner confirms
// them, what a confirmed command yields, and one entry of a move plan.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "shared/runner/receipts.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

enum class RunnerPendingAction { CREATE_PERSONAL, CREATE_FAMILY, SUBMIT, ACCEPT, DENY, CANCEL, RETRY };
BOOST_DESCRIBE_ENUM(RunnerPendingAction, CREATE_PERSONAL, CREATE_FAMILY, SUBMIT, ACCEPT, DENY, CANCEL, RETRY)

// The stored form: the entry's name, matched exactly; any other word fails with "Unknown
// RunnerPendingAction '<word>'".
template <>
struct WireCodec<RunnerPendingAction> {
  static Json encode(RunnerPendingAction action, const WireConfig& config);
  static RunnerPendingAction decode(const Json& json, const WireConfig& config, std::string_view key,
                                    std::string_view serialName);
};

// One journaled command. Stored with its field names as keys; defaults are left out on write.
// Prints "RunnerPendingCommand(REDACTED)".
struct RunnerPendingCommand {
  using IsSecret = void;

  RunnerPendingAction action = RunnerPendingAction::SUBMIT;
  std::string conversationId;
  std::string commandId;
  std::int64_t expectedRevision = 0;
  std::optional<std::string> text{};
  std::optional<std::string> turnId{};
  std::optional<std::string> draftSha256{};
  std::int32_t attachmentCount = 0;
  std::optional<std::int64_t> savedAtMs{};

  bool operator==(const RunnerPendingCommand&) const = default;
};

inline constexpr auto jsonSchema(std::type_identity<RunnerPendingCommand>) {
  using namespace model::codec;
  using R = RunnerPendingCommand;
  return recordSchema<R>("RunnerPendingCommand", requiredField("action", &R::action),
                         requiredField("conversationId", &R::conversationId), requiredField("commandId", &R::commandId),
                         optionalField("expectedRevision", &R::expectedRevision), optionalField("text", &R::text),
                         optionalField("turnId", &R::turnId), optionalField("draftSha256", &R::draftSha256),
                         optionalField("attachmentCount", &R::attachmentCount),
                         optionalField("savedAtMs", &R::savedAtMs));
}

// The journal's stored text. Reading refuses keys outside the nine, unknown action names and
// missing required keys (WireFormatError).
std::string storedRunnerPendingCommand(const RunnerPendingCommand& command);
RunnerPendingCommand parseStoredRunnerPendingCommand(std::string_view text);

struct RunnerCommandCreated {
  std::string conversationId;
  std::int64_t revision = 0;

  bool operator==(const RunnerCommandCreated&) const = default;
  std::string toText() const;
};

struct RunnerCommandMutated {
  RunnerCommandReceipt receipt;

  bool operator==(const RunnerCommandMutated&) const = default;
  std::string toText() const;
};

// The outcome of a confirmed command: the new conversation of a create, else the receipt.
using RunnerCommandResult = std::variant<RunnerCommandCreated, RunnerCommandMutated>;

struct RunnerMoveReply {
  std::string turnId;
  std::string draftSha256;

  bool operator==(const RunnerMoveReply&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerMoveReply, (), (turnId, draftSha256))

inline constexpr auto jsonSchema(std::type_identity<RunnerMoveReply>) {
  using namespace model::codec;
  using R = RunnerMoveReply;
  return recordSchema<R>("RunnerMoveReply", requiredField("turn_id", &R::turnId),
                         requiredField("draft_sha256", &R::draftSha256));
}

}  // namespace vorla::runner
