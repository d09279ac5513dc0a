/*
 * Checks a reply's events against its final text and yields content blocks for display. render()
 * decodes the events JSON entry by entry, replays the events through a ReplyReplay into its
 * accumulator, and keeps the resulting blocks only when the accumulated text equals the given
 * text; otherwise it shows the text alone. Content refused or clipped in the replay sets its
 * excluded flag instead of throwing. A replay takes its events through apply() and is closed by
 * finish() before the snapshot is taken. draftSha256() stands apart and hashes the text and the
 * raw events JSON without decoding them.
 */
#include "shared/runner/reply_content.hpp"

#include <algorithm>
#include <array>

#include "platform/bytes/hex.hpp"
#include "platform/core/errors.hpp"
#include "platform/json/strict_parse.hpp"
#include "platform/text/truncation.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/model/presentation/tool_presentation_json.hpp"
#include "shared/runner/checks.hpp"

namespace vorla::runner {

namespace {

using checks::require;

// Events are shallow; anything nested deeper than this is no reply this system wrote.
constexpr std::size_t kMaxEventsDepth = 64;

template <class T>
bool holds(const std::optional<ReplyEvent>& event) {
  return event && std::holds_alternative<T>(*event);
}

// Writes eight bytes, highest first: 258 becomes six zero bytes, then 1 and 2.
void appendLength(platform::Bytes& out, std::uint64_t length) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(length >> shift));
}

}  // namespace

std::string ReplyReplay::clip(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  excluded_ = true;
  return platform::truncateToBytes(text, limit);
}

void ReplyReplay::apply(const ReplyEvent& event) {
  using namespace reply_event;
  // Neighbouring deltas of one kind share a run; any other event starts its own. Text, text, tool
  // start, text makes three runs.
  const bool continuesRun = (std::holds_alternative<TextDelta>(event) && holds<TextDelta>(last_)) ||
                            (std::holds_alternative<ThinkingDelta>(event) && holds<ThinkingDelta>(last_));
  if (!continuesRun) ++runs_;
  // Set before the checks below, so a refused event also counts as the predecessor of the next
  // one.
  last_ = event;

  const bool isText = std::holds_alternative<TextDelta>(event);
  // From run 257 on only text deltas get through, so the accumulated text can still match the
  // final text. A tool result refused here leaves its tool open for finish() to close.
  if (runs_ > kMaxRuns && !isText) {
    excluded_ = true;
    return;
  }

  auto drop = [&] { excluded_ = true; };
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ThinkingStart>) {
          if (thinkingOpen_) return drop();
          thinkingOpen_ = true;
          feed(model::agent_event::ThinkingStart{});
        } else if constexpr (std::is_same_v<E, ThinkingDelta>) {
          if (!thinkingOpen_ || e.text.empty()) return drop();
          feed(model::agent_event::ThinkingDelta{e.text});
        } else if constexpr (std::is_same_v<E, ThinkingStop>) {
          if (!thinkingOpen_) return drop();
          thinkingOpen_ = false;
          std::optional<std::int64_t> duration = e.durationMs;
          // An out-of-range duration costs only the duration; the stop itself still goes through
          // and closes the thinking.
          if (e.durationMs < 0 || e.durationMs > 9'007'199'254'740'991LL) {
            excluded_ = true;
            duration.reset();
          }
          feed(model::agent_event::ThinkingStop{duration});
        } else if constexpr (std::is_same_v<E, TextDelta>) {
          if (e.text.empty()) return drop();
          feed(model::agent_event::TextDelta{e.text});
        } else if constexpr (std::is_same_v<E, ToolUseStart>) {
          // An id that once started a tool stays taken even after its result. Ids over the limit
          // are refused rather than clipped, because summaries and results find their tool by the
          // exact id.
          if (e.name.empty() || e.id.empty() || thinkingOpen_ || e.id.size() > kMaxToolUseIdBytes ||
              startedToolIds_.contains(e.id)) {
            return drop();
          }
          startedToolIds_.insert(e.id);
          openToolIds_.push_back(e.id);
          feed(model::agent_event::ToolUseStart{clip(e.name, kMaxToolNameBytes), e.id});
        } else if constexpr (std::is_same_v<E, ToolUseSummary>) {
          const bool open = std::find(openToolIds_.begin(), openToolIds_.end(), e.toolUseId) != openToolIds_.end();
          // A tool takes one summary, between its start and its result; a second one is refused.
          if (!open || summarizedToolIds_.contains(e.toolUseId) || e.summary.empty()) return drop();
          summarizedToolIds_.insert(e.toolUseId);
          feed(model::agent_event::ToolUseSummary{clip(e.summary, kMaxSummaryBytes), e.toolUseId});
        } else if constexpr (std::is_same_v<E, ToolResult>) {
          auto open = std::find(openToolIds_.begin(), openToolIds_.end(), e.toolUseId);
          if (open == openToolIds_.end()) return drop();
          openToolIds_.erase(open);
          // Without a boolean is_error the result counts as an error and the reply as excluded;
          // the string "false" does so too.
          bool isError = true;
          if (e.isError && e.isError->value.is_boolean()) {
            isError = e.isError->value.template get<bool>();
          } else {
            excluded_ = true;
          }
          std::optional<model::ToolPresentation> presentation;
          // A missing or null presentation is normal. One that is not an object is left out and
          // sets excluded, but the result is still fed.
          if (e.presentation && !e.presentation->value.is_null()) {
            if (e.presentation->value.is_object()) {
              presentation = model::parseToolPresentation(&e.presentation->value);
            } else {
              excluded_ = true;
            }
          }
          feed(model::agent_event::ToolResult{e.toolUseId, e.content, std::move(presentation), std::nullopt, isError});
        } else {
          // A closing result is taken off before a whole reply is replayed; anywhere else it
          // is out of order.
          drop();
        }
      },
      event);
}

