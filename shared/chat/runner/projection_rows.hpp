#pragma once
// The rows a conversation's projection shows, and the local knowledge that takes part in them:
// rows built on the device before the runner's page holds them, replies shown ahead of the
// page, turns that ended on the device. Turns history pages into rows, joins them to the rows on
// screen, extends a page by what is known to be committed, and re-encodes a streamed reply.
// Not thread-safe: its owner calls it under its own lock.
//
// Rows are shared objects, each settled reply carrying its generation facts and saved feedback.
// A row is made once: the newest page read again, a new turn or a turn's end makes rows only for
// the messages that are new or changed and hands back the very same objects for the others, and
// the rows on screen are joined by their pointers.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/ordered_map.hpp"
#include "platform/time/clock.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/runner/runner_chat_rows.hpp"
#include "shared/space/saved_feedback.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

class ProjectionRows {
 public:
  // The messages and ids `extended` keeps.
  static constexpr std::size_t kKeptMessages = 50;

  struct Provisional {
    std::string turnId;
    bool keepWhileGenerating = false;
    bool operator==(const Provisional&) const = default;
  };

  ProjectionRows(std::shared_ptr<RunnerChatRows> chatRows, std::shared_ptr<encryption::ICryptoBox> crypto,
                 std::shared_ptr<const platform::WallClock> clock);

  // The page with a GENERATING latest turn that ended here for lost access taken as FAILED.
  space::ConversationHistoryPage withLocalFailures(const space::ConversationHistoryPage& page) const;
  // The rows of the newest page read; the rows of its messages mapped before come back as they
  // were.
  std::vector<SharedRow> mapMessages(const space::ConversationHistoryPage& page);
  // The newest page joined to the rows on screen where its first row is among them; otherwise
  // its rows alone, and the loaded offset moves to the page's start.
  std::vector<SharedRow> mergeRead(const space::ConversationHistoryPage& page);
  // An earlier page's rows before the rows on screen; a repeated row keeps the earlier page's.
  std::vector<SharedRow> mergeEarlier(const space::ConversationHistoryPage& page);
  // Local rows stand in for equal page rows and provisional rows follow the page's.
  std::vector<SharedRow> compose(const space::ConversationHistoryPage& page, const std::vector<SharedRow>& rows);
  // Shows `row` in place of the page's row of the same id (with the saved feedback).
  void putLocal(model::ChatMessage row);
  // The saved feedback the settled replies show; a change re-decorates the rows on screen, and
  // only those whose feedback changed become new objects.
  void useFeedback(const space::ResponseFeedbackMap& saved);
  // Drops the rows on screen and every row kept for reuse.
  void clear();
  // The page the runner will hold once `additions` and `turn` are committed.
  static space::ConversationHistoryPage extended(
      const space::ConversationHistoryPage& page, std::int64_t revision,
      const std::vector<std::pair<runner::RunnerMessage, std::string>>& additions, const runner::RunnerTurnView& turn,
      std::optional<std::int64_t> lastActivityMs);
  // Now, or the latest row on screen when that is later.
  std::int64_t localTimestamp() const;
  // The reply text and events JSON of a streamed reply; IllegalArgumentError when some of its
  // content was skipped or does not render back exactly.
  static std::pair<std::string, std::string> encodePreview(const runner::LiveReply& reply);

  // The derived id of a turn's reply (byte 1) or human message (byte 0); rows prefix it with
  // "agent-" or "human-".
  std::string messageId(const std::string& conversationId, const std::string& turnId, bool reply) const;

  // Owned state, read and written by the projection under its lock; the loaded offset is also
  // read and set without it.
  ChatRows messages;
  std::atomic<std::int32_t> loadedOffset{0};
  std::set<std::string> lostTurns;
  std::map<std::string, model::GenerationFinishReason> localFinishReasons;
  platform::OrderedMap<std::string, Provisional> provisionalRows;
  std::map<std::string, SharedRow> localRows;

 private:
  // One stored message's row with what it was made from.
  struct Mapped {
    runner::RunnerMessage message;
    bool stopped = false;
    bool family = false;
    SharedRow row;
  };

  // The rows of `page`. `keep`: the rows made stay for reuse, in place of those kept before.
  std::vector<SharedRow> rowsOf(const space::ConversationHistoryPage& page, bool keep);
  SharedRow decorated(model::ChatMessage row) const;

  std::shared_ptr<RunnerChatRows> chatRows_;
  std::shared_ptr<encryption::ICryptoBox> crypto_;
  std::shared_ptr<const platform::WallClock> clock_;
  space::ResponseFeedbackMap feedback_;
  // The rows of the newest page mapped last: by message id, and the withheld and ended rows by
  // row id.
  std::unordered_map<std::string, Mapped> mapped_;
  std::unordered_map<std::string, SharedRow> synthetic_;
};

}  // namespace vorla::chat
