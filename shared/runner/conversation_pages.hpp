#pragma once
// How the runner describes conversations: list pages and their rows, a page of one
// conversation, and the state of one turn. The records check nothing themselves.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/runner/conversation_records.hpp"
#include "shared/runner/wire_json.hpp"

namespace vorla::runner {

struct RunnerTurnSummary {
  std::string id;
  std::string authorId;
  RunnerTurnStatus status = RunnerTurnStatus::FAILED;
  std::int64_t revision = 0;

  bool operator==(const RunnerTurnSummary&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerTurnSummary, (), (id, authorId, status, revision))

struct RunnerConversationSummary {
  using IsSecret = void;

  std::string conversationId;
  RunnerAudience audience;
  std::int64_t revision = 0;
  std::string preview;
  std::optional<RunnerTurnSummary> latestTurn{};
  std::optional<std::int64_t> createdAtMs{};
  std::optional<std::int64_t> lastActivityAtMs{};
  std::optional<std::string> title{};

  bool operator==(const RunnerConversationSummary&) const = default;
};

struct RunnerConversationPage {
  using IsSecret = void;

  std::vector<RunnerConversationSummary> conversations{};
  std::optional<std::string> nextAfter{};

  bool operator==(const RunnerConversationPage&) const = default;
};

struct RunnerSnapshot {
  using IsSecret = void;

  std::string conversationId;
  RunnerAudience audience;
  std::int64_t revision = 0;
  std::int32_t messageOffset = 0;
  std::int32_t nextMessageOffset = 0;
  bool hasMore = false;
  std::vector<RunnerMessage> messages{};
  std::vector<RunnerTurnSummary> turns{};
  std::optional<std::int64_t> createdAtMs{};
  std::optional<std::int64_t> lastActivityAtMs{};

  bool operator==(const RunnerSnapshot&) const = default;
};

struct RunnerTurnView {
  using IsSecret = void;

  std::string id;
  std::string authorId;
  RunnerTurnStatus status = RunnerTurnStatus::FAILED;
  std::int64_t revision = 0;
  std::optional<std::string> privateDraft{};
  std::optional<std::string> draftSha256{};
  std::optional<std::string> privateEventsJson{};
  // Only on this device: the author's private draft is held back instead of shown. Never
  // written; every decoded view has it false.
  bool draftHeldBack = false;

  bool operator==(const RunnerTurnView&) const = default;
};

RunnerTurnSummary decodeRunnerTurnSummary(const Json& value, const WireConfig& config);
Json encodeRunnerTurnSummary(const RunnerTurnSummary& summary);
RunnerConversationSummary decodeRunnerConversationSummary(const Json& value, const WireConfig& config);
Json encodeRunnerConversationSummary(const RunnerConversationSummary& summary, const WireConfig& config);
RunnerConversationPage decodeRunnerConversationPage(const Json& value, const WireConfig& config);
Json encodeRunnerConversationPage(const RunnerConversationPage& page, const WireConfig& config);
RunnerSnapshot decodeRunnerSnapshot(const Json& value, const WireConfig& config);
Json encodeRunnerSnapshot(const RunnerSnapshot& snapshot, const WireConfig& config);
RunnerTurnView decodeRunnerTurnView(const Json& value, const WireConfig& config);
Json encodeRunnerTurnView(const RunnerTurnView& view);

}  // namespace vorla::runner
