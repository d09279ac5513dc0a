#pragma once
// The one place where what the runner says about a conversation becomes what the chat screen
// shows: opened, read and earlier pages, the user's just-sent message, the streamed reply and
// its proven end, reviews of shared replies, titles and ratings. Every change of the display
// state goes through one operation here, and every page reaches it through `publish`.
//
// Locks: a caller that holds the runner chat repository's mutex or the conversation reads'
// mutex may call in; the projection's own mutex is taken last and is not re-entrant.
// `onPageShown` and `onActivity` run while it is held, `onTitleSaved` and the history's
// `record` after `applyTitle` released it: none of the callbacks may call back in here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/mutex.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "platform/time/clock.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/hosted_reply_metrics.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/chat/runner/projection_rows.hpp"
#include "shared/chat/runner/runner_chat_rows.hpp"
#include "shared/chat/timing/runner_chat_timing.hpp"
#include "shared/encryption/crypto_box.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

class ConversationReads;

// The turn the user started on this device and whose end is awaited.
struct LocalTurn {
  runner::RunnerCommandReceipt receipt;
  std::string text;
  // The base page the turn was started on.
  space::ConversationHistoryPage page;
  // The turn's human message is already part of `page` (a retry).
  bool humanShown = false;
  std::vector<runner::RunnerAttachment> attachments{};
  std::vector<runner::RunnerStoredMention> mentions{};
};

// The proof that the streamed reply this device holds is the reply the runner committed.
struct ProvenReply {
  runner::RunnerProgressCompletion completion;
  LocalTurn localTurn;
  std::string text;
  std::string eventsJson;
};

// A streamed preview that does not continue what was shown. No message.
class PreviewGap : public platform::Error {
 public:
  PreviewGap() : Error(std::nullopt) {}
};

// The streamed preview of the running turn.
struct LivePreview {
  std::string turnId;
  runner::LiveReply reply;
};

class ConversationProjection {
 public:
  using OnTitleSaved = std::function<void(const std::string& conversationId, const std::string& title)>;
  using OnPageShown = std::function<void(const runner::RunnerSnapshot& snapshot)>;
  using OnActivity = std::function<void(const std::string& conversationId, std::int64_t revision,
                                        const std::optional<runner::RunnerTurnView>& latestTurn)>;

  // Everything it is built from, by name.
  struct Collaborators {
    space::ConversationHistoryAccess access;
    std::shared_ptr<encryption::ICryptoBox> cryptoBox;
    std::shared_ptr<space::IConversationHistory> history;
    std::shared_ptr<RunnerChatRows> chatRows;
    std::shared_ptr<ReplyFeedback> feedback;
    platform::StateStream<bool> ownerChanged;
    std::function<void()> requireOwner;
    OnTitleSaved onTitleSaved;
    OnPageShown onPageShown;
    OnActivity onActivity;
    // The time of messages built on the device; null: the system's wall clock.
    std::shared_ptr<const platform::WallClock> clock;
  };

  explicit ConversationProjection(Collaborators collaborators);

  // Observable states.
  platform::StateStream<std::optional<std::string>> currentConversationId() const {
    return currentConversationId_.asStateStream();
  }
  platform::StateStream<ChatDisplayState> displayState() const { return displayState_.asStateStream(); }
  platform::StateStream<ChatRows> messages() const { return messages_.asStateStream(); }
  platform::StateStream<std::optional<model::StreamState>> currentStreamState() const {
    return currentStreamState_.asStateStream();
  }
  platform::StateStream<bool> hasMoreHistory() const { return hasMoreHistory_.asStateStream(); }
  platform::StateStream<std::optional<space::ConversationHistoryPage>> lastPage() const {
    return lastPage_.asStateStream();
  }
  platform::StateStream<std::optional<ChatCommandRecovery>> commandRecovery() const {
    return commandRecovery_.asStateStream();
  }
  platform::StateStream<std::optional<std::string>> returnedDraft() const { return returnedDraft_.asStateStream(); }
  platform::StateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics() const {
    return lastHostedMetrics_.asStateStream();
  }
  platform::StateStream<std::optional<std::string>> sharingTurnId() const { return sharingTurnId_.asStateStream(); }

