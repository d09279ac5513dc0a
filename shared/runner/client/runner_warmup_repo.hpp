#pragma once
// Keeps the runner host warm without ever making a caller wait: one background warm-up at a
// time, and none while the last successful one started less than two minutes ago.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"

namespace vorla::runner {

class IRunnerWarmupRepo {
 public:
  virtual ~IRunnerWarmupRepo() = default;
  // Returns at once; never waits for the warm-up and never sees its failures.
  virtual void warm() = 0;
};

class RunnerWarmupRepo final : public IRunnerWarmupRepo {
 public:
  static constexpr std::int64_t INTERVAL_MS = 120'000;

  // Blocking: the warm-up itself (the runner client's warm).
  using WarmHost = std::function<void()>;
  // Milliseconds since the epoch.
  using Clock = std::function<std::int64_t()>;

  // `now` null: the system wall clock. Warm-ups run in `scope`; its cancellation ends them.
  RunnerWarmupRepo(WarmHost warmHost, Clock now, platform::Scope scope);
  RunnerWarmupRepo(WarmHost warmHost, platform::Scope scope) : RunnerWarmupRepo(std::move(warmHost), nullptr, scope) {}

  void warm() override;

 private:
  // No last warm-up yet.
  static constexpr std::int64_t kNever = INT64_MIN;

  WarmHost warmHost_;
  Clock now_;
  platform::Scope scope_;
  platform::Mutex mutex_;
  std::atomic<std::int64_t> lastWarmedAt_{kNever};
};

}  // namespace vorla::runner
