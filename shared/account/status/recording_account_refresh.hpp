#pragma once
// An account refresh for tests: keeps every follower and runs the ones a test picks.

#include <mutex>
#include <utility>
#include <vector>

#include "shared/account/status/account_refresh.hpp"

namespace vorla::account {

class RecordingAccountRefresh final : public IAccountRefresh {
 public:
  struct Follower {
    FollowOptions options;
    Refresh refresh;
  };

  void follow(FollowOptions options, Refresh refresh) override {
    std::lock_guard lock(mutex_);
    followers_.push_back(Follower{std::move(options), std::move(refresh)});
  }

  std::vector<Follower> followers() const {
    std::lock_guard lock(mutex_);
    return followers_;
  }

  // Runs every follower of `step` that the cause concerns, as a pass would: Changed by the
  // kinds it shares with the follower's, Joined when the follower joins feeds.
  void run(RefreshStep step, const std::string& accountId, const RefreshCause& cause) const {
    for (const auto& follower : followers()) {
      if (follower.options.step != step) continue;
      if (const auto* changed = std::get_if<refresh_cause::Changed>(&cause)) {
        refresh_cause::Changed shared;
        for (auto kind : changed->kinds) {
          if (follower.options.kinds.count(kind)) shared.kinds.insert(kind);
        }
        if (!shared.kinds.empty()) follower.refresh(accountId, shared);
      } else if (std::holds_alternative<refresh_cause::Joined>(cause)) {
        if (follower.options.joinsFeed()) follower.refresh(accountId, cause);
      } else if (follower.options.onForeground) {
        follower.refresh(accountId, cause);
      }
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Follower> followers_;
};

}  // namespace vorla::account
