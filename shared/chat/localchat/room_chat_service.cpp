/*
 * Stores chat messages in the active store and mirrors one connected conversation in
 * messageState_. Replies and user edits are written to the store and then put into the list
 * directly; sent and system messages reach it through follow, which reads the store again on each
 * snapshot notification. Both paths meet in messageState_, so apply checks generation_ and
 * writeCount_ before a store result may replace the list. connect and disconnect change the
 * connection under collectJobMutex_, while the blocking reads and writes run without that lock.
 */
#include "shared/chat/localchat/room_chat_service.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "platform/async/flow.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/clock.hpp"
#include "shared/model/presentation/chat_messages.hpp"
#include "shared/persistence/mapper/persistence_mappers.hpp"

namespace vorla::chat {

namespace {

using model::ChatMessage;
using persistence::VorlaStorePtr;

// A user row's id is this prefix and the stored id, while the message DAO is called with the
// stored id alone: row "human-42" belongs to stored message "42".
constexpr std::string_view kHumanPrefix = "human-";

// The system clock in milliseconds (whole milliseconds of the current instant).
std::int64_t nowMillis() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// Takes the prefix off once, at the start only. An id without it comes back unchanged, so callers
// may pass either form.
std::string withoutPrefix(const std::string& id, std::string_view prefix) {
  return id.starts_with(prefix) ? id.substr(prefix.size()) : id;
}

// Image bytes kept inline in the row, the form older versions stored.
bool hasInlineImageBytes(const ChatMessage& row) {
  for (const auto& image : row.imageContexts)
    if (image.imageBase64) return true;
  for (const auto& document : row.documentContexts)
    for (const auto& unit : document.units)
      if (unit.imageBase64) return true;
  return false;
}

// The store's rows decide which messages are listed and in what order; a row found only in current
// disappears. Generation metadata and the human rating are carried over by id where the new row
// has none, so a fresh read does not wipe them from the list.
std::vector<ChatMessage> merged(const std::vector<ChatMessage>& current, std::vector<ChatMessage> rows) {
  std::unordered_map<std::string, const ChatMessage*> byId;
  for (const auto& row : current) byId.insert_or_assign(row.id, &row);  // a later row wins
  for (auto& row : rows) {
    auto found = byId.find(row.id);
    if (found == byId.end()) continue;
    if (!row.generationMetadata) row.generationMetadata = found->second->generationMetadata;
    if (!row.humanRating) row.humanRating = found->second->humanRating;
  }
  return rows;
}

}  // namespace

RoomChatService::RoomChatService(std::shared_ptr<persistence::IStoreManager> storeManager, platform::Scope scope,
                                 std::shared_ptr<desktop::IStoredAttachmentService> storedAttachments,
                                 std::shared_ptr<lumar::IErrorReportingService> errorReporting)
    : storeManager_(std::move(storeManager)),
      scope_(std::move(scope)),
      storedAttachments_(std::move(storedAttachments)),
      errorReporting_(std::move(errorReporting)) {}

RoomChatService::~RoomChatService() {
  // Raised and cleared before the join, so a result still on its way fails isCurrent and leaves
  // the list alone.
  generation_.fetch_add(1);
  connectedConversationId_.store(nullptr);
  std::shared_ptr<platform::Job> job;
  {
    // The handle is taken out under the lock and joined after it is released, so the mutex is not
    // held during the wait.
    std::lock_guard lock(collectJobMutex_);
    job.swap(collectJob_);
  }
  // The task uses this object: it must have ended before the members go.
  if (job) job->cancelAndJoin("Chat service closed");
}

std::optional<std::string> RoomChatService::connectedConversationId() const {
  auto id = connectedConversationId_.load();
  if (!id) return std::nullopt;
  return *id;
}

// Loads the id once, so the null check and the comparison see the same value even when disconnect
// runs between them.
bool RoomChatService::isConnectedTo(const std::string& conversationId) const {
  auto id = connectedConversationId_.load();
  return id && *id == conversationId;
}

// The id alone is not enough: after leaving a conversation and connecting to it again the id
// matches, but the generation has moved on, say from 1 to 3, and results of the first connection
// are refused.
bool RoomChatService::isCurrent(const std::string& conversationId, std::uint32_t generation) const {
  return generation_.load() == generation && isConnectedTo(conversationId);
}

// Messages and events come from one snapshot, so both describe the same read. The caller passes
// the store in, which keeps follow on the store it was notified by.
std::vector<ChatMessage> RoomChatService::readRows(const VorlaStorePtr& store, const std::string& conversationId) {
  auto snapshot = store->messageDao().getSnapshot(conversationId);
  std::vector<model::dto::MessageRow> messageRows;
  messageRows.reserve(snapshot.messages.size());
  for (const auto& message : snapshot.messages) messageRows.push_back(persistence::mapper::toMessageRow(message));
  std::vector<model::dto::EventRow> eventRows;
  eventRows.reserve(snapshot.events.size());
  for (const auto& event : snapshot.events) eventRows.push_back(persistence::mapper::toEventRow(event));
  return model::buildChatMessages(messageRows, eventRows, kUserName, kAgentName);
}

// Reads independently of the connected list and does not touch it. The read can also write: user
// rows with inline image bytes are moved to stored attachments on the way, one row at a time.
std::vector<ChatMessage> RoomChatService::getMessages(const std::string& conversationId) {
  auto store = storeManager_->awaitActiveStore();
  auto rows = readRows(store, conversationId);
  std::vector<ChatMessage> result;
  result.reserve(rows.size());
  for (auto& row : rows) {
    // movedInline rebuilds a row as human message events, so agent rows must pass by it unchanged.
    if (!row.isCurrentUser || !hasInlineImageBytes(row)) {
      result.push_back(std::move(row));
      continue;
    }
    try {
      result.push_back(movedInline(row, store));
    } catch (...) {
      // Only the caller's own cancellation and fatal faults stop the read; any other failure
      // leaves this row as it was built, and the other rows still move.
      auto error = std::current_exception();
      // A cancellation error that arrives while this job itself is not cancelled passes both
      // checks, and the row is kept. The row is still whole then, because movedInline takes it by
      // const reference.
      if (platform::isCancellation(error) && platform::isCurrentJobCancelled()) throw;
      if (!platform::isCancellation(error) && !platform::isOrdinaryFailure(error)) throw;
      result.push_back(std::move(row));
    }
  }
  // Runs after the move so that thumbnails are added to the contexts in their final form.
  return storedAttachments_->withThumbnails(result);
}

// Hands the row's contexts to the attachment service and rewrites the stored events only if they
// come back changed. Equal contexts mean there is nothing to move, so the row returns without a
// write.
ChatMessage RoomChatService::movedInline(const ChatMessage& row, const VorlaStorePtr& waitedFor) {
  auto evidence = storedAttachments_->retain(row.imageContexts, row.documentContexts, {});
  if (evidence.imageContexts == row.imageContexts && evidence.documentContexts == row.documentContexts) return row;
  // The blobs went into the store active now: write only when that is still the store read.
  if (storeManager_->activeStore().value() != waitedFor) throw platform::IllegalStateError("Check failed.");
  auto now = nowMillis();
  auto storedId = withoutPrefix(row.id, kHumanPrefix);
  // Built with the row's own timestamp, so moving the images does not make an old message look
  // new; only updatedAt gets the current time.
  auto events = persistence::mapper::humanMessageEvents(storedId, row.text, row.attachments, evidence, row.timestamp,
                                                        row.capabilityIds, row.mentions);
  for (auto& event : events) event.updatedAt = now;
  waitedFor->messageDao().replaceEvents(storedId, events);
  ChatMessage moved = row;
  moved.imageContexts = std::move(evidence.imageContexts);
  moved.documentContexts = std::move(evidence.documentContexts);
  return moved;
}

std::string RoomChatService::sendMessage(const std::string& conversationId, const std::string& text,
                                         const std::string& /*senderName*/,
                                         const std::vector<model::MessageAttachment>& attachments,
                                         const std::vector<model::ImageAttachmentContext>& imageContexts,
                                         const std::vector<model::DocumentAttachmentContext>& documentContexts,
                                         const std::vector<std::string>& capabilityIds,
                                         const std::vector<model::DraftToolMention>& mentions) {
  // Taken before the wait for a store, so a slow start does not shift the time of the message.
  auto now = nowMillis();
  auto [message, events] = persistence::mapper::humanMessageEntities(conversationId, text, attachments, imageContexts,
                                                                     documentContexts, now, capabilityIds, mentions);
  auto store = storeManager_->awaitActiveStore();
  store->messageDao().insertMessageWithEvents(message, events);
  // Not published: the store's change notification brings the row into a connected list.
  return message.id;
}

void RoomChatService::updateHumanMessage(const std::string& conversationId, const std::string& messageId,
                                         const std::string& text,
                                         const std::vector<model::MessageAttachment>& attachments,
                                         const model::PreparedAttachmentEvidence& evidence,
                                         const std::vector<std::string>& capabilityIds,
                                         const std::vector<model::DraftToolMention>& mentions) {
  auto storedId = withoutPrefix(messageId, kHumanPrefix);
  auto now = nowMillis();
  auto events =
      persistence::mapper::humanMessageEvents(storedId, text, attachments, evidence, now, capabilityIds, mentions);
  auto store = storeManager_->awaitActiveStore();
  store->messageDao().replaceEvents(storedId, events);
  // The store is already written here; what follows only brings the visible list up to date.
  if (!isConnectedTo(conversationId)) return;
  // Raised before the update, so a read begun before this edit cannot put the old text back.
  writeCount_.fetch_add(1);
  const std::string rowId = std::string(kHumanPrefix) + storedId;
  // Changes the matching row in place, so its position, timestamp and remaining fields stay. When
  // the list has no such row, none is added.
  messageState_.update([&](std::vector<ChatMessage> rows) {
    if (!isConnectedTo(conversationId)) return rows;  // disconnected meanwhile
    for (auto& row : rows) {
      if (row.id != rowId) continue;
      row.text = text;
      row.attachments = attachments;
      row.capabilityIds = capabilityIds;
      row.mentions = mentions;
      row.imageContexts = evidence.imageContexts;
      row.documentContexts = evidence.documentContexts;
    }
    return rows;
  });
}

void RoomChatService::addAgentMessage(const std::string& conversationId, const ChatMessage& message) {
  auto [stored, events] = persistence::mapper::agentMessageEntities(conversationId, message, message.timestamp);
  auto store = storeManager_->awaitActiveStore();
  // The store comes first: if this throws, the list does not show a reply that was not saved.
  store->messageDao().insertMessageWithEvents(stored, events);
  publishWrittenMessage(conversationId, message);
}

void RoomChatService::updateAgentMessage(const std::string& conversationId, const ChatMessage& message) {
  auto [stored, events] = persistence::mapper::agentMessageEntities(conversationId, message, message.timestamp);
  auto store = storeManager_->awaitActiveStore();
  // Replaces the events under the stored id; publishWrittenMessage then swaps the list row with
  // the same message id.
  store->messageDao().replaceEvents(stored.id, events);
  publishWrittenMessage(conversationId, message);
}

void RoomChatService::addSystemMessage(const std::string& conversationId, const std::string& label,
                                       const std::string& summaryText, std::int64_t compactedThroughTimestamp) {
  auto now = nowMillis();
  auto [message, events] =
      persistence::mapper::systemMessageEntities(conversationId, label, summaryText, compactedThroughTimestamp, now);
  auto store = storeManager_->awaitActiveStore();
  // Not put into the list here; a connected list receives the marker through follow.
  store->messageDao().insertMessageWithEvents(message, events);
}

// Serves both adding and updating: a row with the same id is removed before the new one is
// appended.
void RoomChatService::publishWrittenMessage(const std::string& conversationId, const ChatMessage& message) {
  if (!isConnectedTo(conversationId)) return;
  // Raised before the list changes: a store result whose counter was taken earlier is dropped.
  writeCount_.fetch_add(1);
  messageState_.update([&](std::vector<ChatMessage> rows) {
    if (!isConnectedTo(conversationId)) return rows;  // disconnected meanwhile
    std::erase_if(rows, [&](const ChatMessage& row) { return row.id == message.id; });
    rows.push_back(message);
    // The stable sort keeps rows of equal time in their order, so the appended message lands after
    // them. With rows at 10, 20 and 20, a new one at 20 becomes last and one at 15 goes second.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.timestamp < b.timestamp; });
    return rows;
  });
}

void RoomChatService::connect(const std::string& conversationId,
                              const std::optional<std::vector<ChatMessage>>& initialMessages) {
  std::lock_guard lock(collectJobMutex_);
  // fetch_add returns the old value, so adding 1 gives this connection its own number: from 4 it
  // becomes 5.
  const std::uint32_t generation = generation_.fetch_add(1) + 1;
  connectedConversationId_.store(std::make_shared<const std::string>(conversationId));
  // Cancels without waiting. The old task may still finish a read, but it carries the earlier
  // generation and apply drops it.
  if (collectJob_) collectJob_->cancel("Connected to another conversation");
  // Set before the launch; otherwise the initial rows could overwrite the first result of the new
  // task.
  messageState_.set(initialMessages.value_or(std::vector<ChatMessage>{}));
  collectJob_ = scope_.launch([this, conversationId, generation] { follow(conversationId, generation); });
}

void RoomChatService::disconnect() {
  std::lock_guard lock(collectJobMutex_);
  // The generation and id change before the list is emptied, so a late result cannot fill it
  // again.
  generation_.fetch_add(1);
  connectedConversationId_.store(nullptr);
  if (collectJob_) collectJob_->cancel("Disconnected");
  collectJob_.reset();
  messageState_.set({});
}

// Runs as the body of the connection's task: the outer stream delivers stores, the inner one
// change notifications of the conversation. Cancelling the task ends both.
void RoomChatService::follow(const std::string& conversationId, std::uint32_t generation) {
  try {
    // One store at a time: a new store cancels the work for the previous one (a read in
    // progress too) before its own starts. Each result is applied before the next is read.
    platform::collectLatest(storeManager_->activeStore().asFlow(), [&](const VorlaStorePtr& store) {
      // Without an active store the list is emptied, since merged returns just the rows it is
      // given.
      if (!store) {
        apply(SnapshotResult{writeCount_.load(), {}}, conversationId, generation);
        return;
      }
      platform::collect(store->messageDao().observeSnapshot(conversationId), [&](const auto&) {
        SnapshotResult result;
        // Must come before the read. If it is 3 here and a reply is published during the read, the
        // counter is 4 when apply compares, and this result is dropped.
        result.writeCount = writeCount_.load();
        // Read from this store, never from a newly awaited one; inline images are not moved here.
        result.rows = storedAttachments_->withThumbnails(readRows(store, conversationId));
        apply(result, conversationId, generation);
      });
    });
  } catch (...) {
    auto error = std::current_exception();
    // Ending through connect, disconnect or destruction is normal and is not reported. After any
    // other failure the list is no longer followed until the next connect.
    if (platform::isCurrentJobCancelled()) return;
    if (errorReporting_) errorReporting_->captureException(error);
  }
}

void RoomChatService::apply(const SnapshotResult& result, const std::string& conversationId,
                            std::uint32_t generation) {
  // An early exit for outdated results. The check is repeated inside the update because the
  // connection can change in between.
  if (!isCurrent(conversationId, generation)) return;
  messageState_.update([&](const std::vector<ChatMessage>& current) {
    // A write published after the result's counter was taken may be missing from it.
    if (result.writeCount != writeCount_.load() || !isCurrent(conversationId, generation)) return current;
    return merged(current, result.rows);
  });
}

}  // namespace vorla::chat
