#pragma once
// How account-bound repositories ask to be refreshed: they follow the account refresh with
// the step they run in, the moments that concern them (foreground returns, joined change
// feeds, authority changes of some kinds) and the refresh to run, which gets the account id
// and why it runs.

#include <boost/describe.hpp>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>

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

}  // namespace vorla::account
