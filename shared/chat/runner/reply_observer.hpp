#pragma once
// Follows the running turn of one open conversation to its end: streamed progress into the
// rows, device requests answered, the committed page recorded, and in a family conversation
// the review of a reply awaited or, for a reply that used nothing personal, accepted on the
// user's behalf. One watch at a time; a new one replaces the old.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"
#include "shared/chat/chat_records.hpp"
#include "shared/chat/runner/conversation_projection.hpp"
#include "shared/chat/runner/conversation_reads.hpp"
#include "shared/chat/runner/device_request_answers.hpp"
#include "shared/chat/runner/kept_history.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"
#include "shared/chat/runner/session_ownership.hpp"
#include "shared/lumar/service/errorreporting/error_reporting_service.hpp"
#include "shared/space/history_access.hpp"

namespace vorla::chat {

// The review marker shared between the observer's watches and the repository.
struct ReviewWait {
  // Raised by every watch that starts; the new value names that watch.
  std::atomic<std::int64_t> generation{0};
  // The generation of the watch waiting for a review; 0 while none waits.
  std::atomic<std::int64_t> awaitedGeneration{0};
};

// Where one watch stands; confined to its task.
struct ProgressWatch {
  std::optional<runner::RunnerProgressCursor> after;
  std::int32_t failures = 0;
  bool pause = true;
};

class ReplyObserver {
 public:
  static constexpr std::chrono::milliseconds PASS_PAUSE{250};
  static constexpr std::chrono::milliseconds UNAVAILABLE_PAUSE{1000};
  static constexpr std::chrono::milliseconds REVIEW_LIMIT{10'000};
  static constexpr std::int32_t FAILURES_SHOWN = 3;

  using ReviewSharedReply = std::function<void(const SharedReplyReview&, SharedReplyAction)>;

  // What the observer works with, all fixed at construction.
  struct Collaborators {
    // Where watches run; it must end before the observer does.
    platform::Scope scope;
    std::shared_ptr<IRunnerChatExecution> execution;
    space::ConversationHistoryAccess access;
    std::shared_ptr<space::IConversationHistory> history;
    std::shared_ptr<const SessionOwnership> ownership;
    std::shared_ptr<ConversationProjection> projection;
    std::shared_ptr<ConversationReads> reads;
    std::shared_ptr<TitleWatch> titleWatch;
    std::shared_ptr<DeviceRequestAnswers> deviceAnswers;
    std::shared_ptr<OwnRootWrites> ownRootWrites;
    std::shared_ptr<::lumar::IErrorReportingService> errorReporting;
    // Tells the user the conversation could not be refreshed.
    std::function<void()> onRefreshFailed;
    // Blocking: whether this account's access to its personal runner was revoked.
    std::function<bool()> personalAccessRevoked;
    std::function<bool()> isForeground;
    // Blocking: the repository's answer to a shared reply's review.
    ReviewSharedReply reviewSharedReply;
  };

  explicit ReplyObserver(Collaborators collaborators);

  // Starts a watch of the latest turn, replacing the current one; returns at once. No watch
  // starts in the background or without a busy latest turn. `justSubmitted`: the first reading
  // is not paused.
  void observeReply(bool justSubmitted = false);

  // The current watch, absent before the first.
  std::shared_ptr<platform::Job> watch() const;
  ReviewWait& reviewWait() { return reviewWait_; }

 private:
  std::optional<runner::RunnerTurnView> latestTurn() const;
  void watchReply(std::int64_t generation, bool justSubmitted);
  bool awaitReview(const runner::RunnerTurnView& turn, std::int64_t generation);
  void shareWithoutReview(const std::string& turnId);
  bool followProgress(ProgressWatch& watch);
  void progressStep(const runner::RunnerProgress& progress, ProgressWatch& watch);
  void pauseAfterUnavailable(const std::exception_ptr& error, ProgressWatch& watch);
  void recordCommitted(const space::ConversationHistoryPage& page, const runner::RunnerProgress& progress);
  bool endedByRevokedAccess(const space::ConversationHistoryPage& page);
  void endWatch(const std::exception_ptr& error);

  Collaborators c_;
  ReviewWait reviewWait_;
  mutable std::mutex watchMutex_;
  std::shared_ptr<platform::Job> watch_;
};

}  // namespace vorla::chat
