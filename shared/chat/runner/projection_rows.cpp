/*
 * Keeps the rows of one open conversation and merges into them what is read from history, what
 * this device added itself and the saved feedback. A page is mapped to rows first, reusing earlier
 * row objects where nothing changed; `mergeRead` or `mergeEarlier` then joins them with the rows
 * on screen, and `compose` lays provisional and local rows over a list of rows. The caches, the
 * local rows and `messages` all hold decorated rows, so a change of feedback has to pass through
 * each of them. `extended` and `encodePreview` work on their arguments alone.
 */
#include "shared/chat/runner/projection_rows.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "platform/core/errors.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::chat {

namespace {

// Drops from the front: the last 2 of a, b, c are b, c. A list that is short enough comes back
// unchanged.
template <class T>
std::vector<T> lastOf(std::vector<T> items, std::size_t count) {
  if (items.size() > count) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(count));
  return items;
}

}  // namespace

ProjectionRows::ProjectionRows(std::shared_ptr<RunnerChatRows> chatRows, std::shared_ptr<encryption::ICryptoBox> crypto,
                               std::shared_ptr<const platform::WallClock> clock)
    : chatRows_(std::move(chatRows)), crypto_(std::move(crypto)), clock_(std::move(clock)) {}

std::string ProjectionRows::messageId(const std::string& conversationId, const std::string& turnId, bool reply) const {
  // The message and the reply of one turn differ only in the last argument, 0 or 1.
  return space::derivedObjectId(*crypto_, encryption::labels::kMessage, conversationId, turnId, reply ? 1 : 0);
}

// A turn this device has given up on is shown as failed while the page still reports it as
// generating. Once the page reports another status, that one stands, even if the turn is still in
// `lostTurns`.
space::ConversationHistoryPage ProjectionRows::withLocalFailures(const space::ConversationHistoryPage& page) const {
  if (!page.latestTurn || page.latestTurn->status != runner::RunnerTurnStatus::GENERATING ||
      !lostTurns.count(page.latestTurn->id))
    return page;
  space::ConversationHistoryPage failed = page;
  failed.latestTurn->status = runner::RunnerTurnStatus::FAILED;
  return failed;
}

SharedRow ProjectionRows::decorated(model::ChatMessage row) const {
  return ReplyFeedback::withGenerationMetadata(std::make_shared<const model::ChatMessage>(std::move(row)), feedback_);
}

// With `keep` the caches are replaced by the rows of this page alone, so rows that left the page
// are forgotten. Without it the caches are still used for lookups but stay as they are, which lets
// an earlier page be mapped without displacing the newest one.
std::vector<SharedRow> ProjectionRows::rowsOf(const space::ConversationHistoryPage& page, bool keep) {
  std::unordered_map<std::string, Mapped> kept;
  std::unordered_map<std::string, SharedRow> keptSynthetic;
  const auto finishReason = [this](const std::string& turnId) -> std::optional<model::GenerationFinishReason> {
    auto it = localFinishReasons.find(turnId);
    return it == localFinishReasons.end() ? std::nullopt : std::optional(it->second);
  };
  const auto messageRow = [&](const runner::RunnerMessage& message, const std::string& messageId, bool stopped,
                              bool family) {
    auto found = mapped_.find(messageId);
    // The message and both flags must match, since all of them go into the row. A match returns
    // the very same pointer and saves mapping the message again.
    const bool same = found != mapped_.end() && found->second.stopped == stopped && found->second.family == family &&
                      found->second.message == message;
    SharedRow row = same ? found->second.row : decorated(chatRows_->row(message, messageId, stopped, family));
    if (keep) kept.insert_or_assign(messageId, Mapped{message, stopped, family, row});
    return row;
  };
  // The withheld and ended rows are made anew each time: an equal one is the one made before.
  const auto madeRow = [&](model::ChatMessage made) {
    // Decorated before the comparison, because the cached row is decorated too and would otherwise
    // not be equal.
    SharedRow row = decorated(std::move(made));
    auto before = synthetic_.find(row->id);
    if (before != synthetic_.end() && *before->second == *row) row = before->second;
    if (keep) keptSynthetic.insert_or_assign(row->id, row);
    return row;
  };
  auto rows = historyRows(withLocalFailures(page), *crypto_, finishReason, messageRow, madeRow);
  // Swapped only after `historyRows` has returned, so an exception on the way leaves the former
  // caches whole.
  if (keep) {
    mapped_ = std::move(kept);
    synthetic_ = std::move(keptSynthetic);
  }
  return rows;
}