void ReplyReplay::finish() {
  if (thinkingOpen_ || !openToolIds_.empty()) excluded_ = true;
  // Feeds directly, because apply() would erase from the list being iterated and could refuse
  // these results past the run limit.
  for (const auto& id : openToolIds_) {
    feed(model::agent_event::ToolResult{id, "", std::nullopt, std::nullopt, true});
  }
  openToolIds_.clear();
  thinkingOpen_ = false;
  feed(model::agent_event::Result{std::nullopt, std::nullopt});
}

EventRead RunnerReplyContent::readEntry(const Json& entry) {
  if (!entry.is_object()) return EventRead{std::nullopt, false, true};
  std::optional<std::string> type;
  if (auto it = entry.find("type"); it != entry.end() && it->is_string()) type = it->get<std::string>();
  // An entry of unknown or missing type counts against the reply unless it carries skippable set
  // to true; a known type that fails to decode below is excluded even with that marker.
  if (!type || !isKnownReplyEventType(*type)) {
    auto marker = entry.find(std::string(kSkippableKey));
    const bool skippable = marker != entry.end() && marker->is_boolean() && marker->get<bool>();
    return EventRead{std::nullopt, false, !skippable};
  }
  try {
    ReplyEvent event = decodeReplyEvent(entry);
    const auto& contract = replyEventContractKeys(*type);
    // An extra key keeps the event but clears exact, which decode() turns into skipped, not
    // excluded.
    bool exact = true;
    for (const auto& [key, value] : entry.items()) {
      if (key == "type") continue;
      if (std::find(contract.begin(), contract.end(), key) == contract.end()) exact = false;
    }
    return EventRead{std::move(event), exact, false};
  } catch (const WireFormatError&) {
    return EventRead{std::nullopt, false, true};
  } catch (const std::invalid_argument&) {
    return EventRead{std::nullopt, false, true};
  }
}

