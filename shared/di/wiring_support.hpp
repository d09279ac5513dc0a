#pragma once
// What the container's modules share when they build their objects: background scopes the
// container owns, the account access stream and its ready account, and the wall time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/scope.hpp"
#include "platform/async/state_stream.hpp"
#include "platform/di/container.hpp"
#include "shared/account/access/account_access_repo.hpp"

namespace vorla::di {

// A fresh supervisor scope under the graph's job (GraphScopes, on the default pool): the
// container's close cancels it and waits for its tasks, whatever still holds its owner.
platform::Scope graphScope(platform::Container& c);
// A fresh supervisor scope on the default pool that nothing else ends: its owner hands it to
// the container (adoptScope) or keeps it in a scopeKeeper.
platform::Scope newSupervisorScope();
// Holds `scope`: when released, cancels it and waits for its tasks.
std::shared_ptr<void> scopeKeeper(platform::Scope scope);
// Hands `scope` to `c`, which cancels it and waits for its tasks when it closes.
void adoptScope(platform::Container& c, platform::Scope scope);

using AccessStates = platform::StateStream<account::AccountAccessStatePtr>;
// The account access repository's state stream.
AccessStates accessStates(platform::Container& c);
// The account id of `state` when it is SpaceReady.
std::optional<std::string> readyAccountId(const account::AccountAccessStatePtr& state);

// The system time in epoch milliseconds.
std::int64_t wallNowMillis();

}  // namespace vorla::di
