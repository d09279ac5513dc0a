#pragma once
// How account-bound repositories ask to be refreshed: they follow the account refresh with
// the step they run in, the moments that concern them (foreground returns, joined change
// feeds, authority changes of some kinds) and the refresh to run, which gets the account id
// and why it runs.

#include <boost/describe.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/channel.hpp"
#include "platform/async/scope.hpp"
#include "platform/async/shared_cell.hpp"
#include "platform/time/clock.hpp"
#include "shared/space/authority_events.hpp"

namespace vorla::account {

// ACCOUNT followers of a pass all finish before any REPOS follower starts.
enum class RefreshStep { ACCOUNT, REPOS };
BOOST_DESCRIBE_ENUM(RefreshStep, ACCOUNT, REPOS)

namespace refresh_cause {
struct Foreground {
  bool operator==(const Foreground&) const = default;
};
BOOST_DESCRIBE_STRUCT(Foreground, (), ())

struct Joined {
  bool operator==(const Joined&) const = default;
};
BOOST_DESCRIBE_STRUCT(Joined, (), ())

// The kinds that changed and that the follower asked for.
struct Changed {
  std::set<space::AuthorityEventKind> kinds;
  bool operator==(const Changed&) const = default;
};
BOOST_DESCRIBE_STRUCT(Changed, (), (kinds))
}  // namespace refresh_cause

using RefreshCause = std::variant<refresh_cause::Foreground, refresh_cause::Joined, refresh_cause::Changed>;

// "Foreground", "Joined" or "Changed(kinds=[...])".
std::string toText(const RefreshCause& cause);

// When a follower runs; the defaults are those of a plain repository follower.
struct FollowOptions {
  RefreshStep step = RefreshStep::REPOS;
  bool onForeground = true;
  std::set<space::AuthorityEventKind> kinds;
  // Absent: true exactly when kinds is not empty.
  std::optional<bool> onJoined;

  bool joinsFeed() const { return onJoined.value_or(!kinds.empty()); }
};

class IAccountRefresh {
 public:
  // Blocks the calling task while it runs; a failure is reported by the refresh, never thrown
  // into the pass.
  using Refresh = std::function<void(const std::string& accountId, const RefreshCause& cause)>;

  virtual ~IAccountRefresh() = default;
  // Registers for good; there is no way to unregister.
  virtual void follow(FollowOptions options, Refresh refresh) = 0;
};

// Decides when account-bound repositories re-read the backend: on foreground passes (called by
// the app lifecycle) and on event passes, which the authority events of the ready account
// request. Events that arrive while a pass runs merge into one pending request that the next
// pass serves. Every pass runs its ACCOUNT followers, waits for them all, then its REPOS ones;
// inside a step the followers run concurrently. No path takes a lock.
class AccountRefresh final : public IAccountRefresh {
 public:
  using ReadyAccount = std::function<std::optional<std::string>()>;
  using OnFailure = std::function<void(std::exception_ptr)>;

  // How long a foreground or joined refresh of a follower covers a later joined event.
  static constexpr std::chrono::seconds JOINED_COVERS{30};

  // The event request not yet served.
  struct Pending {
    std::string accountId;
    std::set<space::AuthorityEventKind> kinds;
    bool joined = false;
    bool operator==(const Pending&) const = default;
  };

  // `events` is only read here: without it only foreground passes happen. The two long-lived
  // tasks (event collector and worker) run in `scope` until it is cancelled; `clock` takes the
  // marks that decide whether a joined event is covered.
  AccountRefresh(ReadyAccount readyAccount, const space::IAuthorityEvents* events, platform::Scope scope,
                 std::shared_ptr<const platform::MonotonicClock> clock, OnFailure onFailure,
                 std::chrono::nanoseconds joinedCovers);
  // Ends the collector and the worker and waits for them.
  ~AccountRefresh() override;
  AccountRefresh(const AccountRefresh&) = delete;
  AccountRefresh& operator=(const AccountRefresh&) = delete;

  void follow(FollowOptions options, Refresh refresh) override;

  // Blocks: one foreground pass in the caller's task. A follower's failure never fails it.
  void onForeground();

 private:
  struct Follower {
    FollowOptions options;
    Refresh refresh;
    // Clock reading in nanoseconds of the last foreground or joined refresh; kNever at first.
    std::atomic<std::int64_t> coveredAt;
  };
  using Followers = std::vector<std::shared_ptr<Follower>>;
  using Pair = std::pair<std::shared_ptr<Follower>, RefreshCause>;
  static constexpr std::int64_t kNever = INT64_MIN;

  void note(const space::AuthorityEvent& event);
  void work();
  void runSteps(const std::string& accountId, const std::vector<Pair>& pairs) const;
  void guarded(const Follower& follower, const std::string& accountId, const RefreshCause& cause) const;
  std::int64_t mark() const { return clock_->now().count(); }

  ReadyAccount readyAccount_;
  // A child of the given scope, so that the object can end its own tasks.
  platform::Scope tasks_;
  std::shared_ptr<const platform::MonotonicClock> clock_;
  OnFailure onFailure_;
  std::chrono::nanoseconds joinedCovers_;
  platform::SharedCell<const Followers> followers_;
  platform::SharedCell<const Pending> pending_;
  platform::Channel<bool> signal_{platform::kConflated};
};

}  // namespace vorla::account