RunnerReplyContent::Decoded RunnerReplyContent::decode(std::string_view eventsJson) {
  require(eventsJson.size() <= kMaxBytes);
  Json root;
  try {
    root = platform::parseStrict(eventsJson, {.maxDepth = kMaxEventsDepth});
  } catch (const platform::JsonError&) {
    return Decoded{{}, true, true};
  }
  if (!root.is_array()) return Decoded{{}, true, true};
  Decoded out;
  out.events.reserve(root.size());
  for (const auto& entry : root) {
    EventRead read = readEntry(entry);
    if (!read.exact) out.skipped = true;
    if (read.excluded) out.excluded = true;
    if (read.event) out.events.push_back(std::move(*read.event));
  }
  return out;
}

RunnerReplyContent::Rendered RunnerReplyContent::render(std::string_view text,
                                                       const std::optional<std::string>& eventsJson,
                                                       bool allowEmptyText) {
  require(!text.empty() || (eventsJson && allowEmptyText));
  require(text.size() <= kMaxBytes);
  require(!eventsJson || eventsJson->size() <= kMaxBytes);
  {
    // The size is measured again after JSON escaping: 600,000 quote characters pass the check
    // above but double to about 1,200,000 bytes here and fail. Replacing invalid UTF-8 keeps
    // dump() from throwing its own error.
    Json pair = Json::array({std::string(text), eventsJson ? Json(*eventsJson) : Json(nullptr)});
    require(pair.dump(-1, ' ', false, Json::error_handler_t::replace).size() <= kMaxBytes);
  }
  auto textAlone = [&] {
    Rendered out;
    if (!text.empty()) out.blocks.emplace_back(model::content_block::Text{std::string(text), false});
    return out;
  };
  if (!eventsJson) return textAlone();

  Decoded decoded = decode(*eventsJson);
  bool terminated = false;
  // The closing Result is taken off because apply() refuses one and finish() feeds its own.
  // Without it the replayed blocks may still be shown, but excluded is set.
  if (!decoded.events.empty() && std::holds_alternative<reply_event::Result>(decoded.events.back())) {
    decoded.events.pop_back();
    terminated = true;
  }
  ReplyReplay replay;
  for (const auto& event : decoded.events) replay.apply(event);
  replay.finish();
  model::StreamState state = replay.accumulator().snapshot();
  if (state.aggregateText == text) {
    return Rendered{std::move(state.contentBlocks), decoded.excluded || replay.excluded() || !terminated};
  }
  Rendered out = textAlone();
  out.excluded = true;
  return out;
}

std::string RunnerReplyContent::draftSha256(encryption::ICryptoBox& crypto, std::string_view text,
                                            const std::optional<std::string>& eventsJson) {
  platform::Bytes textBytes(text.begin(), text.end());
  platform::Bytes eventsBytes;
  platform::Bytes input;
  try {
    platform::Bytes digest;
    if (!eventsJson) {
      digest = crypto.sha256(textBytes);
    } else {
      eventsBytes.assign(eventsJson->begin(), eventsJson->end());
      const auto& label = encryption::labels::kReplyDigest;
      // Reserving the full size, with 16 for the two lengths, keeps the inserts from reallocating
      // and leaving an unwiped copy behind.
      input.reserve(label.size() + 16 + textBytes.size() + eventsBytes.size());
      input.insert(input.end(), label.begin(), label.end());
      // The lengths mark where the text ends: text "ab" with events "c" and text "a" with events
      // "bc" give different input.
      appendLength(input, textBytes.size());
      input.insert(input.end(), textBytes.begin(), textBytes.end());
      appendLength(input, eventsBytes.size());
      input.insert(input.end(), eventsBytes.begin(), eventsBytes.end());
      digest = crypto.sha256(input);
    }
    crypto.wipe(input);
    crypto.wipe(textBytes);
    crypto.wipe(eventsBytes);
    return platform::toHex(digest);
  } catch (...) {
    crypto.wipe(input);
    crypto.wipe(textBytes);
    crypto.wipe(eventsBytes);
    throw;
  }
}

}  // namespace vorla::runner
