#pragma once
// A runner chat execution for tests: a one-entry journal, scripted answers to resends and
// scripted progress passes, each call logged; everything else is unsupported.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/scope.hpp"
#include "platform/async/timer_clock.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/runner/runner_chat_execution.hpp"

namespace vorla::chat::testing {

class ScriptedExecution final : public IRunnerChatExecution {
 public:
  using Resend = std::function<runner::RunnerCommandReceipt(const std::string& commandId)>;
  using Pass = std::function<void(const platform::Flow<runner::RunnerProgress>::Emit& emit, const TitleCallback&)>;

  std::optional<runner::RunnerPendingCommand> pendingCommand(const std::string& conversationId) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex);
      calls.push_back("pendingCommand " + conversationId);
      hook = beforePending;
    }
    if (hook) hook();
    std::lock_guard lock(mutex);
    if (failPending) throw platform::IoError("journal unreadable");
    return journal;
  }

  runner::RunnerCommandReceipt retryPending(const std::string& conversationId,
                                            const std::optional<std::string>& commandId) override {
    Resend next;
    {
      std::lock_guard lock(mutex);
      calls.push_back("retryPending " + conversationId + " " + commandId.value_or("null"));
      if (resends.empty()) throw platform::IllegalStateError("no resend scripted");
      next = std::move(resends.front());
      resends.pop_front();
    }
    return next(commandId.value_or(""));
  }

  platform::Flow<runner::RunnerProgress> progressUpdates(const std::string& conversationId, const std::string& turnId,
                                                         const std::optional<runner::RunnerProgressCursor>& cursor,
                                                         TitleCallback onTitle) override {
    Pass pass;
    {
      std::lock_guard lock(mutex);
      calls.push_back("progressUpdates " + conversationId + " " + turnId);
      cursors.push_back(cursor);
      if (!passes.empty()) {
        pass = std::move(passes.front());
        passes.pop_front();
      }
    }
    return platform::Flow<runner::RunnerProgress>(
        [pass = std::move(pass), onTitle = std::move(onTitle), this](const auto& emit) {
          if (pass) {
            pass(emit, onTitle);
          } else if (whenUnscripted) {
            whenUnscripted();
          }
        });
  }

  std::vector<std::string> callLog() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::size_t progressReads() {
    std::lock_guard lock(mutex);
    return cursors.size();
  }

  // Unused by the collaborators under test.
  runner::RunnerCommandReceipt submit(const std::string&, std::int64_t, const std::string&, const std::string&,
                                      const std::vector<runner::RunnerAttachment>&, const std::vector<std::string>&,
                                      const std::vector<std::string>&, const std::optional<model::AnsweredNotePart>&,
                                      const std::vector<runner::RunnerStoredMention>&) override {
    throw platform::UnsupportedOperationError("submit");
  }
  runner::RunnerCommandReceipt review(const std::string&, const runner::RunnerTurnView&,
                                      runner::RunnerPendingAction) override {
    throw platform::UnsupportedOperationError("review");
  }
  runner::RunnerCommandReceipt retry(const std::string&, const std::string&, std::int64_t) override {
    throw platform::UnsupportedOperationError("retry");
  }
  void prepare(const std::string&) override {}
  std::string retitle(const std::string&) override { throw platform::UnsupportedOperationError("retitle"); }
  runner::Json turnTrace(const std::string&, const std::string&) override {
    throw platform::UnsupportedOperationError("turnTrace");
  }
  std::int64_t moveToFamily(const std::string&) override { throw platform::UnsupportedOperationError("move"); }
  void answerDeviceRequest(const std::string&, const std::string&, const std::string&,
                           const std::optional<model::GeographicLocation>&) override {
    std::lock_guard lock(mutex);
    calls.push_back("answerDeviceRequest");
  }
  runner::RunnerProgress progress(const std::string&, const std::string&,
                                  const std::optional<runner::RunnerProgressCursor>&) override {
    throw platform::UnsupportedOperationError("progress");
  }

  std::mutex mutex;
  std::optional<runner::RunnerPendingCommand> journal;
  bool failPending = false;
  std::function<void()> beforePending;
  std::deque<Resend> resends;
  std::deque<Pass> passes;
  // What a pass that was not scripted does (by default: the stream ends at once).
  std::function<void()> whenUnscripted;
  std::vector<std::optional<runner::RunnerProgressCursor>> cursors;
  std::vector<std::string> calls;
};

inline runner::RunnerPendingCommand journaled(runner::RunnerPendingAction action, const std::string& conversationId,
                                              std::optional<std::int64_t> savedAtMs,
                                              std::optional<std::string> text = std::nullopt) {
  runner::RunnerPendingCommand entry;
  entry.action = action;
  entry.conversationId = conversationId;
  entry.commandId = "command-journaled";
  entry.expectedRevision = 7;
  entry.text = std::move(text);
  entry.savedAtMs = savedAtMs;
  return entry;
}

// Advances `clock` in steps of `step` whenever a task waits on it, until `done` holds or no task
// has waited for `idle` of real time.
template <class Done>
void driveClock(platform::VirtualClock& clock, Done done, std::chrono::milliseconds step = std::chrono::milliseconds(50),
                std::chrono::milliseconds idle = std::chrono::milliseconds(300)) {
  while (!done()) {
    if (!clock.awaitPendingTimers(1, idle)) return;
    clock.advanceBy(step);
  }
}

inline std::int64_t millisOf(const platform::VirtualClock& clock) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
}

}  // namespace vorla::chat::testing