  // Written by the conversation's opening, the repository's send and retry, and the reads.
  void setCurrentConversationId(std::optional<std::string> conversationId) {
    currentConversationId_.set(std::move(conversationId));
  }
  void setReturnedDraft(std::optional<std::string> draft) { returnedDraft_.set(std::move(draft)); }
  void setLastHostedMetrics(std::optional<HostedReplyMetrics> metrics) { lastHostedMetrics_.set(std::move(metrics)); }
  // The turn whose send is traced; absent ends the tracing.
  void setTimedTurn(std::optional<std::pair<std::string, std::shared_ptr<RunnerChatTiming>>> timedTurn);
  // The turn whose reply was shown ahead of its page (read without the mutex).
  std::optional<std::string> shownReplyTurnId() const;
  // Written back or cleared around a redelivery (a plain atomic store).
  void setShownReplyTurnId(std::optional<std::string> turnId);
  // The turn whose send is traced, with its trace.
  std::optional<std::pair<std::string, std::shared_ptr<RunnerChatTiming>>> timedTurn();
  // Hands a message that never reached the runner back to the composer: `returnedDraft` and
  // the display state's copy of it (an atomic update, so a concurrent publication stays).
  void returnDraft(const std::string& text);
  // The streamed preview of the running turn, as the reads left it (for tests).
  std::optional<LivePreview> livePreview();
  // Offset of the first loaded message in the conversation.
  std::int32_t loadedOffset() const { return rows_.loadedOffset.load(); }
  // The last shown page that reaches the conversation's last message.
  std::optional<space::ConversationHistoryPage> basePage();
  // Clears the returned draft only while it is still `draft`, and then the display state's copy
  // of it (compare-and-set); whether it was cleared.
  bool clearReturnedDraft(const std::string& draft);
  // Back to nothing shown: no conversation, page, recovery, draft, stream, sharing or timed
  // turn, no rows, the empty display state and no earlier history.
  void reset();

  // Blocking operations. Each fails with the owner check's failure once the conversation's owner
  // changed; a page that fails the consistency check is IllegalStateError "Check failed.".
  void showOpened(const space::ConversationHistoryPage& page, std::int32_t loadedOffset);
  // Also "Check failed." unless the page ends where the loaded messages begin.
  void showEarlier(const space::ConversationHistoryPage& page);
  void showRead(const space::ConversationHistoryPage& page);
  // The committed page when the streamed reply was proven, else absent. Fails with
  // IllegalArgumentError "A reply with skipped content is never re-encoded" when the streamed
  // reply it would show cannot be re-encoded.
  std::optional<space::ConversationHistoryPage> showTurnEnd(const runner::RunnerProgress& progress);
  // True when `turnId` was the latest GENERATING turn shown and is now shown ended.
  bool endForLostAccess(const std::string& turnId);
  // IllegalArgumentError "Required value was null." before any page reaching the last message
  // was shown.
  void showSubmitted(const runner::RunnerCommandReceipt& receipt, const std::string& text,
                     const std::vector<runner::RunnerAttachment>& attachments,
                     const std::vector<runner::RunnerStoredMention>& mentions);
  void showRetried(const runner::RunnerCommandReceipt& receipt, const std::string& text,
                   const space::ConversationHistoryPage& page);
  void settleSharing(const std::string& turnId, bool shared);
  void dropPreviewForReview();
  void applyTitle(const std::string& conversationId, const std::string& title);
  // The rated row as shown afterwards. ResponseUnavailableException when the conversation is not
  // the open one any more or the row is not a reply that can be rated.
  model::ChatMessage saveResponseFeedback(const std::string& conversationId, const model::ChatMessage& message);
  // Returns at once.
  void showCommandRecovery(std::optional<ChatCommandRecovery> recovery);
  // Lowers the reads' active work by one; returns at once.
  static void finishActiveRead(ConversationReads& reads);

