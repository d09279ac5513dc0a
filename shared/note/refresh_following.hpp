#pragma once
// The account refreshes every note store follows: the repositories' step, on coming to the
// foreground and on joining a family.

#include <string>
#include <utility>

#include "shared/account/status/account_refresh.hpp"

namespace vorla::note {

template <class Refresh>
void followRepositoryRefreshes(account::IAccountRefresh& accountRefresh, Refresh refresh) {
  account::FollowOptions options;
  options.step = account::RefreshStep::REPOS;
  options.onForeground = true;
  options.onJoined = true;
  accountRefresh.follow(std::move(options),
                        [refresh = std::move(refresh)](const std::string&, const account::RefreshCause&) { refresh(); });
}

}  // namespace vorla::note
