/*
 * Keeps conversation revisions current by running listing passes, either on a timer or when a
 * change feed names a space. A single task started by follow turns the active flag into poll, or
 * into a nested collection that resubscribes when the account or its set of space ids changes.
 * Both loops run tick, hand the outcome to Backoff and wait; neither returns by itself. Inside
 * followFeed, a collecting task and a listing task meet through a conflated channel and a shared
 * cell of named spaces.
 */
#include "shared/space/shared_space_watcher.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/async/channel.hpp"
#include "platform/async/operators.hpp"

namespace vorla::space {

namespace {

std::string textOf(const std::exception_ptr& failure) {
  return platform::shortTypeName(failure) + ": " + platform::messageOf(failure).value_or("");
}

void wait(std::int64_t ms) { platform::delay(std::chrono::milliseconds(ms)); }

}  // namespace

ListingFailed::ListingFailed(std::exception_ptr failure) : Error(textOf(failure), failure) {}

// The pause after each iteration of a loop: the interval after a good one, doubling after
// failures up to the cap; only the first failure of a run is reported.
class SharedSpaceWatcher::Backoff {
 public:
  explicit Backoff(const SharedSpaceWatcher& watcher) : watcher_(watcher) {}

  std::int64_t after(const std::exception_ptr& failure) {
    if (!failure) {
      failures_ = 0;
      return watcher_.intervalMs_;
    }
    if (failures_ == 0) watcher_.onFailure_(failure);
    // The count stops at 4, which also bounds the shift. With the default 3000 and 30000 ms the
    // pauses are 6000, 12000, 24000, then 30000, since 3000 << 4 is 48000.
    failures_ = std::min(failures_ + 1, 4);
    return std::min(watcher_.maxBackoffMs_, watcher_.intervalMs_ << failures_);
  }