  // The derived id of a turn's reply (byte 1) or human message (byte 0), without row prefix.
  std::string messageId(const std::string& conversationId, const std::string& turnId, bool reply) const {
    return rows_.messageId(conversationId, turnId, reply);
  }
  encryption::ICryptoBox& cryptoBox() const { return *cryptoBox_; }

 private:
  friend class ConversationReads;

  void requireConsistent(const space::ConversationHistoryPage& page) const;
  using RowsOf = std::function<std::vector<SharedRow>()>;
  // The one step through which a page reaches the display state; under `mutex_`. `rowsOf` makes
  // the page's rows once the rows on screen carry the saved feedback.
  void publish(const space::ConversationHistoryPage& page, const RowsOf& rowsOf, bool opened);
  void publish(const space::ConversationHistoryPage& page, const std::vector<SharedRow>& rows, bool opened);
  SharedReplyReview buildReview(const space::ConversationHistoryPage& page, const runner::RunnerTurnView& turn);
  void settleReview();
  std::optional<space::ConversationHistoryPage> proveReply(const runner::RunnerProgress& progress);
  void showReplyAhead(const runner::RunnerProgress& progress);
  void markTimed(const std::string& turnId, RunnerChatTiming::Stage stage);

  space::ConversationHistoryAccess access_;
  std::shared_ptr<encryption::ICryptoBox> cryptoBox_;
  std::shared_ptr<space::IConversationHistory> history_;
  std::shared_ptr<RunnerChatRows> chatRows_;
  std::shared_ptr<ReplyFeedback> feedback_;
  platform::StateStream<bool> ownerChanged_;
  std::function<void()> requireOwner_;
  OnTitleSaved onTitleSaved_;
  OnPageShown onPageShown_;
  OnActivity onActivity_;

  platform::MutableStateStream<std::optional<std::string>> currentConversationId_{std::nullopt};
  platform::MutableStateStream<ChatDisplayState> displayState_{ChatDisplayState{}};
  platform::MutableStateStream<ChatRows> messages_{{}};
  platform::MutableStateStream<std::optional<model::StreamState>> currentStreamState_{std::nullopt};
  platform::MutableStateStream<bool> hasMoreHistory_{false};
  platform::MutableStateStream<std::optional<space::ConversationHistoryPage>> lastPage_{std::nullopt};
  platform::MutableStateStream<std::optional<ChatCommandRecovery>> commandRecovery_{std::nullopt};
  platform::MutableStateStream<std::optional<std::string>> returnedDraft_{std::nullopt};
  platform::MutableStateStream<std::optional<HostedReplyMetrics>> lastHostedMetrics_{std::nullopt};
  platform::MutableStateStream<std::optional<std::string>> sharingTurnId_{std::nullopt};

  // Everything below is touched only under `mutex_`, except where said.
  platform::Mutex mutex_;
  std::set<std::string> settledTurns_;
  std::set<std::string> sharedTurns_;
  std::optional<std::pair<std::string, std::shared_ptr<RunnerChatTiming>>> timedTurn_;
  // Rows, loaded offset (atomic), local rows, local finish reasons, lost turns, provisional rows.
  ProjectionRows rows_;
  std::optional<space::ConversationHistoryPage> basePage_;
  // Once a page is shown: its latest turn (read by the reads without copying the page).
  std::optional<std::optional<runner::RunnerTurnView>> shownTurn_;
  std::optional<LocalTurn> localTurn_;
  // Written by the reads while they hold their own mutex, read here by `showTurnEnd`, which
  // only they call.
  std::optional<LivePreview> livePreview_;
  platform::SharedCell<const std::string> shownReplyTurnId_;
};

}  // namespace vorla::chat
