// Background warm-ups of the runner host, at most one at a time.
#include <atomic>
#include <chrono>
#include <memory>

#include "platform/core/errors.hpp"
#include "shared/runner/client/runner_warmup_repo.hpp"

namespace vorla::runner {

namespace {

std::int64_t systemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

RunnerWarmupRepo::RunnerWarmupRepo(WarmHost warmHost, Clock now, platform::Scope scope)
    : warmHost_(std::move(warmHost)), now_(now ? std::move(now) : Clock(systemNowMs)), scope_(std::move(scope)) {}

void RunnerWarmupRepo::warm() {
  const std::int64_t startedAt = now_();
  const std::int64_t last = lastWarmedAt_.load();
  if (last != kNever && startedAt - last < INTERVAL_MS) return;
  if (!mutex_.tryLock()) return;
  // Atomic start: the body runs even in a scope cancelled or ended before it began, so the
  // lock is always released by the task.
  scope_.launch(
      [this, startedAt] {
        platform::Mutex::Held held(mutex_);
        platform::ensureActive();
        try {
          warmHost_();
        } catch (...) {
          // An ordinary failure is dropped: the next call tries again at once.
          if (!platform::isOrdinaryFailure(std::current_exception())) throw;
          return;
        }
        lastWarmedAt_.store(startedAt);
      },
      platform::Start::Atomic);
}

}  // namespace vorla::runner