 private:
  const SharedSpaceWatcher& watcher_;
  int failures_ = 0;
};

SharedSpaceWatcher::SharedSpaceWatcher(Collaborators k)
    : target_(std::move(k.target)),
      directory_(std::move(k.directory)),
      onConversationChanged_(std::move(k.onConversationChanged)),
      onSpaceChanged_(std::move(k.onSpaceChanged)),
      scope_(std::move(k.scope)),
      feed_(std::move(k.feed)),
      onFailure_(std::move(k.onFailure)),
      onAuthority_(std::move(k.onAuthority)),
      onCommit_(std::move(k.onCommit)),
      intervalMs_(k.intervalMs),
      maxBackoffMs_(k.maxBackoffMs),
      notedWrites_(std::make_shared<const OwnWrites>()) {}

void SharedSpaceWatcher::follow(platform::Flow<bool> active) {
  std::lock_guard lock(followMutex_);
  std::shared_ptr<platform::Job> earlier = std::move(followJob_);
  if (earlier) earlier->cancel("Replaced by a newer following");
  // The new task first waits for the cancelled one: two passes never overlap.
  followJob_ = scope_.launch([this, earlier, active = std::move(active)] {
    if (earlier) earlier->join();
    followActive(active);
  });
}

void SharedSpaceWatcher::followActive(const platform::Flow<bool>& active) {
  // The loops started below run until cancelled, so it is the arrival of a new value that stops
  // them; equal values are filtered out because they would restart the work for nothing.
  platform::collectLatest(platform::distinct(active), [this](const bool& on) {
    if (!on) return;
    if (!feed_) {
      poll();
      return;
    }
    platform::collectLatest(platform::distinct(subscriptions()), [this](const std::optional<SubscribedSpaces>& spaces) {
      if (spaces) subscribe(*spaces);
    });
  });
}

platform::Flow<std::optional<SubscribedSpaces>> SharedSpaceWatcher::subscriptions() const {
  return platform::Flow<std::optional<SubscribedSpaces>>(
      [this](const platform::Flow<std::optional<SubscribedSpaces>>::Emit& emit) {
        for (;;) {
          // Two levels of absence: the outer one means the read failed and nothing is emitted, the
          // inner one means there is no target, which is emitted and ends the current
          // subscription.
          std::optional<std::optional<SubscribedSpaces>> value;
          try {
            std::optional<WatchedSpace> watched = target_();
            if (!watched) {
              value.emplace();
            } else {
              SubscribedSpaces spaces{watched->accountId, {}};
              for (const auto& [spaceId, shown] : watched->shown) spaces.spaceIds.insert(spaceId);
              value.emplace(std::move(spaces));
            }
          } catch (...) {
            // The stream keeps its last value and reads again after the interval.
            if (platform::isCurrentJobCancelled()) throw;
          }
          if (value) emit(*value);
          wait(intervalMs_);
        }
      });
}

std::exception_ptr SharedSpaceWatcher::tick(const Only& only) {
  try {
    std::optional<WatchedSpace> watched = target_();
    if (watched) listAndRefresh(*watched, only);
    return nullptr;
  } catch (...) {
    // Cancellation must leave the loops; returned as a failure, it would be counted by Backoff and
    // the loop would go on.
    if (platform::isCurrentJobCancelled()) throw;
    return std::current_exception();
  }
}

void SharedSpaceWatcher::poll() {
  Backoff backoff(*this);
  for (;;) wait(backoff.after(tick(std::nullopt)));
}

void SharedSpaceWatcher::subscribe(const SubscribedSpaces& spaces) {
  Backoff backoff(*this);
  for (;;) {
    std::exception_ptr followed = followFeed(spaces);
    // A full pass follows each return of the feed, to pick up changes made while nothing was
    // joined. The feed's failure takes precedence, so a good pass does not reset the backoff.
    std::exception_ptr listed = tick(std::nullopt);
    wait(backoff.after(followed ? followed : listed));
  }
}

std::exception_ptr SharedSpaceWatcher::followFeed(const SubscribedSpaces& spaces) {
  using namespace space_change_signal;
  bool joined = false;
  std::exception_ptr listingFailure;
  std::exception_ptr streamFailure;
  // Absent: every space.
  platform::SharedCell<const std::set<std::string>> pending;
  // Conflation may drop a signal but not its space, because the names collect in pending. If A and
  // B change during a pass, one signal remains and the next pass takes both.
  platform::Channel<SpaceChangeSignal> handOff(platform::kConflated);
  const std::string& accountId = spaces.accountId;
  auto watched = [&](const std::string& spaceId) { return spaces.spaceIds.count(spaceId) != 0; };

  auto treat = [&](const SpaceChangeSignal& signal) {
    if (std::holds_alternative<Joined>(signal.value)) {
      onAuthority_(AuthorityEvent{authority_event::Joined{accountId}});
      pending.store(nullptr);
    } else if (const auto* authority = std::get_if<Authority>(&signal.value)) {
      if (watched(authority->spaceId)) {
        onAuthority_(AuthorityEvent{
            authority_event::Changed{accountId, authority->spaceId, authority->kind, authority->revision}});
      }
      return;
    } else {
      const auto& changed = std::get<Changed>(signal.value);
      if (!watched(changed.spaceId)) return;
      onCommit_(accountId, changed.spaceId);
      std::shared_ptr<const std::set<std::string>> held = pending.load();
      // An absent set already covers every space, so nothing is added to it. Otherwise an extended
      // copy is swapped in, retrying if the listing task took the set in between.
      while (held) {
        auto next = std::make_shared<std::set<std::string>>(*held);
        next->insert(changed.spaceId);
        if (pending.compareExchange(held, std::move(next))) break;
      }
    }
    // Sent after pending is updated, so that the pass it wakes finds the name.
    handOff.trySend(signal);
  };

  try {
    platform::withChildScope([&](platform::Scope& scope) {
      scope.launch([&] {
        try {
          feed_->changes(accountId, std::vector<std::string>(spaces.spaceIds.begin(), spaces.spaceIds.end()))
              .collect(treat);
        } catch (...) {
          // Ended by the listing task's failure, or by the watcher's own cancellation.
          if (platform::isCurrentJobCancelled()) throw;
          streamFailure = std::current_exception();
        }
        handOff.close();
      });
      // The listing task: one pass per handed-over signal, over the spaces named since the last.
      while (handOff.receiveCatching()) {
        joined = true;
        // Takes the names and leaves an empty set, not an absent one, so the next pass lists just
        // what is named from here on.
        std::shared_ptr<const std::set<std::string>> named =
            pending.exchange(std::make_shared<const std::set<std::string>>());
        Only only;
        if (named) only = *named;
        if (std::exception_ptr failure = tick(only)) {
          listingFailure = failure;
          // Leaving the scope by an exception also ends the collecting task, which could otherwise
          // keep the scope open.
          throw ListingFailed(failure);
        }
      }
    });
  } catch (const ListingFailed&) {
    if (!listingFailure) throw;
  }
  if (listingFailure) return listingFailure;
  // Once a signal was handed over, a later break of the stream is no failure and the normal
  // interval applies; a stream that never got that far lengthens the pause.
  if (joined) return nullptr;
  if (streamFailure) return streamFailure;
  return std::make_exception_ptr(platform::IllegalStateError("Space change join ended"));
}

}  // namespace vorla::space