std::vector<SharedRow> ProjectionRows::mapMessages(const space::ConversationHistoryPage& page) {
  return rowsOf(page, true);
}

// Joins at the first row of the read: with 1 to 5 on screen and a read of 4 to 6, rows 1 to 3 stay
// and 4 to 6 come from the read. `loadedOffset` is then left alone, because the earlier rows are
// still there.
std::vector<SharedRow> ProjectionRows::mergeRead(const space::ConversationHistoryPage& page) {
  std::vector<SharedRow> rows = mapMessages(page);
  if (!rows.empty()) {
    const auto& shown = messages.elements();
    const auto found =
        std::find_if(shown.begin(), shown.end(), [&](const SharedRow& row) { return row->id == rows.front()->id; });
    if (found != shown.end()) {
      std::vector<SharedRow> merged;
      merged.reserve(static_cast<std::size_t>(found - shown.begin()) + rows.size());
      merged.insert(merged.end(), shown.begin(), found);
      merged.insert(merged.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      return merged;
    }
  }
  // The read is empty or its first row is not on screen, so there is no point to join at. The read
  // replaces everything, and the loaded range now starts at its offset.
  loadedOffset = page.snapshot.messageOffset;
  return rows;
}

// Puts an earlier page before the rows on screen, with the page's version winning for a shared id:
// page a, b, c and screen c, d give a, b, c, d with c from the page. Within the page the first of
// two equal ids is kept.
std::vector<SharedRow> ProjectionRows::mergeEarlier(const space::ConversationHistoryPage& page) {
  std::vector<SharedRow> merged;
  // The rows on screen have ids of their own; only the page's may repeat one.
  std::unordered_set<std::string_view> pageIds;
  for (auto& row : rowsOf(page, false)) {
    // The set holds views into the ids, not copies. They stay valid because `merged` owns the
    // rows, and moving a pointer does not move the message it points to.
    if (pageIds.insert(row->id).second) merged.push_back(std::move(row));
  }
  merged.reserve(merged.size() + messages.size());
  for (const auto& row : messages.elements()) {
    if (!pageIds.contains(row->id)) merged.push_back(row);
  }
  return merged;
}

namespace {

// Equal but for the times and what the feedback adds.
bool standsForAReplyThatNeverCame(const model::ChatMessage& row) {
  // Either the reply was withheld, or it is a row of the other side that has a finish reason but
  // neither text nor content blocks.
  if (row.replyWithheld) return true;
  return !row.isCurrentUser && row.replyFinishReason && row.text.empty() && row.contentBlocks.empty();
}

// The copy takes over the fields that may differ, so the final comparison covers all the others; a
// different text, for example, makes it false.
bool standsIn(const model::ChatMessage& local, const model::ChatMessage& row) {
  model::ChatMessage standIn = local;
  standIn.timestamp = row.timestamp;
  standIn.formattedTimestamp = row.formattedTimestamp;
  standIn.generationMetadata = row.generationMetadata;
  standIn.humanRating = row.humanRating;
  standIn.responseReport = row.responseReport;
  return standIn == row;
}

}  // namespace

// Works in four steps: drop the provisional entries the page has caught up with, choose between
// page row and local row, correct the times of replies that never came, and append what is still
// provisional. Besides returning the list it erases entries from `provisionalRows` and
// `localRows`.
std::vector<SharedRow> ProjectionRows::compose(const space::ConversationHistoryPage& page,
                                               const std::vector<SharedRow>& rows) {
  std::map<std::string, runner::RunnerTurnStatus> statuses;
  for (const auto& turn : page.snapshot.turns) statuses[turn.id] = turn.status;
  // Written after the snapshot's turns so that the latest turn's own status wins for the same id.
  if (page.latestTurn) statuses[page.latestTurn->id] = page.latestTurn->status;

  std::vector<std::string> settled;
  for (const auto& [rowId, entry] : provisionalRows) {
    auto status = statuses.find(entry.turnId);
    // The page does not know the turn yet, so the entry stays provisional.
    if (status == statuses.end()) continue;
    if (entry.keepWhileGenerating && status->second == runner::RunnerTurnStatus::GENERATING) continue;
    // Collected first and erased afterwards, since erasing inside the loop would invalidate the
    // iterator it runs on.
    settled.push_back(rowId);
  }
  for (const auto& rowId : settled) provisionalRows.erase(rowId);

  std::vector<SharedRow> composed;
  composed.reserve(rows.size() + provisionalRows.size());
  for (const auto& row : rows) {
    // Still provisional: the page's row is left out here because the local one is appended at the
    // end, and the row would otherwise show twice.
    if (!provisionalRows.empty() && provisionalRows.contains(row->id)) continue;
    if (!localRows.empty()) {
      auto local = localRows.find(row->id);
      if (local != localRows.end()) {
        // While both agree, the device's own row stays, keeping its object and its time on screen.
        // At the first real difference the local row is dropped and the page's row takes over from
        // then on.
        if (standsIn(*local->second, *row)) {
          composed.push_back(local->second);
          continue;
        }
        localRows.erase(local);
      }
    }
    composed.push_back(row);
  }
  // A reply that never came (held back, or ended before any of it came) is stamped with its
  // message's stored time, while the message above it may be the device's own row, stamped by
  // the device as it was sent: it keeps its place under the message all the same.
  for (std::size_t i = 1; i < composed.size(); ++i) {
    // With a message at 1,000 and such a reply at 940, the reply is raised to 1,000. Going from
    // front to back, a raised time also counts for the row after it. The row is copied first
    // because rows are shared and constant.
    if (standsForAReplyThatNeverCame(*composed[i]) && composed[i - 1]->timestamp > composed[i]->timestamp) {
      model::ChatMessage later = *composed[i];
      later.timestamp = composed[i - 1]->timestamp;
      composed[i] = std::make_shared<const model::ChatMessage>(std::move(later));
    }
  }
  for (const auto& [rowId, entry] : provisionalRows) {
    auto local = localRows.find(rowId);
    if (local != localRows.end()) composed.push_back(local->second);
  }
  return composed;
}

void ProjectionRows::putLocal(model::ChatMessage row) {
  // Copied out beforehand, because the row is moved away in the same call that needs its id.
  std::string id = row.id;
  localRows.insert_or_assign(std::move(id), decorated(std::move(row)));
}

// Redecorates each place that holds rows. A cache left out would bring back rows with the old
// rating at the next mapping. Rows the new feedback does not touch keep their pointer.
void ProjectionRows::useFeedback(const space::ResponseFeedbackMap& saved) {
  if (saved == feedback_) return;
  feedback_ = saved;
  std::vector<SharedRow> shown;
  shown.reserve(messages.size());
  for (const auto& row : messages.elements()) shown.push_back(ReplyFeedback::withGenerationMetadata(row, feedback_));
  messages = ChatRows(std::move(shown));
  for (auto& [id, row] : localRows) row = ReplyFeedback::withGenerationMetadata(row, feedback_);
  for (auto& [id, mapped] : mapped_) mapped.row = ReplyFeedback::withGenerationMetadata(mapped.row, feedback_);
  for (auto& [id, row] : synthetic_) row = ReplyFeedback::withGenerationMetadata(row, feedback_);
}

// Local and provisional rows, the feedback and the sets of lost turns and finish reasons are kept.
void ProjectionRows::clear() {
  messages = ChatRows();
  mapped_.clear();
  synthetic_.clear();
}

// Builds the page as it stands after `additions` and `turn`, without reading it again. The result
// ends at the newest message, so nothing follows it: with 40 messages before and 2 added the total
// is 42, and if 30 of them are kept the offset is 12.
space::ConversationHistoryPage ProjectionRows::extended(
    const space::ConversationHistoryPage& page, std::int64_t revision,
    const std::vector<std::pair<runner::RunnerMessage, std::string>>& additions, const runner::RunnerTurnView& turn,
    std::optional<std::int64_t> lastActivityMs) {
  const auto total = static_cast<std::int32_t>(page.totalMessages + static_cast<std::int64_t>(additions.size()));
  std::vector<runner::RunnerMessage> messages = page.snapshot.messages;
  std::vector<std::string> ids = page.messageIds;
  for (const auto& [message, id] : additions) {
    messages.push_back(message);
    ids.push_back(id);
  }
  // Messages and ids belong together by position, so both lists are cut to the same length from
  // the front.
  messages = lastOf(std::move(messages), kKeptMessages);
  ids = lastOf(std::move(ids), kKeptMessages);

  std::vector<runner::RunnerTurnSummary> turns;
  for (const auto& summary : page.snapshot.turns)
    if (summary.id != turn.id) turns.push_back(summary);
  turns.push_back({turn.id, turn.authorId, turn.status, turn.revision});
  std::sort(turns.begin(), turns.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

  space::ConversationHistoryPage next;
  next.access = page.access;
  next.snapshot.conversationId = page.snapshot.conversationId;
  next.snapshot.audience = page.snapshot.audience;
  next.snapshot.revision = revision;
  // Needs the length after the cut, and must be computed before `messages` is moved into the
  // snapshot below.
  next.snapshot.messageOffset = total - static_cast<std::int32_t>(messages.size());
  next.snapshot.nextMessageOffset = total;
  next.snapshot.hasMore = false;
  next.snapshot.messages = std::move(messages);
  next.snapshot.turns = std::move(turns);
  next.snapshot.createdAtMs = page.snapshot.createdAtMs;
  next.snapshot.lastActivityAtMs = lastActivityMs ? lastActivityMs : page.snapshot.lastActivityAtMs;
  next.messageIds = std::move(ids);
  next.totalMessages = total;
  next.latestTurn = turn;
  next.title = page.title;
  next.rootRecordRevision = page.rootRecordRevision;
  return next;
}

// Never earlier than a row on screen, even if the device clock is behind: a clock at 1,000 and a
// newest row at 1,200 give 1,200. Equal times are possible.
std::int64_t ProjectionRows::localTimestamp() const {
  std::int64_t now = clock_->now().time_since_epoch().count();
  for (const auto& row : messages) now = std::max(now, row.timestamp);
  return now;
}

// Returns the aggregate text and the encoded events of a reply still in progress, as if it had
// ended here. Replies with skipped events or an excluded replay are refused, since their events do
// not give the whole content.
std::pair<std::string, std::string> ProjectionRows::encodePreview(const runner::LiveReply& reply) {
  const std::string never(runner::RunnerReplyContent::kNeverReencodedMessage);
  if (reply.skipped || reply.replay.excluded()) throw platform::IllegalArgumentError(never);
  std::vector<runner::ReplyEvent> events = reply.events;
  // The closing event is added to a copy; the live reply itself stays open.
  events.push_back(runner::reply_event::Result{});
  const std::string eventsJson = runner::encodeReplyEvents(events);

  // The events are replayed afresh because `finish` changes the replay, and the live one has to go
  // on receiving events.
  runner::ReplyReplay fresh;
  for (const auto& event : reply.events) fresh.apply(event);
  fresh.finish();
  const std::string text = fresh.accumulator().snapshot().aggregateText;

  // The finished pair is rendered once as a check, so that content the renderer would exclude is
  // refused here.
  if (runner::RunnerReplyContent::render(text, eventsJson, false).excluded) throw platform::IllegalArgumentError(never);
  return {text, eventsJson};
}

}  // namespace vorla::chat
