/*
 * Keeps one confirmed runner identity per account in an atomically updated map and checks callers'
 * identities against it. A read is bracketed by observing() before and observed() after, so that a
 * forget in between can be noticed through the generation counter. requireCurrent() does this
 * bracketing itself around the read it is given.
 */
#include "shared/family/runner/runner_status_cache.hpp"

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"

namespace vorla::family {

RunnerStatusCache::RunnerStatusCache(std::chrono::nanoseconds maxAge,
                                     std::shared_ptr<const platform::MonotonicClock> clock,
                                     std::shared_ptr<const space::IAuthorityEvents> events,
                                     const platform::Scope& scope)
    : maxAge_(maxAge), clock_(std::move(clock)) {
  if (!events) return;
  follower_ = scope.launch([this, events] {
    platform::collect(events->events(), [this](const space::AuthorityEvent& event) {
      // Other authority events say nothing about the runner and leave the confirmation in place.
      const auto* changed = std::get_if<space::authority_event::Changed>(&event.value);
      if (changed && changed->kind == space::AuthorityEventKind::RUNNER) forget(changed->accountId);
    });
  });
}

RunnerStatusCache::~RunnerStatusCache() {
  // The follower uses this object's map and counter, so it has to be finished before they are
  // destroyed.
  if (follower_) follower_->cancelAndJoin();
}

RunnerStatusCache::Observation RunnerStatusCache::observing() const {
  return Observation{generation_.load(), platform::TimeMark::markNow(clock_)};
}

void RunnerStatusCache::observed(const std::string& accountId, const FamilyRunnerStatus& status,
                                 const Observation& observation) {
  // Forgetting needs no generation check: dropping a confirmation costs at most another read.
  if (!status.identity) {
    forget(accountId);
    return;
  }
  entries_.update([&](const Entries& current) {
    // For example, a read begun under generation 4 is discarded when a forget has raised it to 5
    // meanwhile.
    if (generation_.load() != observation.generation) return current;
    Entries next = current;
    next.insert_or_assign(accountId, Confirmed{*status.identity, observation.at});
    return next;
  });
}

void RunnerStatusCache::forget(const std::string& accountId) {
  generation_.fetch_add(1);
  entries_.update([&](const Entries& current) {
    Entries next = current;
    next.erase(accountId);
    return next;
  });
}

void RunnerStatusCache::forgetAll() {
  generation_.fetch_add(1);
  entries_.update([](const Entries&) { return Entries{}; });
}

void RunnerStatusCache::requireCurrent(const std::string& accountId, const FamilyRunnerIdentity& identity,
                                       const Read& read) {
  mutex_.withLock([&] {
    const Entries entries = entries_.value();
    // Age counts from the start of the confirming read, and an age of exactly maxAge is already
    // stale.
    if (auto found = entries.find(accountId);
        found != entries.end() && found->second.identity == identity && found->second.at.elapsedNow() < maxAge_) {
      return;
    }
    // Taken before the read, so that time spent waiting for the reply counts towards the age.
    const Observation observation = observing();
    FamilyRunnerStatus status = [&] {
      try {
        return read();
      } catch (const std::exception&) {
        // Ordinary failures and cancellation alike: the confirmation can no longer be trusted.
        forget(accountId);
        throw;
      }
    }();
    if (!status.identity || *status.identity != identity) {
      forget(accountId);
      throw RunnerReplacedException();
    }
    observed(accountId, status, observation);
  });
}

}  // namespace vorla::family
