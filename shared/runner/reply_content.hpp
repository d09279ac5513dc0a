#pragma once
// A runner reply's two halves, its final text and its events JSON, turned into what the chat
// shows and checked against each other; the replay that applies reply events one at a time;
// and the digest that binds text and events.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/encryption/crypto_box.hpp"
#include "shared/model/content_block.hpp"
#include "shared/model/stream_accumulator.hpp"
#include "shared/runner/progress_records.hpp"
#include "shared/runner/reply_events.hpp"

namespace vorla::runner {

// Applies reply events in order, enforcing their order and limits, and feeds the accepted
// ones to its accumulator as agent events. Used by one task at a time. Every refusal only
// sets `excluded`, which never goes back to false.
class ReplyReplay {
 public:
  static constexpr std::int32_t kMaxRuns = 256;
  static constexpr std::size_t kMaxToolNameBytes = 128;
  static constexpr std::size_t kMaxToolUseIdBytes = 256;
  static constexpr std::size_t kMaxSummaryBytes = 400;

  explicit ReplyReplay(model::StreamAccumulator::Clock now = {}) : accumulator_(std::move(now)) {}

  void apply(const ReplyEvent& event);
  // Closes what is still open (tools get an empty error result) and ends the reply.
  void finish();

  model::StreamAccumulator& accumulator() { return accumulator_; }
  const model::StreamAccumulator& accumulator() const { return accumulator_; }
  bool excluded() const { return excluded_; }
  std::int32_t runs() const { return runs_; }

 private:
  void feed(const model::AgentEvent& event) { accumulator_.apply(event); }
  std::string clip(const std::string& text, std::size_t limit);

  std::set<std::string> startedToolIds_;
  std::vector<std::string> openToolIds_;
  std::set<std::string> summarizedToolIds_;
  std::optional<ReplyEvent> last_;
  model::StreamAccumulator accumulator_;
  std::int32_t runs_ = 0;
  bool thinkingOpen_ = false;
  bool excluded_ = false;
};

// A reply that is still streaming, as the chat projection follows it.
struct LiveReply {
  std::optional<RunnerProgressCursor> cursor;
  std::vector<ReplyEvent> events;
  ReplyReplay replay;
  // Set once received content had to be skipped; such a reply is never re-encoded.
  bool skipped = false;
};

// The outcome of judging one entry of an events JSON array.
struct EventRead {
  std::optional<ReplyEvent> event;
  bool exact = false;
  bool excluded = false;
};

class RunnerReplyContent {
 public:
  static constexpr std::size_t kMaxBytes = 1'048'576;
  static constexpr std::string_view kSkippableKey = "skippable";
  static constexpr std::string_view kNeverReencodedMessage = "A reply with skipped content is never re-encoded";

  struct Rendered {
    std::vector<model::ContentBlock> blocks;
    // The blocks do not show the reply exactly as its events describe it.
    bool excluded = false;
    bool operator==(const Rendered&) const = default;
  };

  struct Decoded {
    std::vector<ReplyEvent> events;
    // Some entry was not taken over exactly.
    bool skipped = false;
    // Some entry could not be read and was not marked skippable, or the JSON was unusable.
    bool excluded = false;
    bool operator==(const Decoded&) const = default;
  };

  // Reads the array entry by entry; never fails on content. IllegalArgumentError "Failed
  // requirement." only when the text exceeds 1,048,576 UTF-8 bytes.
  static Decoded decode(std::string_view eventsJson);
  // The events replayed when they reproduce `text` exactly, else the text alone. Fails only on
  // its preconditions (IllegalArgumentError "Failed requirement.").
  static Rendered render(std::string_view text, const std::optional<std::string>& eventsJson, bool allowEmptyText);
  // 64 lower-case hex characters: the plain SHA-256 of the text without events, else of the
  // reply-digest label, the text and the events, each with its 64-bit big-endian length.
  static std::string draftSha256(encryption::ICryptoBox& crypto, std::string_view text,
                                 const std::optional<std::string>& eventsJson);
  // One entry of an events array judged against the key contract.
  static EventRead readEntry(const Json& entry);
};

}  // namespace vorla::runner
