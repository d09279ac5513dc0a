#pragma once
// Folds the agent events of one reply, in arrival order, into the reply's content blocks: live
// while a reply streams, and again when a stored reply's events are replayed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/model/agent_event.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/stream_state.hpp"

namespace vorla::model {

class StreamAccumulator {
 public:
  // Milliseconds since the Unix epoch; read only to measure thinking durations.
  using Clock = std::function<std::int64_t()>;

  // Without a clock the system's wall clock is used.
  explicit StreamAccumulator(Clock now = {});

  // Applies the event, then returns the snapshot.
  StreamState processEvent(const AgentEvent& event);
  // Applies the event without building a snapshot: replays of whole replies call this per
  // event and take one snapshot at the end, so that a long reply is not copied per event.
  void apply(const AgentEvent& event);
  // The reply so far: a new list every call; adjacent text blocks merged.
  StreamState snapshot() const;
  // Back to the empty, incomplete state; the clock stays.
  void reset();

 private:
  void removeProcessingBlocks();
  void flushPendingText();
  content_block::Thinking* lastOpenThinking();
  content_block::ToolUse* lastToolUse(const std::string& id);

  Clock now_;
  std::vector<ContentBlock> blocks_;
  std::string pendingText_;
  std::optional<std::string> activeToolUseId_;
  std::optional<std::int64_t> thinkingStartedAtMs_;
  bool isComplete_ = false;
};

}  // namespace vorla::model
