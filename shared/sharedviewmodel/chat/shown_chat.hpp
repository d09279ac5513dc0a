#pragma once
// What the chat shows, shared by reference among the chat view model and its components: the
// one screen state, the conversation whose history is fully displayed, and the shown
// generation that work started for an earlier conversation compares to tell it is stale.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/text/utf16.hpp"
#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"
#include "shared/sharedviewmodel/chat/given_back.hpp"

namespace vorla::sharedviewmodel {

struct ShownChat {
  platform::MutableStateStream<ChatUiState> state{ChatUiState{}};
  // Absent while a new chat is shown.
  platform::MutableStateStream<std::optional<std::string>> displayedConversationId{std::nullopt};
  // Incremented whenever the shown conversation changes.
  std::atomic<std::int32_t> epoch{0};
  // Sends and retries that raised isResponding and have not yet been handed to the repository:
  // until then the repository cannot tell that a reply is coming.
  std::atomic<std::int32_t> repliesAsked{0};
  // Sends a stop took back after they were handed to the repository, still out: a reply one of
  // them starts should it land after all is stopped as the send returns (ChatSend), and is no
  // reply the chat waits for; in the shown generation of the last such stop (another chat shown
  // since waits for its own replies).
  std::atomic<std::int32_t> stoppedOnTheWay{0};
  std::atomic<std::int32_t> stoppedOnTheWayEpoch{-1};

  // A message a stop took back while it was out on the network, which may reach the conversation
  // all the same: what the composer got back, in the shown generation it was taken back in, and
  // the conversation it was sent to (none for a new chat's first message).
  struct GivenBack {
    std::int32_t epoch = 0;
    std::string conversationId;
    bool toComposer = false;
    std::string inputText;
    std::vector<model::PendingAttachment> attachments;
    std::vector<model::ToolCapability> capabilities;
  };
  // By the id of the row the conversation shows for the message once it has it.
  void giveBack(const std::string& rowId, GivenBack given) {
    std::lock_guard lock(givenBackMutex_);
    givenBack_.insert_or_assign(rowId, std::move(given));
  }
  // It cannot reach the conversation, or is sent again: no longer looked for.
  void forget(const std::string& rowId) {
    std::lock_guard lock(givenBackMutex_);
    givenBack_.erase(rowId);
  }
  // `s` with each message given back that `rows` show now, in its generation or, once the person
  // left its chat, whenever `s` shows that conversation again (its text went into the chat's
  // draft, which the composer holds again): it was sent after all, which is told, and leaves the
  // composer when that still holds just what was given back. Pure, for a state update that may
  // run more than once; returns the ids to forget then (and those of a new chat left, which no
  // later state can show).
  template <class Rows>
  std::set<std::string> showSentAfterStop(ChatUiState& s, const Rows& rows) const {
    std::set<std::string> done;
    std::lock_guard lock(givenBackMutex_);
    if (givenBack_.empty()) return done;
    const auto shown = epoch.load();
    for (const auto& [id, given] : givenBack_) {
      if (given.epoch != shown && given.conversationId.empty()) {
        done.insert(id);
        continue;
      }
      if (given.epoch != shown && s.rest().conversationId != given.conversationId) continue;
      if (std::none_of(rows.begin(), rows.end(), [&](const model::ChatMessage& row) { return row.id == id; }))
        continue;
      done.insert(id);
      // Shown as sent by the other follower already (the history's load and the reply's).
      if (!s.editRest().sentAfterStopIds.insert(id).second) continue;
      if (given.toComposer && s.inputText == given.inputText && s.rest().pendingAttachments == given.attachments &&
          s.selectedCapabilities == given.capabilities) {
        clearComposer(s);
      } else if (const std::string joined = given.inputText + GIVEN_BACK_BREAK;
                 given.toComposer && !given.inputText.empty() && s.inputText.starts_with(joined)) {
        // Given back in front of what was typed since and still as it was: only the person's own
        // text stays.
        s.inputText.erase(0, joined.size());
        const auto units = static_cast<std::int32_t>(platform::utf16Length(joined));
        s.inputCursor = std::max<std::int32_t>(0, s.inputCursor - units);
        std::erase_if(s.draftMentions, [&](const model::DraftToolMention& mention) { return mention.start < units; });
        for (auto& mention : s.draftMentions) {
          mention.start -= units;
          mention.end -= units;
        }
      }
      ++s.editRest().sentAfterStop;
    }
    return done;
  }
  void forgetAll(const std::set<std::string>& rowIds) {
    std::lock_guard lock(givenBackMutex_);
    for (const auto& id : rowIds) givenBack_.erase(id);
  }

 private:
  mutable std::mutex givenBackMutex_;
  std::map<std::string, GivenBack> givenBack_;
};

// Counts one reply asked for from construction until done() (or the end of its scope).
class AskedReply {
 public:
  explicit AskedReply(ShownChat& chat) : chat_(chat) { chat_.repliesAsked.fetch_add(1); }
  ~AskedReply() { done(); }
  AskedReply(const AskedReply&) = delete;
  AskedReply& operator=(const AskedReply&) = delete;
  // The repository has the request now (or it failed).
  void done() {
    if (std::exchange(counted_, false)) chat_.repliesAsked.fetch_sub(1);
  }

 private:
  ShownChat& chat_;
  bool counted_ = true;
};

}  // namespace vorla::sharedviewmodel
