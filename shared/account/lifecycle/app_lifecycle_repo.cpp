/*
 * Turns foreground and background signals into a published flag, analytics events and a refresh
 * that is cancelled on leaving, and separately runs queued transitions one at a time. In the
 * repository an atomic flag lets only real changes through. In the sequencer a newer transition
 * displaces one still waiting, but never interrupts one that has begun.
 */
#include "shared/account/lifecycle/app_lifecycle_repo.hpp"

#include "platform/core/errors.hpp"

namespace vorla::account {

AppLifecycleRepo::AppLifecycleRepo(Collaborators k)
    : analytics_(std::move(k.analytics)),
      refreshConversations_(std::move(k.refreshConversations)),
      onRefreshFailure_(std::move(k.onRefreshFailure)),
      scope_(std::move(k.scope)),
      replyInFlight_(std::move(k.replyInFlight)),
      awaitReplies_(std::move(k.awaitReplies)),
      refreshAccount_(std::move(k.refreshAccount)),
      onLeftForeground_(std::move(k.onLeftForeground)) {
  k.followForeground(foreground());
}

AppLifecycleRepo::~AppLifecycleRepo() {
  std::vector<std::shared_ptr<platform::Job>> jobs;
  {
    std::lock_guard lock(jobMutex_);
    jobs = foregroundJobs_;
  }
  // The jobs use this object, so they must end before its members go. All are cancelled before the
  // first join, and jobMutex_ is not held while waiting.
  for (auto& job : jobs) job->cancel();
  for (auto& job : jobs) job->joinNonCancellable();
}

AppLifecycleTransitionSequencer::~AppLifecycleTransitionSequencer() {
  std::vector<std::shared_ptr<platform::Job>> started;
  {
    std::lock_guard lock(keptMutex_);
    started = started_;
  }
  for (auto& job : started) job->cancelAndJoin();
}

void AppLifecycleRepo::guarded(const Operation& operation) {
  try {
    operation();
  } catch (...) {
    auto error = std::current_exception();
    // Ordinary failures are reported and swallowed; anything else, such as cancellation, must keep
    // travelling.
    if (!platform::isOrdinaryFailure(error)) throw;
    onRefreshFailure_(error);
  }
}

void AppLifecycleRepo::awaitBackgroundReplies() { guarded(awaitReplies_); }

void AppLifecycleRepo::onForegrounded() {
  int expected = 1;
  // Only the change from 1 to 0 passes, so a repeated call logs nothing and starts no second
  // refresh.
  if (!backgrounded_.compare_exchange_strong(expected, 0)) return;
  if (analytics_) analytics_->logEvent("app_foregrounded");
  foreground_.set(true);
  std::lock_guard lock(jobMutex_);
  if (foregroundJob_) foregroundJob_->cancel();
  foregroundJob_ = scope_.launch([this] {
    platform::withChildScope([this](platform::Scope& children) {
      // Both refreshes are guarded separately, so an ordinary failure in one does not stop the
      // other.
      children.launch([this] { guarded(refreshAccount_); });
      guarded(refreshConversations_);
    });
  });
  // Cancelled jobs that are still winding down stay listed, so the destructor can join them.
  std::erase_if(foregroundJobs_, [](const auto& job) { return job->isCompleted(); });
  foregroundJobs_.push_back(foregroundJob_);
}

void AppLifecycleRepo::onBackgrounded() {
  int expected = 0;
  if (!backgrounded_.compare_exchange_strong(expected, 1)) return;
  if (analytics_) analytics_->logEvent("app_backgrounded");
  foreground_.set(false);
  {
    std::lock_guard lock(jobMutex_);
    if (foregroundJob_) foregroundJob_->cancel();
  }
  onLeftForeground_();
}

std::shared_ptr<platform::Job> AppLifecycleTransitionSequencer::enqueue(std::function<void()> transition) {
  std::lock_guard kept(keptMutex_);
  if (kept_) kept_->cancel();
  // Taken here when free, so that the new task owns the lock from its first moment, as if it
  // had begun running on this thread.
  const bool held = mutex_.tryLock();
  // With the lock already held the start is Atomic: a cancel before the first step must not skip
  // the body, or mutex_ would stay locked.
  kept_ = scope_.launch(
      [this, held, transition = std::move(transition)] {
        if (!held) {
          mutex_.lock();
          try {
            // While A runs and B waits, enqueuing C cancels B, which gives up here and unlocks by
            // hand because Held does not exist yet.
            platform::ensureActive();
          } catch (...) {
            mutex_.unlock();
            throw;
          }
        }
        platform::Mutex::Held release(mutex_);
        platform::withNonCancellable(transition);
      },
      held ? platform::Start::Atomic : platform::Start::Default);
  std::erase_if(started_, [](const auto& job) { return job->isCompleted(); });
  started_.push_back(kept_);
  return kept_;
}

}  // namespace vorla::account
