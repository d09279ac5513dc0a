/*
 * Lets a test decide from outside what the chat code gets back from a runner and then read which
 * calls were made. The test fills handlers, queues and the journal entry; the methods log their
 * call and pick up their script under one mutex, then run it with the mutex released, so a script
 * may block or use the object again. Resends and progress passes are consumed in order, one per
 * call, while the other handlers stay in place. The helpers at the end build a journal entry and
 * move virtual time forward for code that waits on timers.
 */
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

  // Works in two locked steps with the hook between them. The call is logged first, so a test sees
  // it even when the read then fails.
  std::optional<runner::RunnerPendingCommand> pendingCommand(const std::string& conversationId) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex);
      calls.push_back("pendingCommand " + conversationId);
      hook = beforePending;
    }
    // Runs unlocked so that it may take the mutex and change the journal or failPending. The value
    // returned is the one found after the hook, which lets a test change the journal while a read
    // is under way.
    if (hook) hook();
    std::lock_guard lock(mutex);
    if (failPending) throw platform::IoError("journal unreadable");
    return journal;
  }

  runner::RunnerCommandReceipt retryPending(const std::string& conversationId,
                                            const std::optional<std::string>& commandId) override {
    // The script is taken out of the queue under the lock and called after it is released, so two
    // calls at once cannot receive the same one.
    Resend next;
    {
      std::lock_guard lock(mutex);
      // A missing command id is logged as "null", but the script receives an empty string for it.
      calls.push_back("retryPending " + conversationId + " " + commandId.value_or("null"));
      // An unexpected resend fails loudly instead of returning a default receipt; its log entry is
      // already written by then.
      if (resends.empty()) throw platform::IllegalStateError("no resend scripted");
      next = std::move(resends.front());
      resends.pop_front();
    }
    return next(commandId.value_or(""));
  }

  platform::Flow<runner::RunnerProgress> progressUpdates(const std::string& conversationId, const std::string& turnId,
                                                         const std::optional<runner::RunnerProgressCursor>& cursor,
                                                         TitleCallback onTitle) override {
    // The pass is chosen when progressUpdates is called, not when the flow is collected, so
    // scripts match the order of the calls. With the queue empty it stays unset, and
    // whenUnscripted decides.
    Pass pass;
    {
      std::lock_guard lock(mutex);
      calls.push_back("progressUpdates " + conversationId + " " + turnId);
      // Recorded even when no cursor was given, which is why the size of this list equals the
      // number of calls.
      cursors.push_back(cursor);
      if (!passes.empty()) {
        pass = std::move(passes.front());
        passes.pop_front();
      }
    }
    // The stream ends when the pass returns. The flow keeps a pointer to this object and reads
    // whenUnscripted as it runs, without the mutex, so the object must outlive the flow and the
    // hook should be set beforehand.
    return platform::Flow<runner::RunnerProgress>(
        [pass = std::move(pass), onTitle = std::move(onTitle), this](const auto& emit) {
          if (pass) {
            pass(emit, onTitle);
          } else if (whenUnscripted) {
            whenUnscripted();
          }
        });
  }

  // Returns a copy, so a test can inspect it while other threads go on logging.
  std::vector<std::string> callLog() {
    std::lock_guard lock(mutex);
    return calls;
  }
  std::size_t progressReads() {
    std::lock_guard lock(mutex);
    return cursors.size();
  }

  // The commands below fail as unsupported unless a test scripts them.
  runner::RunnerCommandReceipt submit(const std::string& conversationId, std::int64_t revision, const std::string& text,
                                      const std::string& turn, const std::vector<runner::RunnerAttachment>& attachments,
                                      const std::vector<std::string>& connectors, const std::vector<std::string>& noteIds,
                                      const std::optional<model::AnsweredNotePart>& answering,
                                      const std::vector<runner::RunnerStoredMention>& mentions) override {
    // Logging comes before the check for a handler, so an unsupported submit still leaves an
    // entry. The entry has the conversation, revision and turn; the text and the rest reach the
    // handler through Submitted.
    const auto handler = scripted(onSubmit, "submit " + conversationId + " " + std::to_string(revision) + " " + turn);
    if (!handler) throw platform::UnsupportedOperationError("submit");
    return handler(Submitted{conversationId, revision, text, turn, attachments, connectors, noteIds, answering, mentions});
  }
  runner::RunnerCommandReceipt review(const std::string& conversationId, const runner::RunnerTurnView& turn,
                                      runner::RunnerPendingAction action) override {
    // The action is logged in its wire form, so expected log entries must use that spelling.
    const auto handler = scripted(onReview, "review " + conversationId + " " + turn.id + " " +
                                                std::to_string(turn.revision) + " " +
                                                runner::encodeWire(action).get<std::string>());
    if (!handler) throw platform::UnsupportedOperationError("review");
    return handler(turn, action);
  }
  runner::RunnerCommandReceipt retry(const std::string& conversationId, const std::string& turn,
                                     std::int64_t revision) override {
    const auto handler = scripted(onRetry, "retry " + conversationId + " " + turn + " " + std::to_string(revision));
    if (!handler) throw platform::UnsupportedOperationError("retry");
    return handler(turn, revision);
  }
  void prepare(const std::string& conversationId) override {
    // Unlike the other commands, preparing without a handler succeeds and does nothing but leave a
    // log entry.
    if (const auto handler = scripted(onPrepare, "prepare " + conversationId)) handler();
  }
  std::string retitle(const std::string& conversationId) override {
    const auto handler = scripted(onRetitle, "retitle " + conversationId);
    if (!handler) throw platform::UnsupportedOperationError("retitle");
    return handler();
  }
  runner::Json turnTrace(const std::string& conversationId, const std::string& turn) override {
    const auto handler = scripted(onTurnTrace, "turnTrace " + conversationId + " " + turn);
    if (!handler) throw platform::UnsupportedOperationError("turnTrace");
    return handler();
  }
  std::int64_t moveToFamily(const std::string& conversationId) override {
    const auto handler = scripted(onMove, "moveToFamily " + conversationId);
    if (!handler) throw platform::UnsupportedOperationError("move");
    return handler();
  }
  void answerDeviceRequest(const std::string&, const std::string&, const std::string&,
                           const std::optional<model::GeographicLocation>&) override {
    std::lock_guard lock(mutex);
    // Just the name is logged; the arguments are dropped.
    calls.push_back("answerDeviceRequest");
  }
  runner::RunnerProgress progress(const std::string&, const std::string&,
                                  const std::optional<runner::RunnerProgressCursor>&) override {
    // Throws without logging, so a single progress read does not show in the call log.
    throw platform::UnsupportedOperationError("progress");
  }

  // What a submit carried.
  struct Submitted {
    std::string conversationId;
    std::int64_t revision = 0;
    std::string text;
    std::string turnId;
    std::vector<runner::RunnerAttachment> attachments;
    std::vector<std::string> connectors;
    std::vector<std::string> noteIds;
    std::optional<model::AnsweredNotePart> answering;
    std::vector<runner::RunnerStoredMention> mentions;
  };

  // Logs `call` and returns the handler as it is now.
  template <class F>
  F scripted(const F& handler, std::string call) {
    // The handler is returned by value. The caller runs its copy after the lock is gone, so a
    // handler may log further calls or replace itself while it runs.
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    return handler;
  }

  // Not recursive: a script run while this is held would deadlock on its first call back into the
  // object.
  std::mutex mutex;
  std::function<runner::RunnerCommandReceipt(const Submitted&)> onSubmit;
  std::function<runner::RunnerCommandReceipt(const runner::RunnerTurnView&, runner::RunnerPendingAction)> onReview;
  std::function<runner::RunnerCommandReceipt(const std::string& turnId, std::int64_t revision)> onRetry;
  std::function<void()> onPrepare;
  std::function<std::string()> onRetitle;
  std::function<runner::Json()> onTurnTrace;
  std::function<std::int64_t()> onMove;
  // No method here clears or changes it. A test that expects the entry to be gone after a resend
  // has to reset it in its script.
  std::optional<runner::RunnerPendingCommand> journal;
  // Makes pendingCommand throw an IoError, which is a different result from an empty journal.
  bool failPending = false;
  std::function<void()> beforePending;
  std::deque<Resend> resends;
  std::deque<Pass> passes;
  // What a pass that was not scripted does (by default: the stream ends at once).
  std::function<void()> whenUnscripted;
  std::vector<std::optional<runner::RunnerProgressCursor>> cursors;
  std::vector<std::string> calls;
};

// The command id and revision are fixed so that tests can compare them with constants. An entry
// may lack a save time or a text, and the text is absent unless given.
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
  // The condition is tested before any wait, so a condition that already holds leaves the clock
  // untouched.
  while (!done()) {
    // Returns in the same way whether done holds or the tasks went idle, so the caller must check
    // its result afterwards.
    if (!clock.awaitPendingTimers(1, idle)) return;
    // Time moves in whole steps: with the default of 50 ms, a 120 ms delay needs three steps and
    // leaves the clock at 150 ms.
    clock.advanceBy(step);
  }
}

inline std::int64_t millisOf(const platform::VirtualClock& clock) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()).count();
}

}  // namespace vorla::chat::testing
