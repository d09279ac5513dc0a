#pragma once
// The runner's mutating commands as the command journal keeps them until the runner confirms
// them, what a confirmed command yields, and one entry of a move plan.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shared/runner/receipts.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

enum class RunnerPendingAction { CREATE_PERSONAL, CREATE_FAMILY, SUBMIT, ACCEPT, DENY, CANCEL, RETRY };
BOOST_DESCRIBE_ENUM(RunnerPendingAction, CREATE_PERSONAL, CREATE_FAMILY, SUBMIT, ACCEPT, DENY, CANCEL, RETRY)

// The stored form: the entry's name, matched exactly.
Json encodeRunnerPendingAction(RunnerPendingAction action);
RunnerPendingAction decodeRunnerPendingAction(const Json& value);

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

Json encodeRunnerPendingCommand(const RunnerPendingCommand& command);
// Refuses keys outside the nine, unknown action names and missing required keys
// (WireFormatError).
RunnerPendingCommand decodeRunnerPendingCommand(const Json& value);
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

RunnerMoveReply decodeRunnerMoveReply(const Json& value, const WireConfig& config);
Json encodeRunnerMoveReply(const RunnerMoveReply& reply);

}  // namespace vorla::runner
