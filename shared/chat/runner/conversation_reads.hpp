#pragma once
// Reads one open conversation and applies what the runner reports about its running turn: when
// a page is read and which one, how each progress reading becomes the shown stream, how a
// turn's end is handed to the projection, and the context window figures. Owns the
// conversation's read lock, taken after the repository's mutex and before the projection's.

#include <boost/describe.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/async/mutex.hpp"
#include "platform/async/state_stream.hpp"
#include "shared/chat/context_usage.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/runner/receipts.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

namespace progress_outcome {

// Applied to what is shown, or about nothing that is shown.
struct Shown {
  bool operator==(const Shown&) const = default;
};
BOOST_DESCRIBE_STRUCT(Shown, (), ())

// The turn ended and its end was shown without a new history page.
struct Read {
  bool operator==(const Read&) const = default;
};
BOOST_DESCRIBE_STRUCT(Read, (), ())

// The turn ended and the projection committed `page`; the caller records it and then, whatever
// came of that, calls `ConversationProjection::finishActiveRead`.
struct Committed {
  space::ConversationHistoryPage page;
  bool operator==(const Committed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Committed, (), (page))

}  // namespace progress_outcome

using ProgressOutcome = std::variant<progress_outcome::Shown, progress_outcome::Read, progress_outcome::Committed>;

class ConversationReads {
 public:
  // The reserve shown with every context figure.
  static constexpr std::int32_t kReserveTokens = 512;
  // A live reply keeps at most this many joined events; beyond, it keeps none.
  static constexpr std::size_t kMaxKeptEvents = 256;

  ConversationReads(std::shared_ptr<space::IConversationHistory> history, space::ConversationHistoryAccess access,
                    std::shared_ptr<ConversationProjection> projection, std::function<void()> requireOwner);

  platform::StateStream<bool> isLoadingMore() const { return isLoadingMore_.asStateStream(); }
  platform::StateStream<bool> isSyncing() const { return isSyncing_.asStateStream(); }
  platform::StateStream<ContextUsage> contextUsage() const { return contextUsage_.asStateStream(); }
  // Turn ends being shown, or whose committed page is not recorded yet.
  platform::StateStream<std::int32_t> activeWork() const { return activeWork_.asStateStream(); }
  // Set when following the reply or stopping it failed; cleared by `refresh` once it read.
  void markRefreshNeeded() { refreshNeeded_.store(true); }
  bool refreshNeeded() const { return refreshNeeded_.load(); }
  // Drops the kept context-window figures and shows the initial context usage again.
  void resetContext();

  // Blocking operations; failures of the history, the projection and the owner check pass on.
  void loadKeptContext(const std::string& conversationId);
  void matchContextToPage();
  // Returns at once while another load runs.
  void loadMore();
  void refresh(bool quiet, const std::function<bool()>& shouldRead);
  // Fails with IllegalStateError "Check failed." for a reading of another conversation, an older
  // revision or another author; PreviewGap for a preview that does not continue the shown one.
  ProgressOutcome applyProgress(const runner::RunnerProgress& progress);
  bool endForLostAccess(const std::string& turnId);
  // Returns at once: the reply shown ahead of its page belongs to a turn still busy.
  bool pending() const;
  // Before a send: reads the newest page quietly while the reply shown ahead is still pending.
  void awaitFinishedTurnInHistory();

 private:
  friend class ConversationProjection;

  void showKeptContext();
  ProgressOutcome endTurn(const runner::RunnerProgress& progress, const std::shared_ptr<RunnerChatTiming>& timing);
  void applyPreview(const runner::RunnerProgressPreview& preview, const std::string& turnId);
  // The derived id of the turn's reply, made once for the turn being read.
  const std::string& replyIdOf(const std::string& conversationId, const std::string& turnId);

  struct ReplyId {
    std::string conversationId;
    std::string turnId;
    std::string id;
  };

  std::shared_ptr<space::IConversationHistory> history_;
  space::ConversationHistoryAccess access_;
  std::shared_ptr<ConversationProjection> projection_;
  std::function<void()> requireOwner_;

  platform::MutableStateStream<bool> isLoadingMore_{false};
  platform::MutableStateStream<bool> isSyncing_{false};
  platform::MutableStateStream<ContextUsage> contextUsage_{ContextUsage{0, 0, kReserveTokens, 0, 0, 0}};
  platform::MutableStateStream<std::optional<space::SavedContextWindow>> keptContext_{std::nullopt};
  platform::Mutex mutex_;
  // Under `mutex_`.
  std::optional<ReplyId> replyId_;
  platform::MutableStateStream<std::int32_t> activeWork_{0};
  std::atomic<bool> refreshNeeded_{false};
};

}  // namespace vorla::chat
