// The one-shot progress read and the gate every "progress" reply passes.
#include <limits>

#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/reply_content.hpp"

namespace vorla::runner {

using client::check;
using client::expectKind;
using client::isSafeCount;
using client::isSafePositive;
using client::require;

namespace {

// Judges progress replies, both for the one-shot read and for callers that receive replies another
// way through requireValidProgress. The turn view is checked first, because the later rules depend
// on its status and author. Completion, preview, failure and device request are strict: a part
// that breaks a rule fails the whole reply. Timing and context are lenient: a figure that does not
// fit is left out and the rest of the progress still arrives.
constexpr std::size_t kMaxStages = 48;
constexpr std::size_t kMaxFailureCode = 40;

// An unquoted JSON number whose text reads as a 64-bit integer.
std::optional<std::int64_t> wholeNumber(const Json& value) {
  // The unsigned case must come first: the integer test below is also true for unsigned values,
  // and reading one above the signed maximum as signed would wrap to a negative number.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // Fractions, strings and other types end here, so 1.0 is not accepted as 1.
  return std::nullopt;
}

bool hasExactly(const Json& object, std::initializer_list<std::string_view> keys) {
  // Equal size plus every key present means there are no extra keys, as long as the list given
  // does not repeat one.
  if (!object.is_object() || object.size() != keys.size()) return false;
  for (std::string_view key : keys) {
    if (!object.contains(std::string(key))) return false;
  }
  return true;
}

// at() throws for a missing key, so callers confirm the keys with hasExactly first. Both bounds
// are inclusive.
std::optional<std::int64_t> countAt(const Json& object, const char* key, std::int64_t low, std::int64_t high) {
  const auto n = wholeNumber(object.at(key));
  if (!n || *n < low || *n > high) return std::nullopt;
  return n;
}

// The timing figures, or none when anything in them does not match.
std::optional<RunnerTiming> readTiming(const Json& timing) {
  // Two shapes are accepted, with usage or without it; one unknown key makes the whole timing
  // unusable.
  const bool withUsage = hasExactly(timing, {"version", "stages", "usage"});
  if (!withUsage && !hasExactly(timing, {"version", "stages"})) return std::nullopt;
  // Comparing optionals lets a version that is not a whole number fail here just like a wrong one.
  if (wholeNumber(timing.at("version")) != std::optional<std::int64_t>(1)) return std::nullopt;
  const Json& stages = timing.at("stages");
  if (!stages.is_array() || stages.size() > kMaxStages) return std::nullopt;
  RunnerTiming result;
  for (const Json& entry : stages) {
    // A stage is a two-element array of name and milliseconds, such as ["name", 120]. Stages are
    // appended in the order received.
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string()) return std::nullopt;
    const std::string name = entry[0].get<std::string>();
    const auto ms = wholeNumber(entry[1]);
    if (!matchesRunnerStagePattern(name) || !ms || *ms < 0) return std::nullopt;
    result.stages.emplace_back(name, *ms);
  }
  if (withUsage) {
    const Json& usage = timing.at("usage");
    if (!hasExactly(usage, {"calls", "prompt_tokens", "completion_tokens", "cached_prompt_tokens"})) {
      return std::nullopt;
    }
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const auto calls = countAt(usage, "calls", 0, kMax);
    const auto prompt = countAt(usage, "prompt_tokens", 0, kMax);
    const auto completion = countAt(usage, "completion_tokens", 0, kMax);
    const auto cached = countAt(usage, "cached_prompt_tokens", 0, kMax);
    // One bad usage figure discards the stages too, so a result is never partly filled.
    if (!calls || !prompt || !completion || !cached) return std::nullopt;
    result.usage = RunnerUsage{*calls, *prompt, *completion, *cached};
  }
  return result;
}

std::optional<RunnerContextWindow> readContext(const Json& context) {
  if (!hasExactly(context, {"prompt_tokens", "window_tokens"})) return std::nullopt;
  const auto prompt = countAt(context, "prompt_tokens", 0, kLargestSafeInteger);
  // The window starts at 1, so a caller may divide by it. The prompt count is not held below the
  // window, so the ratio can exceed 1.
  const auto window = countAt(context, "window_tokens", 1, kLargestSafeInteger);
  if (!prompt || !window) return std::nullopt;
  return RunnerContextWindow{*prompt, *window};
}

bool isFailureCode(std::string_view code) {
  if (code.empty() || code.size() > kMaxFailureCode) return false;
  for (char c : code) {
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

RunnerProgressCompletion checkedCompletion(const RunnerProgressCompletion& c, const RunnerTurnView& turn,
                                           bool byAuthor) {
  // A completion belongs only to a published or cancelled turn and is accepted only when the
  // session's account wrote that turn.
  check(byAuthor && (turn.status == RunnerTurnStatus::PUBLISHED || turn.status == RunnerTurnStatus::CANCELLED));
  // Attempt and final sequence come together or not at all, which is what makes the dereference in
  // the next check valid.
  check(c.attemptId.has_value() == c.finalSequence.has_value());
  if (c.attemptId) check(isCanonicalUuid(*c.attemptId) && isSafeCount(*c.finalSequence));
  check(isLowerHex(c.replyTextSha256, 64));
  // The turn is part of the conversation, so with the turn at revision 5 a completion at 4 fails.
  check(c.conversationRevision >= turn.revision && c.conversationRevision <= kLargestSafeInteger);
  check(c.messageCount >= 2);
  check(c.userCreatedAtMs >= 1 && c.replyCreatedAtMs <= kLargestSafeInteger &&
        c.userCreatedAtMs <= c.replyCreatedAtMs);
  if (c.rootRecordRevision) check(isSafePositive(*c.rootRecordRevision));
  RunnerProgressCompletion rebuilt = c;
  // An unusable title costs only the title: it is cleaned on a copy and may end up empty while the
  // completion stands.
  rebuilt.title = c.title ? cleanRunnerTitle(*c.title) : std::nullopt;
  return rebuilt;
}

void checkPreview(const RunnerProgressPreview& preview, const reply::Progress& progress, bool byAuthor,
                  const std::optional<RunnerProgressCursor>& after) {
  check(byAuthor);
  // A preview may still come after generation has ended, but only together with a completion.
  check(progress.turn.status == RunnerTurnStatus::GENERATING || progress.completion.has_value());
  check(isCanonicalUuid(preview.attemptId) && isSafeCount(preview.sequence));
  // Within one attempt the sequence may repeat but not go back: after 12, another 12 passes and 11
  // fails. A different attempt starts its own count.
  if (after && after->attemptId == preview.attemptId) check(preview.sequence >= after->sequence);
  if (preview.base) {
    // A preview with a base holds only what follows that base, so its events are decoded but
    // cannot be replayed alone.
    check(*preview.base >= 0 && *preview.base < preview.sequence);
    RunnerReplyContent::decode(preview.eventsJson);
  } else {
    const auto decoded = RunnerReplyContent::decode(preview.eventsJson);
    // Without a base the events must stand by themselves. The replay is thrown away; it runs so
    // that events that cannot be applied in order are refused.
    ReplyReplay replay;
    for (const auto& event : decoded.events) replay.apply(event);
  }
}

}  // namespace

RunnerProgress requireValidProgress(const RunnerClient& client, const RunnerClientSession& session,
                                    const RunnerReply& reply, std::string_view conversationId, std::string_view turnId,
                                    const std::optional<RunnerProgressCursor>& after) {
  const auto& progress = expectKind<reply::Progress>(reply);
  check(progress.conversationId == conversationId);
  requireValidTurnView(session, progress.turn, turnId, *client.crypto_);
  const RunnerTurnView& turn = progress.turn;
  const bool byAuthor = turn.authorId == session.accountId;
  std::optional<RunnerProgressCompletion> completion;
  if (progress.completion) completion = checkedCompletion(*progress.completion, turn, byAuthor);
  if (progress.preview) checkPreview(*progress.preview, progress, byAuthor, after);
  if (progress.failure) {
    check(turn.status == RunnerTurnStatus::FAILED && byAuthor && isFailureCode(*progress.failure));
  }
  if (progress.deviceRequest) {
    check(turn.status == RunnerTurnStatus::GENERATING && byAuthor && isCanonicalUuid(progress.deviceRequest->id));
  }
  std::optional<RunnerTiming> timing;
  // Timing that arrives while the turn is still generating is ignored, not refused.
  if (progress.timing && turn.status != RunnerTurnStatus::GENERATING) timing = readTiming(progress.timing->value);
  std::optional<RunnerContextWindow> context;
  // Someone other than the author simply gets no context, whereas a preview or completion in the
  // same situation fails the reply.
  if (progress.context && byAuthor) context = readContext(progress.context->value);
  return RunnerProgress{progress.conversationId, progress.turn, progress.preview,  completion,
                        timing,                  progress.failure, context,        progress.deviceRequest};
}

RunnerProgress RunnerClient::progress(const std::string& conversationId, const std::string& turnId,
                                      const std::optional<RunnerProgressCursor>& after) {
  require(isCanonicalUuid(conversationId) && isCanonicalUuid(turnId));
  if (after) require(isCanonicalUuid(after->attemptId) && isSafeCount(after->sequence));
  // The same cursor goes into the command and into the check, so the reply is measured against the
  // place the caller asked from.
  return exchange(progressCommand(conversationId, turnId, after),
                  [&](const RunnerClientSession& session, const RunnerReply& reply) {
                    return requireValidProgress(*this, session, reply, conversationId, turnId, after);
                  });
}

}  // namespace vorla::runner
