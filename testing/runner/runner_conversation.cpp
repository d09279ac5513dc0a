/*
 * Answers questions about a conversation held in memory: which turn an id names, whether a turn is
 * still open, what a progress reader gets next, and which title fits. The progress helpers share
 * one count: previewsBefore turns a reader's cursor into a number of events, streamedEvents gives
 * the upper end, and previewOf builds the preview for a count. Nothing here locks or changes the
 * conversation, though turnOf hands out a mutable reference into its turns.
 */
#include "testing/runner/runner_conversation.hpp"

#include <algorithm>
#include <limits>

#include "shared/runner/reply_content.hpp"
#include "testing/runner/runner_titles.hpp"
#include "testing/runner/runner_wire.hpp"

namespace vorla::localservices::runner_stand_in {

std::string Conversation::familyId() const {
  const auto* family = std::get_if<runner::RunnerAudienceFamily>(&audience.value);
  return family ? family->familyId : std::string();
}

Turn& turnOf(Conversation& conversation, const std::string& turnId) {
  for (auto& turn : conversation.turns)
    if (turn.id == turnId) return turn;
  throw CommandError{"invalid_request"};
}

bool busy(const Conversation& conversation) {
  return std::any_of(conversation.turns.begin(), conversation.turns.end(),
                     [](const Turn& turn) { return runner::isBusy(turn.status); });
}

bool waitsForDevice(const Turn& turn) { return turn.script.deviceRequest && !turn.deviceAnswered; }

runner::RunnerTurnSummary summaryOf(const Turn& turn) { return {turn.id, turn.authorId, turn.status, turn.revision}; }

runner::RunnerTurnView viewOf(const Turn& turn) { return {turn.id, turn.authorId, turn.status, turn.revision}; }

std::size_t streamedEvents(const Turn& turn) {
  // Only a Result in last place is left out: four events ending in one give 3.
  const auto& events = turn.script.events;
  if (!events.empty() && std::holds_alternative<runner::reply_event::Result>(events.back())) return events.size() - 1;
  return events.size();
}

runner::RunnerProgressPreview previewOf(const Turn& turn, std::size_t count) {
  // `count` must not exceed the script's events, or the range runs past their end.
  const std::vector<runner::ReplyEvent> events(turn.script.events.begin(),
                                               turn.script.events.begin() + static_cast<std::ptrdiff_t>(count));
  // Each preview carries the events from the start, and its sequence is the index of the last: a
  // count of 3 gives 2.
  return {turn.attemptId, static_cast<std::int64_t>(count) - 1, runner::encodeReplyEvents(events), std::nullopt};
}

std::size_t previewsBefore(const Json& command, const Turn& turn) {
  if (command.contains("after_attempt") != command.contains("after_sequence")) throw CommandError{"invalid_request"};
  if (!command.contains("after_attempt")) return 0;
  const std::string attempt = idOf(command, "after_attempt");
  const std::int64_t sequence = integerOf(command, "after_sequence");
  if (attempt != turn.attemptId) return 0;
  // A cursor at sequence 2 has seen three previews, so this gives 3. The cap comes before the
  // addition, and the result may exceed the turn's event count.
  return static_cast<std::size_t>(std::min<std::int64_t>(sequence, std::numeric_limits<std::int32_t>::max())) + 1;
}

std::string draftDigest(encryption::ICryptoBox& crypto, const Turn& turn) {
  // Covers the text and all events, including a closing result that previews omit.
  return runner::RunnerReplyContent::draftSha256(crypto, turn.script.replyText(),
                                                 runner::encodeReplyEvents(turn.script.events));
}

std::vector<runner::RunnerMoveReply> movePlanOf(encryption::ICryptoBox& crypto, const Conversation& conversation) {
  std::vector<runner::RunnerMoveReply> replies;
  for (const auto& turn : conversation.turns) {
    if (turn.status == RunnerTurnStatus::PUBLISHED) replies.push_back({turn.id, draftDigest(crypto, turn)});
  }
  return replies;
}

std::string firstTitle(const Conversation& conversation) {
  for (const auto& message : conversation.messages) {
    if (message.assistant) continue;
    if (auto title = titleFrom(message.text)) return *title;
    // Only the first user message is tried, even when it yields no title.
    break;
  }
  return "New conversation";
}

std::string regeneratedTitle(const Conversation& conversation) {
  std::optional<std::string> title;
  for (auto message = conversation.messages.rbegin(); message != conversation.messages.rend() && !title; ++message) {
    if (!message->assistant) title = titleFrom(message->text);
  }
  if (!title) title = firstTitle(conversation);
  // With the title "Picnic" this gives "More on Picnic"; the next request derives "Picnic" again,
  // which now differs and is returned as it is.
  if (title == conversation.title) title = cutToUnits("More on " + *title, kTitleUnits);
  return *title;
}

}  // namespace vorla::localservices::runner_stand_in
