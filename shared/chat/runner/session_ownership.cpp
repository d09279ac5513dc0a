/*
 * Guards a chat session's right to act and follows the title reported during a turn. requireOwner
 * throws once ownership is lost, while TitleWatch keeps one current job, replaced by each new
 * watch; mutex_ guards that job across starting, cancelling and reading it.
 */
#include "shared/chat/runner/session_ownership.hpp"

#include "platform/core/errors.hpp"

namespace vorla::chat {

void SessionOwnership::requireOwner() const {
  if (ownerChanged_.value() || !isCurrent_()) throw platform::IllegalStateError("Conversation owner changed");
}

TitleWatch::TitleWatch(platform::Scope scope, std::shared_ptr<IRunnerChatExecution> execution,
                       platform::StateStream<std::optional<std::string>> conversationId, ApplyTitle applyTitle)
    : scope_(std::move(scope)),
      execution_(std::move(execution)),
      conversationId_(std::move(conversationId)),
      applyTitle_(std::move(applyTitle)) {}

void TitleWatch::watchTitle(const std::string& turnId) {
  const auto conversation = conversationId_.value();
  if (!conversation) return;
  std::lock_guard lock(mutex_);
  if (job_) job_->cancel();
  // The job captures copies and not `this`, so it does not depend on the TitleWatch staying alive.
  job_ = scope_.launch([execution = execution_, apply = applyTitle_, conversationId = *conversation, turnId] {
    try {
      // Running into LIMIT, 45 seconds, ends the watch without an error. Progress values are
      // discarded; collecting them only keeps the updates flowing so that titles arrive.
      platform::withTimeoutOrNull(LIMIT, [&] {
        execution
            ->progressUpdates(conversationId, turnId, std::nullopt,
                              [&](const std::string& title) { apply(conversationId, title); })
            .collect([](const runner::RunnerProgress&) {});
      });
    } catch (...) {
      // A failure of the watch (the owner check, the runner) ends it quietly; its own
      // cancellation and errors that are not failures pass.
      const auto failure = std::current_exception();
      if (!platform::isOrdinaryFailure(failure)) throw;
      // Throws if the job was cancelled meanwhile, so that a cancelled watch does not pass for one
      // that ended normally.
      platform::ensureActive();
    }
  });
}

void TitleWatch::cancel() {
  std::lock_guard lock(mutex_);
  if (job_) job_->cancel();
}

std::shared_ptr<platform::Job> TitleWatch::job() const {
  std::lock_guard lock(mutex_);
  return job_;
}

}  // namespace vorla::chat
