/*
 * Runs the followers' refreshes in passes that come from two sources. onForeground runs a pass in
 * its caller's task; authority events go through note, which merges them into pending_ and signals
 * the worker, which turns the request into a pass. Both end in runSteps, which orders the steps
 * and isolates failures. The follower list and the pending request are immutable snapshots
 * replaced by compare-and-exchange, and each follower's coveredAt links the two sources, letting a
 * recent foreground refresh stand in for a joined one.
 */
#include "shared/account/status/account_refresh.hpp"

#include <utility>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::account {

std::string toText(const RefreshCause& cause) {
  return std::visit([](const auto& value) { return platform::toText(value); }, cause);
}

AccountRefresh::AccountRefresh(ReadyAccount readyAccount, const space::IAuthorityEvents* events,
                               platform::Scope scope, std::shared_ptr<const platform::MonotonicClock> clock,
                               OnFailure onFailure, std::chrono::nanoseconds joinedCovers)
    : readyAccount_(std::move(readyAccount)),
      tasks_(platform::Scope::child(scope.job())),
      clock_(std::move(clock)),
      onFailure_(std::move(onFailure)),
      joinedCovers_(joinedCovers),
      followers_(std::make_shared<const Followers>()) {
  if (events == nullptr) return;
  auto stream = events->events();
  // The collector only records events, so a long pass in the worker doesn't hold up the stream.
  tasks_.launch([this, stream] { platform::collect(stream, [this](const space::AuthorityEvent& event) { note(event); }); });
  tasks_.launch([this] { work(); });
}

AccountRefresh::~AccountRefresh() {
  tasks_.job()->cancel("Account refresh was closed");
  tasks_.job()->joinNonCancellable();
}

void AccountRefresh::follow(FollowOptions options, Refresh refresh) {
  auto follower = std::make_shared<Follower>();
  follower->options = std::move(options);
  follower->refresh = std::move(refresh);
  // With kNever, a follower's first joined event is not taken as covered.
  follower->coveredAt.store(kNever, std::memory_order_relaxed);
  auto current = followers_.load();
  while (true) {
    // The list is copied and swapped, so a pass already under way keeps the followers it loaded;
    // the new one takes part from the next pass.
    auto next = std::make_shared<Followers>(*current);
    next->push_back(follower);
    if (followers_.compareExchange(current, std::shared_ptr<const Followers>(std::move(next)))) return;
  }
}

void AccountRefresh::onForeground() {
  const auto accountId = readyAccount_();
  if (!accountId) return;
  const auto followers = followers_.load();
  std::vector<Pair> pairs;
  for (const auto& follower : *followers) {
    if (follower->options.onForeground) pairs.emplace_back(follower, refresh_cause::Foreground{});
  }
  // One mark for all, stamped before any refresh starts.
  const auto now = mark();
  // Stamping at the start lets a joined event that arrives while these refreshes still run count
  // as covered.
  for (const auto& [follower, cause] : pairs) follower->coveredAt.store(now, std::memory_order_release);
  runSteps(*accountId, pairs);
}

void AccountRefresh::note(const space::AuthorityEvent& event) {
  const auto& eventAccount =
      std::visit([](const auto& member) -> const std::string& { return member.accountId; }, event.value);
  const auto ready = readyAccount_();
  if (!ready || *ready != eventAccount) return;
  auto current = pending_.load();
  while (true) {
    // Works on a copy, since the worker may take the current request at any moment. Two changed
    // kinds and a joined event for one account become a single request with both kinds and joined
    // set; a request left from another account is replaced.
    auto next = current && current->accountId == eventAccount ? std::make_shared<Pending>(*current)
                                                              : std::make_shared<Pending>(Pending{eventAccount, {}, false});
    if (const auto* changed = std::get_if<space::authority_event::Changed>(&event.value)) {
      next->kinds.insert(changed->kind);
    } else {
      next->joined = true;
    }
    if (pending_.compareExchange(current, std::shared_ptr<const Pending>(std::move(next)))) break;
  }
  // Sent after the request is in place, so the worker finds it when it wakes.
  signal_.trySend(true);
}

void AccountRefresh::work() {
  while (true) {
    signal_.receive();
    const auto request = pending_.exchange(nullptr);
    // A signal can outlive its request: an event merged just before the exchange is served by that
    // pass, and its own signal then finds nothing.
    if (!request) continue;
    // The account may have changed since the event was noted; such a request is dropped.
    const auto ready = readyAccount_();
    if (!ready || *ready != request->accountId) continue;
    std::vector<Pair> pairs;
    for (const auto& follower : *followers_.load()) {
      refresh_cause::Changed shared;
      for (auto kind : follower->options.kinds) {
        if (request->kinds.count(kind)) shared.kinds.insert(kind);
      }
      // A changed kind takes precedence over joined and ignores coveredAt: it is not skipped as
      // covered, nor does it cover a later joined event.
      if (!shared.kinds.empty()) {
        pairs.emplace_back(follower, std::move(shared));
        continue;
      }
      if (!request->joined || !follower->options.joinsFeed()) continue;
      const auto covered = follower->coveredAt.load(std::memory_order_acquire);
      const auto now = mark();
      // With 30 seconds of cover and a mark at 100 s, a joined event handled at 129 s is skipped
      // and one at 130 s runs. kNever is tested first because subtracting it could overflow.
      if (covered != kNever && std::chrono::nanoseconds(now - covered) < joinedCovers_) continue;
      follower->coveredAt.store(now, std::memory_order_release);
      pairs.emplace_back(follower, refresh_cause::Joined{});
    }
    runSteps(request->accountId, pairs);
  }
}

void AccountRefresh::runSteps(const std::string& accountId, const std::vector<Pair>& pairs) const {
  for (auto step : {RefreshStep::ACCOUNT, RefreshStep::REPOS}) {
    bool any = false;
    for (const auto& pair : pairs) any = any || pair.first->options.step == step;
    if (!any) continue;
    // The scope waits for its children, which holds REPOS back until ACCOUNT is done and keeps
    // accountId, captured by reference, alive for them.
    platform::withChildScope([&](platform::Scope& children) {
      for (const auto& [follower, cause] : pairs) {
        if (follower->options.step != step) continue;
        children.launch([this, follower = follower, cause = cause, &accountId] { guarded(*follower, accountId, cause); });
      }
    });
  }
}

void AccountRefresh::guarded(const Follower& follower, const std::string& accountId, const RefreshCause& cause) const {
  try {
    follower.refresh(accountId, cause);
  } catch (...) {
    auto failure = std::current_exception();
    // Cancellation has to leave the task so that closing can end it; any other failure stops here,
    // and the remaining followers and the next step still run.
    platform::rethrowIfCancelled(failure);
    if (onFailure_) onFailure_(failure);
  }
}

}  // namespace vorla::account
