#pragma once
// Which runner identity the backend last confirmed as each account's current family runner,
// and for how long that confirmation may be trusted. Runner sessions and the personal grant ask
// it whether their runner is still current: it answers from memory while the confirmation is
// fresh and reads the status again otherwise. Runner authority events and every runner write
// drop the confirmation.
//
// A forget raises the generation before it removes the entry, and a confirmation is stored only
// while the generation is still the one its read began under (tested inside the map's atomic
// update), so a forget that happens during a read always wins over that read.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/async/job.hpp"
#include "platform/async/mutex.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/time/time_mark.hpp"
#include "shared/family/runner_connection/runner_identity.hpp"
#include "shared/space/authority_events.hpp"

namespace vorla::family {

class RunnerStatusCache {
 public:
  // The generation and the time when a status read began.
  struct Observation {
    std::int64_t generation = 0;
    platform::TimeMark at;
  };
  // Blocks; reads the family's runner status.
  using Read = std::function<FamilyRunnerStatus()>;

  // With `events`, a task in `scope` forgets an account on each RUNNER change of it, until the
  // scope or this cache ends.
  RunnerStatusCache(std::chrono::nanoseconds maxAge, std::shared_ptr<const platform::MonotonicClock> clock,
                    std::shared_ptr<const space::IAuthorityEvents> events, const platform::Scope& scope);
  ~RunnerStatusCache();
  RunnerStatusCache(const RunnerStatusCache&) = delete;
  RunnerStatusCache& operator=(const RunnerStatusCache&) = delete;

  Observation observing() const;
  // Remembers the status's identity for the account unless a forget came after the
  // observation; a status without identity forgets the account.
  void observed(const std::string& accountId, const FamilyRunnerStatus& status, const Observation& observation);
  void forget(const std::string& accountId);
  void forgetAll();
  // Blocks. Returns when `identity` is the account's confirmed runner younger than maxAge, or
  // once `read` confirms it. A failing read (cancellation included) forgets the account and
  // passes; a read naming another identity or none forgets it and fails RunnerReplacedException.
  // One mutex serialises these calls for all accounts, across the status read.
  void requireCurrent(const std::string& accountId, const FamilyRunnerIdentity& identity, const Read& read);

  // The identity a status read confirmed and when that read began.
  struct Confirmed {
    FamilyRunnerIdentity identity;
    platform::TimeMark at;
    bool operator==(const Confirmed&) const = default;
  };
  using Entries = std::map<std::string, Confirmed>;

  // The remembered confirmations (fresh or not), by account.
  platform::StateStream<Entries> entries() const { return entries_; }

 private:

  std::chrono::nanoseconds maxAge_;
  std::shared_ptr<const platform::MonotonicClock> clock_;
  platform::MutableStateStream<Entries> entries_{Entries{}};
  std::atomic<std::int64_t> generation_{0};
  platform::Mutex mutex_;
  std::shared_ptr<platform::Job> follower_;
};

}  // namespace vorla::family
