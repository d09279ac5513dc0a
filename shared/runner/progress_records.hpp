#pragma once
// The parts of a progress reply that describe the reply itself: previews of the events written
// so far, the completion once the reply is stored, stage timings, usage and context window.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/runner/wire_codec.hpp"

namespace vorla::runner {

// A position in the progress of one reply attempt.
struct RunnerProgressCursor {
  std::string attemptId;
  std::int64_t sequence = 0;

  bool operator==(const RunnerProgressCursor&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerProgressCursor, (), (attemptId, sequence))

struct RunnerProgressPreview {
  using IsSecret = void;

  std::string attemptId;
  std::int64_t sequence = 0;
  std::string eventsJson;
  std::optional<std::int64_t> base{};

  bool operator==(const RunnerProgressPreview&) const = default;
  RunnerProgressCursor cursor() const { return {attemptId, sequence}; }
};

struct RunnerProgressCompletion {
  using IsSecret = void;

  std::optional<std::string> attemptId{};
  std::optional<std::int64_t> finalSequence{};
  std::string replyTextSha256;
  std::int64_t conversationRevision = 0;
  std::int32_t messageCount = 0;
  std::int64_t userCreatedAtMs = 0;
  std::int64_t replyCreatedAtMs = 0;
  std::optional<std::string> title{};
  std::optional<std::int64_t> rootRecordRevision{};

  bool operator==(const RunnerProgressCompletion&) const = default;
  // Absent without an attempt id. Throws "Required value was null." when the
  // attempt id is there but the final sequence is not (an IllegalArgumentError).
  std::optional<RunnerProgressCursor> cursor() const;
};

struct RunnerUsage {
  std::int64_t calls = 0;
  std::int64_t promptTokens = 0;
  std::int64_t completionTokens = 0;
  std::int64_t cachedPromptTokens = 0;

  bool operator==(const RunnerUsage&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerUsage, (), (calls, promptTokens, completionTokens, cachedPromptTokens))

struct RunnerTiming {
  // Timing marks in the order the runner sent them: (stage name, milliseconds).
  std::vector<std::pair<std::string, std::int64_t>> stages{};
  std::optional<RunnerUsage> usage{};

  bool operator==(const RunnerTiming&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerTiming, (), (stages, usage))

struct RunnerContextWindow {
  std::int64_t promptTokens = 0;
  std::int64_t windowTokens = 0;

  bool operator==(const RunnerContextWindow&) const = default;
};
BOOST_DESCRIBE_STRUCT(RunnerContextWindow, (), (promptTokens, windowTokens))

inline constexpr auto jsonSchema(std::type_identity<RunnerProgressPreview>) {
  using namespace model::codec;
  using R = RunnerProgressPreview;
  return recordSchema<R>("RunnerProgressPreview", requiredField("attempt_id", &R::attemptId),
                         requiredField("sequence", &R::sequence), requiredField("events_json", &R::eventsJson),
                         optionalField("base", &R::base));
}

inline constexpr auto jsonSchema(std::type_identity<RunnerProgressCompletion>) {
  using namespace model::codec;
  using R = RunnerProgressCompletion;
  return recordSchema<R>("RunnerProgressCompletion", optionalField("attempt_id", &R::attemptId),
                         optionalField("final_sequence", &R::finalSequence),
                         requiredField("reply_text_sha256", &R::replyTextSha256),
                         requiredField("conversation_revision", &R::conversationRevision),
                         requiredField("message_count", &R::messageCount),
                         requiredField("user_created_at_ms", &R::userCreatedAtMs),
                         requiredField("reply_created_at_ms", &R::replyCreatedAtMs), optionalField("title", &R::title),
                         optionalField("root_record_revision", &R::rootRecordRevision));
}

}  // namespace vorla::runner
