// Reading conversations, pages and turns, and the conversation-level services.
#include <set>

#include "platform/text/utf16.hpp"
#include "shared/runner/client/client_rules.hpp"
#include "shared/runner/client/runner_client.hpp"
#include "shared/runner/reply_content.hpp"

namespace vorla::runner {

using client::check;
using client::expectKind;
using client::isSafePositive;
using client::plainCommand;
using client::require;

namespace {

// Sends the read and conversation-level commands and judges each decoded reply before its value
// reaches the caller. Arguments pass require before a command is built, and reply fields are
// tested with check inside the callback given to exchange, so a bad argument is kept apart from a
// bad reply. Listing and snapshots are paged: the caller passes the last conversation id or the
// message offset it has reached, and the returned page must continue exactly from there.
constexpr std::size_t kPageSize = 64;
constexpr std::size_t kPreviewBytes = 640;
constexpr std::size_t kMessagesPerPage = 64;
// A page's messages may open one turn more than they show.
constexpr std::size_t kTurnsPerPage = 65;

// The cursor is both input and output: the caller hands the same string to every summary of a
// page, so each id is compared with the one before it.
void checkSummary(const RunnerClientSession& session, const RunnerConversationSummary& summary, std::string& cursor) {
  check(isCanonicalUuid(summary.conversationId));
  // Strictly greater refuses duplicates as well as wrong order, and for the first entry it refuses
  // a repeat of the conversation the page was asked to follow.
  check(platform::compareUtf16(summary.conversationId, cursor) > 0);
  cursor = summary.conversationId;
  check(summary.revision >= 0);
  check(summary.preview.size() <= kPreviewBytes);
  checkRevisionRange(summary.createdAtMs, summary.lastActivityAtMs);
  requireAudienceOfConnection(session, summary.audience);
  if (summary.latestTurn) {
    const auto& turn = *summary.latestTurn;
    check(isCanonicalUuid(turn.id) && isCanonicalUuid(turn.authorId));
    // The latest turn cannot be newer than its conversation: at conversation revision 7, a turn at
    // 7 passes and one at 8 fails.
    check(turn.revision >= 1 && turn.revision <= summary.revision);
  }
}

void checkSnapshot(const RunnerClientSession& session, const RunnerSnapshot& snapshot,
                   const std::string& conversationId, std::int32_t afterMessage) {
  check(snapshot.conversationId == conversationId && snapshot.revision >= 0 &&
        snapshot.messageOffset == afterMessage);
  check(snapshot.messages.size() <= kMessagesPerPage);
  // Both sides are widened to 64 bits so that an offset near the 32-bit limit cannot overflow. For
  // example, offset 64 with 10 messages must give 74.
  check(static_cast<std::int64_t>(snapshot.nextMessageOffset) ==
        static_cast<std::int64_t>(afterMessage) + static_cast<std::int64_t>(snapshot.messages.size()));
  // An empty page that claims more would hand back the offset it was asked for, and a caller
  // looping on hasMore would never advance.
  if (snapshot.hasMore) check(!snapshot.messages.empty());
  requireAudienceOfConnection(session, snapshot.audience);
  checkRevisionRange(snapshot.createdAtMs, snapshot.lastActivityAtMs);
  // Cancelled ids are gathered before the message loop because a message carries only its turn id,
  // not the turn's status.
  std::set<std::string> cancelled;
  for (const auto& turn : snapshot.turns) {
    if (turn.status == RunnerTurnStatus::CANCELLED) cancelled.insert(turn.id);
  }
  const bool family = std::holds_alternative<RunnerAudienceFamily>(snapshot.audience.value);
  for (const auto& message : snapshot.messages) {
    check(isCanonicalUuid(message.turnId) && isCanonicalUuid(message.authorId));
    if (message.assistant) {
      // The result is dropped, so the call matters only for what it refuses. Its last argument is
      // true for a family audience or a message of a cancelled turn.
      RunnerReplyContent::render(message.text, message.eventsJson, family || cancelled.contains(message.turnId));
      check(message.attachments.empty());
    } else {
      check(!message.eventsJson.has_value());
    }
    if (message.createdAtMs) {
      const std::int64_t created = *message.createdAtMs;
      check(isSafePositive(created));
      if (snapshot.createdAtMs) check(created >= *snapshot.createdAtMs);
      // A dated message requires a last activity time, while the lower bound applies only if the
      // conversation has a creation time. With last activity at 5000, a message at 5000 passes and
      // 5001 fails.
      check(snapshot.lastActivityAtMs.has_value() && *snapshot.lastActivityAtMs >= created);
    }
  }
  check(snapshot.turns.size() <= kTurnsPerPage);
  std::set<std::string> seen;
  for (const auto& turn : snapshot.turns) {
    // insert reports false for an id already present, so a turn listed twice fails.
    check(seen.insert(turn.id).second);
    check(isCanonicalUuid(turn.id) && isCanonicalUuid(turn.authorId) && turn.revision >= 1);
  }
}

}  // namespace

RunnerConversationPage RunnerClient::conversations(const std::optional<std::string>& afterConversation) {
  if (afterConversation) require(isCanonicalUuid(*afterConversation));
  Json command = plainCommand("list");
  // The key is sent even for the first page, as an explicit null.
  command["after_conversation"] = afterConversation ? Json(*afterConversation) : Json(nullptr);
  return exchange(std::move(command), [&](const RunnerClientSession& session, const RunnerReply& reply) {
    const auto& page = expectKind<reply::Conversations>(reply).page;
    check(page.conversations.size() <= kPageSize);
    std::string cursor = afterConversation.value_or("");
    for (const auto& summary : page.conversations) checkSummary(session, summary, cursor);
    if (page.nextAfter) {
      // Only a full page may name a successor, and it must be the page's last id: 63 entries with
      // nextAfter are refused. Testing the size first also keeps back() from running on an empty
      // page.
      check(page.conversations.size() == kPageSize && *page.nextAfter == page.conversations.back().conversationId);
    }
    return page;
  });
}

std::int64_t RunnerClient::create(const std::string& conversationId, RunnerConversationScope scope) {
  require(isCanonicalUuid(conversationId));
  Json command = plainCommand("create");
  command["conversation_id"] = conversationId;
  command["scope"] = std::string(wire(scope));
  return exchange(std::move(command), [&](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& created = expectKind<reply::Created>(reply);
    // The echoed id ties the reply to this request. Revision 0 is valid here.
    check(created.conversationId == conversationId && created.revision >= 0);
    return created.revision;
  });
}

void RunnerClient::prepare(const std::string& conversationId) {
  require(isCanonicalUuid(conversationId));
  Json command = plainCommand("prepare");
  command["conversation_id"] = conversationId;
  exchange(std::move(command),
           [](const RunnerClientSession&, const RunnerReply& reply) { expectKind<reply::Prepared>(reply); });
}

std::string RunnerClient::retitle(const std::string& conversationId) {
  require(isCanonicalUuid(conversationId));
  Json command = plainCommand("retitle");
  command["conversation_id"] = conversationId;
  return exchange(std::move(command), [&](const RunnerClientSession&, const RunnerReply& reply) {
    const auto& title = expectKind<reply::Title>(reply);
    // A title that is not a clean label fails the whole call; it is not tidied up first.
    check(title.conversationId == conversationId && isCleanLabel(title.title));
    return title.title;
  });
}

Json RunnerClient::turnTrace(const std::string& conversationId, const std::string& turnId) {
  require(isCanonicalUuid(conversationId) && isCanonicalUuid(turnId));
  Json command = plainCommand("turn_trace");
  command["conversation_id"] = conversationId;
  command["turn_id"] = turnId;
  return exchange(std::move(command), [](const RunnerClientSession&, const RunnerReply& reply) {
    // Only the reply kind is tested here. The trace goes to the caller just as it was decoded, so
    // its shape must not be assumed.
    return expectKind<reply::TurnTrace>(reply).trace.value;
  });
}

// Offset 0 starts at the first message, and passing nextMessageOffset back in asks for the
// following page.
RunnerSnapshot RunnerClient::snapshot(const std::string& conversationId, std::int32_t afterMessage) {
  require(isCanonicalUuid(conversationId) && afterMessage >= 0);
  Json command = plainCommand("snapshot");
  command["conversation_id"] = conversationId;
  command["after_message"] = afterMessage;
  return exchange(std::move(command), [&](const RunnerClientSession& session, const RunnerReply& reply) {
    const auto& snapshot = expectKind<reply::Snapshot>(reply).snapshot;
    checkSnapshot(session, snapshot, conversationId, afterMessage);
    return snapshot;
  });
}

RunnerTurnView RunnerClient::turn(const std::string& conversationId, const std::string& turnId) {
  require(isCanonicalUuid(conversationId) && isCanonicalUuid(turnId));
  Json command = plainCommand("turn");
  command["conversation_id"] = conversationId;
  command["turn_id"] = turnId;
  return exchange(std::move(command), [&](const RunnerClientSession& session, const RunnerReply& reply) {
    const auto& view = expectKind<reply::Turn>(reply).turn;
    requireValidTurnView(session, view, turnId, *crypto_);
    return view;
  });
}

}  // namespace vorla::runner
