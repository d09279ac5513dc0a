#pragma once
// The runner's receipt of a command that changes a conversation, and the progress of a turn
// as the runner client hands it upward.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "shared/runner/conversation_pages.hpp"
#include "shared/runner/device_request.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

struct RunnerCommandReceipt {
  std::string commandId;
  std::string turnId;
  std::int64_t revision = 0;
  RunnerTurnStatus status = RunnerTurnStatus::FAILED;
  // Only on this device: the root-record revision the reply carried beside the receipt. Never
  // written; decoding leaves it absent.
  std::optional<std::int64_t> rootRecordRevision{};

  bool operator==(const RunnerCommandReceipt&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerCommandReceipt, (), (commandId, turnId, revision, status, rootRecordRevision))

// rootRecordRevision does not travel in the receipt itself.
inline constexpr auto jsonSchema(std::type_identity<RunnerCommandReceipt>) {
  using namespace model::codec;
  using R = RunnerCommandReceipt;
  return recordSchema<R>("RunnerCommandReceipt", requiredField("command_id", &R::commandId),
                         requiredField("turn_id", &R::turnId), requiredField("revision", &R::revision),
                         requiredField("status", &R::status));
}

// One checked progress reading of a turn; no JSON form. Prints "RunnerProgress(REDACTED)".
struct RunnerProgress {
  using IsSecret = void;

  std::string conversationId;
  RunnerTurnView turn;
  std::optional<RunnerProgressPreview> preview{};
  std::optional<RunnerProgressCompletion> completion{};
  std::optional<RunnerTiming> timing{};
  std::optional<std::string> failure{};
  std::optional<RunnerContextWindow> context{};
  std::optional<RunnerDeviceRequest> deviceRequest{};

  bool operator==(const RunnerProgress&) const = default;
};

}  // namespace vorla::runner
