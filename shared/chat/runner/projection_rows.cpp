#include "shared/chat/runner/projection_rows.hpp"

#include <algorithm>
#include <unordered_set>

#include "platform/core/errors.hpp"
#include "shared/encryption/protocol/domain_labels.hpp"
#include "shared/space/derived_ids.hpp"

namespace vorla::chat {

namespace {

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
  return space::derivedObjectId(*crypto_, encryption::labels::kMessage, conversationId, turnId, reply ? 1 : 0);
}

space::ConversationHistoryPage ProjectionRows::withLocalFailures(const space::ConversationHistoryPage& page) const {
  if (!page.latestTurn || page.latestTurn->status != runner::RunnerTurnStatus::GENERATING ||
      !lostTurns.count(page.latestTurn->id))
    return page;
  space::ConversationHistoryPage failed = page;
  failed.latestTurn->status = runner::RunnerTurnStatus::FAILED;
  return failed;
}

std::vector<model::ChatMessage> ProjectionRows::mapMessages(const space::ConversationHistoryPage& page) const {
  return historyRows(withLocalFailures(page), *chatRows_, *crypto_,
                     [this](const std::string& turnId) -> std::optional<model::GenerationFinishReason> {
                       auto it = localFinishReasons.find(turnId);
                       return it == localFinishReasons.end() ? std::nullopt : std::optional(it->second);
                     });
}

std::vector<model::ChatMessage> ProjectionRows::mergeRead(const space::ConversationHistoryPage& page) {
  std::vector<model::ChatMessage> rows = mapMessages(page);
  if (!rows.empty()) {
    const auto found = std::find_if(messages.begin(), messages.end(),
                                    [&](const model::ChatMessage& row) { return row.id == rows.front().id; });
    if (found != messages.end()) {
      std::vector<model::ChatMessage> merged(messages.begin(), found);
      merged.insert(merged.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      return merged;
    }
  }
  loadedOffset = page.snapshot.messageOffset;
  return rows;
}

std::vector<model::ChatMessage> ProjectionRows::mergeEarlier(const space::ConversationHistoryPage& page) const {
  std::vector<model::ChatMessage> merged;
  std::unordered_set<std::string> seen;
  auto take = [&](const model::ChatMessage& row) {
    if (seen.insert(row.id).second) merged.push_back(row);
  };
  for (const auto& row : mapMessages(page)) take(row);
  for (const auto& row : messages) take(row);
  return merged;
}

std::vector<model::ChatMessage> ProjectionRows::compose(const space::ConversationHistoryPage& page,
                                                        const std::vector<model::ChatMessage>& rows) {
  std::map<std::string, runner::RunnerTurnStatus> statuses;
  for (const auto& turn : page.snapshot.turns) statuses[turn.id] = turn.status;
  if (page.latestTurn) statuses[page.latestTurn->id] = page.latestTurn->status;

  std::vector<std::string> settled;
  for (const auto& [rowId, entry] : provisionalRows) {
    auto status = statuses.find(entry.turnId);
    if (status == statuses.end()) continue;
    if (entry.keepWhileGenerating && status->second == runner::RunnerTurnStatus::GENERATING) continue;
    settled.push_back(rowId);
  }
  for (const auto& rowId : settled) provisionalRows.erase(rowId);

  std::vector<model::ChatMessage> composed;
  composed.reserve(rows.size() + provisionalRows.size());
  for (const auto& row : rows) {
    if (provisionalRows.contains(row.id)) continue;
    auto local = localRows.find(row.id);
    if (local != localRows.end()) {
      model::ChatMessage standIn = local->second;
      standIn.timestamp = row.timestamp;
      standIn.formattedTimestamp = row.formattedTimestamp;
      if (standIn == row) {
        composed.push_back(local->second);
        continue;
      }
      localRows.erase(local);
    }
    composed.push_back(row);
  }
  for (std::size_t i = 1; i < composed.size(); ++i)
    if (composed[i].replyWithheld && composed[i - 1].timestamp > composed[i].timestamp)
      composed[i].timestamp = composed[i - 1].timestamp;
  for (const auto& [rowId, entry] : provisionalRows) {
    auto local = localRows.find(rowId);
    if (local != localRows.end()) composed.push_back(local->second);
  }
  return composed;
}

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

std::int64_t ProjectionRows::localTimestamp() const {
  std::int64_t now = clock_->now().time_since_epoch().count();
  for (const auto& row : messages) now = std::max(now, row.timestamp);
  return now;
}

std::pair<std::string, std::string> ProjectionRows::encodePreview(const runner::LiveReply& reply) {
  const std::string never(runner::RunnerReplyContent::kNeverReencodedMessage);
  if (reply.skipped || reply.replay.excluded()) throw platform::IllegalArgumentError(never);
  std::vector<runner::ReplyEvent> events = reply.events;
  events.push_back(runner::reply_event::Result{});
  const std::string eventsJson = runner::encodeReplyEvents(events);

  runner::ReplyReplay fresh;
  for (const auto& event : reply.events) fresh.apply(event);
  fresh.finish();
  const std::string text = fresh.accumulator().snapshot().aggregateText;

  if (runner::RunnerReplyContent::render(text, eventsJson, false).excluded) throw platform::IllegalArgumentError(never);
  return {text, eventsJson};
}

}  // namespace vorla::chat
